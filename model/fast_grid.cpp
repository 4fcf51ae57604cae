#include "model/fast_grid.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "model/compatibility.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define NESTPROP_X86_DISPATCH 1
#include <immintrin.h>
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
NESTPROP_INLINE int32_t lane_sum(const Signed4& vector) {
    Signed4 lanes = vector;
    lanes += __builtin_shufflevector(lanes, lanes, 2, 3, 0, 1);
    lanes += __builtin_shufflevector(lanes, lanes, 1, 0, 3, 2);
    return lanes[0];
}

NESTPROP_INLINE int32_t lane_sum(const Signed8& lanes) {
    const Signed4 folded = __builtin_shufflevector(lanes, lanes, 0, 1, 2, 3) + __builtin_shufflevector(lanes, lanes, 4, 5, 6, 7);
    return lane_sum(folded);
}

NESTPROP_INLINE int32_t lane_sum(const Signed16& lanes) {
    const Signed8 folded = __builtin_shufflevector(lanes, lanes, 0, 1, 2, 3, 4, 5, 6, 7) +
                           __builtin_shufflevector(lanes, lanes, 8, 9, 10, 11, 12, 13, 14, 15);
    return lane_sum(folded);
}

// Twice the states of draws start + 1 .. start + LANES after `base`.
template <int LANES>
NESTPROP_INLINE void doubled_states(const FastGrid& grid, const typename Lanes<LANES>::Unsigned& base, int start,
                                    typename Lanes<LANES>::Unsigned& doubled) {
    typename Lanes<LANES>::Unsigned multiplier;
    typename Lanes<LANES>::Unsigned increment;
    std::memcpy(&multiplier, grid.doubledMultiplier + start, sizeof multiplier);
    std::memcpy(&increment, grid.doubledIncrement + start, sizeof increment);
    doubled = multiplier * base + increment;
}

// Hits among draws 1 .. count after `base` (count at most JUMP_BLOCK), for
// a threshold of 1 .. 32767. Full chunks run unmasked; in the last, a lane
// past the end gets threshold 0, which nothing is below. Lane sums stay
// below 2^31.
template <int LANES>
NESTPROP_INLINE uint32_t count_run(const FastGrid& grid, uint32_t base, int count, int32_t threshold) {
    typedef typename Lanes<LANES>::Unsigned Unsigned;
    typedef typename Lanes<LANES>::Signed Signed;
    const Unsigned baseLanes = Unsigned{} + base;
    // j < threshold exactly when 2 x state < threshold x 2^17, unsigned.
    const Unsigned limitLanes = Unsigned{} + (static_cast<uint32_t>(threshold) << 17);
    Signed lane;
    for (int i = 0; i < LANES; ++i) lane[i] = i;

    Signed hits = Signed{};
    Unsigned doubled;
    int start = 0;
    for (; start + LANES <= count; start += LANES) {
        doubled_states<LANES>(grid, baseLanes, start, doubled);
        hits += doubled < limitLanes;  // -1 per hit
    }
    if (start < count) {
        doubled_states<LANES>(grid, baseLanes, start, doubled);
        hits += doubled < (limitLanes & reinterpret_cast<Unsigned>(lane < (Signed{} + (count - start))));
    }
    return static_cast<uint32_t>(-lane_sum(hits));
}

// Hits of one locus's two samples, which follow each other from `base`:
// draws 1 .. count, the first sample's being the first grid.first.draws of
// them (count at most JUMP_BLOCK). Each hit adds its draw's weight, 2^16
// in the first sample and 1 in the second (0 past the end), so one vector
// sum and one fold give both counts: the first in the high half, the
// second in the low. No count reaches 2^16.
template <int LANES>
NESTPROP_INLINE void count_locus(const FastGrid& grid, uint32_t base, int count, int32_t threshold,
                                 uint32_t& firstHits, uint32_t& secondHits) {
    typedef typename Lanes<LANES>::Unsigned Unsigned;
    typedef typename Lanes<LANES>::Signed Signed;
    const Unsigned baseLanes = Unsigned{} + base;
    const Unsigned limitLanes = Unsigned{} + (static_cast<uint32_t>(threshold) << 17);
    Unsigned sum = Unsigned{};
    for (int start = 0; start < count; start += LANES) {
        Unsigned doubled;
        doubled_states<LANES>(grid, baseLanes, start, doubled);
        Unsigned weight;
        std::memcpy(&weight, grid.hitWeight + start, sizeof weight);
        sum += reinterpret_cast<Unsigned>(doubled < limitLanes) & weight;
    }
    const uint32_t total = static_cast<uint32_t>(lane_sum(reinterpret_cast<Signed>(sum)));
    firstHits = total >> 16;
    secondHits = total & 0xFFFFu;
}

