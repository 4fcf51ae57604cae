// Shared helpers of the test programs: data sets from inline texts, scratch
// folders, and (on POSIX systems) running a built program detached from any
// terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "data/reader.h"

// The three file contents of a nest, as they would stand in the files.
struct NestTexts {
    std::string alleles;
    std::string genotypes;
    std::string prior;
};

// A prior file of 101 equal weights.
std::string uniform_prior_text();

// Reads `texts` with the status-returning reader.
ReadStatus read_texts(const NestTexts& texts, DataSet& data);

// Reads `texts`, failing the test if they are refused.
DataSet data_from_texts(const NestTexts& texts);

// A new empty folder under the system's temporary folder.
std::string make_scratch_folder();
void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
void write_nest(const std::string& folder, const NestTexts& texts);

// A small realistic nest: 4 loci, sample sizes 10 and 12, 6 offspring.
NestTexts tiny_nest();

#ifndef _WIN32
struct ProgramRun {
    int exitStatus;  // -1 if the program did not exit normally
    std::string output;
    std::string errors;  // standard error
};

// Runs `program` with `arguments` in `folder` as run_detached does, with the
// "NAME=VALUE" settings of `environment` added, and standard error kept.
ProgramRun run_program(const std::string& program, const std::string& folder,
                       const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                       const char* outputPath = nullptr);

// Runs `program` with `arguments` in `folder`, in a new session with no
// controlling terminal, standard input from /dev/null and standard output
// captured (or sent to `outputPath` when given).
ProgramRun run_detached(const std::string& program, const std::string& folder,
                        const std::string& argument = std::string(), const char* outputPath = nullptr);
#endif
