// The replicate algorithms that every instruction set shares, included by
// each implementation file into a namespace of its own, inside the target
// region that compiles them for its instruction set. Nothing here is
// compiled on its own.
//
// The including file provides, before the include:
//  - the headers <cstdint>, <cstring>, "data/check.h" and
//    "model/fast_grid.h", included outside any namespace and before its
//    target region;
//  - `LANES`: a constexpr int, 4, 8 or 16, the width of the vectors that
//    count hits;
//  - `NESTPROP_KERNEL_WINDOWS`, defined when the window simulations are
//    wanted, and then `Isa`, a struct of static vector operations on the
//    window's 16-bit outputs and 64-bit position masks: fill_outputs, below,
//    add_bits, clear, the register-held Counts with no_counts, count_bits
//    and store_counts, and hit_bits (their comments say what each does).
// It defines replicate_offspring, replicate_tolerant and count_matches, and
// with windows also replicate_windows and replicate_whole_nest.

static_assert(LANES == 4 || LANES == 8 || LANES == 16, "vectors of 16, 32 or 64 bytes");
static_assert(LANES <= MAX_LANES, "the step tables are padded for this many lanes");

#define NESTPROP_INLINE __attribute__((always_inline)) inline

typedef uint32_t Unsigned4 __attribute__((vector_size(16)));
typedef int32_t Signed4 __attribute__((vector_size(16)));
typedef uint32_t Unsigned8 __attribute__((vector_size(32)));
typedef int32_t Signed8 __attribute__((vector_size(32)));
typedef uint32_t Unsigned16 __attribute__((vector_size(64)));
typedef int32_t Signed16 __attribute__((vector_size(64)));

template <int WIDTH>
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
NESTPROP_INLINE void doubled_states(const FastGrid& grid, const Lanes<LANES>::Unsigned& base, int start,
                                    Lanes<LANES>::Unsigned& doubled) {
    Lanes<LANES>::Unsigned multiplier;
    Lanes<LANES>::Unsigned increment;
    std::memcpy(&multiplier, grid.doubledMultiplier + start, sizeof multiplier);
    std::memcpy(&increment, grid.doubledIncrement + start, sizeof increment);
    doubled = multiplier * base + increment;
}

// Hits among draws 1 .. count after `base` (count at most JUMP_BLOCK), for
// a threshold of 1 .. 32767. Full chunks run unmasked; in the last, a lane
// past the end gets threshold 0, which nothing is below. Lane sums stay
// below 2^31.
NESTPROP_INLINE uint32_t count_run(const FastGrid& grid, uint32_t base, int count, int32_t threshold) {
#ifdef NESTPROP_ISA_COUNT_HITS
    return Isa::count_hits(grid, base, count, threshold);
#else
    typedef Lanes<LANES>::Unsigned Unsigned;
    typedef Lanes<LANES>::Signed Signed;
    const Unsigned baseLanes = Unsigned{} + base;
    // j < threshold exactly when 2 x state < threshold x 2^17, unsigned.
    const Unsigned limitLanes = Unsigned{} + (static_cast<uint32_t>(threshold) << 17);
    Signed lane;
    for (int i = 0; i < LANES; ++i) lane[i] = i;

    Signed hits = Signed{};
    Unsigned doubled;
    int start = 0;
    for (; start + LANES <= count; start += LANES) {
        doubled_states(grid, baseLanes, start, doubled);
        hits += doubled < limitLanes;  // -1 per hit
    }
    if (start < count) {
        doubled_states(grid, baseLanes, start, doubled);
        hits += doubled < (limitLanes & reinterpret_cast<Unsigned>(lane < (Signed{} + (count - start))));
    }
    return static_cast<uint32_t>(-lane_sum(hits));
#endif
}