// Any number of draws, block by block.
template <int LANES>
NESTPROP_INLINE int64_t count_blocks(const FastGrid& grid, uint32_t base, int64_t draws, int32_t threshold) {
    if (draws <= 0 || threshold <= 0) return 0;
    if (threshold >= RANDOM_RANGE) return draws;
    int64_t hits = 0;
    for (; draws > 0; draws -= JUMP_BLOCK) {
        const int block = draws < JUMP_BLOCK ? static_cast<int>(draws) : JUMP_BLOCK;
        hits += count_run<LANES>(grid, base, block, threshold);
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
        uint32_t first = 0;
        uint32_t second = 0;
        count_locus<LANES>(grid, base, static_cast<int>(firstDraws + secondDraws), parent, first, second);
        firstHits = first;
        secondHits = second;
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
// The descent draw and the first locus are decided without a branch; only
// an unrelated offspring compatible there goes on to the loop over loci.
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
    if (locusCount == 0) {
        // Every offspring is compatible after its one descent draw.
        for (int child = 0; child < offspringCount; ++child) state = multiplier[0] * state + increment[0];
        random.state = state;
        return offspringCount;
    }
    // Locus 0 is needed as soon as one offspring is unrelated, that is in
    // nearly every replicate below p = 1.
    threshold[0][0] = threshold[0][1] = 0;  // unused when every offspring descends
    if (offspringCount > 0 && proportionThreshold < RANDOM_RANGE) redraw_locus<LANES>(grid, start, ready++, threshold[0]);
    const int32_t firstLocusFirst = threshold[0][0];
    const int32_t firstLocusSecond = threshold[0][1];

    for (int child = 0; child < offspringCount; ++child) {
        const uint32_t descent = multiplier[0] * state + increment[0];
        const uint32_t firstCopy = multiplier[1] * state + increment[1];
        const uint32_t secondCopy = multiplier[2] * state + increment[2];
        const bool descended = random_output(descent) < proportionThreshold;
        // Bitwise, not short-circuit: the two tests are cheap, and a branch
        // on them is mispredicted about half the time.
        const bool compatibleHere =
            (random_output(firstCopy) < firstLocusFirst) | (random_output(secondCopy) < firstLocusSecond);
        if (__builtin_expect(!descended && compatibleHere && locusCount > 1, 0)) {
            uint32_t last = secondCopy;
            int locus = 1;
            for (; locus < locusCount; ++locus) {
                if (locus == ready) redraw_locus<LANES>(grid, start, ready++, threshold[locus]);
                const uint32_t first = multiplier[1 + 2 * locus] * state + increment[1 + 2 * locus];
                last = multiplier[2 + 2 * locus] * state + increment[2 + 2 * locus];
                if (random_output(first) >= threshold[locus][0] && random_output(last) >= threshold[locus][1]) break;
            }
            count += locus == locusCount;
            state = last;
        } else {
            count += descended | compatibleHere;
            state = descended ? descent : secondCopy;
        }
    }
    random.state = state;
    return count;
}

// One replicate, and the matches of many, compiled for one instruction set.
// The loop over replicates sits inside, so the replicate is inlined in it.
#define NESTPROP_FAST_CODE(name, target, body)                                                                      \
    target int name##_replicate(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold) {           \
        return body(grid, random, proportionThreshold);                                                              \
    }                                                                                                                \
    target int name##_matches(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold, int ngd,      \
                              int replicates) {                                                                      \
        int matches = 0;                                                                                             \
        for (int r = 0; r < replicates; ++r) matches += body(grid, random, proportionThreshold) == ngd;              \
        return matches;                                                                                              \
    }

