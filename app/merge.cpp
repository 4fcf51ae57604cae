// --merge: the shards' tables and posteriors, each the rows of a block of
// the study's nests with the study's seed, joined in shard order. The
// overview plot is drawn again from the joined table: its rows hold every
// number the plot shows, in texts that read back to the same values.
#include "app/merge.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/lab_files.h"
#include "app/output_files.h"
#include "app/plot.h"
#include "app/study.h"
#include "data/lab_text.h"
#include "data/real_text.h"
#include "data/table_cells.h"

namespace {

constexpr char PROGRAM_NAME[] = "nestprop";
constexpr char CSV_LINE_END[] = "\r\n";
// The table's columns that the overview needs.
enum TableColumn { NEST = 0, SEED = 1, OFFSPRING = 3, NGD = 4, MOST_LIKE = 7, EXPECTED = 8, CI_L = 9, CI_H = 10, STATUS = 11 };

struct Joined {
    std::string rows;        // the rows after the header, as written
    bool given = false;
};

int refuse(const std::string& message) {
    std::fprintf(program_errors(), "%s: %s\n", PROGRAM_NAME, message.c_str());
    return 1;
}

// The header and the rest of a file, split at its first line end.
void split_header(const std::string& text, std::string& header, std::string& rows) {
    const size_t end = text.find('\n');
    header = text.substr(0, end);
    if (!header.empty() && header.back() == '\r') header.pop_back();
    rows = end == std::string::npos ? std::string() : text.substr(end + 1);
}

// A nest's row as the overview draws it. Expected and the interval were
// written as doubles and read back exactly; MostLike was written as a float
// and is read as one, then widened as the plot widens it.
OverviewRow overview_of(const CellRow& row) {
    OverviewRow overview{cell_at(row, NEST).text, cell_at(row, STATUS).text == "ok", cell_at(row, STATUS).text, 0, 0,
                         NAN, NAN, NAN, NAN};
    overview.ngd = std::atoi(cell_at(row, NGD).text.c_str());
    overview.offspring = std::atoi(cell_at(row, OFFSPRING).text.c_str());
    bool outOfRange = false;
    for (const auto& [column, value] : {std::make_pair(EXPECTED, &overview.expected), std::make_pair(CI_L, &overview.lower),
                                        std::make_pair(CI_H, &overview.upper)}) {
        const std::string& text = cell_at(row, column).text;
        if (!parse_real(text.data(), text.data() + text.size(), *value, outOfRange) || outOfRange) *value = NAN;
    }
    float mostLike = NAN;
    const std::string& text = cell_at(row, MOST_LIKE).text;
    if (!parse_real(text.data(), text.data() + text.size(), mostLike, outOfRange) || outOfRange) mostLike = NAN;
    overview.mostLike = mostLike;
    return overview;
}

bool write_file(const char* what, const char* path, const char* header, const std::string& rows) {
    OutputFile file;
    std::string reason;
    if (!open_output(path, file, reason)) {
        refuse(std::string("cannot write ") + what + " " + path + ": " + reason);
        return false;
    }
    std::fprintf(file.stream, "%s%s", header, CSV_LINE_END);
    std::fwrite(rows.data(), 1, rows.size(), file.stream);
    if (!commit_output(file, reason)) {
        refuse(std::string("cannot write ") + what + " " + path + ": " + reason);
        return false;
    }
    return true;
}

// The joined table as cells, read back by the lab's table reader.
bool read_joined_table(const Joined& table, CellTable& cells) {
    std::string message;
    if (!read_cell_table("the joined table", std::string(TABLE_HEADER) + CSV_LINE_END + table.rows, cells, message) ||
        cells.separator != Separator::Comma) {
        refuse("the shards' tables cannot be read back: " + message);
        return false;
    }
    return true;
}

// Every row has the seed of the first: the shards of one run.
bool same_seed(const CellTable& cells) {
    const std::string first = cells.rows.size() > 1 ? cell_at(cells.rows[1], SEED).text : std::string();
    for (size_t r = 2; r < cells.rows.size(); ++r) {
        const std::string& seed = cell_at(cells.rows[r], SEED).text;
        if (seed != first) {
            refuse("the shards were run with different seeds, " + first + " for nest " +
                   cell_at(cells.rows[1], NEST).text + " and " + seed + " for nest " + cell_at(cells.rows[r], NEST).text +
                   ": merge the shards of one run");
            return false;
        }
    }
    return true;
}

// The overview of the joined table, in --plots; false when it cannot be
// written (said).
bool write_overview(const Options& options, const CellTable& cells) {
    std::vector<OverviewRow> rows;
    for (size_t r = 1; r < cells.rows.size(); ++r) rows.push_back(overview_of(cells.rows[r]));
    if (rows.size() < 2) return true;  // one nest has no overview, as in a whole run
    std::string reason;
    std::error_code ignored;
    std::filesystem::create_directories(options.plots, ignored);
    const std::string path = std::string(options.plots) + "/" + STUDY_OVERVIEW_NAME;
    if (!write_whole_file(path, study_overview_svg(rows), reason)) {
        refuse("cannot write the study overview " + path + ": " + reason);
        return false;
    }
    return true;
}

}  // namespace

int run_merge(const Options& options) {
    Joined table, posterior;
    for (int i = 0; i < options.nestCount; ++i) {
        NamedText file;
        std::string message;
        if (!load_named_text(options.nests[i], "shard file", file, message)) return refuse(message);
        std::string header, rows;
        split_header(file.text, header, rows);
        Joined* kind = header == TABLE_HEADER ? &table : header == POSTERIOR_HEADER ? &posterior : nullptr;
        if (kind == nullptr) {
            lab::one_line(header);
            return refuse(file.name + " is not a table or a posterior of a shard: its first line is \"" +
                          header.substr(0, 80) + "\"");
        }
        kind->given = true;
        kind->rows += rows;
    }
    if ((options.table != nullptr || options.plots != nullptr) && !table.given) {
        return refuse(std::string("--merge was given no shard's table to write ") +
                      (options.table != nullptr ? "the table" : "the overview") + " from");
    }
    if (options.posterior != nullptr && !posterior.given) {
        return refuse("--merge was given no shard's posterior to write the posterior from");
    }
    CellTable cells;
    if (table.given && !read_joined_table(table, cells)) return 1;
    if (table.given && !same_seed(cells)) return 1;
    if (options.table != nullptr && !write_file("the table", options.table, TABLE_HEADER, table.rows)) return 1;
    if (options.posterior != nullptr && !write_file("the posterior", options.posterior, POSTERIOR_HEADER, posterior.rows)) {
        return 1;
    }
    if (options.plots != nullptr && !write_overview(options, cells)) return 1;
    return 0;
}
