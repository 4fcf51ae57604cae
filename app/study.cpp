// The study run: options, the nests (on worker threads when there are
// several), their reports in the order given, the progress line, the
// output files and the final key wait.
#include "app/study.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/console.h"
#include "app/design.h"
#include "app/lab_files.h"
#include "app/merge.h"
#include "app/options.h"
#include "app/output_files.h"
#include "app/plot.h"
#include "app/progress.h"
#include "app/report.h"
#include "app/run_driver.h"
#include "app/shards.h"
#include "app/version.h"
#include "data/lab_tables.h"
#include "data/reader.h"

namespace {

constexpr char PROGRAM_NAME[] = "nestprop";
constexpr char VERSION_TEXT[] = "nestprop " NESTPROP_VERSION "\n";
// A nest's warnings in one table field.
constexpr char WARNING_JOINER[] = " | ";
// RFC 4180 ends records with CR LF.
constexpr char CSV_LINE_END[] = "\r\n";

}  // namespace

// The first 14 columns are the table's first form; the rest, appended, say
// how to reproduce a row and what its warnings were.
const char TABLE_HEADER[] =
    "nest,seed,loci,offspring,ngd,fraction,NGd,MostLike,Expected,CI_L,CI_H,status,message,warnings,"
    "tolerance,missing,first_sample_size,second_sample_size,version,warning_text";
const char POSTERIOR_HEADER[] = "nest,proportion,prior,likelihood,posterior";

