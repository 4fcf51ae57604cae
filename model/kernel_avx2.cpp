// The replicate for processors with AVX2 (and popcnt): eight-lane hit
// counting, and the window operations on 32-byte vectors.
#include <cstdint>
#include <cstring>

#include "data/check.h"
#include "model/fast_grid.h"
#include "model/kernels.h"
#include "model/target_region.h"

#if NESTPROP_X86_KERNELS

#include <immintrin.h>

// Everything from here to the end of the region is compiled for AVX2 and popcnt; the list marks
// these kernels ISA_AVX2, and implementation_fits refuses any whose instruction sets the processor
// lacks.
NESTPROP_TARGET_REGION("avx2,popcnt")

namespace kernels_avx2 {

// Eight 32-bit lanes per 256-bit vector: the width kernel_generic.h uses for count_run and
// count_locus.
constexpr int LANES = 8;

#define NESTPROP_ISA_INLINE __attribute__((always_inline)) static inline

struct Isa {
    // Sixteen outputs per pass: the state of draw t + 1 is stepMultiplier[t] x base +
    // stepIncrement[t], and its output is bits 16 .. 30. `outputs` must be a multiple of 16
    // (callers pass 64 or 128), and the padded step tables cover every index read.
    NESTPROP_ISA_INLINE void fill_outputs(const FastGrid& grid, uint32_t base, int16_t* output, int outputs) {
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
                // Masked to 15 bits, so each value is 0 .. 32767 and the unsigned saturating pack
                // below keeps it unchanged.
                value[half] = _mm256_and_si256(_mm256_srli_epi32(state, 16), mask);
            }
            // Packing works within 128-bit halves; the permute puts the 16 values in order.
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(value[0], value[1]), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + t), packed);
        }
    }
    // Bit i is set when output[i] > limit, for 32 outputs. The comparison is signed, which is
    // exact because outputs never exceed 32767. The pack turns each word's -1 or 0 into a byte;
    // movemask then takes each byte's top bit.
    NESTPROP_ISA_INLINE uint32_t above_32(const int16_t* output, __m256i limit) {
        const __m256i first = _mm256_cmpgt_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(output)), limit);
        const __m256i second =
            _mm256_cmpgt_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(output + 16)), limit);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(first, second), 0xD8);
        return static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
    }
    // Computed as the complement of "above threshold - 1". Threshold 0 gives limit -1, so every
    // output is above and no bit is set. Threshold 32768 gives limit 32767, so nothing is above
    // and all 64 bits are set.
    NESTPROP_ISA_INLINE uint64_t below(const int16_t* output, int32_t threshold) {
        const __m256i limit = _mm256_set1_epi16(static_cast<int16_t>(threshold - 1));
        const uint64_t above = above_32(output, limit) | (static_cast<uint64_t>(above_32(output + 32, limit)) << 32);
        return ~above;
    }
    NESTPROP_ISA_INLINE __m256i expand_32(uint32_t bits) {
        // Byte i of the result is -1 when bit i is set: spread each mask byte
        // over eight bytes, then test one bit in each.
        const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                                                   _mm256_setr_epi64x(0x0000000000000000, 0x0101010101010101,
                                                                      0x0202020202020202, 0x0303030303030303));
        // Byte k of each eight holds 1 << k. For example, with bit 9 of `bits` set, byte 1 is
        // spread over bytes 8 .. 15, and byte 9 ANDed with 0x02 equals select, so it becomes -1.
        const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
        return _mm256_cmpeq_epi8(_mm256_and_si256(spread, select), select);
    }
    // Subtracting -1 adds one to each of the 64 count bytes whose position bit is set.
    NESTPROP_ISA_INLINE void add_bits(uint8_t* counts, uint64_t bits) {
        for (int half = 0; half < 2; ++half) {
            __m256i* lanes = reinterpret_cast<__m256i*>(counts + 32 * half);
            const __m256i expanded = expand_32(static_cast<uint32_t>(bits >> (32 * half)));
            _mm256_storeu_si256(lanes, _mm256_sub_epi8(_mm256_loadu_si256(lanes), expanded));
        }
    }
    // The 64 per-position counts held in two 32-byte registers.
    struct Counts {
        __m256i bytes[2];
    };
    NESTPROP_ISA_INLINE Counts no_counts() { return Counts{{_mm256_setzero_si256(), _mm256_setzero_si256()}}; }
    NESTPROP_ISA_INLINE Counts count_bits(Counts counts, uint64_t bits) {
        return Counts{{_mm256_sub_epi8(counts.bytes[0], expand_32(static_cast<uint32_t>(bits))),
                       _mm256_sub_epi8(counts.bytes[1], expand_32(static_cast<uint32_t>(bits >> 32)))}};
    }
    NESTPROP_ISA_INLINE void store_counts(uint8_t* out, Counts counts) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), counts.bytes[0]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), counts.bytes[1]);
    }
    // AVX2 has no unsigned 32-bit comparison, so both sides are XORed with 2^31 and compared
    // signed. Callers screen thresholds to 1 .. 32767, so threshold x 2^17 does not overflow. Bits
    // from lanes past `count`, up to the next multiple of 8, are set too; callers clear them.
    NESTPROP_ISA_INLINE uint64_t hit_bits(const FastGrid& grid, uint32_t base, int count, int32_t threshold) {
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
            // movemask_ps takes the sign bit of each 32-bit lane, giving 8 bits per chunk that are
            // placed at `start`.
            bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(below)))) << start;
        }
        return bits;
    }
    // Zeroes the 64 examined counts when a window opens.
    NESTPROP_ISA_INLINE void clear(uint8_t* counts) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts), _mm256_setzero_si256());
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts + 32), _mm256_setzero_si256());
    }
};

#define NESTPROP_KERNEL_WINDOWS
#include "model/kernel_generic.h"
#undef NESTPROP_KERNEL_WINDOWS
#undef NESTPROP_ISA_INLINE

}  // namespace kernels_avx2

NESTPROP_END_TARGET_REGION

#endif
