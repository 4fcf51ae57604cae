// Exact conversions between decimal text and binary floating point:
// the reader's correctly rounded decimal-to-single conversion and the
// report's fixed-point formatting. Neither goes through the C library, so
// every build gives the same bits and the same characters.
#pragma once

#include <cstddef>
#include <cstdint>

// Significant decimal digits kept of a parsed real. Digits beyond them are
// folded into one sticky digit, which still decides every rounding: an exact
// halfway point between two singles has fewer than 120 significant digits.
constexpr int DECIMAL_DIGITS_KEPT = 200;

// A decimal real as read, before conversion: value = digits x 10^exponent.
struct DecimalNumber {
    bool negative;
    int digitCount;                      // significant digits held, 0 when the value is 0
    uint8_t digit[DECIMAL_DIGITS_KEPT + 1];  // most significant first; one more for the sticky digit
    int64_t exponent;
};

enum class DecimalStatus { Exact, Overflow };

// Rounds `number` to the nearest single (ties to even). Overflow is
// reported rather than turned into an infinity; values too small for a
// subnormal become a signed zero, which is their correct rounding.
DecimalStatus decimal_to_float(const DecimalNumber& number, float& result);

// Writes `value` in fixed point with `decimals` digits after the point,
// right-aligned in `width` characters, as printf's "%*.*f" does in the C
// locale with round-half-even on the exact binary value. A NaN is written
// as "n/a", infinities as "inf" and "-inf". Returns the length written, or
// 0 when `capacity` (which includes the terminating NUL) is too small.
size_t format_fixed(double value, int width, int decimals, char* out, size_t capacity);
