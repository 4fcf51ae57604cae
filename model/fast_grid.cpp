// The fast grid's tables: the jump-ahead steps, the integer thresholds of
// the parent-allele frequencies and of every redrawn frequency by its hit
// count. Made once per nest, before the grid runs.
//
// Map of the fast path:
//  - fast_grid.h: the tables, the implementation record and list, and the
//    exact facts the implementations rest on;
//  - fast_grid.cpp (this file): the tables and the threshold conversions;
//  - implementations.cpp: the list in priority order, the processor check
//    and the timed choice, and the plain reference entry;
//  - kernel_generic.h: the replicate algorithms every instruction set shares
//    (offspring by offspring, by windows, the whole nest at once);
//  - kernel_baseline.cpp, kernel_avx2.cpp, kernel_avx512.cpp: those
//    algorithms compiled for one instruction set each, with its vector
//    operations; kernels.h declares their entry points.
#include "model/fast_grid.h"

#include <cmath>

#include "data/check.h"
#include "model/compatibility.h"
#include "model/kernels.h"

namespace {

void prepare_hit_thresholds(int32_t sampleSize, HitThresholds& table) {
    table.draws = sampleSize > 0 ? 2 * static_cast<int64_t>(sampleSize) : 0;
    table.increment = sampleSize > 0 ? 1.0 / (2.0 * sampleSize) : 0.0;
    table.tabulated = table.draws <= HIT_TABLE_CAPACITY;
    if (!table.tabulated) return;
    float frequency = 0.0f;
    table.threshold[0] = uniform_threshold(frequency);
    for (int64_t hits = 1; hits <= table.draws; ++hits) {
        frequency = static_cast<float>(frequency + table.increment);
        table.threshold[hits] = uniform_threshold(frequency);
    }
}

}  // namespace

float fold_hits(double increment, int64_t hits) {
    float frequency = 0.0f;
    for (int64_t hit = 0; hit < hits; ++hit) {
        // Once an addition no longer changes the sum, none after it will,
        // so huge samples stop early.
        const float next = static_cast<float>(frequency + increment);
        if (next == frequency) break;
        frequency = next;
    }
    return frequency;
}

int32_t uniform_threshold(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 1.0f) return RANDOM_RANGE;
    // 32768 x is exact in double; j < 32768 x exactly when j < ceil(32768 x).
    return static_cast<int32_t>(std::ceil(static_cast<double>(x) * RANDOM_RANGE));
}

void prepare_fast_grid(const DataSet& data, FastGrid& grid, const Implementation* forced, const TypingRules& rules) {
    NESTPROP_CHECK(data.alleles.locusCount >= 0 && data.alleles.locusCount <= MAX_LOCI);
    NESTPROP_CHECK(data.offspringCount >= 0 && data.offspringCount <= MAX_OFFSPRING);
    NESTPROP_CHECK(rules.tolerance >= 0 && rules.tolerance <= MAX_TOLERANCE);
    grid.data = &data;
    grid.rules = rules;
    grid.tolerance = rules.tolerance;
    // The loci in use, renumbered; a file locus's number here, for the offspring.
    int inUse[MAX_LOCI];
    const int locusCount = loci_in_use(data, rules, inUse);
    int numberHere[MAX_LOCI];
    for (int i = 0; i < locusCount; ++i) numberHere[inUse[i]] = i;
    grid.locusCount = locusCount;
    grid.offspringCount = data.offspringCount;
    grid.classicWalk = rules.tolerance == 0;
    grid.examined.clear(data.offspringCount, locusCount);
    for (int child = 0; child < data.offspringCount; ++child) {
        int examined[MAX_LOCI];
        const int count = examined_loci(data, rules, child, examined);
        grid.examinedCount[child] = static_cast<uint8_t>(count);
        for (int i = 0; i < count; ++i) grid.examined[child][i] = static_cast<uint8_t>(numberHere[examined[i]]);
        grid.classicWalk = grid.classicWalk && count == locusCount;
    }
    prepare_hit_thresholds(data.firstSampleSize, grid.first);
    prepare_hit_thresholds(data.secondSampleSize, grid.second);
    const uint64_t locusDraws = static_cast<uint64_t>(grid.first.draws + grid.second.draws);
    for (int locus = 0; locus < locusCount; ++locus) {
        grid.parentThreshold[locus] = uniform_threshold(parent_allele_frequency(data, inUse[locus]));
        grid.locusStart[locus] = affine_power(locusDraws * static_cast<uint64_t>(locus));
    }
    grid.simulationStart = affine_power(locusDraws * static_cast<uint64_t>(locusCount));
    grid.blockStep = affine_power(JUMP_BLOCK);
    grid.secondStart = affine_power(static_cast<uint64_t>(grid.first.draws));
    for (int i = 0; i < JUMP_BLOCK + MAX_LANES; ++i) {
        grid.hitWeight[i] = i < grid.first.draws ? 1u << 16 : static_cast<uint64_t>(i) < locusDraws ? 1u : 0u;
    }
    AffineStep step = affine_power(1);
    for (int i = 0; i < JUMP_BLOCK + MAX_LANES; ++i) {
        grid.stepMultiplier[i] = step.multiplier;
        grid.stepIncrement[i] = step.increment;
        grid.doubledMultiplier[i] = 2 * step.multiplier;
        grid.doubledIncrement[i] = 2 * step.increment;
#if defined(__wasm__)
        grid.flippedIncrement[i] = grid.doubledIncrement[i] ^ 0x80000000u;
#endif
        step = AffineStep{step.multiplier * RANDOM_MULTIPLIER, step.multiplier * RANDOM_INCREMENT + step.increment};
    }
    grid.implementation = forced != nullptr && implementation_fits(*forced, grid) ? forced : choose_implementation(grid);
}

int64_t count_hits(const FastGrid& grid, uint32_t base, int64_t draws, int32_t threshold) {
    return kernels_baseline::count_hits(grid, base, draws, threshold);
}