// Hits of one locus's two samples, which follow each other from `base`:
// draws 1 .. count, the first sample's being the first grid.first.draws of
// them (count at most JUMP_BLOCK). Each hit adds its draw's weight, 2^16
// in the first sample and 1 in the second (0 past the end), so one vector
// sum and one fold give both counts: the first in the high half, the
// second in the low. No count reaches 2^16.
NESTPROP_INLINE void count_locus(const FastGrid& grid, uint32_t base, int count, int32_t threshold,
                                 uint32_t& firstHits, uint32_t& secondHits) {
    typedef Lanes<LANES>::Unsigned Unsigned;
    typedef Lanes<LANES>::Signed Signed;
    const Unsigned baseLanes = Unsigned{} + base;
    const Unsigned limitLanes = Unsigned{} + (static_cast<uint32_t>(threshold) << 17);
    Unsigned sum = Unsigned{};
    for (int start = 0; start < count; start += LANES) {
        Unsigned doubled;
        doubled_states(grid, baseLanes, start, doubled);
        Unsigned weight;
        std::memcpy(&weight, grid.hitWeight + start, sizeof weight);
        sum += reinterpret_cast<Unsigned>(doubled < limitLanes) & weight;
    }
    const uint32_t total = static_cast<uint32_t>(lane_sum(reinterpret_cast<Signed>(sum)));
    firstHits = total >> 16;
    secondHits = total & 0xFFFFu;
}

// Any number of draws, block by block.
NESTPROP_INLINE int64_t count_blocks(const FastGrid& grid, uint32_t base, int64_t draws, int32_t threshold) {
    if (draws <= 0 || threshold <= 0) return 0;
    if (threshold >= RANDOM_RANGE) return draws;
    int64_t hits = 0;
    for (; draws > 0; draws -= JUMP_BLOCK) {
        const int block = draws < JUMP_BLOCK ? static_cast<int>(draws) : JUMP_BLOCK;
        hits += count_run(grid, base, block, threshold);
        base = affine_apply(grid.blockStep, base);
    }
    return hits;
}

#ifdef NESTPROP_KERNEL_WINDOWS
// The same counts as count_locus from masks of hits, 64 draws at a time:
// a population count of each sample's bits replaces the weighted vector
// sum and its fold. Draws 1 .. firstDraws are the first sample's.
NESTPROP_INLINE void count_locus_bits(const FastGrid& grid, uint32_t base, int firstDraws, int count, int32_t threshold,
                                      uint32_t& firstHits, uint32_t& secondHits) {
    firstHits = 0;
    secondHits = 0;
    for (int start = 0; start < count; start += 64) {
        // The state `start` draws after the locus's base.
        const uint32_t chunkBase =
            start == 0 ? base : grid.stepMultiplier[start - 1] * base + grid.stepIncrement[start - 1];
        const int inChunk = count - start < 64 ? count - start : 64;
        uint64_t bits = Isa::hit_bits(grid, chunkBase, inChunk, threshold);
        if (inChunk < 64) bits &= (uint64_t{1} << inChunk) - 1;
        const int firstInChunk = firstDraws - start <= 0 ? 0 : firstDraws - start >= 64 ? 64 : firstDraws - start;
        const uint64_t firstBits = firstInChunk == 64 ? bits : bits & ((uint64_t{1} << firstInChunk) - 1);
        firstHits += static_cast<uint32_t>(__builtin_popcountll(firstBits));
        secondHits += static_cast<uint32_t>(__builtin_popcountll(bits ^ firstBits));
    }
}
#endif

int32_t threshold_after_hits(const HitThresholds& table, int64_t hits) {
    if (table.tabulated) return table.threshold[hits];
    return uniform_threshold(fold_hits(table.increment, hits));
}

// A locus whose two samples fit one block is counted in one pass over both,
// except where the instruction set counts runs of draws itself
// (WebAssembly): there the two samples are two runs, block by block.
#ifdef NESTPROP_ISA_COUNT_HITS
constexpr bool ONE_PASS_LOCUS = false;
#else
constexpr bool ONE_PASS_LOCUS = true;
#endif

// Redraws one locus from the replicate's start state: the hits of its two
// samples, turned into the thresholds the simulation tests against.
NESTPROP_INLINE void redraw_locus(const FastGrid& grid, uint32_t start, int locus, int32_t (&threshold)[2]) {
    const int64_t firstDraws = grid.first.draws;
    const int64_t secondDraws = grid.second.draws;
    NESTPROP_CHECK(locus >= 0 && locus < grid.locusCount);
    const int32_t parent = grid.parentThreshold[locus];
    const uint32_t base = affine_apply(grid.locusStart[locus], start);
    int64_t firstHits = 0;
    int64_t secondHits = 0;
    if (parent <= 0) {
        // No draw falls below a frequency of 0 or less.
    } else if (parent >= RANDOM_RANGE) {
        firstHits = firstDraws;
        secondHits = secondDraws;
    } else if (ONE_PASS_LOCUS && firstDraws + secondDraws <= JUMP_BLOCK) {
        uint32_t first = 0;
        uint32_t second = 0;
#if defined(NESTPROP_KERNEL_WINDOWS)
        count_locus_bits(grid, base, static_cast<int>(firstDraws), static_cast<int>(firstDraws + secondDraws), parent,
                         first, second);
#else
        count_locus(grid, base, static_cast<int>(firstDraws + secondDraws), parent, first, second);
#endif
        firstHits = first;
        secondHits = second;
    } else {
        firstHits = count_blocks(grid, base, firstDraws, parent);
        const uint32_t secondBase = affine_apply(grid.secondStart, base);
        secondHits = count_blocks(grid, secondBase, secondDraws, parent);
    }
    threshold[0] = threshold_after_hits(grid.first, firstHits);
    threshold[1] = threshold_after_hits(grid.second, secondHits);
}

