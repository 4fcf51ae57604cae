/*
 * Converts exactly between decimal numbers and binary floating point, using a fixed-size unsigned
 * big integer. decimal_to_float takes a parsed DecimalNumber (digits, power of ten, sign) to the
 * nearest float, ties to even. It uses one float operation for short numbers, and otherwise long
 * division of two big integers scaled by a power of two. format_fixed turns a double's exact
 * binary value into decimal digits, rounded half to even at the chosen decimals, and pads them to
 * a width. The helpers trim `used` after operations that can shrink a value, and big_compare and
 * big_bit_length depend on that.
 */
#include "data/decimal.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// Unsigned integer of fixed capacity, little-endian 32-bit limbs. 2048 bits
// hold every intermediate of both conversions: a double scaled by 10^4 needs
// at most 1100 bits, a parsed real with its divisor well under 900.
constexpr int LIMBS = 64;

// Zero is used == 0. Limbs at and above used hold stale values, which big_shift_left clears before
// it ORs into them.
struct BigInt {
    uint32_t limb[LIMBS];
    int used;  // limbs in use; limb[used - 1] is nonzero unless used == 0
};

void big_set(BigInt& a, uint64_t value) {
    a.used = 0;
    while (value != 0) {
        a.limb[a.used++] = static_cast<uint32_t>(value);
        value >>= 32;
    }
}

void big_trim(BigInt& a) {
    while (a.used > 0 && a.limb[a.used - 1] == 0) --a.used;
}

