// The estimation of one nest and the classic run around it.
#include "app/run_driver.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "app/console.h"
#include "app/report.h"
#include "data/checks.h"
#include "data/reader.h"
#include "model/compatibility.h"

namespace {

bool write_countdown(FILE* countdown, int number) {
    std::fprintf(countdown, "%4d", number);
    // Shown at once on a console; the countdown is the run's only progress sign.
    std::fflush(countdown);
    return std::ferror(countdown) == 0;
}

// The first grid index at which the running posterior mass reaches the tail
// mass, walking from `from` by `direction`. The sum is compared before it
// is rounded: a stored 0.02 plus 0.0050000003539 is 0.0249999999069 in
// double, short of 0.025, although its single rounding would reach it.
int tail_index(const float (&weight)[GRID_POINTS], int from, int direction) {
    float running = 0.0f;
    for (int k = from; k >= 0 && k < GRID_POINTS; k += direction) {
        const double sum = static_cast<double>(running) + weight[k];
        if (sum >= TAIL_MASS) return k;
        running = static_cast<float>(sum);
    }
    return UNSET_INDEX;
}

}  // namespace

void compute_observed_statistics(const DataSet& data, Estimate& estimate, const TypingRules& rules) {
    estimate.rules = rules;
    estimate.offspringCount = data.offspringCount;
    estimate.locusCount = data.alleles.locusCount;
    estimate.untypedOffspringGenotypes = 0;
    estimate.lociLeftOut = 0;
    for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
        if (genotype_untyped(data.parent[locus], rules)) estimate.leftOut[estimate.lociLeftOut++] = locus;
        for (int child = 0; child < data.offspringCount; ++child) {
            estimate.untypedOffspringGenotypes += genotype_untyped(data.offspring[child][locus], rules);
        }
    }
    if (rules_are_classic(rules)) {
        estimate.NGd = non_exclusion_probability(data);
        estimate.ngd = count_compatible_offspring(data);
        estimate.MostLike = moment_estimate(estimate.ngd, data.offspringCount, estimate.NGd);
        return;
    }
    estimate.NGd = non_exclusion_probability(data, rules);
    estimate.ngd = count_compatible_offspring(data, rules);
    estimate.MostLike = moment_estimate(data, rules, estimate.ngd, estimate.NGd);
}

bool run_likelihood_grid(const FastGrid& grid, int ngd, RandomSource& random, float (&weight)[GRID_POINTS],
                         FILE* countdown) {
    const MatchesFunction matches = grid.implementation->matches;
    for (int k = 0; k < GRID_POINTS; ++k) weight[k] = 0.0f;
    for (int k = 0; k < GRID_POINTS; ++k) {
        if (countdown != nullptr && !write_countdown(countdown, GRID_POINTS - 1 - k)) return false;
        const float p = static_cast<float>(k / 100.0);
        const int matched = matches(grid, random, p, ngd, REPLICATES);
        // Repeated single-precision addition, not a count divided: 10000
        // matches give 1.0000535, not 1. The sum after m additions is the
        // same whichever replicates matched, so the matches can be counted
        // first and added after.
        float likelihood = 0.0f;
        for (int m = 0; m < matched; ++m) likelihood = static_cast<float>(likelihood + static_cast<double>(MATCH_WEIGHT));
        weight[k] = likelihood;
    }
    return true;
}

void form_posterior(const PriorGrid& prior, Estimate& estimate) {
    float (&weight)[GRID_POINTS] = estimate.weight;
    float total = 0.0f;
    for (int k = 0; k < GRID_POINTS; ++k) {
        weight[k] = static_cast<float>(static_cast<double>(prior.weight[k]) * weight[k]);
        total = static_cast<float>(static_cast<double>(total) + weight[k]);
    }
    estimate.total = total;
    estimate.posteriorFormed = total > 0.0f && std::isfinite(total);
    bool anyWeight = false;
    for (const float w : prior.weight) anyWeight = anyWeight || w != 0.0f;
    estimate.priorZero = !anyWeight;
    estimate.meanSum = 0.0f;
    estimate.lowerIndex = UNSET_INDEX;
    estimate.upperIndex = UNSET_INDEX;
    // No simulated nest matched where the prior allows it (or the weights
    // overflowed): there is no posterior to normalise or summarise.
    if (!estimate.posteriorFormed) return;

    for (int k = 0; k < GRID_POINTS; ++k) weight[k] = static_cast<float>(static_cast<double>(weight[k]) / total);
    float meanSum = 0.0f;
    for (int k = 0; k < GRID_POINTS; ++k) meanSum = static_cast<float>(static_cast<double>(weight[k]) * k + meanSum);
    estimate.meanSum = meanSum;
    estimate.lowerIndex = tail_index(weight, 0, +1);
    estimate.upperIndex = tail_index(weight, GRID_POINTS - 1, -1);
}

