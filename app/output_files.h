// The study run's output files: each is written under a temporary name
// beside its target and renamed over it only when complete, so that a file
// that exists is always whole (a device or FIFO is written in place, and a
// link to a file keeps pointing at it); and the CSV quoting they share.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/data_set.h"

struct OutputFile {
    std::string path;       // the target (a link's file); "-" for standard output
    std::string temporary;  // written first, renamed to `path`
    bool inPlace;           // a device or FIFO, written directly: no rename can replace it
    FILE* stream;
};

// Opens `path` for writing through its temporary; `error` says why not.
bool open_output(const std::string& path, OutputFile& file, std::string& error);
// Closes and renames the file into place; `error` says why not.
bool commit_output(OutputFile& file, std::string& error);
// Closes and deletes an unfinished file.
void abandon_output(OutputFile& file);

// `text` as one CSV field: quoted, with quotes doubled, only when it holds
// a comma, a quote or a line break.
std::string csv_field(const std::string& text);

// The file name of a nest's plot: the nest as given without leading "./"
// and "../" parts or trailing separators, every '/', '\' and ':' turned
// into '_' and leading dots too, "nest" for the current folder; with ".svg".
std::string plot_file_name(const std::string& nest);
// The plot names of a run's nests, made unique ("a_b.svg", "a_b-2.svg"),
// with a warning for each that had to change.
std::vector<std::string> plot_file_names(const std::vector<std::string>& nests, std::vector<std::string>& warnings);

// Writes `text` to `path` through open_output and commit_output: whole or
// not at all; `error` says why not.
bool write_whole_file(const std::string& path, const std::string& text, std::string& error);

// Writes `data` as its three classic files into `folder` (made if missing),
// each whole or not at all, numbers in their shortest exact form so that
// they read back to the same values; false with a message naming the file.
bool write_nest_files(const DataSet& data, const std::string& folder, std::string& message);