void big_mul_add(BigInt& a, uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (int i = 0; i < a.used; ++i) {
        const uint64_t product = static_cast<uint64_t>(a.limb[i]) * factor + carry;
        a.limb[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0) {
        assert(a.used < LIMBS);
        a.limb[a.used++] = static_cast<uint32_t>(carry);
    }
}

// The power goes in steps of 10^9, the largest power of ten below 2^32, then one table step for
// the rest: 10^20 is two 10^9 steps and then 100.
void big_mul_pow10(BigInt& a, int64_t power) {
    for (; power >= 9; power -= 9) big_mul_add(a, 1000000000u, 0);
    static const uint32_t small[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (power > 0) big_mul_add(a, small[power], 0);
}

int big_bit_length(const BigInt& a) {
    if (a.used == 0) return 0;
    int bits = 32 * (a.used - 1);
    for (uint32_t top = a.limb[a.used - 1]; top != 0; top >>= 1) ++bits;
    return bits;
}

// Limbs go from the top down, so each is read before the shift overwrites it. The high part of
// limb i is ORed into the slot that limb i + 1's low part filled; the topmost slot is zeroed first
// because nothing else writes it.
void big_shift_left(BigInt& a, int bits) {
    if (a.used == 0 || bits == 0) return;
    const int whole = bits / 32;
    const int part = bits % 32;
    assert(a.used + whole + 1 <= LIMBS);
    a.limb[a.used + whole] = 0;
    for (int i = a.used - 1; i >= 0; --i) {
        const uint64_t wide = static_cast<uint64_t>(a.limb[i]) << part;
        a.limb[i + whole + 1] |= static_cast<uint32_t>(wide >> 32);
        a.limb[i + whole] = static_cast<uint32_t>(wide);
    }
    for (int i = 0; i < whole; ++i) a.limb[i] = 0;
    a.used += whole + 1;
    big_trim(a);
}

// Drops the lowest `bits` bits.
void big_shift_right(BigInt& a, int bits) {
    // Working upward, each destination sits at or below its sources, so limbs i + whole and i +
    // whole + 1 are still unchanged when limb i is written.
    const int whole = bits / 32;
    const int part = bits % 32;
    if (whole >= a.used) {
        a.used = 0;
        return;
    }
    for (int i = 0; i + whole < a.used; ++i) {
        uint64_t wide = a.limb[i + whole];
        if (i + whole + 1 < a.used) wide |= static_cast<uint64_t>(a.limb[i + whole + 1]) << 32;
        a.limb[i] = static_cast<uint32_t>(wide >> part);
    }
    a.used -= whole;
    big_trim(a);
}

bool big_bit(const BigInt& a, int index) {
    const int word = index / 32;
    return word < a.used && ((a.limb[word] >> (index % 32)) & 1u) != 0;
}

// True when any bit below position `index` is set.
bool big_any_below(const BigInt& a, int index) {
    for (int word = 0; word < a.used && 32 * word < index; ++word) {
        const int span = index - 32 * word;
        const uint32_t mask = span >= 32 ? 0xFFFFFFFFu : ((1u << span) - 1u);
        if ((a.limb[word] & mask) != 0) return true;
    }
    return false;
}

int big_compare(const BigInt& a, const BigInt& b) {
    if (a.used != b.used) return a.used < b.used ? -1 : 1;
    for (int i = a.used - 1; i >= 0; --i) {
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
    }
    return 0;
}

// a -= b, with a >= b.
void big_subtract(BigInt& a, const BigInt& b) {
    int64_t borrow = 0;
    for (int i = 0; i < a.used; ++i) {
        int64_t difference = static_cast<int64_t>(a.limb[i]) - borrow;
        if (i < b.used) difference -= b.limb[i];
        borrow = difference < 0 ? 1 : 0;
        a.limb[i] = static_cast<uint32_t>(difference + (borrow << 32));
    }
    assert(borrow == 0);
    big_trim(a);
}

uint32_t big_div_small(BigInt& a, uint32_t divisor) {
    uint64_t remainder = 0;
    for (int i = a.used - 1; i >= 0; --i) {
        const uint64_t current = (remainder << 32) | a.limb[i];
        a.limb[i] = static_cast<uint32_t>(current / divisor);
        remainder = current % divisor;
    }
    big_trim(a);
    return static_cast<uint32_t>(remainder);
}

// Quotient floor(numerator / denominator) when it is below 2^25; the
// numerator is left holding the remainder.
uint32_t big_small_quotient(BigInt& numerator, const BigInt& denominator) {
    // This is restoring long division over quotient bits 24 down to 0. The divisor starts shifted
    // up 24 places and is halved each step, so a true quotient of 2^25 or more comes out wrong.
    // decimal_to_float's choice of exponent keeps the quotient below 2^25.
    BigInt shifted = denominator;
    big_shift_left(shifted, 24);
    uint32_t quotient = 0;
    for (int bit = 24; bit >= 0; --bit) {
        if (big_compare(numerator, shifted) >= 0) {
            big_subtract(numerator, shifted);
            quotient |= 1u << bit;
        }
        big_shift_right(shifted, 1);
    }
    return quotient;
}

constexpr int SINGLE_MANTISSA_BITS = 24;
constexpr int SINGLE_MIN_EXPONENT = -149;  // weight of the lowest subnormal bit
constexpr int SINGLE_MAX_EXPONENT = 128;   // 2^128 is the first value past the range

}  // namespace

DecimalStatus decimal_to_float(const DecimalNumber& number, float& result) {
    const float zero = number.negative ? -0.0f : 0.0f;
    if (number.digitCount == 0) {
        result = zero;
        return DecimalStatus::Exact;
    }
    // The value lies in [10^(magnitude - 1), 10^magnitude).
    const int64_t magnitude = number.digitCount + number.exponent;
    if (magnitude > 39) return DecimalStatus::Overflow;  // at least 10^39 > FLT_MAX
    // 2^-149 is about 1.4e-45, so any value below 10^-46 rounds to zero.
    if (magnitude < -46) {                                // below 10^-46, under half of 2^-149
        result = zero;
        return DecimalStatus::Exact;
    }

    // Most numbers in the files are short: a significand below 2^24 and a
    // power of ten up to 10^10 are both exact singles, so one single-precision
    // multiplication or division rounds the value correctly.
    if (number.digitCount <= 7 && number.exponent >= -10 && number.exponent <= 10) {
        // A significand of at most 7 digits is below 10^7 < 2^24, and 10^10 is 2^10 x 5^10 with
        // 5^10 = 9765625 < 2^24. For example, "0.25" is computed as 25 / 100.
        uint32_t significand = 0;
        for (int i = 0; i < number.digitCount; ++i) significand = significand * 10 + number.digit[i];
        static const float powers[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
        const float exact = static_cast<float>(significand);
        const float magnitudeValue =
            number.exponent >= 0 ? exact * powers[number.exponent] : exact / powers[-number.exponent];
        result = number.negative ? -magnitudeValue : magnitudeValue;
        return DecimalStatus::Exact;
    }

    // The value becomes numerator / denominator exactly: the digits as an integer, with the power
    // of ten on top when the exponent is positive and underneath when it is negative.
    BigInt numerator;
    big_set(numerator, 0);
    for (int i = 0; i < number.digitCount; ++i) {
        if (numerator.used == 0) big_set(numerator, number.digit[i]);
        else big_mul_add(numerator, 10, number.digit[i]);
    }
    BigInt denominator;
    big_set(denominator, 1);
    if (number.exponent >= 0) big_mul_pow10(numerator, number.exponent);
    else big_mul_pow10(denominator, -number.exponent);

    // Choose the binary exponent so that the quotient has 24 bits (fewer for
    // a subnormal), then round the remainder to nearest, ties to even.
    int binaryExponent = big_bit_length(numerator) - big_bit_length(denominator) - SINGLE_MANTISSA_BITS;
    // With bit lengths bn and bd, numerator / denominator lies in [2^(bn-bd-1), 2^(bn-bd+1)).
    // After scaling by 2^-binaryExponent the quotient lies in [2^23, 2^25), and at most one retry
    // brings it under 2^24.
    for (;;) {
        // The exponent is held at this floor, so a subnormal gets a quotient of fewer than 24
        // bits.
        if (binaryExponent < SINGLE_MIN_EXPONENT) binaryExponent = SINGLE_MIN_EXPONENT;
        BigInt scaledNumerator = numerator;
        BigInt scaledDenominator = denominator;
        if (binaryExponent < 0) big_shift_left(scaledNumerator, -binaryExponent);
        else big_shift_left(scaledDenominator, binaryExponent);
        uint32_t quotient = big_small_quotient(scaledNumerator, scaledDenominator);
        if (quotient >= (1u << SINGLE_MANTISSA_BITS)) {
            ++binaryExponent;
            continue;
        }
        // Doubling the remainder compares it with half the divisor: above half rounds up, and
        // exactly half rounds to the even quotient.
        big_shift_left(scaledNumerator, 1);  // twice the remainder against the divisor
        const int half = big_compare(scaledNumerator, scaledDenominator);
        if (half > 0 || (half == 0 && (quotient & 1u) != 0)) ++quotient;
        int quotientBits = 0;
        for (uint32_t q = quotient; q != 0; q >>= 1) ++quotientBits;
        // The value is below 2^(binaryExponent + quotientBits). A quotient of 2^24 (25 bits) at
        // exponent 104 is 2^128, past the range.
        if (quotient != 0 && binaryExponent + quotientBits > SINGLE_MAX_EXPONENT) return DecimalStatus::Overflow;
        // quotient <= 2^24 and the exponent is in range: both steps are exact.
        const float magnitudeValue = static_cast<float>(std::ldexp(static_cast<double>(quotient), binaryExponent));
        result = number.negative ? -magnitudeValue : magnitudeValue;
        return DecimalStatus::Exact;
    }
}

// Writes nothing and returns 0 when the text and its terminating zero do not fit in `capacity`;
// otherwise returns the length written.
size_t format_fixed(double value, int width, int decimals, char* out, size_t capacity) {
    assert(decimals >= 0 && decimals <= 9);
    // The largest double has 309 integer digits; with 9 decimals, a sign and a point, the text
    // stays well under 400.
    char body[400];
    size_t length = 0;
    if (std::isnan(value)) {
        std::memcpy(body, "n/a", 3);
        length = 3;
    } else if (std::isinf(value)) {
        const char* text = value < 0 ? "-inf" : "inf";
        length = std::strlen(text);
        std::memcpy(body, text, length);
    } else {
        // value = mantissa x 2^exponent exactly, with a 53-bit mantissa.
        int exponent = 0;
        // frexp gives a fraction in [0.5, 1), so scaling it by 2^53 gives an exact integer of at
        // most 53 bits.
        const double fraction = std::frexp(std::fabs(value), &exponent);
        const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
        exponent -= 53;

        BigInt scaled;
        big_set(scaled, mantissa);
        big_mul_pow10(scaled, decimals);
        if (exponent >= 0) {
            big_shift_left(scaled, exponent);
        } else {
            // Dividing by 2^dropped rounds half to even: halfBit is the first dropped bit, and
            // belowHalf is any bit under it. For 0.125 at 2 decimals, 2^52 x 100 / 2^55 = 12.5, an
            // exact half, so 12 stays and the text is "0.12".
            const int dropped = -exponent;
            const bool halfBit = big_bit(scaled, dropped - 1);
            const bool belowHalf = big_any_below(scaled, dropped - 1);
            big_shift_right(scaled, dropped);
            if (halfBit && (belowHalf || big_bit(scaled, 0))) big_mul_add(scaled, 1, 1);
        }

        char reversed[400];
        size_t digits = 0;
        while (scaled.used != 0) reversed[digits++] = static_cast<char>('0' + big_div_small(scaled, 10));
        while (digits < static_cast<size_t>(decimals) + 1) reversed[digits++] = '0';

        if (std::signbit(value)) body[length++] = '-';
        // Digits come out in reverse. Printing from the top puts the point before the last
        // `decimals` digits, and the padding zeros keep one digit before it, so 5 at 2 decimals
        // prints "0.05".
        for (size_t i = digits; i-- > 0;) {
            body[length++] = reversed[i];
            if (i == static_cast<size_t>(decimals) && decimals > 0) body[length++] = '.';
        }
    }
    // Text longer than width is not cut.
    const size_t padding = width > 0 && static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
    if (padding + length + 1 > capacity) return 0;
    std::memset(out, ' ', padding);
    std::memcpy(out + padding, body, length);
    out[padding + length] = '\0';
    return padding + length;
}