namespace {

constexpr char VERSION_FIELD[] = "nestprop " NESTPROP_VERSION;
// One countdown number, "%4d" of 0 .. 100, and its NUL.
constexpr size_t COUNTDOWN_FIELD_CAPACITY = 8;
// A short formatted field: a proportion, NGd to four decimals
// (beyond single precision's range only if NGd overflowed, and then "inf").
constexpr size_t FIELD_CAPACITY = 64;
// --check's exit status when some nest has warnings and none is refused.
constexpr int STATUS_WARNINGS = 3;
// A run stopped by its host between nests, as a shell reports Ctrl-C.
constexpr int STATUS_STOPPED = 130;
// How often the thread that prints asks whether the user wants a stop.
constexpr std::chrono::milliseconds STOP_POLL(100);

// One worker's storage, made at start for the jobs the run uses: 64 kept
// static would be tens of megabytes of zeroed memory in every run. The
// nest's per-locus storage is sized for the loci read (see make_worker).
struct Worker {
    DataSet data;
    ReadLayout layout;
    DataWarnings warnings;
    FastGrid grid;
};

struct NestResult {
    std::string nest;  // as given; "." for the current folder
    ReadOutcome outcome;
    std::string message;  // the reader's, when not accepted
    bool outputFailed;    // standard output could not be written
    int loci;
    Estimate estimate;
    PriorGrid prior;
    std::vector<std::string> warnings;  // as the checks word them
    int warningCount;                    // which may exceed the warnings kept
    bool warningsShown;                  // already on standard error
    // The last of `warnings` that are the study's own (loci with little to
    // say): in the row's warnings, but on standard error and in --check's
    // account of the nest once for the whole study.
    int studyWarnings;
    std::string block;  // what standard output gets for this nest, when several run or with --check
    std::string details;  // --details' tables, also in the block
    bool messageEndsLine;  // a message of a study run's own, not the classic run's
    int32_t firstSampleSize;
    int32_t secondSampleSize;
    std::string svg;
    bool done;
    int labNest;  // the nest of the lab's files; -1 for a folder
};

struct Settings {
    bool check;  // read and check only
    TypingRules rules;
    uint32_t seed;
    bool classicNames;  // no NEST given: the current folder, by the classic names
    bool details;
    bool plots;
    const LabStudy* lab;  // the lab's files, when the nests come from them
    // Every nest of the study, and where this run's start among them: a
    // shard runs a block of them, and names its plots as the whole study.
    std::vector<std::string> studyNests;
    size_t shardFirst;
    bool shard;
    std::string shardCells;  // what a shard's rows end with: its mark; empty for a whole run
};

// Where a folder nest's files are looked for: beside the program by the
// classic names, or in the nest's folder.
struct NestPaths {
    char found[DATA_FILE_COUNT][PATH_CAPACITY];
    std::string named[DATA_FILE_COUNT];
};

const char* nest_file_path(const std::string& nest, DataFile which, const Settings& settings, NestPaths& files) {
    if (settings.classicNames) return find_classic_data_file(which, files.found[which]);
    if (nest == ".") return data_file_name(which);
    const char last = nest.back();
    const bool separated = last == '/' || last == '\\';
    files.named[which] = nest + (separated ? "" : "/") + data_file_name(which);
    return files.named[which].c_str();
}

// The most loci a nest of the run has, for its workers' storage: the lab
// study's loci, or the largest count that a folder's alledata.txt starts
// with. A folder whose count cannot be read counts for none here.
int most_loci(const std::vector<NestResult>& results, const Settings& settings) {
    if (settings.lab != nullptr) return static_cast<int>(settings.lab->loci.size());
    int loci = 0;
    for (const NestResult& result : results) {
        NestPaths files;
        loci = std::max(loci, peek_locus_count(nest_file_path(result.nest, ALLELE_FILE, settings, files)));
    }
    return loci;
}

// A worker for a run's nests, its storage made at start for `loci` loci.
// Should a nest turn out to have more (its file changed since it was
// counted), the reader makes the storage again when it reads the nest.
// Not zeroed: every table is written for its nest before it is read, and
// the pages of the frequency tables by hit count that a nest's samples
// never reach (most of their 0.5 MB) are then never touched at all.
std::unique_ptr<Worker> make_worker(int loci) {
    std::unique_ptr<Worker> worker(new Worker);
    clear_data_set(worker->data, loci);
    worker->grid.examined.clear(DEFAULT_OFFSPRING_ROWS, loci);
    return worker;
}

std::string countdown_line() {
    std::string line;
    for (int k = GRID_POINTS - 1; k >= 0; --k) {
        char number[COUNTDOWN_FIELD_CAPACITY];
        std::snprintf(number, sizeof number, "%4d", k);
        line += number;
    }
    return line;
}

// A nest's warnings on standard error, once, each after the nest's name.
void show_warnings(NestResult& result) {
    if (result.warningsShown) return;
    result.warningsShown = true;
    for (size_t i = 0; i + static_cast<size_t>(result.studyWarnings) < result.warnings.size(); ++i) {
        std::fprintf(program_errors(), "warning: %s: %s\n", result.nest.c_str(), result.warnings[i].c_str());
    }
    if (result.warningCount > static_cast<int>(result.warnings.size())) {
        std::fprintf(program_errors(), "warning: %s: %d more warnings\n", result.nest.c_str(),
                     result.warningCount - static_cast<int>(result.warnings.size()));
    }
    std::fflush(program_errors());
}

// What --check prints of a nest that was read: its shape, its observed
// statistics and its warnings.
std::string check_summary(const DataSet& data, const TypingRules& rules, const NestResult& result) {
    std::string text = "Loci: " + std::to_string(data.alleles.locusCount);
    if (data.alleles.locusCount > 0) {
        text += ", with";
        for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
            text += " " + std::to_string(data.alleles.alleleCount[locus]);
        }
        text += " alleles";
    }
    text += "\nSample sizes: " + std::to_string(data.firstSampleSize) + " and " +
            std::to_string(data.secondSampleSize) + "\nOffspring: " + std::to_string(data.offspringCount) + "\n";
    Estimate estimate;
    compute_observed_statistics(data, estimate, rules);
    if (rules.missingGiven) {
        text += "Untyped genotypes: " + std::to_string(estimate.untypedOffspringGenotypes) + " of " +
                std::to_string(data.offspringCount * data.alleles.locusCount) + " offspring genotypes";
        if (estimate.lociLeftOut > 0) {
            text += "; the candidate at locus";
            for (int i = 0; i < estimate.lociLeftOut; ++i) {
                text += (i == 0 ? " " : ", ") + std::to_string(estimate.leftOut[i] + 1);
            }
        }
        text += "\n";
    }
    char field[FIELD_CAPACITY];
    format_fixed(estimate.NGd, 0, 4, field, sizeof field);
    text += std::string("NGd = ") + field + "\nngd = " + std::to_string(estimate.ngd) + " of " +
            std::to_string(estimate.offspringCount) + "\n";
    if (result.warningCount == result.studyWarnings) return text + "No warnings.\n";
    for (size_t i = 0; i + static_cast<size_t>(result.studyWarnings) < result.warnings.size(); ++i) {
        text += "warning: " + result.warnings[i] + "\n";
    }
    if (result.warningCount > static_cast<int>(result.warnings.size())) {
        text += "warning: " + std::to_string(result.warningCount - static_cast<int>(result.warnings.size())) +
                " more warnings\n";
    }
    return text;
}

