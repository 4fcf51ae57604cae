// The entry points that each instruction set's file compiles from the
// shared algorithms (kernel_generic.h), named by the implementation list.
// Only the fast grid's own files use them.
#pragma once

#include <cstdint>

#include "model/fast_grid.h"

// Baseline x86-64, or the compiler's generic vectors elsewhere.
namespace kernels_baseline {
#include "model/kernel_entries.h"
int64_t count_hits(const FastGrid& grid, uint32_t base, int64_t draws, int32_t threshold);
}  // namespace kernels_baseline

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NESTPROP_X86_KERNELS 1

#define NESTPROP_KERNEL_ENTRIES_WINDOWS
namespace kernels_avx2 {
#include "model/kernel_entries.h"
}  // namespace kernels_avx2

namespace kernels_avx512 {
#include "model/kernel_entries.h"
}  // namespace kernels_avx512
#undef NESTPROP_KERNEL_ENTRIES_WINDOWS

#else
#define NESTPROP_X86_KERNELS 0
#endif

#if defined(__wasm_simd128__)
#define NESTPROP_WASM_KERNELS 1

#define NESTPROP_KERNEL_ENTRIES_WINDOWS
namespace kernels_wasm {
#include "model/kernel_entries.h"
}  // namespace kernels_wasm
#undef NESTPROP_KERNEL_ENTRIES_WINDOWS

#else
#define NESTPROP_WASM_KERNELS 0
#endif
