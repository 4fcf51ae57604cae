// The replicate for WebAssembly with its 128-bit vectors (simd128): four-lane
// hit counting, and the window operations on 16-byte vectors, their masks
// taken with bitmask. Built only for the page and the program for Node.
#include <cstdint>
#include <cstring>

#include "data/check.h"
#include "model/fast_grid.h"
#include "model/kernels.h"

#if NESTPROP_WASM_KERNELS

#include <wasm_simd128.h>

namespace kernels_wasm {

constexpr int LANES = 4;

#define NESTPROP_ISA_INLINE __attribute__((always_inline)) static inline

struct Isa {
    // output[t]: the 15-bit output of draw t + 1 after `base`, for t below
    // `outputs` (a multiple of 16), as the other instruction sets give it.
    NESTPROP_ISA_INLINE void fill_outputs(const FastGrid& grid, uint32_t base, int16_t* output, int outputs) {
        const v128_t baseLanes = wasm_i32x4_splat(static_cast<int32_t>(base));
        const v128_t mask = wasm_i32x4_splat(0x7FFF);
        for (int t = 0; t < outputs; t += 8) {
            v128_t value[2];
            for (int half = 0; half < 2; ++half) {
                const v128_t multiplier = wasm_v128_load(grid.stepMultiplier + t + 4 * half);
                const v128_t increment = wasm_v128_load(grid.stepIncrement + t + 4 * half);
                const v128_t state = wasm_i32x4_add(wasm_i32x4_mul(multiplier, baseLanes), increment);
                value[half] = wasm_v128_and(wasm_u32x4_shr(state, 16), mask);
            }
            // Values of 0 .. 32767 narrow without saturating.
            wasm_v128_store(output + t, wasm_i16x8_narrow_i32x4(value[0], value[1]));
        }
    }
    // Bit b: output[b] < threshold, for b = 0 .. 63, outputs being 0 ..
    // 32767 and thresholds 0 .. 32768. Below 32768 the threshold fits 16
    // bits and one signed comparison answers; each pair of 16-bit results
    // narrows to bytes (-1 and 0 stay so), and one bitmask takes 16 bits.
    NESTPROP_ISA_INLINE uint64_t below(const int16_t* output, int32_t threshold) {
        if (threshold >= RANDOM_RANGE) return ~uint64_t{0};
        const v128_t limit = wasm_i16x8_splat(static_cast<int16_t>(threshold));
        uint64_t bits = 0;
        for (int pair = 0; pair < 4; ++pair) {
            const v128_t low = wasm_i16x8_gt(limit, wasm_v128_load(output + 16 * pair));
            const v128_t high = wasm_i16x8_gt(limit, wasm_v128_load(output + 16 * pair + 8));
            bits |= static_cast<uint64_t>(wasm_i8x16_bitmask(wasm_i8x16_narrow_i16x8(low, high))) << (16 * pair);
        }
        return bits;
    }
    // Byte i of the result is -1 where bit i of `bits` is set, 0 elsewhere.
    NESTPROP_ISA_INLINE v128_t expand_16(uint32_t bits) {
        const v128_t spread = wasm_i8x16_swizzle(wasm_i16x8_splat(static_cast<int16_t>(bits)),
                                                 wasm_i8x16_make(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
        const v128_t select = wasm_i8x16_make(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        return wasm_i8x16_eq(wasm_v128_and(spread, select), select);
    }
    // One more examined locus at every position whose bit is set.
    NESTPROP_ISA_INLINE void add_bits(uint8_t* counts, uint64_t bits) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            uint8_t* lanes = counts + 16 * quarter;
            const v128_t expanded = expand_16(static_cast<uint32_t>(bits >> (16 * quarter)) & 0xFFFFu);
            wasm_v128_store(lanes, wasm_i8x16_sub(wasm_v128_load(lanes), expanded));
        }
    }
    NESTPROP_ISA_INLINE void clear(uint8_t* counts) {
        for (int quarter = 0; quarter < 4; ++quarter) wasm_v128_store(counts + 16 * quarter, wasm_i64x2_splat(0));
    }
    // The same counts held in registers while they grow, stored once.
    struct Counts {
        v128_t bytes[4];
    };
    NESTPROP_ISA_INLINE Counts no_counts() {
        const v128_t zero = wasm_i64x2_splat(0);
        return Counts{{zero, zero, zero, zero}};
    }
    NESTPROP_ISA_INLINE Counts count_bits(Counts counts, uint64_t bits) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            counts.bytes[quarter] = wasm_i8x16_sub(counts.bytes[quarter],
                                                   expand_16(static_cast<uint32_t>(bits >> (16 * quarter)) & 0xFFFFu));
        }
        return counts;
    }
    NESTPROP_ISA_INLINE void store_counts(uint8_t* out, Counts counts) {
        for (int quarter = 0; quarter < 4; ++quarter) wasm_v128_store(out + 16 * quarter, counts.bytes[quarter]);
    }
    // Hits among draws 1 .. count after `base` (count at most JUMP_BLOCK),
    // for a threshold of 1 .. 32767. WebAssembly's unsigned comparison
    // costs several instructions on most processors, its signed one a single
    // one: flipping the top bit of both sides (adding 2^31, which the
    // flipped increments do) keeps the order.
    // Only the first 16 states come from the tables. A doubled state d
    // steps as the state does, d -> A d + 2C, and so does its flipped form
    // f = d + 2^31: A is odd, so A 2^31 = 2^31 (mod 2^32) and the two 2^31
    // cancel. Each quarter of the 16 lanes then moves 16 draws on with one
    // multiply and one add, rather than two loads, a multiply and an add;
    // four quarters keep four independent chains in flight.
    NESTPROP_ISA_INLINE uint32_t count_hits(const FastGrid& grid, uint32_t base, int count, int32_t threshold) {
        const v128_t baseLanes = wasm_i32x4_splat(static_cast<int32_t>(base));
        const v128_t limit = wasm_i32x4_splat(static_cast<int32_t>((static_cast<uint32_t>(threshold) << 17) ^ 0x80000000u));
        const uint32_t* const multipliers = grid.doubledMultiplier;
        const uint32_t* const increments = grid.flippedIncrement;
        v128_t hits[4] = {wasm_i32x4_splat(0), wasm_i32x4_splat(0), wasm_i32x4_splat(0), wasm_i32x4_splat(0)};
        int start = 0;
        if (count >= 16) {
            // 16 draws: step 16 of the tables, its increment doubled.
            const v128_t stepMultiplier = wasm_i32x4_splat(static_cast<int32_t>(grid.stepMultiplier[15]));
            const v128_t stepIncrement = wasm_i32x4_splat(static_cast<int32_t>(grid.doubledIncrement[15]));
            v128_t flipped[4];
            for (int quarter = 0; quarter < 4; ++quarter) {
                flipped[quarter] = wasm_i32x4_add(wasm_i32x4_mul(wasm_v128_load(multipliers + 4 * quarter), baseLanes),
                                                  wasm_v128_load(increments + 4 * quarter));
            }
            for (; start + 16 <= count; start += 16) {
                for (int quarter = 0; quarter < 4; ++quarter) {
                    hits[quarter] = wasm_i32x4_sub(hits[quarter], wasm_i32x4_lt(flipped[quarter], limit));
                    flipped[quarter] = wasm_i32x4_add(wasm_i32x4_mul(flipped[quarter], stepMultiplier), stepIncrement);
                }
            }
        }
        for (; start < count; start += 4) {
            const v128_t flipped = wasm_i32x4_add(wasm_i32x4_mul(wasm_v128_load(multipliers + start), baseLanes),
                                                  wasm_v128_load(increments + start));
            // Lanes past `count` are cleared: the tables are padded for them.
            const v128_t inside = wasm_i32x4_lt(wasm_i32x4_make(0, 1, 2, 3), wasm_i32x4_splat(count - start));
            hits[0] = wasm_i32x4_sub(hits[0], wasm_v128_and(inside, wasm_i32x4_lt(flipped, limit)));
        }
        const v128_t total = wasm_i32x4_add(wasm_i32x4_add(hits[0], hits[1]), wasm_i32x4_add(hits[2], hits[3]));
        return static_cast<uint32_t>(wasm_i32x4_extract_lane(total, 0) + wasm_i32x4_extract_lane(total, 1) +
                                     wasm_i32x4_extract_lane(total, 2) + wasm_i32x4_extract_lane(total, 3));
    }
    // Bit i: draw i + 1 after `base` is below `threshold`, for i below
    // `count` rounded up to 4; the caller clears the bits past `count`.
    NESTPROP_ISA_INLINE uint64_t hit_bits(const FastGrid& grid, uint32_t base, int count, int32_t threshold) {
        const v128_t baseLanes = wasm_i32x4_splat(static_cast<int32_t>(base));
        // Compared signed with the top bits flipped, as in count_hits.
        const v128_t limit = wasm_i32x4_splat(static_cast<int32_t>((static_cast<uint32_t>(threshold) << 17) ^ 0x80000000u));
        uint64_t bits = 0;
        for (int start = 0; start < count; start += 4) {
            const v128_t multiplier = wasm_v128_load(grid.doubledMultiplier + start);
            const v128_t increment = wasm_v128_load(grid.flippedIncrement + start);
            const v128_t flipped = wasm_i32x4_add(wasm_i32x4_mul(multiplier, baseLanes), increment);
            bits |= static_cast<uint64_t>(wasm_i32x4_bitmask(wasm_i32x4_lt(flipped, limit))) << start;
        }
        return bits;
    }
};

#define NESTPROP_KERNEL_WINDOWS
#define NESTPROP_ISA_COUNT_HITS
#include "model/kernel_generic.h"
#undef NESTPROP_ISA_COUNT_HITS
#undef NESTPROP_KERNEL_WINDOWS
#undef NESTPROP_ISA_INLINE

}  // namespace kernels_wasm

#endif
