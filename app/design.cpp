// The study design mode: the population, the settings, the replicates on
// worker threads, the runs and summary tables, the design plot, and the
// summary made again from runs files.
#include "app/design.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "app/console.h"
#include "app/lab_files.h"
#include "app/output_files.h"
#include "app/plot.h"
#include "app/shards.h"
#include "app/progress.h"
#include "app/report.h"
#include "app/run_driver.h"
#include "data/lab_tables.h"
#include "data/reader.h"
#include "data/table_cells.h"
#include "model/fast_grid.h"

namespace {

constexpr char PROGRAM_NAME[] = "nestprop";
constexpr char CSV_LINE_END[] = "\r\n";
constexpr char SUMMARY_HEADER[] =
    "loci,offspring,proportion,replicates,mean_expected,bias,rmse,mean_width,coverage,untyped,typing_errors,tolerance";
constexpr char RUNS_HEADER[] = "loci,offspring,replicate,seed,proportion,descended,ngd,NGd,MostLike,Expected,CI_L,CI_H,"
                               "covered,setting_proportion,untyped,typing_errors,tolerance";
// The columns --summarise needs, then those that say how the design was
// made, which runs files written before them lack.
constexpr const char* RUNS_COLUMNS[] = {"loci",     "offspring", "replicate",          "seed",    "proportion",
                                        "descended", "ngd",      "NGd",                "MostLike", "Expected",
                                        "CI_L",      "CI_H",     "covered",            "setting_proportion",
                                        "untyped",   "typing_errors", "tolerance"};
constexpr int RUNS_COLUMN_COUNT = 17;
// A shard's runs file ends its rows with its mark, in these columns.
constexpr const char* SHARD_MARK_COLUMNS[] = {"shard", "shards", "design_replicates", "inputs"};
constexpr int RUNS_NEEDED_COLUMNS = 13;
constexpr char DEFAULT_OFFSPRING[] = "5,10,20,40";
constexpr int DEFAULT_REPLICATES = 100;
// A bound of the interval is a grid point k/100; a true proportion within
// this of it is on it (0.29 as a double is not 29/100 exactly).
constexpr double ON_BOUND = 1e-9;

// --- the generator of the nests: xoshiro256**, seeded by splitmix64 ---

uint64_t splitmix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct NestDraws {
    uint64_t s[4];
};

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t next(NestDraws& draws) {
    uint64_t* s = draws.s;
    const uint64_t result = rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

// A uniform value in [0, 1) with 53 random bits.
double unit(NestDraws& draws) { return static_cast<double>(next(draws) >> 11) * 0x1.0p-53; }

// An allele drawn from a locus's frequencies (used as weights: they need
// not sum to 1), leaving out `excluded` (-1: none). -1 if none can be drawn.
int draw_allele(NestDraws& draws, const float* frequency, int alleles, int excluded) {
    double total = 0;
    for (int a = 0; a < alleles; ++a) total += a == excluded || frequency[a] < 0 ? 0.0 : frequency[a];
    const double u = unit(draws) * total;
    if (!(total > 0)) return -1;
    double sum = 0;
    int last = -1;
    for (int a = 0; a < alleles; ++a) {
        if (a == excluded || !(frequency[a] > 0)) continue;
        sum += frequency[a];
        last = a;
        if (u < sum) return a;
    }
    return last;  // u within rounding of the total
}

// --- settings ---

struct Setting {
    int loci;
    int offspring;
    bool fromPrior;
    double proportion;
    std::string proportionText;  // "prior", or the proportion's shortest text
};

bool split_list(const char* text, std::vector<std::string>& items) {
    items.clear();
    std::string item;
    for (const char* c = text;; ++c) {
        if (*c == ',' || *c == '\0') {
            if (item.empty()) return false;
            items.push_back(item);
            item.clear();
            if (*c == '\0') return true;
        } else if (*c != ' ') {
            item += *c;
        }
    }
}

bool whole_in(const std::string& text, int lowest, int highest, int& value) {
    if (text.empty() || text.size() > 9) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    value = std::atoi(text.c_str());
    return value >= lowest && value <= highest;
}

// The settings of the command line, every combination of loci, offspring
// and proportion in that order; `locusCount` resolves "all" (0: unknown).
bool design_settings(const Options& options, int locusCount, std::vector<Setting>& settings, std::string& message) {
    std::vector<std::string> lociItems, offspringItems, proportionItems;
    if (!split_list(options.lociList != nullptr ? options.lociList : "all", lociItems)) {
        message = "--loci needs a comma-separated list of numbers of loci or all, as 5,10,all";
        return false;
    }
    if (!split_list(options.offspringList != nullptr ? options.offspringList : DEFAULT_OFFSPRING, offspringItems)) {
        message = "--offspring needs a comma-separated list of nest sizes, as 5,10,20,40";
        return false;
    }
    if (!split_list(options.proportionsList != nullptr ? options.proportionsList : "prior", proportionItems)) {
        message = "--proportions needs a comma-separated list of proportions from 0 to 1, or prior";
        return false;
    }
    std::vector<int> loci, offspring;
    for (const std::string& item : lociItems) {
        int value = 0;
        if (item == "all") {
            value = locusCount;
        } else if (!whole_in(item, 1, MAX_LOCI, value)) {
            message = "--loci: \"" + item + "\" is not a number of loci from 1 to " + std::to_string(MAX_LOCI) + " or all";
            return false;
        } else if (locusCount > 0 && value > locusCount) {
            message = "--loci: " + item + " loci, but the frequencies hold " + std::to_string(locusCount);
            return false;
        }
        if (std::find(loci.begin(), loci.end(), value) == loci.end()) loci.push_back(value);
    }
    for (const std::string& item : offspringItems) {
        int value = 0;
        if (!whole_in(item, 1, MAX_OFFSPRING, value)) {
            message = "--offspring: \"" + item + "\" is not a nest size from 1 to " + std::to_string(MAX_OFFSPRING);
            return false;
        }
        if (std::find(offspring.begin(), offspring.end(), value) == offspring.end()) offspring.push_back(value);
    }
    std::vector<Setting> proportions;
    for (const std::string& item : proportionItems) {
        Setting p{0, 0, item == "prior", 0.0, "prior"};
        if (!p.fromPrior) {
            char* end = nullptr;
            p.proportion = std::strtod(item.c_str(), &end);
            const bool digits = item.find_first_not_of("0123456789.") == std::string::npos;
            if (!digits || *end != '\0' || !(p.proportion >= 0.0 && p.proportion <= 1.0)) {
                message = "--proportions: \"" + item + "\" is not a proportion from 0 to 1, nor prior";
                return false;
            }
            p.proportionText = shortest_text(p.proportion);
        }
        proportions.push_back(p);
    }
    for (const int l : loci) {
        for (const int n : offspring) {
            for (const Setting& p : proportions) settings.push_back(Setting{l, n, p.fromPrior, p.proportion, p.proportionText});
        }
    }
    return true;
}

// --- the population ---

std::string flat_prior_text() {
    std::string text;
    for (int k = 0; k < GRID_POINTS; ++k) text += "1\n";
    return text;
}

bool population_from_loci(const std::vector<LabLocus>& loci, const std::string& file, DesignPopulation& population,
                          std::string& message) {
    if (loci.size() > static_cast<size_t>(MAX_LOCI)) {
        message = file + ": " + std::to_string(loci.size()) + " loci, but at most " + std::to_string(MAX_LOCI) + " are read";
        return false;
    }
    population.locusCount = static_cast<int>(loci.size());
    for (size_t l = 0; l < loci.size(); ++l) {
        if (loci[l].sizes.size() > static_cast<size_t>(MAX_ALLELES)) {
            message = file + ": locus " + loci[l].name + " lists " + std::to_string(loci[l].sizes.size()) +
                      " alleles, but a design draws from at most " + std::to_string(MAX_ALLELES);
            return false;
        }
        population.alleleCount[l] = static_cast<int>(loci[l].sizes.size());
        for (size_t a = 0; a < loci[l].sizes.size(); ++a) population.frequency[l][a] = loci[l].frequency[a];
    }
    return true;
}

bool load_population(const Options& options, DesignPopulation& population, std::string& message) {
    population = DesignPopulation{};
    for (float& weight : population.prior.weight) weight = 1.0f;
    if (options.frequencies != nullptr || options.frequenciesFrom != nullptr) {
        NamedText file;
        const char* path = options.frequencies != nullptr ? options.frequencies : options.frequenciesFrom;
        if (!load_named_text(path, options.frequencies != nullptr ? "frequency file" : "reference table", file, message)) {
            return false;
        }
        std::vector<LabLocus> loci;
        int32_t fewest = 0;
        if (options.frequencies != nullptr) {
            if (!read_lab_frequencies(file, loci, message)) return false;
        } else {
            LabSources sources{};
            sources.missingGiven = options.missingGiven;
            sources.missingCode = options.missingCode;
            sources.layout = static_cast<LabLayout>(options.layout);
            if (!reference_frequencies(file, sources, loci, fewest, message)) return false;
        }
        if (!population_from_loci(loci, path, population, message)) return false;
        population.firstSampleSize = options.sampleSizesGiven ? options.firstSampleSize : fewest;
        population.secondSampleSize = options.sampleSizesGiven ? options.secondSampleSize : fewest;
        population.source = options.frequencies != nullptr ? std::string(path)
                                                            : "computed from the individuals of " + std::string(path);
    } else {
        // A nest folder: its frequencies and sample sizes; its genotypes
        // must read, but are not used.
        const std::string folder = options.nestCount > 0 ? options.nests[0] : ".";
        NamedText texts[DATA_FILE_COUNT];
        bool found[DATA_FILE_COUNT] = {};
        for (int file = 0; file < DATA_FILE_COUNT; ++file) {
            // One that cannot be read is the reader's to report, by the classic message.
            const std::string path = folder + "/" + data_file_name(static_cast<DataFile>(file));
            std::string ignored;
            found[file] = load_named_text(path.c_str(), "", texts[file], ignored);
        }
        if (!found[PRIOR_FILE]) {
            texts[PRIOR_FILE] = NamedText{data_file_name(PRIOR_FILE), flat_prior_text()};
            found[PRIOR_FILE] = true;
        }
        TextInput inputs[DATA_FILE_COUNT];
        for (int file = 0; file < DATA_FILE_COUNT; ++file) {
            inputs[file] = TextInput{data_file_name(static_cast<DataFile>(file)),
                                     found[file] ? reinterpret_cast<const unsigned char*>(texts[file].text.data()) : nullptr,
                                     texts[file].text.size()};
        }
        DataSet data;
        const int32_t missing = -1;
        const ReadStatus status = read_data_texts(data, inputs, nullptr, &missing);
        if (status.outcome != ReadOutcome::Accepted) {
            message = folder + ": " + status.message;
            return false;
        }
        population.locusCount = data.alleles.locusCount;
        for (int l = 0; l < data.alleles.locusCount; ++l) {
            population.alleleCount[l] = data.alleles.alleleCount[l];
            std::memcpy(population.frequency[l], data.alleles.frequency[l], sizeof population.frequency[l]);
        }
        population.firstSampleSize = options.sampleSizesGiven ? options.firstSampleSize : data.firstSampleSize;
        population.secondSampleSize = options.sampleSizesGiven ? options.secondSampleSize : data.secondSampleSize;
        population.prior = data.prior;
        population.source = (folder == "." ? std::string("") : folder + "/") + "alledata.txt";
    }
    if (options.prior != nullptr) {
        NamedText text;
        if (!load_named_text(options.prior, "prior file", text, message)) return false;
        text.name = options.prior;
        const ReadStatus status = read_prior_text(
            population.prior,
            TextInput{text.name.c_str(), reinterpret_cast<const unsigned char*>(text.text.data()), text.text.size()});
        if (status.outcome != ReadOutcome::Accepted) {
            message = status.message;
            return false;
        }
    }
    if (population.locusCount == 0) {
        message = population.source + ": no loci to draw a nest from";
        return false;
    }
    return true;
}

// --- one replicate ---

struct RunRow {
    int setting;
    int loci;
    int offspring;
    int replicate;
    uint32_t seed;
    double proportion;
    int descended;
    int ngd;
    float NGd;
    float MostLike;
    double expected;  // NaN: no posterior
    double lower;
    double upper;
    bool covered;
    // How the design was made; `described` false for a runs file older than these columns.
    bool described;
    std::string settingProportion;  // "prior", or the setting's proportion
    double untypedRate;
    double typingErrorRate;
    int tolerance;
    bool marked;      // from a shard's runs file, which says which shard
    ShardMark shard;
};

// The row as the runs file holds it.
std::string run_row_text(const RunRow& row) {
    return std::to_string(row.loci) + "," + std::to_string(row.offspring) + "," + std::to_string(row.replicate) + "," +
           std::to_string(row.seed) + "," + shortest_text(row.proportion) + "," + std::to_string(row.descended) + "," +
           std::to_string(row.ngd) + "," + shortest_text(row.NGd) + "," + shortest_text(row.MostLike) + "," +
           shortest_text(row.expected) + "," + shortest_text(row.lower) + "," + shortest_text(row.upper) + "," +
           (row.covered ? "1" : "0") + "," + row.settingProportion + "," + shortest_text(row.untypedRate) + "," +
           shortest_text(row.typingErrorRate) + "," + std::to_string(row.tolerance);
}

DesignReplicate replicate_of(const Setting& setting, int replicate, const Options& options) {
    return DesignReplicate{setting.loci,       setting.offspring, setting.fromPrior,         setting.proportion,
                           replicate,          options.untypedRate, options.typingErrorRate};
}

void run_replicate(const DesignPopulation& population, const Setting& setting, int settingIndex, int replicate,
                   const Options& options, uint32_t seed, DataSet& data, FastGrid& grid, RunRow& row) {
    const uint64_t key = design_key(seed, setting.loci, setting.offspring, setting.fromPrior, setting.proportion, replicate);
    double trueProportion = 0;
    int descended = 0;
    draw_design_nest(population, replicate_of(setting, replicate, options), key, data, trueProportion, descended);
    const TypingRules rules{true, -1, options.tolerance};
    Estimate estimate;
    row.seed = design_replicate_seed(key);
    estimate_nest(data, row.seed, nullptr, grid, estimate, nullptr, rules);
    row.setting = settingIndex;
    row.loci = setting.loci;
    row.offspring = setting.offspring;
    row.replicate = replicate;
    row.proportion = trueProportion;
    row.descended = descended;
    row.ngd = estimate.ngd;
    row.NGd = estimate.NGd;
    row.MostLike = estimate.MostLike;
    row.expected = report_expected(estimate);
    row.lower = report_lower(estimate);
    row.upper = report_upper(estimate);
    row.covered = estimate.posteriorFormed && trueProportion >= row.lower - ON_BOUND &&
                  trueProportion <= row.upper + ON_BOUND;
    row.described = true;
    row.settingProportion = setting.proportionText;
    row.untypedRate = options.untypedRate;
    row.typingErrorRate = options.typingErrorRate;
    row.tolerance = options.tolerance;
}

// --- the summary, from the rows as the runs file holds them ---

struct Summary {
    int replicates;
    double meanExpected, bias, rmse, meanWidth, coverage;  // NaN where no replicate gives one
};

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
    if (!rows.empty()) summary.coverage = static_cast<double>(covered) / static_cast<double>(rows.size());
    return summary;
}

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
    std::string field[RUNS_COLUMN_COUNT];
    for (int c = 0; c < RUNS_COLUMN_COUNT; ++c) {
        if (column[c] >= 0) field[c] = cell_at(cells, static_cast<size_t>(column[c])).text;
    }
    const auto real = [](const std::string& text) {
        if (text == "NA") return static_cast<double>(NAN);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        return *end == '\0' && !text.empty() ? value : static_cast<double>(NAN);
    };
    int loci = 0, offspring = 0, replicate = 0, descended = 0, ngd = 0;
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
    if (column[RUNS_NEEDED_COLUMNS] < 0) return true;
    // How the design was made: a proportion or "prior", two rates, a tolerance.
    row.described = true;
    row.settingProportion = field[13];
    row.untypedRate = real(field[14]);
    row.typingErrorRate = real(field[15]);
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
    std::vector<DesignPoint> points;
    for (size_t s = 0; s < settings.size(); ++s) {
        points.push_back(DesignPoint{settings[s].loci, settings[s].offspring, summaries[s].meanWidth, summaries[s].coverage});
    }
    return points;
}

