// The replicate for processors with AVX-512 F and BW (and popcnt):
// sixteen-lane hit counting, and the window operations on 64-byte vectors
// with mask registers.
#include <cstdint>
#include <cstring>

#include "data/check.h"
#include "model/fast_grid.h"
#include "model/kernels.h"
#include "model/target_region.h"

#if NESTPROP_X86_KERNELS

#include <immintrin.h>

NESTPROP_TARGET_REGION("avx512f,avx512bw,popcnt")

namespace kernels_avx512 {

constexpr int LANES = 16;

#define NESTPROP_ISA_INLINE __attribute__((always_inline)) static inline

// The generic header declares the same vector type again, as C++ allows.
typedef uint32_t Unsigned16 __attribute__((vector_size(64)));

struct Isa {
    NESTPROP_ISA_INLINE void fill_outputs(const FastGrid& grid, uint32_t base, int16_t* output, int outputs) {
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
    NESTPROP_ISA_INLINE uint64_t below(const int16_t* output, int32_t threshold) {
        const __m512i limit = _mm512_set1_epi16(static_cast<int16_t>(threshold - 1));
        const uint64_t low = _mm512_cmple_epi16_mask(_mm512_loadu_si512(output), limit);
        const uint64_t high = _mm512_cmple_epi16_mask(_mm512_loadu_si512(output + 32), limit);
        return low | (high << 32);
    }
    // One more examined locus at every position whose bit is set.
    NESTPROP_ISA_INLINE void add_bits(uint8_t* counts, uint64_t bits) {
        const __m512i current = _mm512_loadu_si512(counts);
        _mm512_storeu_si512(counts, _mm512_sub_epi8(current, _mm512_movm_epi8(bits)));
    }
    NESTPROP_ISA_INLINE void clear(uint8_t* counts) { _mm512_storeu_si512(counts, _mm512_setzero_si512()); }
    // The same counts held in a register while they grow, stored once.
    struct Counts {
        __m512i bytes;
    };
    NESTPROP_ISA_INLINE Counts no_counts() { return Counts{_mm512_setzero_si512()}; }
    NESTPROP_ISA_INLINE Counts count_bits(Counts counts, uint64_t bits) {
        return Counts{_mm512_sub_epi8(counts.bytes, _mm512_movm_epi8(bits))};
    }
    NESTPROP_ISA_INLINE void store_counts(uint8_t* out, Counts counts) { _mm512_storeu_si512(out, counts.bytes); }
    // Bit i: draw i + 1 after `base` is below `threshold`, for i below
    // `count` rounded up to 16; the caller clears the bits past `count`.
    NESTPROP_ISA_INLINE uint64_t hit_bits(const FastGrid& grid, uint32_t base, int count, int32_t threshold) {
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

#define NESTPROP_KERNEL_WINDOWS
#include "model/kernel_generic.h"
#undef NESTPROP_KERNEL_WINDOWS
#undef NESTPROP_ISA_INLINE

}  // namespace kernels_avx512

NESTPROP_END_TARGET_REGION

#endif