// Writes `text` to the live stream, or keeps it for the nest's block.
void emit(FILE* live, std::string& block, const std::string& text) {
    if (live != nullptr) {
        std::fwrite(text.data(), 1, text.size(), live);
    } else {
        block += text;
    }
}

// Reads a nest folder's three files into the worker, with the data checks.
bool read_folder_nest(Worker& worker, NestResult& result, const Settings& settings) {
    // A folder that is not there at all is named: the classic message
    // speaks of a file beside the program, which would mislead.
    std::error_code error;
    if (!settings.classicNames && result.nest != "." && !std::filesystem::is_directory(result.nest, error)) {
        result.outcome = ReadOutcome::CannotOpen;
        result.message = "cannot open the nest folder " + result.nest + ": " +
                         (std::filesystem::exists(result.nest, error)
                              ? "it is a file, not a folder: a genotype table is given as --genotypes FILE, with its "
                                "families as --families FILE"
                              : "there is no such folder");
        result.messageEndsLine = true;
        return false;
    }
    NestPaths files;
    const char* paths[DATA_FILE_COUNT];
    for (int file = 0; file < DATA_FILE_COUNT; ++file) {
        paths[file] = nest_file_path(result.nest, static_cast<DataFile>(file), settings, files);
    }
    // Messages name a nest's files by their plain names, as the classic run
    // names those it finds in the current folder: the nest is known.
    const char* names[DATA_FILE_COUNT] = {data_file_name(ALLELE_FILE), data_file_name(GENOTYPE_FILE),
                                          data_file_name(PRIOR_FILE)};
    const int32_t* missingCode = settings.rules.missingGiven ? &settings.rules.missingCode : nullptr;
    const ReadStatus status =
        read_data_paths(worker.data, paths, settings.classicNames ? nullptr : names, &worker.layout, missingCode);
    result.outcome = status.outcome;
    if (status.outcome != ReadOutcome::Accepted) {
        result.message = status.message;
        return false;
    }
    check_data_set(worker.data, worker.layout, CheckSettings{settings.rules.missingGiven, settings.rules.missingCode},
                   worker.warnings);
    result.warningCount = worker.warnings.count;
    for (int i = 0; i < worker.warnings.count && i < MAX_WARNINGS; ++i) result.warnings.push_back(worker.warnings.text[i]);
    return true;
}

// Turns a nest of the lab's files into the worker's DataSet.
bool build_table_nest(Worker& worker, NestResult& result, const Settings& settings) {
    const LabNest& nest = settings.lab->nests[static_cast<size_t>(result.labNest)];
    std::string refusal;
    if (!build_lab_nest(*settings.lab, nest, worker.data, result.warnings, refusal)) {
        result.outcome = ReadOutcome::Refused;
        result.message = refusal;
        return false;
    }
    result.outcome = ReadOutcome::Accepted;
    result.warningCount = static_cast<int>(result.warnings.size());
    result.studyWarnings = static_cast<int>(settings.lab->locusWarnings.size());
    return true;
}

