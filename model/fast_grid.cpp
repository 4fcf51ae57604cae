#include "model/fast_grid.h"

#include <cassert>
#include <cmath>

#include "model/compatibility.h"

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

int32_t threshold_after_hits(const HitThresholds& table, int64_t hits) {
    if (table.tabulated) return table.threshold[hits];
    return uniform_threshold(fold_hits(table.increment, hits));
}

int64_t count_block(const uint32_t* multiplier, const uint32_t* increment, uint32_t base, int draws,
                    int32_t threshold) {
    int64_t hits = 0;
    for (int i = 0; i < draws; ++i) {
        hits += random_output(multiplier[i] * base + increment[i]) < threshold;
    }
    return hits;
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

void prepare_fast_grid(const DataSet& data, FastGrid& grid) {
    const int locusCount = data.alleles.locusCount;
    grid.locusCount = locusCount;
    grid.offspringCount = data.offspringCount;
    prepare_hit_thresholds(data.firstSampleSize, grid.first);
    prepare_hit_thresholds(data.secondSampleSize, grid.second);
    const uint64_t locusDraws = static_cast<uint64_t>(grid.first.draws + grid.second.draws);
    for (int locus = 0; locus < locusCount; ++locus) {
        grid.parentThreshold[locus] = uniform_threshold(parent_allele_frequency(data, locus));
        grid.locusStart[locus] = affine_power(locusDraws * static_cast<uint64_t>(locus));
    }
    grid.secondStart = affine_power(static_cast<uint64_t>(grid.first.draws));
    grid.simulationStart = affine_power(locusDraws * static_cast<uint64_t>(locusCount));
    grid.blockStep = affine_power(JUMP_BLOCK);
    AffineStep step = affine_power(1);
    for (int i = 0; i < JUMP_BLOCK + KERNEL_LANES; ++i) {
        grid.stepMultiplier[i] = step.multiplier;
        grid.stepIncrement[i] = step.increment;
        step = AffineStep{step.multiplier * RANDOM_MULTIPLIER, step.multiplier * RANDOM_INCREMENT + step.increment};
    }
}

int64_t count_hits(const FastGrid& grid, uint32_t base, int64_t draws, int32_t threshold) {
    if (draws <= 0 || threshold <= 0) return 0;
    if (threshold >= RANDOM_RANGE) return draws;
    int64_t hits = 0;
    for (; draws > 0; draws -= JUMP_BLOCK) {
        const int block = draws < JUMP_BLOCK ? static_cast<int>(draws) : JUMP_BLOCK;
        hits += count_block(grid.stepMultiplier, grid.stepIncrement, base, block, threshold);
        base = affine_apply(grid.blockStep, base);
    }
    return hits;
}

int fast_replicate(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold) {
    const int locusCount = grid.locusCount;
    const int offspringCount = grid.offspringCount;
    const uint32_t start = random.state;
    // Thresholds of the redrawn frequencies, for loci 0 .. ready - 1.
    int32_t firstThreshold[MAX_LOCI];
    int32_t secondThreshold[MAX_LOCI];
    int ready = 0;

    uint32_t state = affine_apply(grid.simulationStart, start);
    int count = 0;
    for (int child = 0; child < offspringCount; ++child) {
        state = random_step(state);
        if (random_output(state) < proportionThreshold) {
            ++count;
            continue;
        }
        int locus = 0;
        for (; locus < locusCount; ++locus) {
            if (locus == ready) {
                const uint32_t firstBase = affine_apply(grid.locusStart[locus], start);
                const uint32_t secondBase = affine_apply(grid.secondStart, firstBase);
                const int32_t parent = grid.parentThreshold[locus];
                firstThreshold[locus] =
                    threshold_after_hits(grid.first, count_hits(grid, firstBase, grid.first.draws, parent));
                secondThreshold[locus] =
                    threshold_after_hits(grid.second, count_hits(grid, secondBase, grid.second.draws, parent));
                ++ready;
            }
            const uint32_t firstCopy = random_step(state);
            state = random_step(firstCopy);
            if (random_output(firstCopy) >= firstThreshold[locus] && random_output(state) >= secondThreshold[locus]) {
                break;
            }
        }
        if (locus == locusCount) ++count;
    }
    random.state = state;
    return count;
}
