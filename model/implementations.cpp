// The list of replicate implementations, what each requires of the
// processor, and the choice among them for one nest: forced by name, or
// the quickest on a short timed trial.
#include <chrono>
#include <initializer_list>
#include <cstring>

#include "model/compatibility.h"
#include "model/fast_grid.h"
#include "model/kernels.h"

namespace {

// The reference: the model's own steps, draw by draw.
int plain_steps_replicate(const FastGrid& grid, RandomSource& random, float p) {
    return plain_replicate(*grid.data, grid.rules, random, p);
}

int plain_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates) {
    int matches = 0;
    for (int r = 0; r < replicates; ++r) matches += plain_replicate(*grid.data, grid.rules, random, p) == ngd;
    return matches;
}

}  // namespace

const Implementation IMPLEMENTATIONS[] = {
#if NESTPROP_X86_KERNELS
    {"avx512-whole", "AVX-512, the whole nest decided by one set of 64-position masks", ISA_AVX512,
     Simulation::WholeNest, kernels_avx512::whole_nest_replicate, kernels_avx512::whole_nest_matches},
    {"avx512-windows", "AVX-512, offspring decided by windows of 64 draws", ISA_AVX512, Simulation::Windows,
     kernels_avx512::windows_replicate, kernels_avx512::windows_matches},
    {"avx512", "AVX-512 hit counting, offspring by offspring", ISA_AVX512, Simulation::Offspring,
     kernels_avx512::offspring_replicate, kernels_avx512::offspring_matches},
    {"avx512-tolerant", "AVX-512 hit counting, each offspring over its examined loci with a tolerance", ISA_AVX512,
     Simulation::Tolerant, kernels_avx512::tolerant_replicate, kernels_avx512::tolerant_matches},
    {"avx2-whole", "AVX2, the whole nest decided by one set of 64-position masks", ISA_AVX2, Simulation::WholeNest,
     kernels_avx2::whole_nest_replicate, kernels_avx2::whole_nest_matches},
    {"avx2-windows", "AVX2, offspring decided by windows of 64 draws", ISA_AVX2, Simulation::Windows,
     kernels_avx2::windows_replicate, kernels_avx2::windows_matches},
    {"avx2", "AVX2 hit counting, offspring by offspring", ISA_AVX2, Simulation::Offspring,
     kernels_avx2::offspring_replicate, kernels_avx2::offspring_matches},
    {"avx2-tolerant", "AVX2 hit counting, each offspring over its examined loci with a tolerance", ISA_AVX2,
     Simulation::Tolerant, kernels_avx2::tolerant_replicate, kernels_avx2::tolerant_matches},
#endif
#if NESTPROP_WASM_KERNELS
    // WebAssembly that compiles at all has simd128 (the module is built with it).
    {"wasm-whole", "WebAssembly SIMD, the whole nest decided by one set of 64-position masks", 0, Simulation::WholeNest,
     kernels_wasm::whole_nest_replicate, kernels_wasm::whole_nest_matches},
    {"wasm-windows", "WebAssembly SIMD, offspring decided by windows of 64 draws", 0, Simulation::Windows,
     kernels_wasm::windows_replicate, kernels_wasm::windows_matches},
    {"wasm", "WebAssembly SIMD hit counting, offspring by offspring", 0, Simulation::Offspring,
     kernels_wasm::offspring_replicate, kernels_wasm::offspring_matches},
    {"wasm-tolerant", "WebAssembly SIMD hit counting, each offspring over its examined loci with a tolerance", 0,
     Simulation::Tolerant, kernels_wasm::tolerant_replicate, kernels_wasm::tolerant_matches},
#endif
    {"baseline", "four-lane hit counting for any processor, offspring by offspring", 0, Simulation::Offspring,
     kernels_baseline::offspring_replicate, kernels_baseline::offspring_matches},
    {"baseline-tolerant", "four-lane hit counting, each offspring over its examined loci with a tolerance", 0,
     Simulation::Tolerant, kernels_baseline::tolerant_replicate, kernels_baseline::tolerant_matches},
    {"plain", "the reference steps, draw by draw", 0, Simulation::Plain, plain_steps_replicate, plain_matches},
};
const int IMPLEMENTATION_COUNT = static_cast<int>(sizeof IMPLEMENTATIONS / sizeof IMPLEMENTATIONS[0]);

namespace {

uint32_t processor_instruction_sets() {
    uint32_t sets = 0;
#if NESTPROP_X86_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
        sets |= ISA_AVX2;
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) sets |= ISA_AVX512;
    }
#endif
    return sets;
}