// --- output ---

bool write_whole(const std::string& what, const std::string& path, const std::string& text) {
    std::string reason;
    if (write_whole_file(path, text, reason)) return true;
    std::fprintf(program_errors(), "%s: cannot write %s %s: %s\n", PROGRAM_NAME, what.c_str(), path.c_str(), reason.c_str());
    return false;
}

std::string fixed_or_na(double value, int decimals) {
    if (!std::isfinite(value)) return "NA";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void print_summary(const std::vector<Setting>& settings, const std::vector<Summary>& summaries) {
    std::fprintf(program_output(), "%5s  %9s  %10s  %10s  %13s  %7s  %6s  %10s  %8s\n", "loci", "offspring", "proportion", "replicates",
                "mean_expected", "bias", "rmse", "mean_width", "coverage");
    for (size_t s = 0; s < settings.size(); ++s) {
        const Summary& summary = summaries[s];
        std::fprintf(program_output(), "%5d  %9d  %10s  %10d  %13s  %7s  %6s  %10s  %8s\n", settings[s].loci, settings[s].offspring,
                    settings[s].proportionText.c_str(), summary.replicates, fixed_or_na(summary.meanExpected, 4).c_str(),
                    fixed_or_na(summary.bias, 4).c_str(), fixed_or_na(summary.rmse, 4).c_str(),
                    fixed_or_na(summary.meanWidth, 4).c_str(), fixed_or_na(summary.coverage, 3).c_str());
    }
    std::fflush(program_output());
}

// The summary table and plot, from rows grouped by setting.
bool write_summary(const Options& options, const std::vector<Setting>& settings,
                   const std::vector<std::vector<RunRow>>& rowsBySetting) {
    std::vector<Summary> summaries;
    for (const std::vector<RunRow>& rows : rowsBySetting) summaries.push_back(summarise_rows(rows));
    if (!options.quiet) print_summary(settings, summaries);
    bool written = true;
    if (options.table != nullptr) {
        std::string table = std::string(SUMMARY_HEADER) + CSV_LINE_END;
        for (size_t s = 0; s < settings.size(); ++s) table += summary_row_text(settings[s], summaries[s], options) + CSV_LINE_END;
        written = write_whole("the table", options.table, table) && written;
    }
    if (options.plots != nullptr) {
        std::error_code error;
        std::filesystem::create_directories(options.plots, error);
        written = write_whole("the plot", std::string(options.plots) + "/" + DESIGN_PLOT_NAME,
                              design_plot_svg(design_points(settings, summaries))) &&
                  written;
    }
    return written;
}

std::string replicate_folder(const Setting& setting, int replicate) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", replicate);
    return "L" + std::to_string(setting.loci) + "-N" + std::to_string(setting.offspring) + "-p" + setting.proportionText +
           "-r" + number;
}