NESTPROP_FAST_CODE(baseline, , replicate_body<4>)

#if NESTPROP_X86_DISPATCH

// The simulated nest by windows of draws, without a branch per test.
//
// A window holds the outputs of the 128 draws after its base state. For
// each of its first 64 positions b it answers at once, as bit masks over b,
// what an offspring whose first draw were at b would do: whether it
// descends (its draw b is below p), and for each locus l whether it is
// still compatible after loci 0 .. l (its draws b + 1 + 2l and b + 2 + 2l).
// The offspring then follow one another through the masks: an offspring at
// b takes 1 + 2k draws, k being the loci it examined, and the next one
// starts there. A locus is tested in a window only when some offspring
// that the nest reaches is still compatible before it; its frequencies are
// redrawn only then, as in the plain order.
constexpr int WINDOW = 64;
constexpr int WINDOW_OUTPUTS = 128;
static_assert(WINDOW + 2 * MAX_LOCI + 1 <= WINDOW_OUTPUTS, "a window's tests reach only its own outputs");

struct Window {
    uint32_t base;        // state before the window's first draw
    int levels;           // loci tested for every position so far
    uint64_t alive;       // unrelated and compatible at the loci tested, more loci to go
    uint64_t compatible;  // known compatible: descended, or compatible at every locus
    alignas(64) int16_t output[WINDOW_OUTPUTS];
    alignas(64) uint8_t examined[WINDOW];  // loci an offspring starting there examined so far
};

#define NESTPROP_AVX512 __attribute__((target("avx512f,avx512bw,popcnt"), always_inline)) inline
#define NESTPROP_AVX2 __attribute__((target("avx2,popcnt"), always_inline)) inline

struct Avx512 {
    static NESTPROP_AVX512 void fill_outputs(const FastGrid& grid, uint32_t base, int16_t* output, int outputs) {
        typedef int16_t Short16 __attribute__((vector_size(32)));
        const Unsigned16 baseLanes = Unsigned16{} + base;
        for (int t = 0; t < outputs; t += 16) {
            Unsigned16 multiplier;
            Unsigned16 increment;
            std::memcpy(&multiplier, grid.stepMultiplier + t, sizeof multiplier);
            std::memcpy(&increment, grid.stepIncrement + t, sizeof increment);
            const Unsigned16 value = ((multiplier * baseLanes + increment) >> 16) & 0x7FFFu;
            const Short16 narrow = __builtin_convertvector(value, Short16);
            std::memcpy(output + t, &narrow, sizeof narrow);
        }
    }
    // Bit b: output[b] < threshold, for b = 0 .. 63. Outputs and
    // threshold - 1 fit 16 bits, thresholds 0 and 32768 included.
    static NESTPROP_AVX512 uint64_t below(const int16_t* output, int32_t threshold) {
        const __m512i limit = _mm512_set1_epi16(static_cast<int16_t>(threshold - 1));
        const uint64_t low = _mm512_cmple_epi16_mask(_mm512_loadu_si512(output), limit);
        const uint64_t high = _mm512_cmple_epi16_mask(_mm512_loadu_si512(output + 32), limit);
        return low | (high << 32);
    }
    // One more examined locus at every position whose bit is set.
    static NESTPROP_AVX512 void add_bits(uint8_t* counts, uint64_t bits) {
        const __m512i current = _mm512_loadu_si512(counts);
        _mm512_storeu_si512(counts, _mm512_sub_epi8(current, _mm512_movm_epi8(bits)));
    }
    static NESTPROP_AVX512 void clear(uint8_t* counts) { _mm512_storeu_si512(counts, _mm512_setzero_si512()); }
    // The same counts held in a register while they grow, stored once.
    struct Counts {
        __m512i bytes;
    };
    static NESTPROP_AVX512 Counts no_counts() { return Counts{_mm512_setzero_si512()}; }
    static NESTPROP_AVX512 Counts count_bits(Counts counts, uint64_t bits) {
        return Counts{_mm512_sub_epi8(counts.bytes, _mm512_movm_epi8(bits))};
    }
    static NESTPROP_AVX512 void store_counts(uint8_t* out, Counts counts) { _mm512_storeu_si512(out, counts.bytes); }
    // Bit i: draw i + 1 after `base` is below `threshold`, for i below
    // `count` rounded up to 16; the caller clears the bits past `count`.
    static NESTPROP_AVX512 uint64_t hit_bits(const FastGrid& grid, uint32_t base, int count, int32_t threshold) {
        const __m512i baseLanes = _mm512_set1_epi32(static_cast<int>(base));
        const __m512i limit = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(threshold) << 17));
        uint64_t bits = 0;
        for (int start = 0; start < count; start += 16) {
            const __m512i multiplier = _mm512_loadu_si512(grid.doubledMultiplier + start);
            const __m512i increment = _mm512_loadu_si512(grid.doubledIncrement + start);
            const __m512i doubled = _mm512_add_epi32(_mm512_mullo_epi32(multiplier, baseLanes), increment);
            bits |= static_cast<uint64_t>(_mm512_cmplt_epu32_mask(doubled, limit)) << start;
        }
        return bits;
    }
};

