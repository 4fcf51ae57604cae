// The likelihood grid's replicate without drawing number by number: the
// tables a replicate works from, and the list of implementations that use
// them. Every implementation gives the same simulated count, and leaves the
// RandomSource in the same state, as resample_parent_allele_frequencies
// followed by simulate_compatible_count; the plain reference steps are an
// entry of the list themselves. It rests on three exact facts:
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

#include <cstddef>
#include <cstdint>

#include "data/data_set.h"
#include "model/compatibility.h"
#include "model/random_source.h"

// Draws counted from one jump-ahead base; the step tables cover them.
constexpr int JUMP_BLOCK = 4096;
// Lanes of the widest vector implementation; the step tables are padded by it.
constexpr int MAX_LANES = 16;
// Hit counts tabulated per sample size; a larger sample is folded on demand.
constexpr int HIT_TABLE_CAPACITY = 1 << 16;
// The most draws a nest's simulation may take for the whole-nest
// implementations: offspringCount x (1 + 2 x locusCount), the draws when
// every offspring is unrelated and compatible; one window's 64 positions.
constexpr int WHOLE_NEST_DRAWS = 64;
// Without timing, nests from this many offspring are simulated by windows.
constexpr int WINDOW_MIN_OFFSPRING = 24;
// The most loci the window simulation takes: one offspring's draws, 1 + 2
// a locus, must fit past a window's 64 positions in its 128 outputs. Nests
// of more loci are simulated offspring by offspring.
constexpr int WINDOW_MAX_LOCI = 31;

static_assert(2 * MAX_LOCI + 1 <= JUMP_BLOCK, "one simulated offspring's draws fit the step tables");
static_assert(MAX_LOCI <= 255, "loci are numbered in one byte (FastGrid::examined)");
// A locus whose two samples fit one block is counted in one vector sum, the
// first sample's hits weighted 2^16 and the second's 1: neither count may
// reach 2^16.
static_assert(JUMP_BLOCK < (1 << 16), "a locus's hit counts share one 32-bit sum");
static_assert(JUMP_BLOCK % MAX_LANES == 0, "full vector chunks tile a block");
static_assert(JUMP_BLOCK <= HIT_TABLE_CAPACITY, "a locus that fits a block has tabulated thresholds");

// Thresholds of one redrawn frequency, by its number of hits.
struct HitThresholds {
    int64_t draws;        // 2 x sample size, or 0
    double increment;     // 1 / draws, added once per hit
    bool tabulated;       // threshold[] covers 0 .. draws
    // In place rather than sized by the sample: a table behind a pointer
    // costs a dependent load at every locus redrawn, 4% of a typical
    // nest's grid. Only the entries up to `draws` are written or read.
    int32_t threshold[HIT_TABLE_CAPACITY + 1];
};

struct Implementation;

