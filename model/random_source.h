// The run's one random stream: a 32-bit linear congruential generator with
// 15-bit outputs, and its uniform values j/32768. Used by the simulation;
// the affine steps below let the fast grid jump ahead without drawing.
#pragma once

#include <cstdint>

constexpr uint32_t RANDOM_MULTIPLIER = 214013u;
constexpr uint32_t RANDOM_INCREMENT = 2531011u;
constexpr int RANDOM_RANGE = 32768;  // outputs are 0 .. RANDOM_RANGE - 1

struct RandomSource {
    uint32_t state = 1;  // 1 until seeded
};

void random_seed(RandomSource& source, uint32_t seed);

inline uint32_t random_step(uint32_t state) { return state * RANDOM_MULTIPLIER + RANDOM_INCREMENT; }

// Bits 16 to 30 of a state.
inline int random_output(uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFFu); }

inline int random_next(RandomSource& source) {
    source.state = random_step(source.state);
    return random_output(source.state);
}

// Exact multiples of 1/32768 from 0 to 32767/32768; never 1.
inline double random_uniform(RandomSource& source) { return random_next(source) / 32768.0; }

// k steps of the generator at once: state -> multiplier * state + increment (mod 2^32).
struct AffineStep {
    uint32_t multiplier;
    uint32_t increment;
};

inline uint32_t affine_apply(AffineStep step, uint32_t state) { return step.multiplier * state + step.increment; }

// The step of `steps` draws; any count, by repeated squaring.
AffineStep affine_power(uint64_t steps);