struct Avx2 {
    static NESTPROP_AVX2 void fill_outputs(const FastGrid& grid, uint32_t base, int16_t* output, int outputs) {
        const __m256i baseLanes = _mm256_set1_epi32(static_cast<int>(base));
        const __m256i mask = _mm256_set1_epi32(0x7FFF);
        for (int t = 0; t < outputs; t += 16) {
            __m256i value[2];
            for (int half = 0; half < 2; ++half) {
                const __m256i multiplier =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grid.stepMultiplier + t + 8 * half));
                const __m256i increment =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grid.stepIncrement + t + 8 * half));
                const __m256i state = _mm256_add_epi32(_mm256_mullo_epi32(multiplier, baseLanes), increment);
                value[half] = _mm256_and_si256(_mm256_srli_epi32(state, 16), mask);
            }
            // Packing works within 128-bit halves; the permute puts the 16 values in order.
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(value[0], value[1]), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + t), packed);
        }
    }
    static NESTPROP_AVX2 uint32_t above_32(const int16_t* output, __m256i limit) {
        const __m256i first = _mm256_cmpgt_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(output)), limit);
        const __m256i second =
            _mm256_cmpgt_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(output + 16)), limit);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(first, second), 0xD8);
        return static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
    }
    static NESTPROP_AVX2 uint64_t below(const int16_t* output, int32_t threshold) {
        const __m256i limit = _mm256_set1_epi16(static_cast<int16_t>(threshold - 1));
        const uint64_t above = above_32(output, limit) | (static_cast<uint64_t>(above_32(output + 32, limit)) << 32);
        return ~above;
    }
    static NESTPROP_AVX2 __m256i expand_32(uint32_t bits) {
        // Byte i of the result is -1 when bit i is set: spread each mask byte
        // over eight bytes, then test one bit in each.
        const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                                                   _mm256_setr_epi64x(0x0000000000000000, 0x0101010101010101,
                                                                      0x0202020202020202, 0x0303030303030303));
        const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
        return _mm256_cmpeq_epi8(_mm256_and_si256(spread, select), select);
    }
    static NESTPROP_AVX2 void add_bits(uint8_t* counts, uint64_t bits) {
        for (int half = 0; half < 2; ++half) {
            __m256i* lanes = reinterpret_cast<__m256i*>(counts + 32 * half);
            const __m256i expanded = expand_32(static_cast<uint32_t>(bits >> (32 * half)));
            _mm256_storeu_si256(lanes, _mm256_sub_epi8(_mm256_loadu_si256(lanes), expanded));
        }
    }
    struct Counts {
        __m256i bytes[2];
    };
    static NESTPROP_AVX2 Counts no_counts() { return Counts{{_mm256_setzero_si256(), _mm256_setzero_si256()}}; }
    static NESTPROP_AVX2 Counts count_bits(Counts counts, uint64_t bits) {
        return Counts{{_mm256_sub_epi8(counts.bytes[0], expand_32(static_cast<uint32_t>(bits))),
                       _mm256_sub_epi8(counts.bytes[1], expand_32(static_cast<uint32_t>(bits >> 32)))}};
    }
    static NESTPROP_AVX2 void store_counts(uint8_t* out, Counts counts) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), counts.bytes[0]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), counts.bytes[1]);
    }
    static NESTPROP_AVX2 uint64_t hit_bits(const FastGrid& grid, uint32_t base, int count, int32_t threshold) {
        // Unsigned order by signed comparison after flipping the top bits.
        const __m256i flip = _mm256_set1_epi32(INT32_MIN);
        const __m256i baseLanes = _mm256_set1_epi32(static_cast<int>(base));
        const __m256i limit =
            _mm256_xor_si256(_mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(threshold) << 17)), flip);
        uint64_t bits = 0;
        for (int start = 0; start < count; start += 8) {
            const __m256i multiplier = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grid.doubledMultiplier + start));
            const __m256i increment = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grid.doubledIncrement + start));
            const __m256i doubled = _mm256_add_epi32(_mm256_mullo_epi32(multiplier, baseLanes), increment);
            const __m256i below = _mm256_cmpgt_epi32(limit, _mm256_xor_si256(doubled, flip));
            bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(below)))) << start;
        }
        return bits;
    }
    static NESTPROP_AVX2 void clear(uint8_t* counts) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts), _mm256_setzero_si256());
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts + 32), _mm256_setzero_si256());
    }
};

