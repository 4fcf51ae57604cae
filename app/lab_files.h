// The lab's own files in a study run: loading the tables the options name,
// --check's account of what was recognised with its per-locus summary,
// the labels that --details gives offspring and loci, and --write-nests.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"
#include "app/report.h"
#include "data/lab_tables.h"

// Tables that a host embedding the program hands over in memory (the R
// package's data frames, as cells): each is read in place of a file of its
// name. The program itself provides none.
void provide_tables(std::vector<NamedText> tables);

// Reads the file at `path` whole, under its path as its name; false with
// "cannot open the WHAT PATH: why" when it cannot be read or is a folder.
bool load_named_text(const char* path, const char* what, NamedText& text, std::string& message);

// Reads every file the options name and makes the study; false with a
// message naming the file when one cannot be opened or is refused.
bool load_lab_study(const Options& options, LabStudy& study, std::string& message);

// --check's account of the study: each file as recognised, the reference
// and the sample sizes, the study's warnings, and one line per locus (its
// name, the alleles listed, the reference individuals typed, the expected
// heterozygosity, and the offspring alleles not listed).
std::string lab_study_summary(const LabStudy& study);

// Offspring by ID, loci by name, the candidate's alleles by size.
DetailLabels lab_detail_labels(const LabStudy& study, const LabNest& nest);

// Writes each nest that can run as its three classic files into
// `folder`/NEST, each file whole or not at all; false with a message.
bool write_lab_nests(const LabStudy& study, const std::string& folder, std::string& message);
