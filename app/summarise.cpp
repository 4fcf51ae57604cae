// --summarise, and the summary of a design: the rows of runs files read
// back exactly, checked as one design's (its rates, its settings, each
// replicate and each shard once), and the table and plot made from rows
// grouped by setting, whether a design run made them or files hold them.
#include "app/design_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/design.h"
#include "app/lab_files.h"
#include "app/output_files.h"
#include "app/plot.h"
#include "app/report.h"
#include "app/shards.h"
#include "data/table_cells.h"

namespace {

// Prefixes every error line this file prints, so the messages read as the program's own.
constexpr char PROGRAM_NAME[] = "nestprop";
// Every line of the summary table, header included, ends with a carriage return and line feed.
constexpr char CSV_LINE_END[] = "\r\n";
// The twelve column names, in the order summary_row_text writes the cells of each row.
constexpr char SUMMARY_HEADER[] =
    "loci,offspring,proportion,replicates,mean_expected,bias,rmse,mean_width,coverage,untyped,typing_errors,tolerance";
// The columns --summarise needs, then those that say how the design was
// made, which runs files written before them lack.
constexpr const char* RUNS_COLUMNS[] = {"loci",     "offspring", "replicate",          "seed",    "proportion",
                                        "descended", "ngd",      "NGd",                "MostLike", "Expected",
                                        "CI_L",      "CI_H",     "covered",            "setting_proportion",
                                        "untyped",   "typing_errors", "tolerance"};
// Must equal the number of names in RUNS_COLUMNS; parse_run_row uses these positions as fixed
// indices: 0 is loci, 4 proportion, 12 covered, 13 setting_proportion, 16 tolerance.
constexpr int RUNS_COLUMN_COUNT = 17;
// A shard's runs file ends its rows with its mark, in these columns.
constexpr const char* SHARD_MARK_COLUMNS[] = {"shard", "shards", "design_replicates", "inputs"};
// Only the first 13 names, loci through covered, must be in a header; without setting_proportion a
// file's rows are read as undescribed.
constexpr int RUNS_NEEDED_COLUMNS = 13;

// --- the summary, from the rows as the runs file holds them ---

struct Summary {
    // Counts every row, including those whose Expected is NA, so it can exceed the number of
    // estimates behind the means.
    int replicates;
    double meanExpected, bias, rmse, meanWidth, coverage;  // NaN where no replicate gives one
};

// A row without a finite Expected still counts in replicates and coverage but not in the means.
// Example with true proportion 0.4: Expected 0.3, 0.5 and NA, covered 1, 1, 0 gives meanExpected
// 0.4, bias 0, rmse sqrt((0.01 + 0.01) / 2) = 0.1 and coverage 2/3.
Summary summarise_rows(const std::vector<RunRow>& rows) {
    Summary summary{static_cast<int>(rows.size()), NAN, NAN, NAN, NAN, NAN};
    double expectedSum = 0, errorSum = 0, squareSum = 0, widthSum = 0;
    int estimated = 0, covered = 0;
    for (const RunRow& row : rows) {
        covered += row.covered;
        if (!std::isfinite(row.expected)) continue;
        ++estimated;
        const double error = row.expected - row.proportion;
        expectedSum += row.expected;
        errorSum += error;
        squareSum += error * error;
        widthSum += row.upper - row.lower;
    }
    if (estimated > 0) {
        summary.meanExpected = expectedSum / estimated;
        summary.bias = errorSum / estimated;
        summary.rmse = std::sqrt(squareSum / estimated);
        summary.meanWidth = widthSum / estimated;
    }
    // Coverage stays NaN only when there are no rows at all.
    if (!rows.empty()) summary.coverage = static_cast<double>(covered) / static_cast<double>(rows.size());
    return summary;
}

// The rates and tolerance come from `options`, not from the rows, so callers pass the options the
// runs were made with.
std::string summary_row_text(const Setting& setting, const Summary& summary, const Options& options) {
    return std::to_string(setting.loci) + "," + std::to_string(setting.offspring) + "," + setting.proportionText + "," +
           std::to_string(summary.replicates) + "," + shortest_text(summary.meanExpected) + "," +
           shortest_text(summary.bias) + "," + shortest_text(summary.rmse) + "," + shortest_text(summary.meanWidth) + "," +
           shortest_text(summary.coverage) + "," + shortest_text(options.untypedRate) + "," +
           shortest_text(options.typingErrorRate) + "," + std::to_string(options.tolerance);
}

// A runs file's row read back: the same doubles its text was made from.
bool parse_run_row(const CellRow& cells, const int (&column)[RUNS_COLUMN_COUNT], const std::string& file, RunRow& row,
                   std::string& message) {
    // A column that the header lacks leaves its field empty; parse_run_row then either refuses
    // that row or ignores the field.
    std::string field[RUNS_COLUMN_COUNT];
    for (int c = 0; c < RUNS_COLUMN_COUNT; ++c) {
        if (column[c] >= 0) field[c] = cell_at(cells, static_cast<size_t>(column[c])).text;
    }
    // "NA", an empty cell, or text that strtod does not read to its end all become NaN; only fully
    // numeric text gives a number.
    const auto real = [](const std::string& text) {
        if (text == "NA") return static_cast<double>(NAN);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        return *end == '\0' && !text.empty() ? value : static_cast<double>(NAN);
    };
    int loci = 0, offspring = 0, replicate = 0, descended = 0, ngd = 0;
    // Loci, offspring and replicate must be at least 1, descended and ngd at least 0, covered
    // exactly "0" or "1", and the true proportion finite. NGd, MostLike, Expected and the interval
    // may be NA.
    if (!whole_in(field[0], 1, MAX_LOCI, loci) || !whole_in(field[1], 1, MAX_OFFSPRING, offspring) ||
        !whole_in(field[2], 1, 1000000, replicate) || !whole_in(field[5], 0, MAX_OFFSPRING, descended) ||
        !whole_in(field[6], 0, MAX_OFFSPRING, ngd) || (field[12] != "0" && field[12] != "1") ||
        !std::isfinite(real(field[4]))) {
        message = file + ":" + std::to_string(cells.line) + ": not a row of a runs file (as --design-runs writes them)";
        return false;
    }
    row = RunRow{};
    row.loci = loci;
    row.offspring = offspring;
    row.replicate = replicate;
    row.seed = static_cast<uint32_t>(std::strtoul(field[3].c_str(), nullptr, 10));
    row.proportion = real(field[4]);
    row.descended = descended;
    row.ngd = ngd;
    row.NGd = static_cast<float>(real(field[7]));
    row.MostLike = static_cast<float>(real(field[8]));
    row.expected = real(field[9]);
    row.lower = real(field[10]);
    row.upper = real(field[11]);
    row.covered = field[12] == "1";
    // A header without setting_proportion leaves the row undescribed, and columns 13 to 16
    // unchecked.
    if (column[RUNS_NEEDED_COLUMNS] < 0) return true;
    // How the design was made: a proportion or "prior", two rates, a tolerance.
    row.described = true;
    row.settingProportion = field[13];
    row.untypedRate = real(field[14]);
    row.typingErrorRate = real(field[15]);
    // A NaN from `real` fails both comparisons, so a setting proportion is accepted only as
    // "prior" or as a number in [0, 1].
    const bool proportion = field[13] == "prior" || (real(field[13]) >= 0.0 && real(field[13]) <= 1.0);
    if (!proportion || !(row.untypedRate >= 0.0 && row.untypedRate <= 1.0) ||
        !(row.typingErrorRate >= 0.0 && row.typingErrorRate <= 1.0) ||
        !whole_in(field[16], 0, MAX_TOLERANCE, row.tolerance)) {
        message = file + ":" + std::to_string(cells.line) + ": not a row of a runs file (as --design-runs writes them)";
        return false;
    }
    return true;
}

// --- the plot ---

std::vector<DesignPoint> design_points(const std::vector<Setting>& settings, const std::vector<Summary>& summaries) {
    // Settings and summaries are parallel: index s of one belongs to index s of the other.
    std::vector<DesignPoint> points;
    for (size_t s = 0; s < settings.size(); ++s) {
        points.push_back(DesignPoint{settings[s].loci, settings[s].offspring, summaries[s].meanWidth, summaries[s].coverage});
    }
    return points;
}

// --- output ---

bool write_whole(const std::string& what, const std::string& path, const std::string& text) {
    // On failure the message names what was being written, its path, and the reason
    // write_whole_file gave.
    std::string reason;
    if (write_whole_file(path, text, reason)) return true;
    std::fprintf(program_errors(), "%s: cannot write %s %s: %s\n", PROGRAM_NAME, what.c_str(), path.c_str(), reason.c_str());
    return false;
}

// NaN and infinities print as NA. Otherwise the value is rounded, as in 0.66667 with 3 decimals
// giving "0.667".
std::string fixed_or_na(double value, int decimals) {
    if (!std::isfinite(value)) return "NA";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void print_summary(const std::vector<Setting>& settings, const std::vector<Summary>& summaries) {
    // The header's widths match the row format below, so columns line up as long as values fit.
    std::fprintf(program_output(), "%5s  %9s  %10s  %10s  %13s  %7s  %6s  %10s  %8s\n", "loci", "offspring", "proportion", "replicates",
                "mean_expected", "bias", "rmse", "mean_width", "coverage");
    for (size_t s = 0; s < settings.size(); ++s) {
        const Summary& summary = summaries[s];
        std::fprintf(program_output(), "%5d  %9d  %10s  %10d  %13s  %7s  %6s  %10s  %8s\n", settings[s].loci, settings[s].offspring,
                    settings[s].proportionText.c_str(), summary.replicates, fixed_or_na(summary.meanExpected, 4).c_str(),
                    fixed_or_na(summary.bias, 4).c_str(), fixed_or_na(summary.rmse, 4).c_str(),
                    fixed_or_na(summary.meanWidth, 4).c_str(), fixed_or_na(summary.coverage, 3).c_str());
    }
    // Flushed so the whole table is out before whatever the program writes next.
    std::fflush(program_output());
}

// --- the two entries ---

// The rows of the runs files, and the file each came from.
struct RunsRead {
    // Read in file order, concatenated across all files.
    std::vector<RunRow> rows;
    // Parallel to rows: file[i] is the index into the paths of the file that row i came from.
    std::vector<size_t> file;  // index into the paths, for each row
};

// Each header row, whose first cell is "loci", resets the column positions. Concatenated files
// with differently ordered columns therefore still read correctly, and data rows before the first
// header are refused.
bool read_runs_text(const std::string& path, const std::string& text, size_t index, RunsRead& read,
                    std::string& message) {
    CellTable cells;
    if (!read_cell_table(path, text, cells, message)) return false;
    int column[RUNS_COLUMN_COUNT];
    int markColumn[4];
    bool header = false;
    for (const CellRow& row : cells.rows) {
        if (cell_at(row, 0).text == "loci") {
            // A header (concatenated shards repeat it): where each column is.
            for (int c = 0; c < RUNS_COLUMN_COUNT; ++c) {
                column[c] = -1;
                for (size_t i = 0; i < row.cells.size(); ++i) {
                    if (row.cells[i].text == RUNS_COLUMNS[c]) column[c] = static_cast<int>(i);
                }
                // Only the needed columns are required here; the later ones stay at -1 when
                // absent.
                if (column[c] < 0 && c < RUNS_NEEDED_COLUMNS) {
                    message = path + ":" + std::to_string(row.line) + ": the header lacks the column " + RUNS_COLUMNS[c] +
                              " of a runs file";
                    return false;
                }
            }
            // The shard mark columns are optional. Each is -1 when the header lacks it.
            for (int c = 0; c < 4; ++c) {
                markColumn[c] = -1;
                for (size_t i = 0; i < row.cells.size(); ++i) {
                    if (row.cells[i].text == SHARD_MARK_COLUMNS[c]) markColumn[c] = static_cast<int>(i);
                }
            }
            header = true;
            continue;
        }
        // Also prevents `column` from being read before any header has set it.
        if (!header) {
            message = path + ":" + std::to_string(row.line) + ": a runs file starts with its header, " + RUNS_HEADER;
            return false;
        }
        RunRow run;
        if (!parse_run_row(row, column, path, run, message)) return false;
        // A row is treated as a shard's only when the header has a "shard" column. Any mark
        // columns that are absent pass on as empty text.
        if (markColumn[0] >= 0) {
            std::string mark[4];
            for (int c = 0; c < 4; ++c) {
                if (markColumn[c] >= 0) mark[c] = cell_at(row, static_cast<size_t>(markColumn[c])).text;
            }
            if (!parse_shard_mark(mark[0], mark[1], mark[2], mark[3], run.shard)) {
                message = path + ":" + std::to_string(row.line) +
                          ": the shard, shards, design_replicates and inputs cells are not a shard's (as --shard writes them)";
                return false;
            }
            run.marked = true;
        }
        read.rows.push_back(run);
        read.file.push_back(index);
    }
    return true;
}

// The index is the file's position among the paths. It is recorded for every row so that messages
// can name the file.
bool read_runs_file(const std::string& path, size_t index, RunsRead& read, std::string& message) {
    NamedText text;
    return load_named_text(path.c_str(), "runs file", text, message) &&
           read_runs_text(path, text.text, index, read, message);
}

std::string rates_text(const RunRow& row) {
    return "untyped " + shortest_text(row.untypedRate) + ", typing errors " + shortest_text(row.typingErrorRate) +
           ", tolerance " + std::to_string(row.tolerance);
}

// The untyped rate, typing error rate and tolerance the runs were made
// with, into `made`; refused when the files mix them, which no one
// summary can describe.
bool runs_rates(const RunsRead& read, const std::vector<std::string>& paths, Options& made, std::string& message) {
    // Only described rows are compared, by exact equality with the first described row. When no
    // row is described, `made` keeps the values it came in with.
    const RunRow* first = nullptr;
    size_t firstFile = 0;
    for (size_t i = 0; i < read.rows.size(); ++i) {
        const RunRow& row = read.rows[i];
        if (!row.described) continue;
        if (first == nullptr) {
            first = &row;
            firstFile = read.file[i];
            continue;
        }
        if (row.untypedRate == first->untypedRate && row.typingErrorRate == first->typingErrorRate &&
            row.tolerance == first->tolerance) {
            continue;
        }
        // The wording names one file when the clash lies within it, and both files otherwise.
        message = (read.file[i] == firstFile ? paths[firstFile] + " mixes runs"
                                             : paths[firstFile] + " and " + paths[read.file[i]] + " hold runs") +
                  " made with different untyped rates, typing errors or tolerances (" + rates_text(*first) + "; " +
                  rates_text(row) + "): summarise each design on its own";
        return false;
    }
    if (first != nullptr) {
        made.untypedRate = first->untypedRate;
        made.typingErrorRate = first->typingErrorRate;
        made.tolerance = first->tolerance;
    }
    return true;
}

// When the rows come from a design's shards: every shard of one design is
// there, each in one file. A shard missing is refused, or with --partial
// said in `warning`.
bool every_shard(const RunsRead& read, const std::vector<std::string>& paths, bool partial, std::string& message,
                 std::string& warning) {
    // Checks, in order: the same shard count across all rows, then the same total and inputs, then
    // each shard index coming from one file only. Many rows of one shard within one file are
    // expected and accepted.
    const RunRow* first = nullptr;
    size_t firstFile = 0;
    std::map<int, size_t> fileOfShard;
    for (size_t i = 0; i < read.rows.size(); ++i) {
        const RunRow& row = read.rows[i];
        if (!row.marked) continue;
        const size_t file = read.file[i];
        if (first == nullptr) {
            first = &row;
            firstFile = file;
        }
        if (row.shard.count != first->shard.count) {
            message = paths[firstFile] + " holds shard " + shard_name(first->shard) + " but " + paths[file] +
                      " holds shard " + shard_name(row.shard) +
                      ": they split the design in different numbers of shards; summarise the shards of one split";
            return false;
        }
        if (row.shard.total != first->shard.total || row.shard.inputs != first->shard.inputs) {
            message = paths[firstFile] + " and " + paths[file] +
                      " hold shards of different designs (their seeds, settings, input files or options differ): "
                      "summarise each design on its own";
            return false;
        }
        // emplace keeps the first file recorded for an index and returns that entry when the index
        // is already present.
        const auto [place, added] = fileOfShard.emplace(row.shard.index, file);
        if (!added && place->second != file) {
            message = paths[place->second] + " and " + paths[file] + " both hold shard " + shard_name(row.shard) +
                      ": give each shard's runs file once";
            return false;
        }
    }
    if (first == nullptr) return true;
    // Shard K holds the replicates r = K, K + N, ... up to the design's R:
    // none when K > R.
    const int count = first->shard.count;
    // Sized count + 1 so shard k sits at index k; index 0 is unused.
    std::vector<bool> present(static_cast<size_t>(count) + 1), needed(static_cast<size_t>(count) + 1);
    int given = 0, wanted = 0;
    for (int k = 1; k <= count; ++k) {
        present[static_cast<size_t>(k)] = fileOfShard.count(k) > 0;
        needed[static_cast<size_t>(k)] = k <= first->shard.total;
        given += present[static_cast<size_t>(k)];
        wanted += needed[static_cast<size_t>(k)];
    }
    const std::string missing = missing_shards(present, count, needed);
    if (missing.empty()) return true;
    if (!partial) {
        message = "the runs file of shard " + missing + " of " + std::to_string(count) +
                  " is missing: give every shard's runs file (a glob such as runs-*.csv takes them all), or "
                  "--partial to summarise only the shards given";
        return false;
    }
    // given and wanted count shards, not rows: 2 of 3 in the example above.
    warning = "summarising " + std::to_string(given) + " of " + std::to_string(wanted) +
              " shards, as --partial asks: shard " + missing + " is missing";
    return true;
}

// The settings the rows were made for, in the order they first appear: the
// order in which a design writes them.
std::vector<Setting> settings_of_rows(const std::vector<RunRow>& rows) {
    // Keyed by loci, offspring and the proportion's text, so "0.5" and "0.50" would be two
    // settings. A "prior" setting stores proportion 0.
    std::vector<Setting> settings;
    for (const RunRow& row : rows) {
        const bool known = std::any_of(settings.begin(), settings.end(), [&](const Setting& setting) {
            return setting.loci == row.loci && setting.offspring == row.offspring &&
                   setting.proportionText == row.settingProportion;
        });
        if (known) continue;
        const bool fromPrior = row.settingProportion == "prior";
        settings.push_back(Setting{row.loci, row.offspring, fromPrior,
                                   fromPrior ? 0.0 : std::strtod(row.settingProportion.c_str(), nullptr),
                                   row.settingProportion});
    }
    return settings;
}

// The setting of `row` among `settings`, or -1: by its loci and offspring,
// its setting's proportion where the file says it, and its seed where the
// design's is given.
int setting_of_row(const RunRow& row, const std::vector<Setting>& settings, const Options& options, uint32_t seed) {
    // Without the design's seed or the setting's proportion, a row is told
    // by its loci, offspring and proportion, which is enough unless one nest
    // size has a drawn and a fixed proportion.
    std::vector<size_t> candidates;
    // The first loop collects the candidates with the row's loci and offspring, and for a
    // described row also its setting proportion text. It also notes whether any candidate draws
    // its proportion from the prior.
    bool anyPrior = false;
    for (size_t s = 0; s < settings.size(); ++s) {
        if (settings[s].loci != row.loci || settings[s].offspring != row.offspring) continue;
        if (row.described && settings[s].proportionText != row.settingProportion) continue;
        candidates.push_back(s);
        anyPrior = anyPrior || settings[s].fromPrior;
    }
    // The first candidate that passes wins. With --seed, a candidate passes only if
    // design_replicate_seed of its key for this replicate equals the row's seed. Without it, a
    // described row or a sole candidate passes at once.
    for (const size_t s : candidates) {
        const Setting& setting = settings[s];
        if (options.seedGiven) {
            const uint64_t key =
                design_key(seed, setting.loci, setting.offspring, setting.fromPrior, setting.proportion, row.replicate);
            if (design_replicate_seed(key) != row.seed) continue;
        } else if (!row.described && candidates.size() > 1 && (anyPrior || setting.proportion != row.proportion)) {
            continue;
        }
        return static_cast<int>(s);
    }
    return -1;
}

}  // namespace

// The summary table and plot, from rows grouped by setting.
bool write_summary(const Options& options, const std::vector<Setting>& settings,
                   const std::vector<std::vector<RunRow>>& rowsBySetting) {
    // Summaries are built in the settings' order, so they stay parallel to `settings` for the
    // printed table, the file and the plot.
    std::vector<Summary> summaries;
    for (const std::vector<RunRow>& rows : rowsBySetting) summaries.push_back(summarise_rows(rows));
    if (!options.quiet) print_summary(settings, summaries);
    bool written = true;
    if (options.table != nullptr) {
        std::string table = std::string(SUMMARY_HEADER) + CSV_LINE_END;
        for (size_t s = 0; s < settings.size(); ++s) table += summary_row_text(settings[s], summaries[s], options) + CSV_LINE_END;
        // The write comes before `&& written`, so the plot is still attempted after the table
        // fails.
        written = write_whole("the table", options.table, table) && written;
    }
    if (options.plots != nullptr) {
        std::error_code error;
        // The error_code form does not throw. If the folder cannot be made, writing the plot into
        // it fails and is reported there.
        std::filesystem::create_directories(options.plots, error);
        written = write_whole("the plot", std::string(options.plots) + "/" + DESIGN_PLOT_NAME,
                              design_plot_svg(design_points(settings, summaries))) &&
                  written;
    }
    return written;
}

namespace {

// The runs read, checked as one design's and grouped by setting: `made`
// gets the design's rates, `ran` the settings that have runs and `ranRows`
// their rows by replicate. Returns 0, 1 when the runs are refused, 2 for
// settings named wrongly on the command line; `message` says why, and
// `warning` what --partial let pass.
int group_runs(const RunsRead& read, const std::vector<std::string>& paths, const Options& options, uint32_t seed,
               Options& made, std::vector<Setting>& ran, std::vector<std::vector<RunRow>>& ranRows, std::string& message,
               std::string& warning) {
    // Starts from the command line's options, so the rates stay as given there when no row
    // describes its own.
    made = options;
    // Both checks run before any grouping; a refusal leaves `ran` and `ranRows` unfilled.
    if (!runs_rates(read, paths, made, message) || !every_shard(read, paths, options.partial, message, warning)) return 1;
    // The settings: those the command line names, or else those of the files.
    const bool described = std::all_of(read.rows.begin(), read.rows.end(), [](const RunRow& row) { return row.described; });
    const bool named = options.lociList != nullptr || options.offspringList != nullptr || options.proportionsList != nullptr;
    std::vector<Setting> settings;
    // The files' own settings are used only when every row carries one and the command line names
    // none.
    if (described && !named) {
        settings = settings_of_rows(read.rows);
    } else {
        // "all" stands for the most loci any row has.
        int most = 0;
        // With no rows, `most` stays 0.
        for (const RunRow& row : read.rows) most = std::max(most, row.loci);
        // A failure here is a usage error and returns 2.
        if (!design_settings(options, most, settings, message)) return 2;
    }
    std::vector<std::vector<RunRow>> bySetting(settings.size());
    int unmatched = 0;
    // Keyed by setting index and replicate. The post-increment below reads 0 the first time, so
    // only a second sighting refuses.
    std::map<std::pair<int, int>, int> seen;
    for (const RunRow& row : read.rows) {
        const int s = setting_of_row(row, settings, options, seed);
        if (s < 0) {
            ++unmatched;
            continue;
        }
        const Setting& setting = settings[static_cast<size_t>(s)];
        if (seen[{s, row.replicate}]++ > 0) {
            message = "replicate " + std::to_string(row.replicate) + " of the setting " + std::to_string(setting.loci) +
                      " loci, " + std::to_string(setting.offspring) + " offspring, proportion " + setting.proportionText +
                      " appears twice: give each shard's runs file once";
            return 1;
        }
        bySetting[static_cast<size_t>(s)].push_back(row);
    }
    // Any row left unmatched refuses the whole summary, rather than silently leaving it out.
    if (unmatched > 0) {
        message = std::to_string(unmatched) + " row" + (unmatched == 1 ? "" : "s") +
                  " of the runs files belong to no setting of this design: give --summarise the design's --seed, "
                  "--loci, --offspring and --proportions as the design had them";
        return 1;
    }
    // A setting with no run says nothing: it is never summarised as if it had.
    for (size_t s = 0; s < settings.size(); ++s) {
        if (bySetting[s].empty()) continue;
        // Sorted by replicate so each setting's rows come out in one order, whichever files
        // supplied them and in whatever order.
        std::sort(bySetting[s].begin(), bySetting[s].end(),
                  [](const RunRow& a, const RunRow& b) { return a.replicate < b.replicate; });
        ran.push_back(settings[s]);
        // ran and ranRows grow together, keeping index s of each on the same setting.
        ranRows.push_back(std::move(bySetting[s]));
    }
    if (ran.empty()) {
        message = "the runs files hold no runs to summarise";
        return 1;
    }
    return 0;
}

}  // namespace

// Every file is read before anything is checked, and the first one that cannot be read or parsed
// ends the run with status 1.
int summarise_runs(const Options& options, uint32_t seed) {
    std::string message, warning;
    std::vector<std::string> paths;
    RunsRead read;
    for (int f = 0; f < options.nestCount; ++f) {
        paths.push_back(options.nests[f]);
        if (!read_runs_file(paths.back(), paths.size() - 1, read, message)) {
            std::fprintf(program_errors(), "%s: %s\n", PROGRAM_NAME, message.c_str());
            return 1;
        }
    }
    Options made;
    std::vector<Setting> ran;
    std::vector<std::vector<RunRow>> ranRows;
    const int status = group_runs(read, paths, options, seed, made, ran, ranRows, message, warning);
    // Status 2 goes to design_usage, so badly named settings are reported as a usage error.
    if (status == 2) return design_usage(message);
    if (status != 0) {
        std::fprintf(program_errors(), "%s: %s\n", PROGRAM_NAME, message.c_str());
        return status;
    }
    // The --partial warning is printed only once grouping has succeeded.
    if (!warning.empty()) std::fprintf(program_errors(), "warning: %s\n", warning.c_str());
    // `made` carries the rates read from the files, so the table's last three columns show how the
    // runs were made.
    return write_summary(made, ran, ranRows) ? 0 : 1;
}

// Used on one text held in memory. --partial is set, so missing shards pass and the warning is
// dropped. Seed 0 is passed, and only the files' own settings can match.
int summarise_runs_text(const std::string& name, const std::string& text, std::string& summary, std::string& message) {
    RunsRead read;
    if (!read_runs_text(name, text, 0, read, message)) return 1;
    Options options{};
    options.partial = true;
    Options made;
    std::vector<Setting> ran;
    std::vector<std::vector<RunRow>> ranRows;
    std::string warning;
    const int status = group_runs(read, {name}, options, 0, made, ran, ranRows, message, warning);
    if (status != 0) return status;
    summary.clear();
    // Only the data rows are returned, without SUMMARY_HEADER.
    for (size_t s = 0; s < ran.size(); ++s) summary += summary_row_text(ran[s], summarise_rows(ranRows[s]), made) + CSV_LINE_END;
    return 0;
}

// Returns -1 when the text is not a runs file or mixes rates. Otherwise it returns the number of
// rows: settings_of_rows finds at least one setting whenever there is a row, so the result is 0
// only for a file holding just headers.
int runs_rows_in(const std::string& name, const std::string& text, std::string& message) {
    RunsRead read;
    if (!read_runs_text(name, text, 0, read, message)) return -1;
    std::vector<std::string> paths{name};
    Options made{};
    if (!runs_rates(read, paths, made, message)) return -1;
    return static_cast<int>(settings_of_rows(read.rows).size() > 0 ? read.rows.size() : 0);
}

