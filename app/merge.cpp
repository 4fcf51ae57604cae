// --merge: the shards' tables and posteriors, each the rows of a block of
// the study's nests with the study's seed, joined in shard order. The
// overview plot is drawn again from the joined table: its rows hold every
// number the plot shows, in texts that read back to the same values.
#include "app/merge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/lab_files.h"
#include "app/output_files.h"
#include "app/plot.h"
#include "app/shards.h"
#include "app/study.h"
#include "data/lab_text.h"
#include "data/real_text.h"
#include "data/table_cells.h"

namespace {

constexpr char PROGRAM_NAME[] = "nestprop";
constexpr char CSV_LINE_END[] = "\r\n";
// The table's columns that the overview needs.
enum TableColumn { NEST = 0, SEED = 1, OFFSPRING = 3, NGD = 4, MOST_LIKE = 7, EXPECTED = 8, CI_L = 9, CI_H = 10, STATUS = 11 };

// One file given to --merge: a shard's table or posterior.
struct ShardFile {
    std::string path;
    bool posterior = false;
    bool marked = false;   // false for a shard of no nest (a header alone), which says nothing of itself
    ShardMark mark;
    std::string rows;      // the rows as written, the shard's columns taken off
    size_t rowCount = 0;
    bool anyRun = false;   // a table with a nest that ran, so its shard has a posterior
    // A table's nests that ran, or a posterior's nests, in the file's order:
    // a shard's posterior holds exactly its table's nests that ran.
    std::vector<std::string> nests;
};

int refuse(const std::string& message) {
    std::fprintf(program_errors(), "%s: %s\n", PROGRAM_NAME, message.c_str());
    return 1;
}

// A refusal of the shards given: said by the caller.
bool refused(std::string& message, const std::string& text) {
    message = text;
    return false;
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

// The proportion k/100 as a posterior row writes it: 0.00 .. 1.00.
std::string proportion_text(int k) {
    char text[8];
    std::snprintf(text, sizeof text, "%d.%02d", k / 100, k % 100);
    return text;
}

// A posterior holds, for each nest that ran, one row for each proportion
// 0.00 .. 1.00 in order. The next row of `file` must be the one that order
// calls for: a row deleted, repeated, moved or edited is refused where it
// is found, and a nest's rows given twice are refused.
bool next_posterior_row(const CellRow& row, ShardFile& file, std::string& message) {
    const int k = static_cast<int>(file.rowCount % GRID_POINTS);
    const std::string& nest = cell_at(row, NEST).text;
    const std::string& proportion = cell_at(row, 1).text;
    const std::string where = file.path + ":" + std::to_string(row.line) + ": ";
    if (k == 0 && proportion == proportion_text(0)) {
        if (std::find(file.nests.begin(), file.nests.end(), nest) != file.nests.end()) {
            return refused(message, where + "the rows of nest " + nest +
                                        " begin a second time: the posterior was edited; run the shard again");
        }
        file.nests.push_back(nest);
        return true;
    }
    if (k > 0 && nest == file.nests.back() && proportion == proportion_text(k)) return true;
    const std::string expected = k == 0 ? "the first row of a nest (proportion 0.00)"
                                        : "nest " + file.nests.back() + " at proportion " + proportion_text(k);
    return refused(message, where + "found nest " + nest + " at proportion " + proportion + " where " + expected +
                                " belongs: a row is missing, repeated or edited; run the shard again");
}

// The shard's mark from its rows, which all carry the same, and its rows
// without the shard's four cells. False, said, when a row's mark is not
// one or not the first row's.
bool read_shard_rows(const std::string& text, ShardFile& file, std::string& message) {
    CellTable cells;
    std::string why;
    if (!read_cell_table(file.path, text, cells, why) || cells.separator != Separator::Comma) {
        return refused(message, file.path + " cannot be read as a shard's file: " + why);
    }
    const size_t width = cells.rows.empty() ? 0 : static_cast<size_t>(cells.rows[0].written);
    for (size_t r = 1; r < cells.rows.size(); ++r) {
        const CellRow& row = cells.rows[r];
        ShardMark mark;
        if (!parse_shard_mark(cell_at(row, width - 4).text, cell_at(row, width - 3).text, cell_at(row, width - 2).text,
                              cell_at(row, width - 1).text, mark) ||
            (file.marked && (mark.index != file.mark.index || mark.count != file.mark.count ||
                             mark.total != file.mark.total || mark.inputs != file.mark.inputs))) {
            return refused(message, file.path + ":" + std::to_string(row.line) +
                   ": the row does not end with the same shard, shards, study_nests and inputs as the file's first "
                   "row: merge the files as the shards wrote them");
        }
        file.mark = mark;
        file.marked = true;
        if (file.posterior && !next_posterior_row(row, file, message)) return false;
        ++file.rowCount;
        if (!file.posterior && cell_at(row, STATUS).text == "ok") {
            file.anyRun = true;
            file.nests.push_back(cell_at(row, NEST).text);
        }
    }
    if (file.posterior && file.rowCount % GRID_POINTS != 0) {
        return refused(message, file.path + " ends after " + std::to_string(file.rowCount % GRID_POINTS) + " of the " +
                                    std::to_string(GRID_POINTS) + " rows of nest " + file.nests.back() +
                                    ": the file was cut short; run the shard again");
    }
    // The rows' bytes as the whole run writes them: each row's end, less the
    // shard's cells. The mark is digits and hex, so it never stands inside
    // a quoted cell.
    std::string header, rows;
    split_header(text, header, rows);
    if (!file.marked) return true;
    const std::string ending = shard_cells(file.mark) + CSV_LINE_END;
    size_t taken = 0, at = 0;
    for (size_t found = rows.find(ending); found != std::string::npos; found = rows.find(ending, at)) {
        file.rows.append(rows, at, found - at).append(CSV_LINE_END);
        at = found + ending.size();
        ++taken;
    }
    if (taken != file.rowCount || at != rows.size()) {
        return refused(message, file.path + ": its lines do not end as a shard writes them (CR LF after the inputs cell): merge the "
                           "files as the shards wrote them");
    }
    return true;
}

// Reads one file given to --merge; false, with `message`, when it is not
// a shard's.
bool read_shard_text(const NamedText& text, ShardFile& file, std::string& message) {
    file.path = text.name;
    std::string header, rows;
    split_header(text.text, header, rows);
    if (header == std::string(TABLE_HEADER) + STUDY_SHARD_COLUMNS ||
        header == std::string(POSTERIOR_HEADER) + STUDY_SHARD_COLUMNS) {
        file.posterior = header.compare(0, std::strlen(POSTERIOR_HEADER), POSTERIOR_HEADER) == 0;
        return read_shard_rows(text.text, file, message);
    }
    if (header == TABLE_HEADER || header == POSTERIOR_HEADER) {
        return refused(message, file.path + " is a whole study's " + (header == TABLE_HEADER ? "table" : "posterior") +
               ", not a shard's: it has no shard column (a shard of an older nestprop has none either: run the "
               "shards again)");
    }
    lab::one_line(header);
    return refused(message, file.path + " is not a table or a posterior of a shard: its first line is \"" + header.substr(0, 80) + "\"");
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
bool read_joined_table(const std::string& rows, CellTable& cells, std::string& message) {
    std::string why;
    if (!read_cell_table("the joined table", std::string(TABLE_HEADER) + CSV_LINE_END + rows, cells, why) ||
        cells.separator != Separator::Comma) {
        return refused(message, "the shards' tables cannot be read back: " + why);
    }
    return true;
}

// The first row's seed of a shard's table; empty for a posterior.
std::string first_seed(const ShardFile& file) {
    CellTable cells;
    std::string message;
    if (file.posterior || !read_cell_table(file.path, file.rows, cells, message) || cells.rows.empty()) return "";
    return cell_at(cells.rows[0], SEED).text;
}

// Whether two shards' files belong to one run: the same study and the same
// inputs and options.
bool same_run(const ShardMark& a, const ShardMark& b) { return a.total == b.total && a.inputs == b.inputs; }

// The marked file that most marked files agree with, the first of them on
// a tie: a stranger among shards of one run is then named as the one that
// differs, whichever came first.
const ShardFile& usual_file(const std::vector<ShardFile>& files) {
    const auto agreeing = [&files](const ShardFile& file) {
        return std::count_if(files.begin(), files.end(), [&file](const ShardFile& other) {
            return file.marked && other.marked && same_run(other.mark, file.mark);
        });
    };
    return *std::max_element(files.begin(), files.end(),
                             [&](const ShardFile& a, const ShardFile& b) { return agreeing(a) < agreeing(b); });
}

// Every marked file is a shard of one run: the same split, the same study,
// the same inputs and options. False, said, when one is not.
bool one_run(const std::vector<ShardFile>& files, const ShardFile& first, std::string& message) {
    for (const ShardFile& file : files) {
        if (!file.marked || &file == &first) continue;
        if (file.mark.count != first.mark.count) {
            return refused(message, first.path + " is shard " + shard_name(first.mark) + " but " + file.path + " is shard " +
                                        shard_name(file.mark) +
                                        ": they split the study in different numbers of shards; merge the shards of one split");
        }
    }
    const ShardFile& usual = usual_file(files);
    const auto stranger = std::find_if(files.begin(), files.end(), [&usual](const ShardFile& file) {
        return file.marked && !same_run(file.mark, usual.mark);
    });
    if (stranger == files.end()) return true;
    const std::string usualSeed = first_seed(usual), seed = first_seed(*stranger);
    if (!usualSeed.empty() && !seed.empty() && usualSeed != seed) {
        return refused(message, "the shards were run with different seeds, " + usualSeed + " for " + usual.path + " and " +
                                    seed + " for " + stranger->path + ": merge the shards of one run");
    }
    return refused(message, stranger->path + " is a shard of another run than " + usual.path + ": " +
                                (stranger->mark.total != usual.mark.total
                                     ? "their studies have " + std::to_string(stranger->mark.total) + " and " +
                                           std::to_string(usual.mark.total) + " nests"
                                     : std::string("its input files or options differ (inputs ") + stranger->mark.inputs +
                                           ", where " + usual.path + " has " + usual.mark.inputs + ")") +
                                "; merge the shards of one run");
}

// The files of one kind by their shard, each once: false, said, when two
// are the same shard.
bool by_shard(const std::vector<ShardFile>& files, bool posterior, int count, std::vector<const ShardFile*>& shards,
              std::string& message) {
    shards.assign(static_cast<size_t>(count) + 1, nullptr);
    for (const ShardFile& file : files) {
        if (!file.marked || file.posterior != posterior) continue;
        const ShardFile*& place = shards[static_cast<size_t>(file.mark.index)];
        if (place != nullptr) {
            return refused(message, place->path + " and " + file.path + " are both the " + (posterior ? "posterior" : "table") +
                   " of shard " + shard_name(file.mark) + ": give each shard once");
        }
        place = &file;
    }
    return true;
}

// A shard's posterior holds the nests that its table says ran, in the
// table's order. False, said, naming the first nest where they part.
bool same_nests(const ShardFile& table, const ShardFile& posterior, std::string& message) {
    const std::vector<std::string>& ran = table.nests;
    const std::vector<std::string>& held = posterior.nests;
    const auto parted = std::mismatch(ran.begin(), ran.end(), held.begin(), held.end());
    if (parted.first == ran.end() && parted.second == held.end()) return true;
    const std::string fix = ": merge the table and the posterior that one shard wrote (run the shard again if either was edited)";
    if (parted.first != ran.end() && std::find(held.begin(), held.end(), *parted.first) == held.end()) {
        return refused(message, table.path + " says nest " + *parted.first + " ran, but " + posterior.path +
                                    " has no rows for it" + fix);
    }
    if (parted.second != held.end() && std::find(ran.begin(), ran.end(), *parted.second) == ran.end()) {
        return refused(message, posterior.path + " has rows for nest " + *parted.second + ", but " + table.path +
                                    " has no nest of that name that ran" + fix);
    }
    return refused(message, posterior.path + " holds its nests in another order than " + table.path + " (nest " +
                                *parted.second + " where " + table.path + " has " + *parted.first + ")" + fix);
}

// Every shard of the run whose nests the output needs is there, and each
// table has its block's rows. False, said, when not.
bool none_missing(const std::vector<const ShardFile*>& tables, const std::vector<const ShardFile*>& posteriors,
                  bool tablesGiven, bool posteriorsGiven, const ShardMark& run, std::string& message) {
    const int count = run.count;
    std::vector<bool> hasTable(tables.size()), hasPosterior(posteriors.size());
    std::vector<bool> nests(tables.size()), ran(tables.size());
    for (int k = 1; k <= count; ++k) {
        const size_t at = static_cast<size_t>(k);
        const long size = shard_first(run.total, k + 1, count) - shard_first(run.total, k, count);
        nests[at] = size > 0;
        hasTable[at] = tables[at] != nullptr;
        hasPosterior[at] = posteriors[at] != nullptr;
        // A shard's posterior holds its nests that ran; its table says which did.
        ran[at] = hasTable[at] && tables[at]->anyRun;
        if (hasTable[at] && tables[at]->rowCount != static_cast<size_t>(size)) {
            return refused(message, tables[at]->path + " has " + std::to_string(tables[at]->rowCount) + " rows, but shard " +
                   shard_name(k, count) + " of a study of " + std::to_string(run.total) + " nests has " +
                   std::to_string(size) + ": merge the files as the shards wrote them");
        }
    }
    const std::string of = " of " + std::to_string(count) + " shards of a study of " + std::to_string(run.total) + " nests";
    const std::string missingTables = tablesGiven ? missing_shards(hasTable, count, nests) : "";
    if (!missingTables.empty()) {
        return refused(message, "no table was given for shard " + missingTables + of +
               ": give every shard's table (a glob such as table-*.csv takes them all, in any order)");
    }
    const std::string missingPosteriors = posteriorsGiven ? missing_shards(hasPosterior, count, ran) : "";
    if (!missingPosteriors.empty()) {
        return refused(message, "no posterior was given for shard " + missingPosteriors + of + ": give every shard's posterior");
    }
    for (int k = 1; posteriorsGiven && k <= count; ++k) {
        const size_t at = static_cast<size_t>(k);
        if (hasPosterior[at] && !same_nests(*tables[at], *posteriors[at], message)) return false;
    }
    return true;
}

// Every row has the seed of the first: the shards of one run.
bool same_seed(const CellTable& cells, std::string& message) {
    const std::string first = cells.rows.size() > 1 ? cell_at(cells.rows[1], SEED).text : std::string();
    for (size_t r = 2; r < cells.rows.size(); ++r) {
        const std::string& seed = cell_at(cells.rows[r], SEED).text;
        if (seed != first) {
            return refused(message, "the shards were run with different seeds, " + first + " for nest " +
                   cell_at(cells.rows[1], NEST).text + " and " + seed + " for nest " + cell_at(cells.rows[r], NEST).text +
                   ": merge the shards of one run");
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

bool join_shards(const std::vector<NamedText>& texts, JoinedShards& joined, std::string& message) {
    std::vector<ShardFile> files(texts.size());
    joined = JoinedShards{};
    for (size_t i = 0; i < files.size(); ++i) {
        if (!read_shard_text(texts[i], files[i], message)) return false;
        (files[i].posterior ? joined.posteriorsGiven : joined.tablesGiven) = true;
    }
    // Only a shard's table says which of its nests ran, and so which rows
    // its posterior must hold: a posterior cut by whole nests is seen only
    // against it.
    if (joined.posteriorsGiven && !joined.tablesGiven) {
        return refused(message, "--merge needs the shards' tables beside their posteriors: a shard's table says which nests "
                                "its posterior holds, so that a posterior cut short or edited is found; give both, "
                                "e.g. table-*.csv posterior-*.csv");
    }
    // Joined in the shards' own order, whatever order the shell listed them
    // in. A file of a shard that holds no nest is a header alone: it adds
    // nothing and is needed by nothing.
    const auto first = std::find_if(files.begin(), files.end(), [](const ShardFile& file) { return file.marked; });
    if (first != files.end()) {
        std::vector<const ShardFile*> tables, posteriors;
        if (!one_run(files, *first, message) || !by_shard(files, false, first->mark.count, tables, message) ||
            !by_shard(files, true, first->mark.count, posteriors, message) ||
            !none_missing(tables, posteriors, joined.tablesGiven, joined.posteriorsGiven, first->mark, message)) {
            return false;
        }
        for (size_t k = 1; k < tables.size(); ++k) {
            if (tables[k] != nullptr) joined.tableRows += tables[k]->rows;
            if (posteriors[k] != nullptr) joined.posteriorRows += posteriors[k]->rows;
        }
    }
    if (!joined.tablesGiven) return true;
    CellTable cells;
    return read_joined_table(joined.tableRows, cells, message) && same_seed(cells, message);
}

int run_merge(const Options& options) {
    std::vector<NamedText> texts(static_cast<size_t>(options.nestCount));
    std::string message;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!load_named_text(options.nests[i], "shard file", texts[i], message)) return refuse(message);
    }
    // What is asked for, from what was given, before whether it is whole.
    const auto given = [&texts](const char* header) {
        return std::any_of(texts.begin(), texts.end(),
                           [header](const NamedText& text) { return text.text.compare(0, std::strlen(header), header) == 0; });
    };
    if ((options.table != nullptr || options.plots != nullptr) && !given(TABLE_HEADER)) {
        return refuse(std::string("--merge was given no shard's table to write ") +
                      (options.table != nullptr ? "the table" : "the overview") + " from");
    }
    if (options.posterior != nullptr && !given(POSTERIOR_HEADER)) {
        return refuse("--merge was given no shard's posterior to write the posterior from");
    }
    JoinedShards joined;
    if (!join_shards(texts, joined, message)) return refuse(message);
    if (options.table != nullptr && !write_file("the table", options.table, TABLE_HEADER, joined.tableRows)) return 1;
    if (options.posterior != nullptr &&
        !write_file("the posterior", options.posterior, POSTERIOR_HEADER, joined.posteriorRows)) {
        return 1;
    }
    CellTable cells;
    if (options.plots != nullptr && (!read_joined_table(joined.tableRows, cells, message) || !write_overview(options, cells))) {
        if (!message.empty()) refuse(message);
        return 1;
    }
    return 0;
}