int usage(const std::string& message) {
    std::fprintf(program_errors(), "%s: %s\nTry '%s --help' for more information.\n", PROGRAM_NAME, message.c_str(), PROGRAM_NAME);
    return 2;
}

// --- the two entries ---

// The rows of the runs files, and the file each came from.
struct RunsRead {
    std::vector<RunRow> rows;
    std::vector<size_t> file;  // index into the paths, for each row
};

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
                if (column[c] < 0 && c < RUNS_NEEDED_COLUMNS) {
                    message = path + ":" + std::to_string(row.line) + ": the header lacks the column " + RUNS_COLUMNS[c] +
                              " of a runs file";
                    return false;
                }
            }
            for (int c = 0; c < 4; ++c) {
                markColumn[c] = -1;
                for (size_t i = 0; i < row.cells.size(); ++i) {
                    if (row.cells[i].text == SHARD_MARK_COLUMNS[c]) markColumn[c] = static_cast<int>(i);
                }
            }
            header = true;
            continue;
        }
        if (!header) {
            message = path + ":" + std::to_string(row.line) + ": a runs file starts with its header, " + RUNS_HEADER;
            return false;
        }
        RunRow run;
        if (!parse_run_row(row, column, path, run, message)) return false;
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
    warning = "summarising " + std::to_string(given) + " of " + std::to_string(wanted) +
              " shards, as --partial asks: shard " + missing + " is missing";
    return true;
}