// One nest, start to end. With `live`, its output goes there as the classic
// run writes it, countdown and all; otherwise into the result's block.
void run_nest(Worker& worker, NestResult& result, const Settings& settings, FILE* live) {
    const bool read = settings.lab != nullptr ? build_table_nest(worker, result, settings)
                                              : read_folder_nest(worker, result, settings);
    if (!read) {
        // As the classic run has it: a refusal is a line, an open failure's
        // message stands alone; in a block of several it ends its line too.
        if (!settings.check) {
            const bool endLine = result.outcome == ReadOutcome::Refused || live == nullptr || result.messageEndsLine;
            emit(live, result.block, result.message + (endLine ? "\n" : ""));
        }
        return;
    }
    const DataSet& data = worker.data;
    result.loci = data.alleles.locusCount;
    result.firstSampleSize = data.firstSampleSize;
    result.secondSampleSize = data.secondSampleSize;
    if (settings.check) {
        result.block = check_summary(data, settings.rules, result);
        return;
    }
    emit(live, result.block, "Data read in.\n");
    if (live != nullptr) {
        // Between "Data read in." and the countdown, as in the classic run.
        std::fflush(live);
        show_warnings(result);
    }
    if (!estimate_nest(data, settings.seed, live, worker.grid, result.estimate, nullptr, settings.rules)) {
        result.outputFailed = true;
        return;
    }
    if (live == nullptr) result.block += countdown_line();
    char report[REPORT_CAPACITY];
    emit(live, result.block, std::string(report, format_report(result.estimate, report)));
    if (settings.details) {
        if (settings.lab != nullptr) {
            const DetailLabels labels =
                lab_detail_labels(*settings.lab, settings.lab->nests[static_cast<size_t>(result.labNest)]);
            result.details = format_details(data, settings.seed, settings.rules, &labels);
        } else {
            result.details = format_details(data, settings.seed, settings.rules);
        }
        emit(live, result.block, result.details);
    }
    result.prior = data.prior;
    if (settings.plots) result.svg = posterior_plot_svg(result.nest, result.prior, result.estimate);
}

// The row's columns up to the message.
std::string table_row_values(const NestResult& result, uint32_t seed) {
    std::string row = csv_field(result.nest) + "," + std::to_string(seed) + ",";
    if (result.outcome != ReadOutcome::Accepted) {
        const char* status = result.outcome == ReadOutcome::CannotOpen ? "cannot open" : "refused";
        return row + ",,,,,,,,," + status + "," + csv_field(result.message);
    }
    const Estimate& estimate = result.estimate;
    row += std::to_string(result.loci) + "," + std::to_string(estimate.offspringCount) + "," +
           std::to_string(estimate.ngd) + ",";
    row += shortest_text(report_fraction(estimate)) + ",";
    row += shortest_text(estimate.NGd) + ",";
    row += shortest_text(estimate.MostLike) + ",";
    row += shortest_text(report_expected(estimate)) + ",";
    row += shortest_text(report_lower(estimate)) + ",";
    row += shortest_text(report_upper(estimate)) + ",ok,";
    return row;
}

// The whole row: the warnings counted, then how the row was made (empty
// sample sizes for a nest not read) and the warnings' text.
std::string table_row(const NestResult& result, const Settings& settings, const Options& options) {
    const bool read = result.outcome == ReadOutcome::Accepted;
    std::string row = table_row_values(result, settings.seed);
    row += read ? "," + std::to_string(result.warningCount) : ",";
    // The missing code the nest ran with: the lab's files run with theirs.
    const TypingRules& rules = settings.rules;
    row += "," + std::to_string(options.tolerance) + "," + (rules.missingGiven ? std::to_string(rules.missingCode) : "NA");
    row += read ? "," + std::to_string(result.firstSampleSize) + "," + std::to_string(result.secondSampleSize) : ",,";
    std::string warnings;
    for (const std::string& warning : result.warnings) warnings += (warnings.empty() ? "" : WARNING_JOINER) + warning;
    if (result.warningCount > static_cast<int>(result.warnings.size())) {
        warnings += std::string(WARNING_JOINER) + std::to_string(result.warningCount - static_cast<int>(result.warnings.size())) +
                    " more warnings";
    }
    return row + "," + VERSION_FIELD + "," + csv_field(warnings);
}

void write_posterior_rows(FILE* stream, const NestResult& result, const std::string& ending) {
    const Estimate& estimate = result.estimate;
    const std::string nest = csv_field(result.nest);
    for (int k = 0; k < GRID_POINTS; ++k) {
        char proportion[FIELD_CAPACITY];
        std::snprintf(proportion, sizeof proportion, "%d.%02d", k / 100, k % 100);
        const std::string posterior = estimate.posteriorFormed ? shortest_text(estimate.weight[k]) : "NA";
        std::fprintf(stream, "%s,%s,%s,%s,%s%s%s", nest.c_str(), proportion, shortest_text(result.prior.weight[k]).c_str(),
                     shortest_text(estimate.likelihood[k]).c_str(), posterior.c_str(), ending.c_str(), CSV_LINE_END);
    }
}

