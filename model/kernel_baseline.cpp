// The replicate for any processor: four-lane hit counting in the compiler's
// generic vectors (SSE2 on x86-64), offspring by offspring. The window
// simulations need wider vectors and mask operations, and are left out.
#include <cstdint>
#include <cstring>

#include "data/check.h"
#include "model/fast_grid.h"
#include "model/kernels.h"

namespace kernels_baseline {

constexpr int LANES = 4;

#include "model/kernel_generic.h"

int64_t count_hits(const FastGrid& grid, uint32_t base, int64_t draws, int32_t threshold) {
    return count_blocks(grid, base, draws, threshold);
}

}  // namespace kernels_baseline