// The window code for each instruction set, compiled with that target.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif
namespace windows_avx2 {
using Isa = Avx2;
constexpr int LANES = 8;
#include "model/window_simulation.inc"
}  // namespace windows_avx2
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,popcnt"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,popcnt")
#endif
namespace windows_avx512 {
using Isa = Avx512;
constexpr int LANES = 16;
#include "model/window_simulation.inc"
}  // namespace windows_avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#define NESTPROP_TARGET_AVX2 __attribute__((target("avx2,popcnt")))
#define NESTPROP_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,popcnt")))
NESTPROP_FAST_CODE(avx2_loop, NESTPROP_TARGET_AVX2, replicate_body<8>)
NESTPROP_FAST_CODE(avx2_windows, NESTPROP_TARGET_AVX2, windows_avx2::replicate_windows)
NESTPROP_FAST_CODE(avx512_loop, NESTPROP_TARGET_AVX512, replicate_body<16>)
NESTPROP_FAST_CODE(avx512_windows, NESTPROP_TARGET_AVX512, windows_avx512::replicate_windows)
NESTPROP_FAST_CODE(avx2_whole, NESTPROP_TARGET_AVX2, windows_avx2::replicate_whole_nest)
NESTPROP_FAST_CODE(avx512_whole, NESTPROP_TARGET_AVX512, windows_avx512::replicate_whole_nest)
#endif

