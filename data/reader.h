// Reading the three input files into a DataSet. Every refusal comes back
// as a status with a one-line message; nothing here prints or ends the
// process, so tests and the fuzzer can drive it with any bytes.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Lines in genedata.txt whose numbers are counted for the layout checks.
constexpr int LAYOUT_LINES = 1024;

// Where the reader found things, for the data checks: filled when asked
// for, alongside the DataSet. Lines count from 1; 0 means not seen.
struct ReadLayout {
    int alleleCountLine[MAX_LOCI];      // alledata.txt: each locus's allele count
    int parentLine;                     // genedata.txt: the candidate's first code
    int offspringLine[MAX_OFFSPRING];   // genedata.txt: each offspring's first code
    // Numbers that follow the last one needed, up to the first word or the
    // end of the file, and the line of the first of them.
    int leftoverNumbers[DATA_FILE_COUNT];
    int leftoverLine[DATA_FILE_COUNT];
    // genedata.txt: the numbers read on each line (index line - 1), the
    // needed ones and those left over, for lines up to LAYOUT_LINES.
    int16_t genotypeLineNumbers[LAYOUT_LINES];
};

// The lines of genedata.txt that hold numbers, in order, from the count of
// numbers on each line: when its first such line holds the three leading
// numbers alone and two or more follow, as in a file of one genotype row a
// line, their count; otherwise 0. The reader and the checks then each
// judge whether the rows keep in step.
int row_lines(const int16_t (&numbersOnLine)[LAYOUT_LINES], int (&lines)[LAYOUT_LINES]);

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

// With `missingCode`, a candidate code equal to it (an untyped genotype) is
// taken whatever the allele list.
ReadStatus read_data_texts(DataSet& data, const TextInput (&inputs)[DATA_FILE_COUNT], ReadLayout* layout = nullptr,
                           const int32_t* missingCode = nullptr);
// Reads the files at `paths`; messages name each file by its path, or by
// its entry in `names` when given.
ReadStatus read_data_paths(DataSet& data, const char* const (&paths)[DATA_FILE_COUNT],
                           const char* const* names = nullptr, ReadLayout* layout = nullptr,
                           const int32_t* missingCode = nullptr);

// The locus count that the alledata.txt at `path` starts with, found by
// the reader's own scan of its first number; 0 when the file cannot be
// read, is not a regular file (a pipe would lose what was read from it),
// or does not start with a count the reader takes. It sizes storage before
// the nests are read; the reader still reads and checks the whole file.
int peek_locus_count(const char* path);

// UTF-16 text, as Windows Notepad saves "Unicode": a byte-order mark, or a
// zero byte in every other place among the first bytes.
bool looks_like_utf16(const unsigned char* bytes, size_t size);

// A real written as in alledata.txt (optional sign, digits with an optional
// point, an optional exponent) and nothing else, converted exactly as the
// reader converts a frequency there.
bool parse_real_text(const char* text, size_t length, float& value);

// The bytes each refill asks of a file, 1 to 4096 (the default): small
// ones cut values across refills, for tests and the fuzzer. Not for use
// while files are being read on other threads.
void set_reader_chunk(size_t bytes);

// Reads 101 prior weights, as in priordis.txt, from `input`.
ReadStatus read_prior_text(PriorGrid& prior, const TextInput& input);