// One replicate. Every draw of a simulated offspring is computed from the
// offspring's start state, d draws on, so the draws do not wait on one
// another; the state after the offspring is that of its last draw.
// The descent draw and the first locus are decided without a branch; only
// an unrelated offspring compatible there goes on to the loop over loci.
NESTPROP_INLINE int replicate_offspring(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold) {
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
    if (offspringCount > 0 && proportionThreshold < RANDOM_RANGE) redraw_locus(grid, start, ready++, threshold[0]);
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
                if (locus == ready) redraw_locus(grid, start, ready++, threshold[locus]);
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

// Which loci a tolerant replicate has redrawn. Nests of up to 64 loci keep
// the set in one register; more loci take a word per 64. The choice moves
// no draw: both sets answer alike for every locus.
struct FewLociReady {
    uint64_t bits = 0;
    // True the first time `locus` is asked for, which then counts as redrawn.
    NESTPROP_INLINE bool first_use(int locus) {
        const uint64_t bit = uint64_t{1} << locus;
        const bool first = (bits & bit) == 0;
        bits |= bit;
        return first;
    }
};

struct ManyLociReady {
    static constexpr int WORDS = (MAX_LOCI + 63) / 64;
    uint64_t words[WORDS] = {};
    NESTPROP_INLINE bool first_use(int locus) {
        uint64_t& word = words[locus >> 6];
        const uint64_t bit = uint64_t{1} << (locus & 63);
        const bool first = (word & bit) == 0;
        word |= bit;
        return first;
    }
};

// One replicate under a missing code or a tolerance: each unrelated
// offspring walks its own examined loci (grid.examined) and is compatible
// while at most grid.tolerance of them exclude it. Its draws lie where the
// plain walk takes them: the descent draw, then two per examined locus.
// Loci are redrawn when first reached, in any order, since each locus's
// draws sit at a fixed offset from the replicate's start.
template <typename Ready>
NESTPROP_INLINE int tolerant_walk(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold) {
    const int offspringCount = grid.offspringCount;
    const int tolerance = grid.tolerance;
    const uint32_t* const multiplier = grid.stepMultiplier;
    const uint32_t* const increment = grid.stepIncrement;
    const uint32_t start = random.state;
    int32_t threshold[MAX_LOCI][2];
    Ready ready;
    uint32_t state = affine_apply(grid.simulationStart, start);
    int count = 0;
    for (int child = 0; child < offspringCount; ++child) {
        const uint32_t descent = multiplier[0] * state + increment[0];
        if (random_output(descent) < proportionThreshold) {
            ++count;
            state = descent;
            continue;
        }
        const int examined = grid.examinedCount[child];
        const uint8_t* const loci = grid.examined[child];
        uint32_t last = descent;
        int excluding = 0;
        for (int i = 0; i < examined && excluding <= tolerance; ++i) {
            const int locus = loci[i];
            if (ready.first_use(locus)) redraw_locus(grid, start, locus, threshold[locus]);
            const uint32_t first = multiplier[1 + 2 * i] * state + increment[1 + 2 * i];
            last = multiplier[2 + 2 * i] * state + increment[2 + 2 * i];
            excluding += (random_output(first) >= threshold[locus][0]) & (random_output(last) >= threshold[locus][1]);
        }
        count += excluding <= tolerance;
        state = last;
    }
    random.state = state;
    return count;
}

NESTPROP_INLINE int replicate_tolerant(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold) {
    return grid.locusCount <= 64 ? tolerant_walk<FewLociReady>(grid, random, proportionThreshold)
                                 : tolerant_walk<ManyLociReady>(grid, random, proportionThreshold);
}

// The matches of `replicates` replicates, with the replicate inlined in the
// loop; the proportion's integer threshold is found once.
template <int (*Replicate)(const FastGrid&, RandomSource&, int32_t)>
int count_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates) {
    const int32_t proportionThreshold = uniform_threshold(p);
    int matches = 0;
    for (int r = 0; r < replicates; ++r) matches += Replicate(grid, random, proportionThreshold) == ngd;
    return matches;
}

