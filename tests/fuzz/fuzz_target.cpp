#include "fuzz_target.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/report.h"
#include "app/run_driver.h"
#include "data/checks.h"
#include "data/lab_tables.h"
#include "data/reader.h"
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

// The lab's tables: the input after "LAB\n" is a genotype table, then after
// "###" a families table and after another a frequency file. Refusals
// are one line; every nest that builds is a DataSet within capacity whose
// statistics and replicates hold as for a classic nest.
int fuzz_lab_input(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    const uint8_t* cut[2] = {find_separator(data, end), nullptr};
    if (cut[0] != nullptr) cut[1] = find_separator(cut[0] + SEPARATOR_LENGTH, end);
    const auto text = [](const uint8_t* from, const uint8_t* to) {
        return std::string(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
    };
    LabSources sources{};
    sources.referenceTable = -1;
    sources.genotypes.push_back(NamedText{"g.csv", text(data, cut[0] ? cut[0] : end)});
    if (cut[0] != nullptr) {
        sources.familiesGiven = true;
        sources.families = NamedText{"f.csv", text(cut[0] + SEPARATOR_LENGTH, cut[1] ? cut[1] : end)};
    }
    if (cut[1] != nullptr) {
        sources.frequenciesGiven = true;
        sources.frequencies = NamedText{"q.txt", text(cut[1] + SEPARATOR_LENGTH, end)};
        sources.sampleSizesGiven = true;
        sources.firstSampleSize = 20;
        sources.secondSampleSize = 25;
    }
    sources.missingGiven = size % 2 == 1;
    sources.missingCode = 999;
    static LabStudy study;
    std::string message;
    if (!read_lab_study(sources, study, message)) {
        check(!message.empty() && message.find('\n') == std::string::npos, "a refusal is one line");
        return 0;
    }
    static DataSet dataSet;
    const TypingRules rules{true, LAB_MISSING_CODE, static_cast<int>(size % 3)};
    for (const LabNest& nest : study.nests) {
        std::vector<std::string> warnings;
        if (!build_lab_nest(study, nest, dataSet, warnings, message)) {
            check(!message.empty() && message.find('\n') == std::string::npos, "a nest's refusal is one line");
            continue;
        }
        for (const std::string& warning : warnings) check(warning.find('\n') == std::string::npos, "warning one line");
        check_accepted(dataSet, rules);
        exercise_model(dataSet, size, rules);
    }
    return 0;
}

}  // namespace

int fuzz_reader_input(const uint8_t* data, size_t size) {
    if (size >= 4 && std::memcmp(data, "LAB\n", 4) == 0) return fuzz_lab_input(data + 4, size - 4);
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