// Choosing among the supported implementations by timing them on the nest:
// only where one replicate takes at most this many draws, so that the trial
// stays a few milliseconds (sample sizes of millions skip it); each runs
// TRIAL_ROUNDS stretches of 4 x TRIAL_REPLICATES replicates.
constexpr uint64_t TRIAL_MAX_DRAWS = 1u << 16;
constexpr int TRIAL_REPLICATES = 128;
constexpr int TRIAL_ROUNDS = 3;
constexpr uint32_t TRIAL_SEED = 20261212u;
// Sized by the list, which never grows past it.
constexpr int MAX_IMPLEMENTATIONS = 16;

// Every implementation gives the same counts, so which runs is a matter of
// speed alone, and that depends on the processor (how wide its vectors
// really are, how dear a mispredicted branch is) and on the nest (how many
// offspring, how far into the loci they get). Each fitting implementation
// runs a few short stretches of replicates of this nest, on a stream of its
// own that the run never sees, and the quickest over its best stretch is kept.
const Implementation* quickest_implementation(const FastGrid& grid) {
    const float proportions[] = {0.1f, 0.4f, 0.7f, 0.95f};
    double best[MAX_IMPLEMENTATIONS];
    for (double& seconds : best) seconds = 1e30;
    RandomSource random;
    random_seed(random, TRIAL_SEED);
    for (int round = 0; round < TRIAL_ROUNDS; ++round) {
        for (int i = 0; i < IMPLEMENTATION_COUNT; ++i) {
            const Implementation& candidate = IMPLEMENTATIONS[i];
            if (candidate.simulation == Simulation::Plain || !implementation_fits(candidate, grid)) continue;
            const auto start = std::chrono::steady_clock::now();
            for (const float p : proportions) candidate.matches(grid, random, p, 0, TRIAL_REPLICATES);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (seconds < best[i]) best[i] = seconds;
        }
    }
    int quickest = -1;
    for (int i = 0; i < IMPLEMENTATION_COUNT; ++i) {
        if (best[i] < 1e30 && (quickest < 0 || best[i] < best[quickest])) quickest = i;
    }
    return &IMPLEMENTATIONS[quickest];
}

// Without a trial: the first in priority order that fits, skipping the
// whole-nest simulation, and windows only for nests large enough to pay
// for them; below that, the loop's mispredicted branches cost less than a
// window's setup.
const Implementation* untimed_implementation(const FastGrid& grid) {
    const Simulation wanted = !grid.classicWalk                               ? Simulation::Tolerant
                              : grid.offspringCount >= WINDOW_MIN_OFFSPRING ? Simulation::Windows
                                                                             : Simulation::Offspring;
    for (const Simulation simulation : {wanted, Simulation::Offspring}) {
        for (int i = 0; i < IMPLEMENTATION_COUNT; ++i) {
            const Implementation& candidate = IMPLEMENTATIONS[i];
            if (candidate.simulation == simulation && implementation_fits(candidate, grid)) return &candidate;
        }
    }
    return find_implementation("baseline");
}

}  // namespace

static_assert(sizeof IMPLEMENTATIONS / sizeof IMPLEMENTATIONS[0] <= MAX_IMPLEMENTATIONS, "the trial's table holds the list");

bool implementation_supported(const Implementation& implementation) {
    static const uint32_t sets = processor_instruction_sets();
    return (implementation.requires & ~sets) == 0;
}

bool implementation_fits(const Implementation& implementation, const FastGrid& grid) {
    if (!implementation_supported(implementation)) return false;
    switch (implementation.simulation) {
    case Simulation::Plain: return true;
    // The tolerant walk runs any nest, but the classic walk is quicker where it applies.
    case Simulation::Tolerant: return !grid.classicWalk;
    case Simulation::WholeNest:
        if (static_cast<int64_t>(grid.offspringCount) * (1 + 2 * grid.locusCount) > WHOLE_NEST_DRAWS) return false;
        return grid.classicWalk;
    case Simulation::Windows: return grid.classicWalk && grid.locusCount <= WINDOW_MAX_LOCI;
    default: return grid.classicWalk;
    }
}

const Implementation* find_implementation(const char* name) {
    for (int i = 0; i < IMPLEMENTATION_COUNT; ++i) {
        if (std::strcmp(IMPLEMENTATIONS[i].name, name) == 0) return &IMPLEMENTATIONS[i];
    }
    return nullptr;
}

const Implementation* choose_implementation(const FastGrid& grid) {
    const uint64_t locusCount = static_cast<uint64_t>(grid.locusCount);
    const uint64_t replicateDraws = static_cast<uint64_t>(grid.first.draws + grid.second.draws) * locusCount +
                                    static_cast<uint64_t>(grid.offspringCount) * (1u + 2u * locusCount);
    if (grid.locusCount > 0 && grid.offspringCount > 0 && replicateDraws <= TRIAL_MAX_DRAWS) {
        return quickest_implementation(grid);
    }
    return untimed_implementation(grid);
}