struct FastGrid {
    const DataSet* data;  // the nest the tables were made for
    TypingRules rules;    // and the rules it is simulated under
    // Loci are those in use (the candidate typed there), numbered 0 ..
    // locusCount - 1 in file order; without a missing code, all of them.
    int locusCount;
    int offspringCount;
    int32_t parentThreshold[MAX_LOCI];  // a(l) as an integer threshold
    AffineStep locusStart[MAX_LOCI];    // replicate start to locus l's first draw
    // Every offspring examines every locus in use and no excluding locus
    // is tolerated: the classic walk, which every simulation runs. Else
    // only the tolerant simulation, with each offspring's examined loci.
    bool classicWalk;
    int tolerance;
    uint8_t examinedCount[MAX_OFFSPRING];
    Rows<uint8_t> examined;  // [child][i]: loci in use, by their number here
    AffineStep simulationStart;         // replicate start to the simulated nest's first draw
    AffineStep blockStep;               // JUMP_BLOCK draws
    AffineStep secondStart;             // a locus's first draw to its second sample's: first.draws draws
    // Step i + 1 from a base at index i, for i = 0 .. JUMP_BLOCK - 1, then padding.
    uint32_t stepMultiplier[JUMP_BLOCK + MAX_LANES];
    uint32_t stepIncrement[JUMP_BLOCK + MAX_LANES];
    // The same steps doubled: they give 2 x state, whose top 15 bits are the
    // output, so a test is one unsigned comparison with threshold x 2^17.
    uint32_t doubledMultiplier[JUMP_BLOCK + MAX_LANES];
    uint32_t doubledIncrement[JUMP_BLOCK + MAX_LANES];
#if defined(__wasm__)
    // The doubled increments plus 2^31, which flips the top bit of every
    // doubled state: WebAssembly compares those signed in one instruction,
    // where its unsigned comparison takes several. Kept in every WebAssembly
    // file, whatever its flags, so that all see one layout of the grid.
    uint32_t flippedIncrement[JUMP_BLOCK + MAX_LANES];
#endif
    // What a hit of draw i + 1 of a locus adds to its count: 2^16 in the
    // first sample, 1 in the second, 0 past both; used when a locus's
    // draws fit JUMP_BLOCK.
    uint32_t hitWeight[JUMP_BLOCK + MAX_LANES];
    HitThresholds first;
    HitThresholds second;
    const Implementation* implementation;  // the one the grid runs
};

// One replicate at proportion p: the simulated compatible count.
using ReplicateFunction = int (*)(const FastGrid& grid, RandomSource& random, float p);
// `replicates` replicates at proportion p: how many simulated `ngd` compatible offspring.
using MatchesFunction = int (*)(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);

// Instruction sets beyond baseline x86-64 that an implementation requires.
enum InstructionSet : uint32_t {
    ISA_AVX2 = 1u << 0,    // with popcnt
    ISA_AVX512 = 1u << 1,  // AVX-512 F and BW, with popcnt
};

enum class Simulation {
    Plain,      // the reference steps, draw by draw; never chosen, only forced
    Offspring,  // offspring by offspring, redrawing only the loci a nest reaches
    Windows,    // by windows of 64 draws, bit masks deciding many offspring at once
    WholeNest,  // one window for the whole nest: only nests of WHOLE_NEST_DRAWS draws at most
    Tolerant,   // offspring by offspring, each over its examined loci, with a tolerance
};

struct Implementation {
    const char* name;
    const char* description;
    uint32_t requires;  // InstructionSet bits
    Simulation simulation;
    ReplicateFunction replicate;
    MatchesFunction matches;
};

// Every implementation, quickest-looking first; the plain reference last.
extern const Implementation IMPLEMENTATIONS[];
extern const int IMPLEMENTATION_COUNT;

// Whether this processor has what `implementation` requires.
bool implementation_supported(const Implementation& implementation);
// Supported, and able to simulate the grid's nest.
bool implementation_fits(const Implementation& implementation, const FastGrid& grid);
// The entry of that name, or null.
const Implementation* find_implementation(const char* name);

// The implementation a grid runs unless one is forced: the quickest on a
// short timed trial of its nest, or, where one replicate is too long to
// time, the widest that fits.
const Implementation* choose_implementation(const FastGrid& grid);

// The redrawn frequency after `hits` hits: the increment added `hits` times
// to a single-precision sum, rounded after each addition.
float fold_hits(double increment, int64_t hits);

// j / 32768 < x exactly when j < uniform_threshold(x), for j = 0 .. 32767.
int32_t uniform_threshold(float x);

// Fills `grid` for one DataSet, which must outlive it, under `rules`, and
// picks its implementation: `forced` when it is given and fits, otherwise
// the quickest on a short timed trial of this nest. Done once, before the grid.
void prepare_fast_grid(const DataSet& data, FastGrid& grid, const Implementation* forced = nullptr,
                       const TypingRules& rules = CLASSIC_RULES);

// Hits among `draws` draws after `base` against `threshold`, any number of
// draws; exposed for tests.
int64_t count_hits(const FastGrid& grid, uint32_t base, int64_t draws, int32_t threshold);
