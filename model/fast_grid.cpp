#include "model/fast_grid.h"

#include <cmath>
#include <cstring>

#include "model/compatibility.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define NESTPROP_X86_DISPATCH 1
#else
#define NESTPROP_X86_DISPATCH 0
#endif

namespace {

typedef uint32_t Unsigned4 __attribute__((vector_size(16)));
typedef int32_t Signed4 __attribute__((vector_size(16)));
typedef uint32_t Unsigned8 __attribute__((vector_size(32)));
typedef int32_t Signed8 __attribute__((vector_size(32)));
typedef uint32_t Unsigned16 __attribute__((vector_size(64)));
typedef int32_t Signed16 __attribute__((vector_size(64)));

template <int LANES>
struct Lanes;
template <>
struct Lanes<4> {
    typedef Unsigned4 Unsigned;
    typedef Signed4 Signed;
};
template <>
struct Lanes<8> {
    typedef Unsigned8 Unsigned;
    typedef Signed8 Signed;
};
template <>
struct Lanes<16> {
    typedef Unsigned16 Unsigned;
    typedef Signed16 Signed;
};

#define NESTPROP_INLINE __attribute__((always_inline)) inline

// Sums the lanes by folding the vector in halves.
NESTPROP_INLINE int32_t lane_sum(Signed4 lanes) {
    lanes += __builtin_shufflevector(lanes, lanes, 2, 3, 0, 1);
    lanes += __builtin_shufflevector(lanes, lanes, 1, 0, 3, 2);
    return lanes[0];
}

NESTPROP_INLINE int32_t lane_sum(Signed8 lanes) {
    return lane_sum(__builtin_shufflevector(lanes, lanes, 0, 1, 2, 3) + __builtin_shufflevector(lanes, lanes, 4, 5, 6, 7));
}

NESTPROP_INLINE int32_t lane_sum(Signed16 lanes) {
    return lane_sum(__builtin_shufflevector(lanes, lanes, 0, 1, 2, 3, 4, 5, 6, 7) +
                    __builtin_shufflevector(lanes, lanes, 8, 9, 10, 11, 12, 13, 14, 15));
}

// Outputs of draws start + 1 .. start + LANES after `base`.
template <int LANES>
NESTPROP_INLINE void outputs(const FastGrid& grid, const typename Lanes<LANES>::Unsigned& base, int start,
                             typename Lanes<LANES>::Signed& output) {
    typename Lanes<LANES>::Unsigned multiplier;
    typename Lanes<LANES>::Unsigned increment;
    std::memcpy(&multiplier, grid.stepMultiplier + start, sizeof multiplier);
    std::memcpy(&increment, grid.stepIncrement + start, sizeof increment);
    output = reinterpret_cast<typename Lanes<LANES>::Signed>(((multiplier * base + increment) >> 16) & 0x7FFFu);
}

// Hits among draws 1 .. count after `base` (count at most JUMP_BLOCK), and
// among the first `split` of them. One pass covers a locus's two samples,
// which follow each other and test against the same parent frequency.
// Full chunks run unmasked; a lane past a limit gets threshold 0, which no
// output is below. Each lane counts below 2^31, so lane sums are exact.
template <int LANES>
NESTPROP_INLINE void count_pair(const FastGrid& grid, uint32_t base, int count, int split, int32_t threshold,
                                uint32_t& splitHits, uint32_t& allHits) {
    typedef typename Lanes<LANES>::Unsigned Unsigned;
    typedef typename Lanes<LANES>::Signed Signed;
    const Unsigned baseLanes = Unsigned{} + base;
    const Signed thresholdLanes = Signed{} + threshold;
    Signed lane;
    for (int i = 0; i < LANES; ++i) lane[i] = i;

    Signed hits = Signed{};
    Signed output;
    int start = 0;
    for (; start + LANES <= split; start += LANES) {
        outputs<LANES>(grid, baseLanes, start, output);
        hits += output < thresholdLanes;
    }
    Signed beforeSplit = hits;
    if (start < count) {
        outputs<LANES>(grid, baseLanes, start, output);
        beforeSplit += output < (thresholdLanes & (lane < (Signed{} + (split - start))));
        hits += output < (thresholdLanes & (lane < (Signed{} + (count - start))));
        start += LANES;
    }
    for (; start + LANES <= count; start += LANES) {
        outputs<LANES>(grid, baseLanes, start, output);
        hits += output < thresholdLanes;
    }
    if (start < count) {
        outputs<LANES>(grid, baseLanes, start, output);
        hits += output < (thresholdLanes & (lane < (Signed{} + (count - start))));
    }
    splitHits = static_cast<uint32_t>(-lane_sum(beforeSplit));
    allHits = static_cast<uint32_t>(-lane_sum(hits));
}

// Any number of draws, block by block.
template <int LANES>
NESTPROP_INLINE int64_t count_blocks(const FastGrid& grid, uint32_t base, int64_t draws, int32_t threshold) {
    if (draws <= 0 || threshold <= 0) return 0;
    if (threshold >= RANDOM_RANGE) return draws;
    int64_t hits = 0;
    for (; draws > 0; draws -= JUMP_BLOCK) {
        const int block = draws < JUMP_BLOCK ? static_cast<int>(draws) : JUMP_BLOCK;
        uint32_t blockHits = 0;
        uint32_t unused = 0;
        count_pair<LANES>(grid, base, block, block, threshold, unused, blockHits);
        hits += blockHits;
        base = affine_apply(grid.blockStep, base);
    }
    return hits;
}

int32_t threshold_after_hits(const HitThresholds& table, int64_t hits) {
    if (table.tabulated) return table.threshold[hits];
    return uniform_threshold(fold_hits(table.increment, hits));
}

// Redraws one locus from the replicate's start state: the hits of its two
// samples, turned into the thresholds the simulation tests against.
template <int LANES>
NESTPROP_INLINE void redraw_locus(const FastGrid& grid, uint32_t start, int locus, int32_t (&threshold)[2]) {
    const int64_t firstDraws = grid.first.draws;
    const int64_t secondDraws = grid.second.draws;
    const int32_t parent = grid.parentThreshold[locus];
    const uint32_t base = affine_apply(grid.locusStart[locus], start);
    int64_t firstHits = 0;
    int64_t secondHits = 0;
    if (parent <= 0) {
        // No draw falls below a frequency of 0 or less.
    } else if (parent >= RANDOM_RANGE) {
        firstHits = firstDraws;
        secondHits = secondDraws;
    } else if (firstDraws + secondDraws <= JUMP_BLOCK) {
        uint32_t splitHits = 0;
        uint32_t allHits = 0;
        count_pair<LANES>(grid, base, static_cast<int>(firstDraws + secondDraws), static_cast<int>(firstDraws), parent,
                          splitHits, allHits);
        firstHits = splitHits;
        secondHits = allHits - splitHits;
    } else {
        firstHits = count_blocks<LANES>(grid, base, firstDraws, parent);
        const uint32_t secondBase = affine_apply(affine_power(static_cast<uint64_t>(firstDraws)), base);
        secondHits = count_blocks<LANES>(grid, secondBase, secondDraws, parent);
    }
    threshold[0] = threshold_after_hits(grid.first, firstHits);
    threshold[1] = threshold_after_hits(grid.second, secondHits);
}

// One replicate. Every draw of a simulated offspring is computed from the
// offspring's start state, d draws on, so the draws do not wait on one
// another; the state after the offspring is that of its last draw.
template <int LANES>
NESTPROP_INLINE int replicate_body(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold) {
    const int locusCount = grid.locusCount;
    const int offspringCount = grid.offspringCount;
    const uint32_t* const multiplier = grid.stepMultiplier;
    const uint32_t* const increment = grid.stepIncrement;
    const uint32_t start = random.state;
    // Thresholds of the redrawn frequencies (first and second copy), for
    // loci 0 .. ready - 1.
    int32_t threshold[MAX_LOCI][2];
    int ready = 0;

    uint32_t state = affine_apply(grid.simulationStart, start);
    int count = 0;
    for (int child = 0; child < offspringCount; ++child) {
        const uint32_t descent = multiplier[0] * state + increment[0];
        if (random_output(descent) < proportionThreshold) {
            ++count;
            state = descent;
            continue;
        }
        uint32_t last = descent;
        int locus = 0;
        for (; locus < locusCount; ++locus) {
            if (__builtin_expect(locus == ready, 0)) {
                redraw_locus<LANES>(grid, start, locus, threshold[locus]);
                ++ready;
            }
            const uint32_t firstCopy = multiplier[1 + 2 * locus] * state + increment[1 + 2 * locus];
            last = multiplier[2 + 2 * locus] * state + increment[2 + 2 * locus];
            if (random_output(firstCopy) >= threshold[locus][0] && random_output(last) >= threshold[locus][1]) break;
        }
        if (locus == locusCount) ++count;
        state = last;
    }
    random.state = state;
    return count;
}

int replicate_baseline(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold) {
    return replicate_body<4>(grid, random, proportionThreshold);
}

#if NESTPROP_X86_DISPATCH
__attribute__((target("avx2"))) int replicate_avx2(const FastGrid& grid, RandomSource& random,
                                                   int32_t proportionThreshold) {
    return replicate_body<8>(grid, random, proportionThreshold);
}

__attribute__((target("avx512f,avx512bw"))) int replicate_avx512(const FastGrid& grid, RandomSource& random,
                                                                 int32_t proportionThreshold) {
    return replicate_body<16>(grid, random, proportionThreshold);
}
#endif

ReplicateChoice choices[REPLICATE_CHOICES] = {
    {"baseline", replicate_baseline, true},
#if NESTPROP_X86_DISPATCH
    {"avx2", replicate_avx2, false},
    {"avx512", replicate_avx512, false},
#else
    {"avx2", replicate_baseline, false},
    {"avx512", replicate_baseline, false},
#endif
};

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

const ReplicateChoice* replicate_choices() {
#if NESTPROP_X86_DISPATCH
    __builtin_cpu_init();
    choices[1].supported = __builtin_cpu_supports("avx2");
    choices[2].supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
    return choices;
}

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
    grid.simulationStart = affine_power(locusDraws * static_cast<uint64_t>(locusCount));
    grid.blockStep = affine_power(JUMP_BLOCK);
    AffineStep step = affine_power(1);
    for (int i = 0; i < JUMP_BLOCK + MAX_LANES; ++i) {
        grid.stepMultiplier[i] = step.multiplier;
        grid.stepIncrement[i] = step.increment;
        step = AffineStep{step.multiplier * RANDOM_MULTIPLIER, step.multiplier * RANDOM_INCREMENT + step.increment};
    }
    const ReplicateChoice* available = replicate_choices();
    grid.replicate = available[0].replicate;
    for (int i = 1; i < REPLICATE_CHOICES; ++i) {
        if (available[i].supported) grid.replicate = available[i].replicate;
    }
}

int64_t count_hits(const FastGrid& grid, uint32_t base, int64_t draws, int32_t threshold) {
    return count_blocks<4>(grid, base, draws, threshold);
}