void complain(const char* what, const std::string& path, const std::string& reason) {
    std::fprintf(program_errors(), "%s: cannot write %s %s: %s\n", PROGRAM_NAME, what, path.c_str(), reason.c_str());
}

// --check's block of one nest on standard output.
void print_check_block(const NestResult& result) {
    std::fprintf(program_output(), "== %s\n", result.nest.c_str());
    if (result.outcome == ReadOutcome::Accepted) {
        std::fputs(result.block.c_str(), program_output());
    } else {
        std::fprintf(program_output(), "%s: %s\n", result.outcome == ReadOutcome::CannotOpen ? "Cannot open" : "Refused",
                    result.message.c_str());
    }
    std::fflush(program_output());
}

// The directory for plots, made if it is missing, and proven writable.
bool prepare_plot_folder(const std::string& folder, std::string& reason) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error && !std::filesystem::is_directory(folder)) {
        reason = error.message();
        return false;
    }
    OutputFile probe;
    if (!open_output(folder + "/.nestprop-probe", probe, reason)) return false;
    abandon_output(probe);
    return true;
}

// The nests of this run: the lab's families, the NEST folders, or the
// current folder by the classic names. False when the lab's files cannot
// be read (the message is out).
bool prepare_nests(const Options& options, LabStudy& lab, Settings& settings, std::vector<NestResult>& results) {
    const bool labFiles = options.genotypeCount > 0;
    if (labFiles) {
        // An untyped genotype stands in each nest as -1, whatever the tables wrote.
        std::string failure;
        if (!load_lab_study(options, lab, failure)) {
            std::fprintf(program_errors(), "%s: %s\n", PROGRAM_NAME, failure.c_str());
            return false;
        }
        settings.lab = &lab;
        settings.classicNames = false;
        settings.rules = TypingRules{true, LAB_MISSING_CODE, options.tolerance};
        if (!options.check) {
            for (const std::string& warning : lab.warnings) std::fprintf(program_errors(), "warning: %s\n", warning.c_str());
            for (const std::string& warning : lab.locusWarnings) std::fprintf(program_errors(), "warning: %s\n", warning.c_str());
            std::fflush(program_errors());
        }
    }
    const int nestCount = labFiles ? static_cast<int>(lab.nests.size()) : options.nestCount > 0 ? options.nestCount : 1;
    results.assign(static_cast<size_t>(nestCount), NestResult{});
    for (int i = 0; i < nestCount; ++i) {
        NestResult& result = results[static_cast<size_t>(i)];
        result.labNest = labFiles ? i : -1;
        result.nest = labFiles ? lab.nests[static_cast<size_t>(i)].name : options.nestCount > 0 ? options.nests[i] : ".";
    }
    return true;
}

struct Outputs {
    OutputFile table;
    OutputFile posterior;
    bool tableOpen;
    bool posteriorOpen;
};

void abandon_outputs(Outputs& outputs) {
    if (outputs.tableOpen) abandon_output(outputs.table);
    if (outputs.posteriorOpen) abandon_output(outputs.posterior);
    outputs.tableOpen = outputs.posteriorOpen = false;
}

// Every output that can be known to fail, fails before any simulation.
bool open_outputs(const Options& options, const LabStudy& lab, Outputs& outputs) {
    std::string reason;
    if (options.table != nullptr) {
        if (!open_output(options.table, outputs.table, reason)) {
            complain("the table", options.table, reason);
            return false;
        }
        outputs.tableOpen = true;
    }
    if (options.posterior != nullptr) {
        if (!open_output(options.posterior, outputs.posterior, reason)) {
            complain("the posterior", options.posterior, reason);
            abandon_outputs(outputs);
            return false;
        }
        outputs.posteriorOpen = true;
    }
    if (options.plots != nullptr && !prepare_plot_folder(options.plots, reason)) {
        complain("plots into", options.plots, reason);
        abandon_outputs(outputs);
        return false;
    }
    if (options.writeNests != nullptr) {
        std::string failure;
        if (!write_lab_nests(lab, options.writeNests, failure)) {
            std::fprintf(program_errors(), "%s: %s\n", PROGRAM_NAME, failure.c_str());
            abandon_outputs(outputs);
            return false;
        }
    }
    return true;
}