ReplicateChoice choices[REPLICATE_CHOICES] = {
    {"baseline", baseline_replicate, baseline_matches, true, 0, false, false},
#if NESTPROP_X86_DISPATCH
    {"avx2", avx2_loop_replicate, avx2_loop_matches, false, 1, false, false},
    {"avx2-windows", avx2_windows_replicate, avx2_windows_matches, false, 1, true, false},
    {"avx2-whole", avx2_whole_replicate, avx2_whole_matches, false, 1, true, true},
    {"avx512", avx512_loop_replicate, avx512_loop_matches, false, 2, false, false},
    {"avx512-windows", avx512_windows_replicate, avx512_windows_matches, false, 2, true, false},
    {"avx512-whole", avx512_whole_replicate, avx512_whole_matches, false, 2, true, true},
#else
    {"avx2", baseline_replicate, baseline_matches, false, 1, false, false},
    {"avx2-windows", baseline_replicate, baseline_matches, false, 1, true, false},
    {"avx2-whole", baseline_replicate, baseline_matches, false, 1, true, true},
    {"avx512", baseline_replicate, baseline_matches, false, 2, false, false},
    {"avx512-windows", baseline_replicate, baseline_matches, false, 2, true, false},
    {"avx512-whole", baseline_replicate, baseline_matches, false, 2, true, true},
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

// Every choice gives the same counts, so which runs is a matter of speed
// alone, and that depends on the processor (how wide its vectors really
// are, how dear a mispredicted branch is) and on the nest (how many
// offspring, how far into the loci they get). Each supported choice runs a
// few short stretches of replicates of this nest, on a stream of its own
// that the run never sees, and the quickest over its best stretch is kept.
const ReplicateChoice* fastest_choice(const FastGrid& grid, const ReplicateChoice* available) {
    const int32_t proportions[] = {uniform_threshold(0.1f), uniform_threshold(0.4f), uniform_threshold(0.7f),
                                   uniform_threshold(0.95f)};
    double best[REPLICATE_CHOICES];
    for (double& seconds : best) seconds = 1e30;
    RandomSource random;
    random_seed(random, CALIBRATION_SEED);
    for (int round = 0; round < CALIBRATION_ROUNDS; ++round) {
        for (int i = 0; i < REPLICATE_CHOICES; ++i) {
            if (!choice_fits(available[i], grid)) continue;
            const auto start = std::chrono::steady_clock::now();
            for (const int32_t proportion : proportions) {
                available[i].matches(grid, random, proportion, 0, CALIBRATION_REPLICATES);
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (seconds < best[i]) best[i] = seconds;
        }
    }
    int fastest = 0;
    for (int i = 1; i < REPLICATE_CHOICES; ++i) {
        if (choice_fits(available[i], grid) && best[i] < best[fastest]) fastest = i;
    }
    return &available[fastest];
}

}  // namespace

bool choice_fits(const ReplicateChoice& choice, const FastGrid& grid) {
    if (!choice.supported) return false;
    if (!choice.wholeNest) return true;
    return static_cast<int64_t>(grid.offspringCount) * (1 + 2 * grid.locusCount) <= WHOLE_NEST_DRAWS;
}

const ReplicateChoice* replicate_choices() {
#if NESTPROP_X86_DISPATCH
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    for (ReplicateChoice& choice : choices) {
        if (choice.level == 1) choice.supported = avx2;
        if (choice.level == 2) choice.supported = avx512;
    }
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
    for (int i = 0; i < JUMP_BLOCK + MAX_LANES; ++i) {
        grid.hitWeight[i] = i < grid.first.draws ? 1u << 16 : static_cast<uint64_t>(i) < locusDraws ? 1u : 0u;
    }
    AffineStep step = affine_power(1);
    for (int i = 0; i < JUMP_BLOCK + MAX_LANES; ++i) {
        grid.stepMultiplier[i] = step.multiplier;
        grid.stepIncrement[i] = step.increment;
        grid.doubledMultiplier[i] = 2 * step.multiplier;
        grid.doubledIncrement[i] = 2 * step.increment;
        step = AffineStep{step.multiplier * RANDOM_MULTIPLIER, step.multiplier * RANDOM_INCREMENT + step.increment};
    }
    // Where a replicate is quick enough to try, the choices are timed on
    // this nest. Otherwise: the widest instruction set, and windows for
    // nests large enough to pay for them; below that, the loop's
    // mispredicted branches cost less than a window's setup.
    const ReplicateChoice* available = replicate_choices();
    const uint64_t replicateDraws = locusDraws * static_cast<uint64_t>(locusCount) +
                                    static_cast<uint64_t>(data.offspringCount) * (1u + 2u * static_cast<uint64_t>(locusCount));
    if (locusCount > 0 && data.offspringCount > 0 && replicateDraws <= CALIBRATION_MAX_DRAWS) {
        grid.code = fastest_choice(grid, available);
        return;
    }
    const bool windows = data.offspringCount >= WINDOW_MIN_OFFSPRING;
    int chosen = 0;
    for (int i = 1; i < REPLICATE_CHOICES; ++i) {
        const ReplicateChoice& choice = available[i];
        if (choice.supported && !choice.wholeNest && choice.windows == windows && choice.level > available[chosen].level) {
            chosen = i;
        }
    }
    grid.code = &available[chosen];
}

int64_t count_hits(const FastGrid& grid, uint32_t base, int64_t draws, int32_t threshold) {
    return count_blocks<4>(grid, base, draws, threshold);
}