#ifdef NESTPROP_KERNEL_WINDOWS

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
static_assert(WINDOW + 2 * WINDOW_MAX_LOCI + 1 <= WINDOW_OUTPUTS, "a window's tests reach only its own outputs");
static_assert(WINDOW_OUTPUTS <= JUMP_BLOCK + MAX_LANES, "a window's outputs come from the step tables");
static_assert(WINDOW_OUTPUTS % 16 == 0 && WINDOW % 16 == 0, "outputs are filled 16 at a time");
static_assert(WINDOW == 64, "one bit of a 64-bit mask per position");

struct Window {
    uint32_t base;        // state before the window's first draw
    int levels;           // loci tested for every position so far
    uint64_t alive;       // unrelated and compatible at the loci tested, more loci to go
    uint64_t compatible;  // known compatible: descended, or compatible at every locus
    alignas(64) int16_t output[WINDOW_OUTPUTS];
    alignas(64) uint8_t examined[WINDOW];  // loci an offspring starting there examined so far
};

// Tests locus `window.levels` at every position of the window.
NESTPROP_INLINE void test_next_locus(Window& window, const int32_t (&threshold)[2], int locusCount) {
    const int locus = window.levels;
    const uint64_t compatibleHere = Isa::below(window.output + 1 + 2 * locus, threshold[0]) |
                                    Isa::below(window.output + 2 + 2 * locus, threshold[1]);
    Isa::add_bits(window.examined, window.alive);
    window.alive &= compatibleHere;
    if (++window.levels == locusCount) {
        window.compatible |= window.alive;
        window.alive = 0;
    }
}

NESTPROP_INLINE void open_window(const FastGrid& grid, Window& window, uint32_t base, int32_t proportionThreshold,
                                 const int32_t (&threshold)[MAX_LOCI][2], int ready) {
    window.base = base;
    Isa::fill_outputs(grid, base, window.output, WINDOW_OUTPUTS);
    Isa::clear(window.examined);
    const uint64_t descended = Isa::below(window.output, proportionThreshold);
    window.compatible = descended;
    window.alive = ~descended;
    window.levels = 0;
    if (grid.locusCount == 0) {
        window.compatible = ~uint64_t{0};
        window.alive = 0;
    }
    // Loci already redrawn in this replicate are tested at once.
    while (window.alive != 0 && window.levels < ready) test_next_locus(window, threshold[window.levels], grid.locusCount);
}

inline int replicate_windows(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold) {
    const int offspringCount = grid.offspringCount;
    const uint32_t start = random.state;
    const uint32_t simulationBase = affine_apply(grid.simulationStart, start);
    if (offspringCount == 0) {
        random.state = simulationBase;
        return 0;
    }
    int32_t threshold[MAX_LOCI][2];
    int ready = 0;
    Window window;
    open_window(grid, window, simulationBase, proportionThreshold, threshold, ready);
    int position = 0;  // of the next offspring's first draw, from the window's base
    int count = 0;
    for (int child = 0; child < offspringCount; ++child) {
        if (position >= WINDOW) {
            const uint32_t base = grid.stepMultiplier[WINDOW - 1] * window.base + grid.stepIncrement[WINDOW - 1];
            open_window(grid, window, base, proportionThreshold, threshold, ready);
            position -= WINDOW;
        }
        while (__builtin_expect(((window.alive >> position) & 1u) != 0, 0)) {
            if (window.levels == ready) redraw_locus(grid, start, ready++, threshold[window.levels]);
            test_next_locus(window, threshold[window.levels], grid.locusCount);
        }
        count += static_cast<int>((window.compatible >> position) & 1u);
        position += 1 + 2 * window.examined[position];
    }
    random.state = position == 0 ? window.base
                                 : grid.stepMultiplier[position - 1] * window.base + grid.stepIncrement[position - 1];
    return count;
}