// What standard output gets of a nest once it is done: its block (--check's
// summary, or the countdown and report with a heading when several run),
// or under --quiet only the details asked for.
void print_nest(const NestResult& result, const Options& options, const Settings& settings, bool several) {
    if (options.check) {
        print_check_block(result);
        return;
    }
    if (options.quiet) {
        if (!options.details || result.details.empty()) return;
        if (several) std::fprintf(program_output(), "== %s (seed %u)\n", result.nest.c_str(), settings.seed);
        std::fputs(result.details.c_str(), program_output());
    } else {
        std::fprintf(program_output(), "== %s (seed %u)\n", result.nest.c_str(), settings.seed);
        std::fwrite(result.block.data(), 1, result.block.size(), program_output());
    }
    std::fflush(program_output());
}

// Runs every nest, on worker threads when there are several, and prints
// each in the order given as it is done. True when standard output failed.
// `stopped` when the user asked for a stop between nests: the nests under
// way finish, no other starts, and nothing more is printed.
bool run_nests(std::vector<NestResult>& results, const Settings& settings, const Options& options, bool& stopped) {
    const int nestCount = static_cast<int>(results.size());
    if (nestCount == 1) {
        // One nest: its countdown shows as it runs, as in the classic run.
        const bool live = !options.quiet && !options.check;
        const auto worker = make_worker(most_loci(results, settings));
        run_nest(*worker, results[0], settings, live ? program_output() : nullptr);
        if (options.check) {
            print_check_block(results[0]);  // its warnings among the rest
        } else {
            show_warnings(results[0]);
            if (!live) print_nest(results[0], options, settings, false);
        }
        return results[0].outputFailed;
    }
    unsigned processors = std::thread::hardware_concurrency();
    int jobs = options.jobs > 0 ? options.jobs : static_cast<int>(processors > 0 ? processors : 1);
    if (jobs > MAX_JOBS) jobs = MAX_JOBS;
    if (jobs > nestCount) jobs = nestCount;
    // Without threads (WebAssembly) the nests run one by one in the loop
    // below, each printed as soon as it is done, as with threads.
    const bool inPlace = !threads_available();
    if (inPlace) jobs = 1;
    std::vector<std::unique_ptr<Worker>> workers;
    const int loci = most_loci(results, settings);
    for (int t = 0; t < jobs; ++t) workers.push_back(make_worker(loci));
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<int> next(0);
    std::atomic<bool> stopping(false);
    std::exception_ptr failure;
    int doneCount = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
        const auto work = [&, t] {
            for (int i = next++; i < nestCount && !stopping; i = next++) {
                NestResult& result = results[static_cast<size_t>(i)];
                try {
                    run_nest(*workers[static_cast<size_t>(t)], result, settings, nullptr);
                } catch (...) {
                    // A host's broken invariant, handed to the thread that
                    // started the run; no other nest starts.
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (!failure) failure = std::current_exception();
                    stopping = true;
                    finished.notify_all();
                    return;
                }
                const std::lock_guard<std::mutex> lock(mutex);
                result.done = true;
                ++doneCount;
                finished.notify_all();
            }
        };
        if (!inPlace) threads.emplace_back(work);
    }
    const bool progress = is_terminal(program_errors());
    const auto start = std::chrono::steady_clock::now();
    if (progress) show_progress(0, nestCount, "nests", start);
    int shownDone = 0;
    for (int i = 0; i < nestCount; ++i) {
        NestResult& result = results[static_cast<size_t>(i)];
        if (inPlace) {
            run_nest(*workers[0], result, settings, nullptr);
            result.done = true;
            ++doneCount;
        }
        std::unique_lock<std::mutex> lock(mutex);
        while (!result.done && !stopping) {
            finished.wait_for(lock, STOP_POLL);
            if (progress && doneCount != shownDone) show_progress(shownDone = doneCount, nestCount, "nests", start);
            if (!result.done && stop_requested()) stopping = true;
        }
        if (stopping) break;
        const int doneNow = doneCount;
        lock.unlock();
        if (progress) clear_progress();
        if (!options.check) show_warnings(result);
        print_nest(result, options, settings, true);
        if (progress && doneNow < nestCount) show_progress(doneNow, nestCount, "nests", start);
    }
    for (std::thread& thread : threads) thread.join();
    if (progress) clear_progress();
    if (failure) std::rethrow_exception(failure);
    stopped = stopping;
    return false;
}

