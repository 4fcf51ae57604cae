// The estimation of one nest: observed statistics, the likelihood grid and
// the posterior. The classic run around it is in classic_run.cpp.
#include "app/run_driver.h"

#include <cmath>

#include "app/report.h"
#include "data/checks.h"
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