// Redraws a locus whose two samples take at most 64 draws in all as one
// mask of hits, split between the samples by counting bits; more draws go
// the usual way.
inline void redraw_few(const FastGrid& grid, uint32_t start, int locus, int32_t (&threshold)[2]) {
    const int64_t firstDraws = grid.first.draws;
    const int64_t draws = firstDraws + grid.second.draws;
    const int32_t parent = grid.parentThreshold[locus];
    if (draws > 64 || parent <= 0 || parent >= RANDOM_RANGE) {
        redraw_locus(grid, start, locus, threshold);
        return;
    }
    uint64_t bits = Isa::hit_bits(grid, affine_apply(grid.locusStart[locus], start), static_cast<int>(draws), parent);
    if (draws < 64) bits &= (uint64_t{1} << draws) - 1;
    const uint64_t firstBits = firstDraws < 64 ? bits & ((uint64_t{1} << firstDraws) - 1) : bits;
    threshold[0] = threshold_after_hits(grid.first, __builtin_popcountll(firstBits));
    threshold[1] = threshold_after_hits(grid.second, __builtin_popcountll(bits ^ firstBits));
}

// A nest whose every draw fits one window: offspringCount x (1 + 2
// locusCount) at most WHOLE_NEST_DRAWS. Then one set of masks over the 64
// positions decides the whole nest, every locus is redrawn at once, and no
// branch depends on a draw: the offspring follow one another through a
// table of how many loci each position examines.
inline int replicate_whole_nest(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold) {
    const int locusCount = grid.locusCount;
    const int offspringCount = grid.offspringCount;
    const uint32_t start = random.state;
    const uint32_t base = affine_apply(grid.simulationStart, start);
    int32_t threshold[MAX_LOCI][2];
    for (int locus = 0; locus < locusCount; ++locus) redraw_few(grid, start, locus, threshold[locus]);
    alignas(64) int16_t output[WINDOW];
    alignas(64) uint8_t examined[WINDOW];
    Isa::fill_outputs(grid, base, output, WINDOW);
    typename Isa::Counts counts = Isa::no_counts();
    const uint64_t descended = Isa::below(output, proportionThreshold);
    uint64_t alive = ~descended;
    for (int locus = 0; locus < locusCount; ++locus) {
        // Position b is compatible at this locus when its draw b + 1 + 2l
        // or b + 2 + 2l is below the locus's threshold; the shifts bring
        // those bits to b. Bits shifted in from past the window belong to
        // positions that no offspring of this nest starts at.
        const uint64_t compatibleHere = (Isa::below(output, threshold[locus][0]) >> (1 + 2 * locus)) |
                                        (Isa::below(output, threshold[locus][1]) >> (2 + 2 * locus));
        counts = Isa::count_bits(counts, alive);
        alive &= compatibleHere;
    }
    Isa::store_counts(examined, counts);
    const uint64_t compatible = descended | alive;
    int position = 0;
    int count = 0;
    for (int child = 0; child < offspringCount; ++child) {
        count += static_cast<int>((compatible >> position) & 1u);
        position += 1 + 2 * examined[position];
    }
    random.state = position == 0 ? base : grid.stepMultiplier[position - 1] * base + grid.stepIncrement[position - 1];
    return count;
}

#endif  // NESTPROP_KERNEL_WINDOWS


// The entry points of this instruction set (kernels.h declares them).
int offspring_replicate(const FastGrid& grid, RandomSource& random, float p) {
    return replicate_offspring(grid, random, uniform_threshold(p));
}
int offspring_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates) {
    return count_matches<replicate_offspring>(grid, random, p, ngd, replicates);
}
int tolerant_replicate(const FastGrid& grid, RandomSource& random, float p) {
    return replicate_tolerant(grid, random, uniform_threshold(p));
}
int tolerant_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates) {
    return count_matches<replicate_tolerant>(grid, random, p, ngd, replicates);
}
#ifdef NESTPROP_KERNEL_WINDOWS
int windows_replicate(const FastGrid& grid, RandomSource& random, float p) {
    return replicate_windows(grid, random, uniform_threshold(p));
}
int windows_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates) {
    return count_matches<replicate_windows>(grid, random, p, ngd, replicates);
}
int whole_nest_replicate(const FastGrid& grid, RandomSource& random, float p) {
    return replicate_whole_nest(grid, random, uniform_threshold(p));
}
int whole_nest_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates) {
    return count_matches<replicate_whole_nest>(grid, random, p, ngd, replicates);
}
#endif

#undef NESTPROP_INLINE