// The settings the rows were made for, in the order they first appear: the
// order in which a design writes them.
std::vector<Setting> settings_of_rows(const std::vector<RunRow>& rows) {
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
    bool anyPrior = false;
    for (size_t s = 0; s < settings.size(); ++s) {
        if (settings[s].loci != row.loci || settings[s].offspring != row.offspring) continue;
        if (row.described && settings[s].proportionText != row.settingProportion) continue;
        candidates.push_back(s);
        anyPrior = anyPrior || settings[s].fromPrior;
    }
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

int summarise_runs(const Options& options, uint32_t seed) {
    std::string message;
    std::vector<std::string> paths;
    RunsRead read;
    for (int f = 0; f < options.nestCount; ++f) {
        paths.push_back(options.nests[f]);
        if (!read_runs_file(paths.back(), paths.size() - 1, read, message)) {
            std::fprintf(program_errors(), "%s: %s\n", PROGRAM_NAME, message.c_str());
            return 1;
        }
    }
    Options made = options;
    std::string warning;
    if (!runs_rates(read, paths, made, message) || !every_shard(read, paths, options.partial, message, warning)) {
        std::fprintf(program_errors(), "%s: %s\n", PROGRAM_NAME, message.c_str());
        return 1;
    }
    if (!warning.empty()) std::fprintf(program_errors(), "warning: %s\n", warning.c_str());
    // The settings: those the command line names, or else those of the files.
    const bool described = std::all_of(read.rows.begin(), read.rows.end(), [](const RunRow& row) { return row.described; });
    const bool named = options.lociList != nullptr || options.offspringList != nullptr || options.proportionsList != nullptr;
    std::vector<Setting> settings;
    if (described && !named) {
        settings = settings_of_rows(read.rows);
    } else {
        // "all" stands for the most loci any row has.
        int most = 0;
        for (const RunRow& row : read.rows) most = std::max(most, row.loci);
        if (!design_settings(options, most, settings, message)) return usage(message);
    }
    std::vector<std::vector<RunRow>> bySetting(settings.size());
    int unmatched = 0;
    std::map<std::pair<int, int>, int> seen;
    for (const RunRow& row : read.rows) {
        const int s = setting_of_row(row, settings, options, seed);
        if (s < 0) {
            ++unmatched;
            continue;
        }
        const Setting& setting = settings[static_cast<size_t>(s)];
        if (seen[{s, row.replicate}]++ > 0) {
            std::fprintf(program_errors(), "%s: replicate %d of the setting %d loci, %d offspring, proportion %s appears "
                                 "twice: give each shard's runs file once\n",
                         PROGRAM_NAME, row.replicate, setting.loci, setting.offspring, setting.proportionText.c_str());
            return 1;
        }
        bySetting[static_cast<size_t>(s)].push_back(row);
    }
    if (unmatched > 0) {
        std::fprintf(program_errors(),
                     "%s: %d row%s of the runs files belong to no setting of this design: give --summarise the "
                     "design's --seed, --loci, --offspring and --proportions as the design had them\n",
                     PROGRAM_NAME, unmatched, unmatched == 1 ? "" : "s");
        return 1;
    }
    // A setting with no run says nothing: it is never summarised as if it had.
    std::vector<Setting> ran;
    std::vector<std::vector<RunRow>> ranRows;
    for (size_t s = 0; s < settings.size(); ++s) {
        if (bySetting[s].empty()) continue;
        std::sort(bySetting[s].begin(), bySetting[s].end(),
                  [](const RunRow& a, const RunRow& b) { return a.replicate < b.replicate; });
        ran.push_back(settings[s]);
        ranRows.push_back(std::move(bySetting[s]));
    }
    if (ran.empty()) {
        std::fprintf(program_errors(), "%s: the runs files hold no runs to summarise\n", PROGRAM_NAME);
        return 1;
    }
    return write_summary(made, ran, ranRows) ? 0 : 1;
}

}  // namespace

