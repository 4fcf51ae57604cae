// The likelihood grid's replicate without drawing number by number. One
// call of fast_replicate gives the same simulated count, and leaves the
// RandomSource in the same state, as resample_parent_allele_frequencies
// followed by simulate_compatible_count. It rests on three exact facts:
//  - the generator is affine, so the state k draws ahead is A_k x + C_k and
//    every draw can be computed on its own, many at once in vector lanes;
//  - a uniform j/32768 lies below a single x exactly when j < ceil(32768 x),
//    so every test is an integer comparison;
//  - a redrawn frequency depends only on its number of hits, so its
//    threshold can be tabulated per hit count.
// Loci are redrawn lazily: a locus's draws sit at a known offset from the
// replicate's start, and only the loci that the simulated nest reaches
// need their frequencies.
#pragma once

#include <cstdint>

#include "data/data_set.h"
#include "model/random_source.h"

// Draws counted from one jump-ahead base; the step tables cover them.
constexpr int JUMP_BLOCK = 4096;
// Lanes of the widest vector code; the step tables are padded by it.
constexpr int MAX_LANES = 16;
// Hit counts tabulated per sample size; a larger sample is folded on demand.
constexpr int HIT_TABLE_CAPACITY = 1 << 16;

static_assert(2 * MAX_LOCI + 1 <= JUMP_BLOCK, "one simulated offspring's draws fit the step tables");

// Thresholds of one redrawn frequency, by its number of hits.
struct HitThresholds {
    int64_t draws;        // 2 x sample size, or 0
    double increment;     // 1 / draws, added once per hit
    bool tabulated;       // threshold[] covers 0 .. draws
    int32_t threshold[HIT_TABLE_CAPACITY + 1];
};

struct FastGrid;
using ReplicateFunction = int (*)(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold);
// Runs `replicates` replicates and returns how many simulated `ngd` compatible offspring.
using MatchesFunction = int (*)(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold, int ngd,
                                int replicates);
struct ReplicateChoice;

struct FastGrid {
    int locusCount;
    int offspringCount;
    int32_t parentThreshold[MAX_LOCI];  // a(l) as an integer threshold
    AffineStep locusStart[MAX_LOCI];    // replicate start to locus l's first draw
    AffineStep simulationStart;         // replicate start to the simulated nest's first draw
    AffineStep blockStep;               // JUMP_BLOCK draws
    // Step i + 1 from a base at index i, for i = 0 .. JUMP_BLOCK - 1, then padding.
    uint32_t stepMultiplier[JUMP_BLOCK + MAX_LANES];
    uint32_t stepIncrement[JUMP_BLOCK + MAX_LANES];
    // The same steps doubled: they give 2 x state, whose top 15 bits are the
    // output, so a test is one unsigned comparison with threshold x 2^17.
    uint32_t doubledMultiplier[JUMP_BLOCK + MAX_LANES];
    uint32_t doubledIncrement[JUMP_BLOCK + MAX_LANES];
    // What a hit of draw i + 1 of a locus adds to its count: 2^16 in the
    // first sample, 1 in the second, 0 past both; used when a locus's
    // draws fit JUMP_BLOCK.
    uint32_t hitWeight[JUMP_BLOCK + MAX_LANES];
    HitThresholds first;
    HitThresholds second;
    const ReplicateChoice* code;        // the code chosen for this nest and processor
};

// The replicate compiled for one instruction set, and whether this
// processor runs it. All give the same results: they differ only in how
// many draws they count at once.
struct ReplicateChoice {
    const char* name;
    ReplicateFunction replicate;
    MatchesFunction matches;
    bool supported;
    int level;     // 0 baseline x86-64 (or generic vectors elsewhere), 1 AVX2, 2 AVX-512
    bool windows;    // simulates the nest by windows of draws rather than offspring by offspring
    bool wholeNest;  // only for a nest whose draws all fit one window (WHOLE_NEST_DRAWS)
};

constexpr int REPLICATE_CHOICES = 7;
// The most draws a nest's simulation may take for the whole-nest codes:
// offspringCount x (1 + 2 x locusCount), the draws when every offspring is
// unrelated and compatible; one window's 64 positions.
constexpr int WHOLE_NEST_DRAWS = 64;
// Nests from this many offspring are simulated by windows where the processor allows.
constexpr int WINDOW_MIN_OFFSPRING = 24;

// Choosing among the supported codes by timing them on the nest: only where
// one replicate takes at most this many draws, so that the trial stays a
// few milliseconds (sample sizes of millions skip it); each choice runs
// CALIBRATION_ROUNDS stretches of 4 x CALIBRATION_REPLICATES replicates.
constexpr uint64_t CALIBRATION_MAX_DRAWS = 1u << 16;
constexpr int CALIBRATION_REPLICATES = 128;
constexpr int CALIBRATION_ROUNDS = 3;
constexpr uint32_t CALIBRATION_SEED = 20261212u;

const ReplicateChoice* replicate_choices();

// Whether this processor runs `choice` and it can simulate the grid's nest.
bool choice_fits(const ReplicateChoice& choice, const FastGrid& grid);

// The redrawn frequency after `hits` hits: the increment added `hits` times
// to a single-precision sum, rounded after each addition.
float fold_hits(double increment, int64_t hits);

// j / 32768 < x exactly when j < uniform_threshold(x), for j = 0 .. 32767.
int32_t uniform_threshold(float x);

// Fills `grid` for one DataSet; done once, before the grid runs.
void prepare_fast_grid(const DataSet& data, FastGrid& grid);

// One replicate at the proportion whose uniform_threshold is `proportionThreshold`.
inline int fast_replicate(const FastGrid& grid, RandomSource& random, int32_t proportionThreshold) {
    return grid.code->replicate(grid, random, proportionThreshold);
}

// Hits among `draws` draws after `base` against `threshold`, any number of
// draws; exposed for tests.
int64_t count_hits(const FastGrid& grid, uint32_t base, int64_t draws, int32_t threshold);