// Writes `text` to `path` whole or not at all; false, complained of, if not.
bool write_whole(const char* what, const std::string& path, const std::string& text) {
    std::string reason;
    if (write_whole_file(path, text, reason)) return true;
    complain(what, path, reason);
    return false;
}

// The table, the posterior and the plots. False when one could not be written.
bool write_outputs(const Options& options, const Settings& settings, const std::vector<NestResult>& results,
                   Outputs& outputs) {
    bool written = true;
    std::string reason;
    if (outputs.tableOpen) {
        std::fprintf(outputs.table.stream, "%s%s%s", TABLE_HEADER, settings.shard ? STUDY_SHARD_COLUMNS : "",
                     CSV_LINE_END);
        for (const NestResult& result : results) {
            std::fprintf(outputs.table.stream, "%s%s%s", table_row(result, settings, options).c_str(),
                         settings.shardCells.c_str(), CSV_LINE_END);
        }
        outputs.tableOpen = false;
        if (!commit_output(outputs.table, reason)) {
            complain("the table", options.table, reason);
            written = false;
        }
    }
    if (outputs.posteriorOpen) {
        std::fprintf(outputs.posterior.stream, "%s%s%s", POSTERIOR_HEADER, settings.shard ? STUDY_SHARD_COLUMNS : "",
                     CSV_LINE_END);
        for (const NestResult& result : results) {
            if (result.outcome == ReadOutcome::Accepted) {
                write_posterior_rows(outputs.posterior.stream, result, settings.shardCells);
            }
        }
        outputs.posteriorOpen = false;
        if (!commit_output(outputs.posterior, reason)) {
            complain("the posterior", options.posterior, reason);
            written = false;
        }
    }
    if (options.plots != nullptr) {
        std::vector<std::string> clashes;
        const std::vector<std::string> names = plot_file_names(settings.studyNests, clashes);
        for (const std::string& clash : clashes) std::fprintf(program_errors(), "warning: %s\n", clash.c_str());
        std::vector<OverviewRow> rows;
        for (size_t i = 0; i < results.size(); ++i) {
            const NestResult& result = results[i];
            const bool read = result.outcome == ReadOutcome::Accepted && !result.svg.empty();
            OverviewRow row = overview_row(result.nest, result.estimate);
            row.read = read;
            row.status = result.outcome == ReadOutcome::CannotOpen ? "cannot open" : "refused";
            rows.push_back(row);
            if (!read) continue;
            written = write_whole("the plot", std::string(options.plots) + "/" + names[settings.shardFirst + i],
                                  result.svg) &&
                      written;
        }
        // A shard's overview would show only its block: --merge draws the study's.
        if (results.size() >= 2 && !settings.shard) {
            written = write_whole("the study overview", std::string(options.plots) + "/" + STUDY_OVERVIEW_NAME,
                                  study_overview_svg(rows)) &&
                      written;
        }
    }
    return written;
}