int runs_rows_in(const std::string& name, const std::string& text, std::string& message) {
    RunsRead read;
    if (!read_runs_text(name, text, 0, read, message)) return -1;
    std::vector<std::string> paths{name};
    Options made{};
    if (!runs_rates(read, paths, made, message)) return -1;
    return static_cast<int>(settings_of_rows(read.rows).size() > 0 ? read.rows.size() : 0);
}

uint64_t design_key(uint32_t seed, int loci, int offspring, bool fromPrior, double proportion, int replicate) {
    uint64_t proportionBits = 0;
    std::memcpy(&proportionBits, &proportion, sizeof proportionBits);
    uint64_t state = seed;
    uint64_t key = splitmix(state);
    for (const uint64_t part : {static_cast<uint64_t>(loci), static_cast<uint64_t>(offspring),
                                fromPrior ? UINT64_C(0xFFFFFFFFFFFFFFFF) : proportionBits,
                                static_cast<uint64_t>(replicate)}) {
        state = key ^ part;
        key = splitmix(state);
    }
    return key;
}

uint32_t design_replicate_seed(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

void draw_design_nest(const DesignPopulation& population, const DesignReplicate& replicate, uint64_t key,
                      DataSet& data, double& trueProportion, int& descended) {
    const int loci = replicate.loci;
    clear_data_set(data, loci);
    NestDraws draws;
    uint64_t state = key;
    for (uint64_t& word : draws.s) word = splitmix(state);
    data.alleles.locusCount = loci;
    for (int l = 0; l < loci; ++l) {
        data.alleles.alleleCount[l] = population.alleleCount[l];
        std::memcpy(data.alleles.frequency[l], population.frequency[l], sizeof population.frequency[l]);
    }
    data.firstSampleSize = population.firstSampleSize;
    data.secondSampleSize = population.secondSampleSize;
    make_offspring_rows(data, replicate.offspring);
    data.offspringCount = replicate.offspring;
    data.prior = population.prior;

    // 1. The true proportion: the setting's, or a grid point drawn with the
    // prior's weights.
    if (replicate.fromPrior) {
        double total = 0;
        for (const float weight : population.prior.weight) total += weight > 0 ? weight : 0.0f;
        const double u = unit(draws) * total;
        double sum = 0;
        int chosen = GRID_POINTS - 1;
        for (int k = 0; k < GRID_POINTS; ++k) {
            sum += population.prior.weight[k] > 0 ? population.prior.weight[k] : 0.0f;
            if (u < sum) {
                chosen = k;
                break;
            }
        }
        trueProportion = chosen / 100.0;
    } else {
        trueProportion = replicate.proportion;
    }
    // 2. The candidate, then each offspring: descended (one of the
    // candidate's two alleles, one from the population) or unrelated.
    const Rows<float>& frequency = data.alleles.frequency;
    for (int l = 0; l < loci; ++l) {
        data.parent[l].first = draw_allele(draws, frequency[l], data.alleles.alleleCount[l], -1);
        data.parent[l].second = draw_allele(draws, frequency[l], data.alleles.alleleCount[l], -1);
    }
    descended = 0;
    for (int i = 0; i < replicate.offspring; ++i) {
        const bool fromCandidate = unit(draws) < trueProportion;
        descended += fromCandidate;
        for (int l = 0; l < loci; ++l) {
            const int alleles = data.alleles.alleleCount[l];
            if (fromCandidate) {
                const int inherited = unit(draws) < 0.5 ? data.parent[l].first : data.parent[l].second;
                data.offspring[i][l] = Genotype{inherited, draw_allele(draws, frequency[l], alleles, -1)};
            } else {
                const int first = draw_allele(draws, frequency[l], alleles, -1);
                data.offspring[i][l] = Genotype{first, draw_allele(draws, frequency[l], alleles, -1)};
            }
        }
    }
    // 3. Typing errors on every allele (the candidate's first), each a
    // different allele from the population; then untyped genotypes.
    const auto mistype = [&](Genotype& genotype, int l) {
        for (int32_t* allele : {&genotype.first, &genotype.second}) {
            if (!(unit(draws) < replicate.typingErrorRate)) continue;
            const int other = draw_allele(draws, frequency[l], data.alleles.alleleCount[l], *allele);
            if (other >= 0) *allele = other;
        }
    };
    if (replicate.typingErrorRate > 0) {
        for (int l = 0; l < loci; ++l) mistype(data.parent[l], l);
        for (int i = 0; i < replicate.offspring; ++i) {
            for (int l = 0; l < loci; ++l) mistype(data.offspring[i][l], l);
        }
    }
    if (replicate.untypedRate > 0) {
        for (int l = 0; l < loci; ++l) {
            if (unit(draws) < replicate.untypedRate) data.parent[l] = Genotype{-1, -1};
        }
        for (int i = 0; i < replicate.offspring; ++i) {
            for (int l = 0; l < loci; ++l) {
                if (unit(draws) < replicate.untypedRate) data.offspring[i][l] = Genotype{-1, -1};
            }
        }
    }
}

namespace {

// One replicate of one setting, as a run makes it.
struct Task {
    int setting;
    int replicate;
};

// The replicates this run makes: all, or one shard's.
std::vector<Task> design_tasks(const Options& options, size_t settingCount, int replicates) {
    std::vector<Task> tasks;
    for (size_t s = 0; s < settingCount; ++s) {
        for (int r = 1; r <= replicates; ++r) {
            if (options.shardCount > 0 && r % options.shardCount != options.shardIndex % options.shardCount) continue;
            tasks.push_back(Task{static_cast<int>(s), r});
        }
    }
    return tasks;
}

void print_design_heading(const Options& options, const DesignPopulation& population, size_t settingCount,
                          int replicates, uint32_t seed) {
    std::fprintf(program_output(), "Study design: %zu setting%s of %d replicates%s, seed %u\nFrequencies: %s, %d loci; sample sizes %d "
                "and %d\n\n",
                settingCount, settingCount == 1 ? "" : "s", replicates,
                options.shardCount > 0 ? (", shard " + std::to_string(options.shardIndex) + "/" +
                                          std::to_string(options.shardCount)).c_str()
                                       : "",
                seed, population.source.c_str(), population.locusCount, population.firstSampleSize,
                population.secondSampleSize);
    std::fflush(program_output());
}

// Every task's row, on the jobs' threads, with progress on a terminal.
std::vector<RunRow> run_tasks(const std::vector<Task>& tasks, const std::vector<Setting>& settings,
                              const DesignPopulation& population, const Options& options, uint32_t seed) {
    std::vector<RunRow> rows(tasks.size());
    unsigned processors = std::thread::hardware_concurrency();
    int jobs = options.jobs > 0 ? options.jobs : static_cast<int>(processors > 0 ? processors : 1);
    jobs = std::max(1, std::min({jobs, MAX_JOBS, static_cast<int>(tasks.size())}));
    std::atomic<size_t> next(0);
    std::atomic<size_t> done(0);
    std::vector<std::thread> threads;
    std::mutex failureMutex;
    std::exception_ptr failure;
    // Each worker's nest storage is made once, for the most loci a setting has.
    int mostLoci = 0;
    for (const Setting& setting : settings) mostLoci = std::max(mostLoci, setting.loci);
    for (int t = 0; t < jobs; ++t) {
        const auto work = [&] {
            try {
                auto grid = std::make_unique<FastGrid>();
                auto data = std::make_unique<DataSet>();
                clear_data_set(*data, mostLoci);
                for (size_t i = next++; i < tasks.size(); i = next++) {
                    const Task& task = tasks[i];
                    run_replicate(population, settings[static_cast<size_t>(task.setting)], task.setting, task.replicate,
                                  options, seed, *data, *grid, rows[i]);
                    ++done;
                }
            } catch (...) {
                // Handed to the thread that started the run; the others
                // take no more replicates.
                const std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure) failure = std::current_exception();
                next = tasks.size();
                done = tasks.size();
            }
        };
        if (threads_available()) {
            threads.emplace_back(work);
        } else {
            work();
        }
    }
    const bool progress = is_terminal(program_errors());
    if (progress) {
        const auto start = std::chrono::steady_clock::now();
        while (done < tasks.size()) {
            show_progress(static_cast<long>(done), static_cast<long>(tasks.size()), "replicates", start);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    for (std::thread& thread : threads) thread.join();
    if (progress) clear_progress();
    if (failure) std::rethrow_exception(failure);
    return rows;
}

// The files of the design's NEST folder (or the current one), which its
// population comes from.
std::vector<std::string> design_nest_files(const Options& options) {
    std::vector<std::string> files;
    const std::string folder = options.nestCount > 0 ? std::string(options.nests[0]) + "/" : "";
    for (int which = 0; which < DATA_FILE_COUNT; ++which) {
        files.push_back(folder + data_file_name(static_cast<DataFile>(which)));
    }
    return files;
}

// Each task's nest as the three classic files, drawn again one at a time:
// the draws are fixed by the key alone.
bool write_design_nests(const std::vector<Task>& tasks, const std::vector<Setting>& settings,
                        const DesignPopulation& population, const Options& options, uint32_t seed) {
    auto data = std::make_unique<DataSet>();
    std::string message;
    for (const Task& task : tasks) {
        const Setting& setting = settings[static_cast<size_t>(task.setting)];
        const uint64_t key =
            design_key(seed, setting.loci, setting.offspring, setting.fromPrior, setting.proportion, task.replicate);
        double proportion = 0;
        int descended = 0;
        draw_design_nest(population, replicate_of(setting, task.replicate, options), key, *data, proportion, descended);
        if (!write_nest_files(*data, std::string(options.writeNests) + "/" + replicate_folder(setting, task.replicate),
                              message)) {
            std::fprintf(program_errors(), "%s: %s\n", PROGRAM_NAME, message.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int run_design(const Options& options) {
    const uint32_t seed = options.seedGiven ? options.seed : static_cast<uint32_t>(std::time(nullptr));
    prepare_standard_output();
    if (options.summarise) return summarise_runs(options, seed);

    DesignPopulation population;
    std::string message;
    if (!load_population(options, population, message)) {
        std::fprintf(program_errors(), "%s: %s\n", PROGRAM_NAME, message.c_str());
        return 1;
    }
    std::vector<Setting> settings;
    if (!design_settings(options, population.locusCount, settings, message)) return usage(message);
    const int replicates = options.replicates > 0 ? options.replicates : DEFAULT_REPLICATES;
    const std::vector<Task> tasks = design_tasks(options, settings.size(), replicates);
    if (!options.quiet) print_design_heading(options, population, settings.size(), replicates, seed);

    // Every output file that can be known to fail, fails before the work.
    OutputFile runsFile;
    std::string reason;
    if (options.designRuns != nullptr && !open_output(options.designRuns, runsFile, reason)) {
        std::fprintf(program_errors(), "%s: cannot write the runs %s: %s\n", PROGRAM_NAME, options.designRuns, reason.c_str());
        return 1;
    }
    const std::vector<RunRow> rows = run_tasks(tasks, settings, population, options, seed);

    int status = 0;
    // The runs file writes every number in its shortest exact form, which
    // reads back to the same value: a summary made from these rows and one
    // made by --summarise from the file are the same.
    std::vector<std::vector<RunRow>> bySetting(settings.size());
    // A shard's rows say which shard of which design they are, so that
    // --summarise can tell when one is missing.
    const bool shard = options.shardCount > 0;
    const std::string mark =
        shard ? shard_cells(ShardMark{options.shardIndex, options.shardCount, replicates,
                                      run_fingerprint(options, seed, design_nest_files(options))})
              : "";
    std::string runsText = std::string(RUNS_HEADER) + (shard ? DESIGN_SHARD_COLUMNS : "") + CSV_LINE_END;
    for (const RunRow& row : rows) {
        runsText += run_row_text(row) + mark + CSV_LINE_END;
        bySetting[static_cast<size_t>(row.setting)].push_back(row);
    }
    if (options.designRuns != nullptr) {
        std::fwrite(runsText.data(), 1, runsText.size(), runsFile.stream);
        if (!commit_output(runsFile, reason)) {
            std::fprintf(program_errors(), "%s: cannot write the runs %s: %s\n", PROGRAM_NAME, options.designRuns, reason.c_str());
            status = 1;
        }
    }
    if (options.writeNests != nullptr && !write_design_nests(tasks, settings, population, options, seed)) status = 1;
    if (options.shardCount > 0 && options.table == nullptr && options.plots == nullptr) return status;
    if (!write_summary(options, settings, bySetting)) status = 1;
    return status;
}
