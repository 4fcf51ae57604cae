#include "app/run_driver.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

#include "app/console.h"
#include "data/decimal.h"
#include "model/compatibility.h"
#include "model/fast_grid.h"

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

size_t append(char (&report)[REPORT_CAPACITY], size_t length, const char* text) {
    const size_t add = std::strlen(text);
    if (length + add + 1 > REPORT_CAPACITY) return length;
    std::memcpy(report + length, text, add + 1);
    return length + add;
}

// One labelled real: "%<width>.4f", or n/a right-aligned when undefined.
size_t append_real(char (&report)[REPORT_CAPACITY], size_t length, const char* label, double value, int width,
                   const char* after) {
    char field[400];
    format_fixed(value, width, 4, field, sizeof field);
    length = append(report, length, label);
    length = append(report, length, field);
    return append(report, length, after);
}

constexpr double UNDEFINED = std::numeric_limits<double>::quiet_NaN();

double index_proportion(int index) { return index == UNSET_INDEX ? UNDEFINED : index / 100.0; }

}  // namespace

void compute_observed_statistics(const DataSet& data, Estimate& estimate) {
    estimate.NGd = non_exclusion_probability(data);
    estimate.ngd = count_compatible_offspring(data);
    estimate.offspringCount = data.offspringCount;
    estimate.MostLike = moment_estimate(estimate.ngd, data.offspringCount, estimate.NGd);
}

namespace {

// Steps 4 and 5: `matches(p, proportionThreshold)` runs the 10000
// replicates of proportion p and returns how many matched ngd.
template <class Matches>
bool grid_loop(float (&weight)[GRID_POINTS], FILE* countdown, Matches matches) {
    for (int k = 0; k < GRID_POINTS; ++k) weight[k] = 0.0f;
    for (int k = 0; k < GRID_POINTS; ++k) {
        if (countdown != nullptr && !write_countdown(countdown, GRID_POINTS - 1 - k)) return false;
        const float p = static_cast<float>(k / 100.0);
        const int matched = matches(p, uniform_threshold(p));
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

}  // namespace

bool run_fast_likelihood_grid(const FastGrid& grid, int ngd, RandomSource& random, float (&weight)[GRID_POINTS],
                              FILE* countdown) {
    return grid_loop(weight, countdown, [&](float, int32_t proportionThreshold) {
        return grid.code->matches(grid, random, proportionThreshold, ngd, REPLICATES);
    });
}

bool run_likelihood_grid(const DataSet& data, int ngd, RandomSource& random, float (&weight)[GRID_POINTS],
                         FILE* countdown, GridPath path) {
    if (path == GridPath::Fast) {
        // Tables for the fast replicate: made once, before the grid; nothing
        // is allocated inside it.
        std::unique_ptr<FastGrid> grid(new FastGrid);
        prepare_fast_grid(data, *grid);
        return run_fast_likelihood_grid(*grid, ngd, random, weight, countdown);
    }
    float firstFrequency[MAX_LOCI];
    float secondFrequency[MAX_LOCI];
    const int locusCount = data.alleles.locusCount;
    const int offspringCount = data.offspringCount;
    return grid_loop(weight, countdown, [&](float p, int32_t) {
        int matched = 0;
        for (int r = 0; r < REPLICATES; ++r) {
            resample_parent_allele_frequencies(data, random, firstFrequency, secondFrequency);
            matched += simulate_compatible_count(random, firstFrequency, secondFrequency, locusCount, offspringCount, p) == ngd;
        }
        return matched;
    });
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

bool estimate_nest(const DataSet& data, uint32_t seed, FILE* countdown, GridPath path, Estimate& estimate) {
    RandomSource random;
    random_seed(random, seed);
    compute_observed_statistics(data, estimate);
    if (!run_likelihood_grid(data, estimate.ngd, random, estimate.weight, countdown, path)) return false;
    form_posterior(data.prior, estimate);
    return true;
}

size_t format_report(const Estimate& estimate, char (&report)[REPORT_CAPACITY]) {
    report[0] = '\0';
    size_t length = append_real(report, 0, "\n\nNGd =", estimate.NGd, 8, "\n");

    char counts[64];
    std::snprintf(counts, sizeof counts, "ngd =%5d  of%5d  (", estimate.ngd, estimate.offspringCount);
    const double fraction =
        estimate.offspringCount > 0 ? static_cast<double>(estimate.ngd) / estimate.offspringCount : UNDEFINED;
    length = append_real(report, length, counts, fraction, 6, ")\n");

    const double mostLike = std::isfinite(estimate.MostLike) ? estimate.MostLike : UNDEFINED;
    length = append_real(report, length, "MostLike =", mostLike, 10, "\n");

    const bool formed = estimate.posteriorFormed;
    length = append_real(report, length, "Expected =", formed ? estimate.meanSum / 100.0 : UNDEFINED, 10, "\n");
    length = append_real(report, length, "95 CI  L =", formed ? index_proportion(estimate.lowerIndex) : UNDEFINED, 10,
                         "\n");
    length = append_real(report, length, "95 CI  H =", formed ? index_proportion(estimate.upperIndex) : UNDEFINED, 10,
                         "\n");
    if (!formed) {
        length = append(report, length,
                        "No simulated nest matched the observed count at any proportion with a positive prior "
                        "weight.\n");
    }
    return length;
}

int run_from_files(uint32_t seed) {
    // Filled once and then only read; static keeps its 45 KB off the stack.
    static DataSet data;
    read_data_files(data);
    static Estimate estimate;
    if (!estimate_nest(data, seed, stdout, GridPath::Fast, estimate)) return 1;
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
    return wait_for_key();
}