bool estimate_nest(const DataSet& data, uint32_t seed, FILE* countdown, FastGrid& grid, Estimate& estimate,
                   const Implementation* forced, const TypingRules& rules) {
    RandomSource random;
    random_seed(random, seed);
    compute_observed_statistics(data, estimate, rules);
    // The tables and the timed choice come before the countdown, and draw
    // nothing from the run's stream.
    prepare_fast_grid(data, grid, forced, rules);
    if (!run_likelihood_grid(grid, estimate.ngd, random, estimate.weight, countdown)) return false;
    for (int k = 0; k < GRID_POINTS; ++k) estimate.likelihood[k] = estimate.weight[k];
    form_posterior(data.prior, estimate);
    return true;
}

void print_warnings(FILE* stream, const char* prefix, const DataWarnings& warnings) {
    const int held = warnings.count < MAX_WARNINGS ? warnings.count : MAX_WARNINGS;
    for (int i = 0; i < held; ++i) std::fprintf(stream, "warning: %s%s\n", prefix, warnings.text[i]);
    if (warnings.count > held) {
        std::fprintf(stream, "warning: %s%d more warnings\n", prefix, warnings.count - held);
    }
    std::fflush(stream);
}

double report_fraction(const Estimate& estimate) {
    return estimate.offspringCount > 0 ? static_cast<double>(estimate.ngd) / estimate.offspringCount : NAN;
}

double report_most_like(const Estimate& estimate) {
    return std::isfinite(estimate.MostLike) ? static_cast<double>(estimate.MostLike) : NAN;
}

double report_expected(const Estimate& estimate) {
    return estimate.posteriorFormed ? estimate.meanSum / 100.0 : NAN;
}

double report_lower(const Estimate& estimate) {
    return estimate.posteriorFormed && estimate.lowerIndex != UNSET_INDEX ? estimate.lowerIndex / 100.0 : NAN;
}

double report_upper(const Estimate& estimate) {
    return estimate.posteriorFormed && estimate.upperIndex != UNSET_INDEX ? estimate.upperIndex / 100.0 : NAN;
}

void read_data_files(DataSet& data) {
    const char* paths[DATA_FILE_COUNT];
    char found[DATA_FILE_COUNT][PATH_CAPACITY];
    for (int file = 0; file < DATA_FILE_COUNT; ++file) {
        paths[file] = find_classic_data_file(static_cast<DataFile>(file), found[file]);
    }
    // Where things stood in the files, for the checks; static, as the data.
    static ReadLayout layout;
    const ReadStatus status = read_data_paths(data, paths, nullptr, &layout);
    if (status.outcome != ReadOutcome::Accepted) {
        // An open failure's message stands without a line break; a refusal is one line.
        std::fputs(status.message, stdout);
        if (status.outcome == ReadOutcome::Refused) std::fputc('\n', stdout);
        std::fflush(stdout);
        std::exit(1);
    }
    std::fputs("Data read in.\n", stdout);
    // Warnings go to standard error, between the line above and the
    // countdown on a console; standard output keeps its bytes.
    static DataWarnings warnings;
    check_data_set(data, layout, CheckSettings{false, 0}, warnings);
    if (warnings.count > 0) std::fflush(stdout);
    print_warnings(stderr, "", warnings);
}

int run_from_files(uint32_t seed) {
    // Filled once and then only read; static keeps them off the stack. The
    // reader makes the nest's storage and the grid's preparation its own,
    // so nothing is allocated once the simulation has started.
    static DataSet data;
    static FastGrid grid;
    static Estimate estimate;
    read_data_files(data);
    if (!estimate_nest(data, seed, stdout, grid, estimate)) return 1;
    char report[REPORT_CAPACITY];
    const size_t length = format_report(estimate, report);
    std::fwrite(report, 1, length, stdout);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

int run_estimation() {
    prepare_standard_output();
    // The seed is the calendar time in whole seconds, taken modulo 2^32.
    const uint32_t seed = static_cast<uint32_t>(std::time(nullptr));
    const int status = run_from_files(seed);
    if (status != 0) return status;
    return wait_for_key_with_prompt();
}