// Shard K of N keeps the nests from (K - 1) n / N up to K n / N, so that
// the shards' files, joined in order, are the whole study's; its files say
// which block of which run they hold, so that --merge can join every shard
// of one run once, in order.
void keep_shard(const Options& options, Settings& settings, std::vector<NestResult>& results) {
    const size_t n = results.size(), shards = static_cast<size_t>(options.shardCount);
    const size_t shard = static_cast<size_t>(options.shardIndex);
    settings.shardFirst = n * (shard - 1) / shards;
    const size_t end = n * shard / shards;
    std::vector<std::string> nestFiles;  // folder nests' files; the lab's tables count through the options
    if (settings.lab == nullptr) {
        for (const NestResult& result : results) {
            for (int which = 0; which < DATA_FILE_COUNT; ++which) {
                NestPaths files;
                nestFiles.push_back(nest_file_path(result.nest, static_cast<DataFile>(which), settings, files));
            }
        }
    }
    const ShardMark mark{options.shardIndex, options.shardCount, static_cast<long>(n),
                         run_fingerprint(options, settings.seed, nestFiles)};
    settings.shardCells = shard_cells(mark);
    results = std::vector<NestResult>(results.begin() + static_cast<std::ptrdiff_t>(settings.shardFirst),
                                      results.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

int run_study(int argc, char** argv) {
    Options options;
    char message[OPTION_MESSAGE_CAPACITY];
    switch (parse_options(argc, argv, options, message)) {
    case ParseOutcome::Help: std::fputs(USAGE_TEXT, program_output()); return std::fflush(program_output()) == 0 ? 0 : 1;
    case ParseOutcome::Version: std::fputs(VERSION_TEXT, program_output()); return std::fflush(program_output()) == 0 ? 0 : 1;
    case ParseOutcome::UsageError:
        std::fprintf(program_errors(), "%s: %s\nTry '%s --help' for more information.\n", PROGRAM_NAME, message, PROGRAM_NAME);
        return 2;
    case ParseOutcome::Run: break;
    }
    // Windows leaves wildcards in NEST arguments to the program. Made anew
    // for each run: a host that embeds the program runs it many times.
    std::vector<std::string> expanded;
    std::vector<char*> nestPointers;
    if (!options.summarise) {
        for (int i = 0; i < options.nestCount; ++i) {
            for (const std::string& nest : expand_wildcards(options.nests[i])) expanded.push_back(nest);
        }
        for (std::string& nest : expanded) nestPointers.push_back(&nest[0]);
        options.nests = nestPointers.data();
        options.nestCount = static_cast<int>(nestPointers.size());
    }
    if (options.design || options.summarise) return run_design(options);
    if (options.merge) return run_merge(options);
    prepare_standard_output();
    Settings settings;
    // Without --seed, the clock's second at start seeds every nest.
    settings.seed = options.seedGiven ? options.seed : static_cast<uint32_t>(std::time(nullptr));
    settings.classicNames = options.nestCount == 0;
    settings.details = options.details;
    settings.plots = options.plots != nullptr;
    settings.check = options.check;
    settings.rules = TypingRules{options.missingGiven, options.missingCode, options.tolerance};
    settings.lab = nullptr;

    LabStudy lab;
    std::vector<NestResult> results;
    if (!prepare_nests(options, lab, settings, results)) return 1;
    for (const NestResult& result : results) settings.studyNests.push_back(result.nest);
    settings.shardFirst = 0;
    settings.shard = options.shardCount > 0;
    if (settings.shard) keep_shard(options, settings, results);
    Outputs outputs{};
    if (!open_outputs(options, lab, outputs)) return 1;
    if (settings.lab != nullptr && options.check) {
        std::fputs(lab_study_summary(lab).c_str(), program_output());
        std::fputs("\n", program_output());
    }

    bool stopped = false;
    bool outputFailed = run_nests(results, settings, options, stopped);
    if (stopped) {
        abandon_outputs(outputs);
        std::fprintf(program_errors(), "%s: stopped; no file was written\n", PROGRAM_NAME);
        return STATUS_STOPPED;
    }
    // --check prints its summaries whatever --quiet says: they are its output.
    const bool reports = !options.quiet || options.check;
    int status = 0;
    bool anyWarnings = !lab.warnings.empty() || !lab.locusWarnings.empty();
    for (const NestResult& result : results) {
        anyWarnings = anyWarnings || result.warningCount > 0;
        if (result.outcome != ReadOutcome::Accepted) {
            status = 1;
            // Quiet runs say on standard error what their output would have said.
            if (!reports) std::fprintf(program_errors(), "%s: %s: %s\n", PROGRAM_NAME, result.nest.c_str(), result.message.c_str());
        }
    }
    if (std::fflush(program_output()) != 0 || std::ferror(program_output()) != 0) outputFailed = true;
    if (!write_outputs(options, settings, results, outputs)) status = 1;
    if (outputFailed) status = 1;
    if (options.check && status == 0 && anyWarnings) status = STATUS_WARNINGS;
    // The key wait keeps a console window open over the reports when it
    // would close with the program (folders dropped onto it on Windows);
    // one opened before the program stays open by itself.
    if (reports && !options.noWait && is_terminal(program_output()) && console_closes_with_program()) wait_for_key_with_prompt();
    return status;
}
