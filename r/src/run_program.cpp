// The R package's one entry into the engine: the program's own command
// line, run on tables the R side hands over as cells. A data frame becomes
// a table of the same layer that files are read into, so every reader,
// check and message is the program's.
#include <cstdio>
#include <string>
#include <vector>

#include <cpp11.hpp>

#include "app/lab_files.h"
#include "app/study.h"
#include "data/table_cells.h"
#include "r_host.h"

namespace {

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// One row of cells on `line`, trailing empty cells dropped as a file's are;
// false for a row with no text at all, which a file's reader leaves out.
bool cell_row(const std::vector<std::string>& texts, int line, CellRow& row) {
    row.line = line;
    row.written = static_cast<int>(texts.size());
    row.cells.clear();
    size_t used = 0;
    for (size_t j = 0; j < texts.size(); ++j) {
        if (!texts[j].empty()) used = j + 1;
    }
    for (size_t j = 0; j < used; ++j) row.cells.push_back(Cell{texts[j], line, static_cast<int>(j) + 1});
    return used > 0;
}

// A data frame as the R side sends it: list(name, header, names, columns),
// the columns as character vectors with NA where R had NA. A header is the
// table's line 1; its rows follow, line by line.
NamedText table_of_cells(const cpp11::list& frame) {
    NamedText table;
    table.name = cpp11::as_cpp<std::string>(frame["name"]);
    table.asCells = true;
    table.cells.name = table.name;
    table.cells.separator = Separator::Comma;
    const bool header = cpp11::as_cpp<bool>(frame["header"]);
    const cpp11::strings names(frame["names"]);
    const cpp11::list columns(frame["columns"]);
    int line = 1;
    CellRow row;
    if (header) {
        std::vector<std::string> texts;
        for (const cpp11::r_string name : names) texts.push_back(trimmed(std::string(name)));
        if (cell_row(texts, line, row)) table.cells.rows.push_back(row);
        ++line;
    }
    const R_xlen_t rows = columns.size() > 0 ? Rf_xlength(columns[0]) : 0;
    std::vector<cpp11::strings> cells;
    for (const SEXP column : columns) cells.emplace_back(column);
    for (R_xlen_t r = 0; r < rows; ++r, ++line) {
        std::vector<std::string> texts;
        for (const cpp11::strings& column : cells) {
            const cpp11::r_string cell = column[r];
            texts.push_back(cell == NA_STRING ? std::string() : trimmed(std::string(cell)));
        }
        if (cell_row(texts, line, row)) table.cells.rows.push_back(row);
    }
    return table;
}

// The tables and the console are the run's alone, and are let go however
// the run ends.
struct HostedRun {
    FILE* output = nullptr;
    FILE* errors = nullptr;
    ~HostedRun() {
        host_streams(nullptr, nullptr, false);
        provide_tables({});
        if (output != nullptr) std::fclose(output);
        if (errors != nullptr) std::fclose(errors);
    }
};

}  // namespace

// Runs the program with `arguments` (the program's name first), each of
// `tables` read in place of a file of its name, standard output and
// standard error written to the files `output` and `errors`. Returns the
// program's exit status.
// Registered with R in cpp11.cpp.
int run_program(cpp11::strings arguments, cpp11::list tables, std::string output, std::string errors,
                bool progress) {
    std::vector<NamedText> provided;
    for (const SEXP frame : tables) provided.push_back(table_of_cells(cpp11::list(frame)));
    std::vector<std::string> words;
    for (const cpp11::r_string argument : arguments) words.push_back(std::string(argument));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);

    HostedRun run;
    run.output = std::fopen(output.c_str(), "wb");
    run.errors = std::fopen(errors.c_str(), "wb");
    if (run.output == nullptr || run.errors == nullptr) cpp11::stop("cannot write the run's messages in %s", errors.c_str());
    host_streams(run.output, run.errors, progress);
    provide_tables(std::move(provided));
    return run_study(static_cast<int>(words.size()), argv.data());
}
