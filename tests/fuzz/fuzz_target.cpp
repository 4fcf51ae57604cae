#include "fuzz_target.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/design.h"
#include "app/merge.h"
#include "app/options.h"
#include "app/report.h"
#include "app/run_driver.h"
#include "data/checks.h"
#include "data/genotype_tables.h"
#include "data/lab_tables.h"
#include "data/reader.h"
#include "data/real_text.h"
#include "data/table_cells.h"
#include "model/compatibility.h"
#include "model/fast_grid.h"

namespace {

constexpr char SEPARATOR[] = "###";
constexpr size_t SEPARATOR_LENGTH = 3;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// Byte by byte rather than memcmp, which the fuzzer would trace at every offset.
const uint8_t* find_separator(const uint8_t* from, const uint8_t* end) {
    for (const uint8_t* at = from; at + SEPARATOR_LENGTH <= end; ++at) {
        if (at[0] == SEPARATOR[0] && at[1] == SEPARATOR[1] && at[2] == SEPARATOR[2]) return at;
    }
    return nullptr;
}

// Inputs of odd length are read with -1 as the missing code and simulated
// with a tolerance of 1, so that both kinds of run are fuzzed.
constexpr int32_t FUZZ_MISSING_CODE = -1;

void check_accepted(const DataSet& data, const TypingRules& rules) {
    const int loci = data.alleles.locusCount;
    check(loci >= 0 && loci <= MAX_LOCI, "locus count within capacity");
    check(data.offspringCount >= 0 && data.offspringCount <= MAX_OFFSPRING, "offspring count within capacity");
    for (int l = 0; l < loci; ++l) {
        const int alleles = data.alleles.alleleCount[l];
        check(alleles >= 0 && alleles <= MAX_ALLELES, "allele count within capacity");
        if (!genotype_untyped(data.parent[l], rules)) {
            check(data.parent[l].first >= 0 && data.parent[l].first < alleles, "parent code within its allele count");
            check(data.parent[l].second >= 0 && data.parent[l].second < alleles, "parent code within its allele count");
        }
        for (int a = 0; a < alleles; ++a) check(std::isfinite(data.alleles.frequency[l][a]), "finite frequency");
    }
    for (const float weight : data.prior.weight) check(weight >= 0.0f && std::isfinite(weight), "prior weight");
}

// The data checks never fail on a nest that was read, with or without a
// missing-genotype code (the sanitizers watch their reads).
void check_warnings(const DataSet& data, const ReadLayout& layout) {
    static DataWarnings warnings;
    for (const CheckSettings settings : {CheckSettings{false, 0}, CheckSettings{true, 0}, CheckSettings{true, -1}}) {
        check_data_set(data, layout, settings, warnings);
        check(warnings.count >= 0, "warning count");
        for (int i = 0; i < warnings.count && i < MAX_WARNINGS; ++i) {
            check(strnlen(warnings.text[i], WARNING_CAPACITY) < WARNING_CAPACITY, "warning terminated");
        }
    }
}

// What an accepted nest goes on to: the observed statistics and the
// report's formatting; and, for two inputs in eight (by length, so that the
// choice is the same on every replay) whose samples are small enough to be
// quick, a few replicates of the fast code against the plain steps.
void exercise_model(const DataSet& data, size_t inputSize, const TypingRules& rules) {
    static Estimate estimate;
    compute_observed_statistics(data, estimate, rules);
    check(estimate.ngd >= 0 && estimate.ngd <= data.offspringCount, "ngd within the nest");
    for (float& weight : estimate.weight) weight = 1.0f;
    form_posterior(data.prior, estimate);
    char report[REPORT_CAPACITY];
    check(format_report(estimate, report) > 0, "report written");

    if (inputSize % 8 > 1 || data.firstSampleSize > 40 || data.secondSampleSize > 40) return;
    static FastGrid grid;
    prepare_fast_grid(data, grid, nullptr, rules);
    RandomSource plain;
    RandomSource fast;
    random_seed(plain, 12345u);
    random_seed(fast, 12345u);
    for (int k : {0, 37, 100}) {
        const float p = static_cast<float>(k / 100.0);
        const int expected = plain_replicate(data, rules, plain, p);
        check(grid.implementation->replicate(grid, fast, p) == expected, "fast replicate's count");
        check(fast.state == plain.state, "fast replicate's generator state");
    }
}

std::string text_of(const uint8_t* from, const uint8_t* to) {
    return std::string(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
}

// The parts of an input between "###" separators, at most `most`.
std::vector<std::string> parts_of(const uint8_t* data, const uint8_t* end, size_t most) {
    std::vector<std::string> parts;
    const uint8_t* from = data;
    while (parts.size() + 1 < most) {
        const uint8_t* cut = find_separator(from, end);
        if (cut == nullptr) break;
        parts.push_back(text_of(from, cut));
        from = cut + SEPARATOR_LENGTH;
    }
    parts.push_back(text_of(from, end));
    return parts;
}

void check_one_line(const std::string& message, const char* what) {
    check(!message.empty() && message.find('\n') == std::string::npos, what);
}

// A study's refusal: one line, or a short first line and one item a line,
// each after two blanks.
void check_lines_of_items(const std::string& message, const char* what) {
    check(!message.empty() && message[0] != '\n', what);
    for (size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at + 1)) {
        check(message.compare(at + 1, 2, "  ") == 0 && at + 3 < message.size(), what);
    }
}

// Every nest of a study that was read: one-line refusals and warnings, and
// each nest that builds a DataSet within capacity whose statistics and
// replicates hold as for a classic nest.
void exercise_study(const LabSources& sources, size_t size) {
    static LabStudy study;
    std::string message;
    if (!read_lab_study(sources, study, message)) {
        check_lines_of_items(message, "a refusal is one line, or one item a line");
        return;
    }
    static DataSet dataSet;
    const TypingRules rules{true, LAB_MISSING_CODE, static_cast<int>(size % 3)};
    for (const LabNest& nest : study.nests) {
        std::vector<std::string> warnings;
        if (!build_lab_nest(study, nest, dataSet, warnings, message)) {
            check_one_line(message, "a nest's refusal is one line");
            continue;
        }
        check(dataSet.offspringCount == static_cast<int>(nest.offspring.size()), "every offspring of the nest");
        for (const std::string& warning : warnings) check(warning.find('\n') == std::string::npos, "warning one line");
        check_accepted(dataSet, rules);
        exercise_model(dataSet, size, rules);
    }
}

// The lab's tables: the input after "LAB\n" is a genotype table, then after
// "###" a families table and after another a frequency file.
int fuzz_lab_input(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = parts_of(data, data + size, 3);
    LabSources sources{};
    sources.referenceTable = -1;
    sources.genotypes.push_back(NamedText{"g.csv", parts[0]});
    if (parts.size() > 1) {
        sources.families = {NamedText{"f.csv", parts[1]}};
    }
    if (parts.size() > 2) {
        sources.frequenciesGiven = true;
        sources.frequencies = NamedText{"q.txt", parts[2]};
        sources.sampleSizesGiven = true;
        sources.firstSampleSize = 20;
        sources.secondSampleSize = 25;
    }
    sources.missingGiven = size % 2 == 1;
    sources.missingCode = 999;
    exercise_study(sources, size);
    return 0;
}

// The lab's tables with the options chosen by the byte after "LAB": the
// parts are a genotype table, families, frequencies, a prior, a second
// genotype table and a reference table, each given where the input has it.
// Bits of the option byte: 0-1 the layout; 2 the sample sizes given; 3 the
// first table as the reference; 4 the families' columns named; 5 a
// candidate role; 6 a missing code; 7 families laid out by numbers.
int fuzz_lab_options(uint8_t options, const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = parts_of(data, data + size, 6);
    const auto part = [&parts](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    LabSources sources{};
    sources.layout = static_cast<LabLayout>(options & 3);
    sources.referenceTable = -1;
    sources.genotypes.push_back(NamedText{"g.csv", part(0)});
    if (parts.size() > 4) sources.genotypes.push_back(NamedText{"h.csv", part(4)});
    if (parts.size() > 1) sources.families = {NamedText{"f.csv", part(1)}};
    sources.frequenciesGiven = parts.size() > 2 && !part(2).empty();
    sources.frequencies = NamedText{"q.txt", part(2)};
    sources.priorGiven = parts.size() > 3 && !part(3).empty();
    sources.prior = NamedText{"p.txt", part(3)};
    if (parts.size() > 5) {
        sources.referenceGiven = true;
        sources.reference = NamedText{"r.csv", part(5)};
    } else if ((options & 8) != 0) {
        sources.referenceTable = 0;
    }
    sources.sampleSizesGiven = (options & 4) != 0;
    sources.firstSampleSize = 30;
    sources.secondSampleSize = 1;
    if ((options & 16) != 0) sources.familyColumns = (options & 128) != 0 ? "2,1,3" : "offspring,mother,nest";
    if ((options & 32) != 0) sources.candidateRole = "M";
    sources.missingGiven = (options & 64) != 0;
    sources.missingCode = 999;
    exercise_study(sources, size);
    return 0;
}

// The design's readers: a frequency file alone, the frequencies of a
// reference table, a prior; and the runs files of --summarise.
int fuzz_design_input(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = parts_of(data, data + size, 3);
    std::vector<LabLocus> loci;
    std::string message;
    if (read_lab_frequencies(NamedText{"q.txt", parts[0]}, loci, message)) {
        for (const LabLocus& locus : loci) check(locus.sizes.size() == locus.frequency.size(), "a frequency an allele");
    } else {
        check_one_line(message, "a frequency file's refusal is one line");
    }
    if (parts.size() > 1) {
        LabSources sources{};
        sources.missingGiven = size % 2 == 1;
        sources.missingCode = 999;
        int32_t sampleSize = -1;
        if (reference_frequencies(NamedText{"r.csv", parts[1]}, sources, loci, sampleSize, message)) {
            check(sampleSize >= 0, "a sample size");
            for (const LabLocus& locus : loci) {
                float sum = 0;
                for (const float p : locus.frequency) sum += p;
                check(locus.frequency.empty() || std::fabs(sum - 1.0f) < 1e-3f, "computed frequencies sum to 1");
            }
        } else {
            check_one_line(message, "a reference table's refusal is one line");
        }
    }
    if (parts.size() > 2) {
        static PriorGrid prior;
        const TextInput input{"p.txt", reinterpret_cast<const unsigned char*>(parts[2].data()), parts[2].size()};
        const ReadStatus status = read_prior_text(prior, input);
        check(std::memchr(status.message, '\n', strnlen(status.message, sizeof status.message)) == nullptr,
              "a prior's message is one line");
    }
    return 0;
}

int fuzz_runs_input(const uint8_t* data, size_t size) {
    std::string message;
    const int rows = runs_rows_in("runs.csv", text_of(data, data + size), message);
    if (rows < 0) check_one_line(message, "a runs file's refusal is one line");
    return 0;
}

// The nests of a study as names and offspring, for comparing two readings.
std::vector<std::string> study_nests(const LabStudy& study) {
    std::vector<std::string> nests;
    for (const LabNest& nest : study.nests) {
        std::string text = nest.name + ":" + nest.candidateId + ":" + nest.refusal;
        for (const int child : nest.offspring) text += " " + study.individuals[static_cast<size_t>(child)].id;
        nests.push_back(text);
    }
    return nests;
}

// The same tables given as cells (a data frame, a page's form) and as
// text: the same outcome, message, nests, warnings and notes. Bits of the
// option byte after "CEL": 0-1 the layout, 2 families as cells too, 3 the
// families' columns by number, 4 a candidate role, 5 an offspring role.
int fuzz_cells_input(uint8_t options, const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = parts_of(data, data + size, 2);
    LabSources fromText{};
    fromText.layout = static_cast<LabLayout>(options & 3);
    fromText.referenceTable = -1;
    fromText.genotypes.push_back(NamedText{"g.csv", parts[0]});
    if (parts.size() > 1) fromText.families = {NamedText{"f.csv", parts[1]}};
    if ((options & 8) != 0) fromText.familyColumns = (options & 16) != 0 ? "1,2,3" : "2,1";
    if ((options & 16) != 0) fromText.candidateRole = "F";
    if ((options & 32) != 0 && (options & 16) != 0) fromText.offspringRole = "2";
    LabSources fromCells = fromText;
    std::string message;
    const auto as_cells = [&message](const NamedText& text, NamedText& cells) {
        cells = NamedText{};
        cells.name = text.name;
        cells.asCells = true;
        return read_cell_table(text.name, text.text, cells.cells, message);
    };
    // A VCF, a Genepop file, a .bed or a compressed file is a file's format,
    // which a table of cells never has.
    if (lab::text_only_format(parts[0])) return 0;
    if (!as_cells(fromText.genotypes[0], fromCells.genotypes[0])) return 0;  // the text route refuses it the same way
    if ((options & 4) != 0 && parts.size() > 1 && !as_cells(fromText.families[0], fromCells.families[0])) return 0;
    static LabStudy a, b;
    std::string messageA, messageB;
    const bool readA = read_lab_study(fromText, a, messageA), readB = read_lab_study(fromCells, b, messageB);
    check(readA == readB, "cells and text: the same outcome");
    check(messageA == messageB, "cells and text: the same message");
    if (!readA) return 0;
    check(study_nests(a) == study_nests(b), "cells and text: the same nests");
    check(a.warnings == b.warnings && a.locusWarnings == b.locusWarnings, "cells and text: the same warnings");
    check(a.notes == b.notes, "cells and text: the same notes");
    return 0;
}

// What --summarise makes of a runs file: each summary row a setting's,
// with its replicates counted and its rates in range.
int fuzz_summary_input(const uint8_t* data, size_t size) {
    std::string summary, message;
    const int status = summarise_runs_text("runs.csv", text_of(data, data + size), summary, message);
    if (status != 0) {
        check_one_line(message, "a summary's refusal is one line");
        return 0;
    }
    check(!summary.empty(), "a summary of some setting");
    size_t from = 0;
    for (size_t end = summary.find("\r\n"); end != std::string::npos; end = summary.find("\r\n", from)) {
        const std::string line = summary.substr(from, end - from);
        from = end + 2;
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
            fields.push_back(line.substr(start, comma - start));
        }
        fields.push_back(line.substr(start));
        check(fields.size() == 12, "a summary row has its twelve columns");
        check(std::atoi(fields[3].c_str()) >= 1, "a setting summarised has replicates");
        const double coverage = std::atof(fields[8].c_str());
        check(fields[8] == "NA" || (coverage >= 0.0 && coverage <= 1.0), "coverage is a share");
    }
    return 0;
}

// --merge's reader: shards' files between "###", joined; the same join
// whatever their order, and a refusal of one line.
int fuzz_merge_input(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = parts_of(data, data + size, 8);
    std::vector<NamedText> texts;
    for (size_t i = 0; i < parts.size(); ++i) texts.push_back(NamedText{"s" + std::to_string(i) + ".csv", parts[i]});
    JoinedShards joined, reversed;
    std::string message, reversedMessage;
    const bool read = join_shards(texts, joined, message);
    if (!read) {
        check(!message.empty() && message.find('\n') == std::string::npos, "a merge's refusal is one line");
        return 0;
    }
    std::vector<NamedText> backwards(texts.rbegin(), texts.rend());
    check(join_shards(backwards, reversed, reversedMessage), "shards join in any order");
    check(reversed.tableRows == joined.tableRows && reversed.posteriorRows == joined.posteriorRows,
          "shards join the same in any order");
    return 0;
}

// The option parser on an argument list drawn from the input, one argument
// a line: an outcome, a one-line message for a usage error, and options
// within their bounds.
int fuzz_options_input(const uint8_t* data, size_t size) {
    static std::vector<std::string> arguments;
    arguments.assign(1, "nestprop");
    std::string text = text_of(data, data + size);
    size_t from = 0;
    for (size_t end; arguments.size() < 64 && (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        arguments.push_back(text.substr(from, end - from));
    }
    if (arguments.size() < 64 && from < text.size()) arguments.push_back(text.substr(from));
    static std::vector<char*> argv;
    argv.clear();
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    Options options;
    char message[OPTION_MESSAGE_CAPACITY];
    const ParseOutcome outcome = parse_options(static_cast<int>(arguments.size()), argv.data(), options, message);
    const size_t length = strnlen(message, sizeof message);
    check(length < sizeof message, "a usage message is terminated");
    if (outcome == ParseOutcome::UsageError) {
        check(length > 0, "a usage error says what");
        return 0;
    }
    if (outcome != ParseOutcome::Run) return 0;
    check(options.shardCount == 0 || (options.shardIndex >= 1 && options.shardIndex <= options.shardCount),
          "a shard within its count");
    check(options.genotypeCount <= MAX_GENOTYPE_TABLES && options.familiesCount <= MAX_FAMILY_TABLES, "tables within bounds");
    check(options.tolerance >= 0 && options.tolerance <= MAX_TOLERANCE, "a tolerance within bounds");
    check(options.jobs >= 0 && options.jobs <= MAX_JOBS, "jobs within bounds");
    check(!(options.merge && (options.design || options.summarise)), "one mode");
    return 0;
}

// Reals read and written by <charconv> and by the C library, the route
// of the WebAssembly build: the same values, validity and texts.
int fuzz_real_input(const uint8_t* data, size_t size) {
    const std::string text = text_of(data, data + size);
    const char* first = text.data();
    const char* last = first + text.size();
    float f1 = 0, f2 = 0;
    double d1 = 0, d2 = 0;
    bool range1 = false, range2 = false;
    const bool float1 = parse_real(first, last, f1, range1);
    const bool float2 = real_text_fallback::parse_real(first, last, f2, range2);
    check(float1 == float2 && (!float1 || range1 == range2), "a float read the same by both routes");
    if (float1 && !range1) check(std::memcmp(&f1, &f2, sizeof f1) == 0, "the same float by both routes");
    const bool double1 = parse_real(first, last, d1, range1);
    const bool double2 = real_text_fallback::parse_real(first, last, d2, range2);
    check(double1 == double2 && (!double1 || range1 == range2), "a double read the same by both routes");
    if (double1 && !range1) check(std::memcmp(&d1, &d2, sizeof d1) == 0, "the same double by both routes");
    char a[64], b[64];
    if (float1 && !range1 && std::isfinite(f1)) {
        const size_t n = shortest_real_text(f1, a, sizeof a);
        check(n == real_text_fallback::shortest_real_text(f1, b, sizeof b) && std::memcmp(a, b, n) == 0,
              "a float written the same by both routes");
    }
    if (double1 && !range1 && std::isfinite(d1)) {
        const size_t n = shortest_real_text(d1, a, sizeof a);
        check(n == real_text_fallback::shortest_real_text(d1, b, sizeof b) && std::memcmp(a, b, n) == 0,
              "a double written the same by both routes");
        const int decimals = static_cast<int>(size % 8);
        const size_t m = fixed_real_text(d1, decimals, a, sizeof a);
        check(m == real_text_fallback::fixed_real_text(d1, decimals, b, sizeof b) && std::memcmp(a, b, m) == 0,
              "fixed decimals written the same by both routes");
    }
    return 0;
}

// A folder of the fuzzer's own for files, made once.
const std::string& scratch_folder() {
    static const std::string folder = [] {
        std::error_code error;
        const std::filesystem::path path =
            std::filesystem::temp_directory_path(error) / ("nestprop-fuzz-" + std::to_string(std::rand()));
        std::filesystem::create_directories(path, error);
        return path.string();
    }();
    return folder;
}

// The classic files written out and read through the file reader, the
// byte after "FIL" choosing how many bytes each refill asks for: the same
// outcome, message and DataSet as read from memory.
int fuzz_file_input(uint8_t chunk, const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = parts_of(data, data + size, 3);
    const char* names[DATA_FILE_COUNT] = {"alledata.txt", "genedata.txt", "priordis.txt"};
    std::string paths[DATA_FILE_COUNT];
    TextInput inputs[DATA_FILE_COUNT];
    for (int file = 0; file < DATA_FILE_COUNT; ++file) {
        paths[file] = scratch_folder() + "/" + names[file];
        std::error_code error;
        std::filesystem::remove(paths[file], error);
        const bool present = static_cast<size_t>(file) < parts.size();
        if (present) std::ofstream(paths[file], std::ios::binary) << parts[static_cast<size_t>(file)];
        inputs[file] = TextInput{names[file],
                                 present ? reinterpret_cast<const unsigned char*>(parts[static_cast<size_t>(file)].data())
                                         : nullptr,
                                 present ? parts[static_cast<size_t>(file)].size() : 0};
    }
    static DataSet fromMemory, fromFiles;
    const ReadStatus memory = read_data_texts(fromMemory, inputs);
    set_reader_chunk(chunk % 16 + 1u);
    const char* pathNames[DATA_FILE_COUNT] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
    const ReadStatus files = read_data_paths(fromFiles, pathNames, names);
    set_reader_chunk(4096);
    check(files.outcome == memory.outcome, "the same outcome from files as from memory");
    if (memory.outcome == ReadOutcome::Refused) {
        check(std::strcmp(files.message, memory.message) == 0, "the same refusal from files as from memory");
    }
    if (memory.outcome == ReadOutcome::Accepted) check(same_data_set(fromFiles, fromMemory), "the same nest from files");
    return 0;
}

}  // namespace

int fuzz_reader_input(const uint8_t* data, size_t size) {
    if (size >= 4 && std::memcmp(data, "LAB\n", 4) == 0) return fuzz_lab_input(data + 4, size - 4);
    if (size >= 4 && std::memcmp(data, "LAB", 3) == 0) return fuzz_lab_options(data[3], data + 4, size - 4);
    if (size >= 4 && std::memcmp(data, "DES\n", 4) == 0) return fuzz_design_input(data + 4, size - 4);
    if (size >= 4 && std::memcmp(data, "RUN\n", 4) == 0) return fuzz_runs_input(data + 4, size - 4);
    if (size >= 4 && std::memcmp(data, "FIL", 3) == 0) return fuzz_file_input(data[3], data + 4, size - 4);
    if (size >= 4 && std::memcmp(data, "CEL", 3) == 0) return fuzz_cells_input(data[3], data + 4, size - 4);
    if (size >= 4 && std::memcmp(data, "SUM\n", 4) == 0) return fuzz_summary_input(data + 4, size - 4);
    if (size >= 4 && std::memcmp(data, "MRG\n", 4) == 0) return fuzz_merge_input(data + 4, size - 4);
    if (size >= 4 && std::memcmp(data, "OPT\n", 4) == 0) return fuzz_options_input(data + 4, size - 4);
    if (size >= 4 && std::memcmp(data, "REA\n", 4) == 0) return fuzz_real_input(data + 4, size - 4);
    const uint8_t* end = data + size;
    const uint8_t* cut[2] = {nullptr, nullptr};
    cut[0] = find_separator(data, end);
    if (cut[0] != nullptr) cut[1] = find_separator(cut[0] + SEPARATOR_LENGTH, end);
    // An empty input still makes an (empty) allele file.
    const uint8_t* begin[DATA_FILE_COUNT] = {data, cut[0] ? cut[0] + SEPARATOR_LENGTH : nullptr,
                                             cut[1] ? cut[1] + SEPARATOR_LENGTH : nullptr};
    const uint8_t* stop[DATA_FILE_COUNT] = {cut[0] ? cut[0] : end, cut[1] ? cut[1] : end, end};
    TextInput inputs[DATA_FILE_COUNT];
    const char* names[DATA_FILE_COUNT] = {"alledata.txt", "genedata.txt", "priordis.txt"};
    for (int file = 0; file < DATA_FILE_COUNT; ++file) {
        inputs[file].name = names[file];
        inputs[file].bytes = begin[file];
        inputs[file].size = begin[file] != nullptr ? static_cast<size_t>(stop[file] - begin[file]) : 0;
    }

    static DataSet dataSet;
    static ReadLayout layout;
    const bool withRules = size % 2 == 1;
    const TypingRules rules = withRules ? TypingRules{true, FUZZ_MISSING_CODE, 1} : CLASSIC_RULES;
    const ReadStatus status = read_data_texts(dataSet, inputs, &layout, withRules ? &FUZZ_MISSING_CODE : nullptr);
    const size_t messageLength = strnlen(status.message, sizeof status.message);
    check(messageLength < sizeof status.message, "message terminated");
    check(std::memchr(status.message, '\n', messageLength) == nullptr, "message is one line");
    switch (status.outcome) {
    case ReadOutcome::Accepted:
        check(messageLength == 0, "no message when accepted");
        check_accepted(dataSet, rules);
        check_warnings(dataSet, layout);
        exercise_model(dataSet, size, rules);
        break;
    case ReadOutcome::CannotOpen:
        check(inputs[status.file].bytes == nullptr, "only a missing part cannot be opened");
        check(std::strcmp(status.message, cannot_open_message(static_cast<DataFile>(status.file))) == 0,
              "the fixed message");
        break;
    case ReadOutcome::Refused:
        check(std::strncmp(status.message, names[status.file], std::strlen(names[status.file])) == 0,
              "the message names the file");
        break;
    }
    return 0;
}
