// The generator: seeding, and the affine step of any number of draws by
// repeated squaring, which the fast grid jumps ahead with.
#include "model/random_source.h"

void random_seed(RandomSource& source, uint32_t seed) { source.state = seed; }

AffineStep affine_power(uint64_t steps) {
    AffineStep result{1u, 0u};
    AffineStep square{RANDOM_MULTIPLIER, RANDOM_INCREMENT};
    for (; steps != 0; steps >>= 1) {
        if ((steps & 1u) != 0) {
            // result after square: x -> result.m * (square.m * x + square.c) + result.c
            result = AffineStep{result.multiplier * square.multiplier,
                                result.multiplier * square.increment + result.increment};
        }
        square = AffineStep{square.multiplier * square.multiplier,
                            square.multiplier * square.increment + square.increment};
    }
    return result;
}
