// The entry points that each instruction set's file compiles from the
// shared algorithms (kernel_generic.h), named by the implementation list.
// Only the fast grid's own files use them.
#pragma once

#include <cstdint>

#include "model/fast_grid.h"

// Baseline x86-64, or the compiler's generic vectors elsewhere.
namespace kernels_baseline {
int offspring_replicate(const FastGrid& grid, RandomSource& random, float p);
int offspring_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
int tolerant_replicate(const FastGrid& grid, RandomSource& random, float p);
int tolerant_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
int64_t count_hits(const FastGrid& grid, uint32_t base, int64_t draws, int32_t threshold);
}  // namespace kernels_baseline

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NESTPROP_X86_KERNELS 1

namespace kernels_avx2 {
int offspring_replicate(const FastGrid& grid, RandomSource& random, float p);
int offspring_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
int windows_replicate(const FastGrid& grid, RandomSource& random, float p);
int windows_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
int whole_nest_replicate(const FastGrid& grid, RandomSource& random, float p);
int whole_nest_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
int tolerant_replicate(const FastGrid& grid, RandomSource& random, float p);
int tolerant_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
}  // namespace kernels_avx2

namespace kernels_avx512 {
int offspring_replicate(const FastGrid& grid, RandomSource& random, float p);
int offspring_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
int windows_replicate(const FastGrid& grid, RandomSource& random, float p);
int windows_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
int whole_nest_replicate(const FastGrid& grid, RandomSource& random, float p);
int whole_nest_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
int tolerant_replicate(const FastGrid& grid, RandomSource& random, float p);
int tolerant_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
}  // namespace kernels_avx512

#else
#define NESTPROP_X86_KERNELS 0
#endif
