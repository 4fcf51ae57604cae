// Reading the three input files into a DataSet. Every refusal comes back
// as a status with a one-line message; nothing here prints or ends the
// process, so tests and the fuzzer can drive it with any bytes.
#pragma once

#include <cstddef>

#include "data/data_set.h"

enum DataFile { ALLELE_FILE = 0, GENOTYPE_FILE = 1, PRIOR_FILE = 2, DATA_FILE_COUNT = 3 };

enum class ReadOutcome {
    Accepted,    // the DataSet is complete
    CannotOpen,  // a file could not be opened; later files were not tried
    Refused,     // a file's content was refused
};

constexpr size_t READ_MESSAGE_CAPACITY = 400;

struct ReadStatus {
    ReadOutcome outcome;
    int file;                              // the DataFile concerned, when not Accepted
    char message[READ_MESSAGE_CAPACITY];   // no line break; empty when Accepted
};

// One input file's content already in memory, under the name its
// messages give it.
struct TextInput {
    const char* name;
    const unsigned char* bytes;  // null: the file cannot be opened
    size_t size;
};

// A data file's name inside a nest folder: "alledata.txt" and so on.
const char* data_file_name(DataFile file);
// The name the classic run opens a data file by: on Windows with the drive
// prefix, "C:alledata.txt", the file in the current folder of drive C; the
// plain name elsewhere.
const char* classic_data_file_name(DataFile file);

// The three fixed messages for a file that cannot be opened.
const char* cannot_open_message(DataFile file);

ReadStatus read_data_texts(DataSet& data, const TextInput (&inputs)[DATA_FILE_COUNT]);
// Reads the files at `paths`; messages name each file by its path, or by
// its entry in `names` when given.
ReadStatus read_data_paths(DataSet& data, const char* const (&paths)[DATA_FILE_COUNT],
                           const char* const* names = nullptr);
