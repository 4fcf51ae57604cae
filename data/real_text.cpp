// Real numbers to and from text: <charconv> where the library has its
// floating-point forms, the C library otherwise. The fallback leans on
// strtof, strtod and snprintf being correctly rounded in the C locale, as
// they are in the C libraries without <charconv> that we build for
// (Emscripten's musl); it is not used where they are not (MinGW).
#include "data/real_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define NESTPROP_CHARCONV_REALS 1
#else
#define NESTPROP_CHARCONV_REALS 0
#endif

namespace real_text_fallback {

namespace {

// Digits of a real's shortest text before the exponent: 17 for a double.
constexpr int MOST_DIGITS_FLOAT = 9;
constexpr int MOST_DIGITS_DOUBLE = 17;
constexpr size_t TEXT_CAPACITY = 64;

bool reads_back(const char* text, float value) { return std::strtof(text, nullptr) == value; }
bool reads_back(const char* text, double value) { return std::strtod(text, nullptr) == value; }

// The shortest of "%.<p>e" that reads back: the closest decimal of the fewest
// digits, as std::to_chars chooses it.
template <class Real>
size_t shortest(Real value, int mostDigits, char* out, size_t capacity) {
    char scientific[TEXT_CAPACITY];
    for (int digits = 1; digits <= mostDigits; ++digits) {
        std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, static_cast<double>(value));
        if (reads_back(scientific, value)) break;
    }
    // Split "-d.ddde+XX" into its sign, digits and exponent.
    const char* text = scientific;
    std::string sign;
    if (*text == '-') {
        sign = "-";
        ++text;
    }
    std::string digits;
    for (; *text != 'e'; ++text) {
        if (*text != '.') digits += *text;
    }
    const int exponent = std::atoi(text + 1);
    // Trailing zeros of the significand are not part of the shortest text
    // (only "0" itself keeps its one digit).
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int count = static_cast<int>(digits.size());

    std::string sci = sign + digits.substr(0, 1);
    if (count > 1) sci += "." + digits.substr(1);
    char power[16];
    std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    sci += power;

    std::string fixed = sign;
    if (exponent >= count - 1) {
        // A whole number is written with its exact digits, not the shortest
        // ones padded with zeros (the same length either way).
        char whole[TEXT_CAPACITY * 8];
        std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(value)));
        fixed += whole;
    } else if (exponent >= 0) {
        fixed += digits.substr(0, static_cast<size_t>(exponent) + 1) + "." + digits.substr(static_cast<size_t>(exponent) + 1);
    } else {
        fixed += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    const std::string& chosen = fixed.size() <= sci.size() ? fixed : sci;
    if (chosen.size() + 1 > capacity) return 0;
    std::memcpy(out, chosen.data(), chosen.size());
    out[chosen.size()] = '\0';
    return chosen.size();
}

float read_with_c_library(const char* text, char** end, float) { return std::strtof(text, end); }
double read_with_c_library(const char* text, char** end, double) { return std::strtod(text, end); }

template <class Real>
bool parse(const char* first, const char* last, Real& value, bool& outOfRange) {
    outOfRange = false;
    const std::string text(first, last);
    // strtod takes a leading plus sign, <charconv> does not: refuse it here
    // too, so a cell reads the same on every build.
    if (text.empty() || text[0] == '+' || text.find_first_not_of("+-0123456789.eE") != std::string::npos) return false;
    char* end = nullptr;
    const Real read = read_with_c_library(text.c_str(), &end, Real());
    if (end != text.c_str() + text.size()) return false;
    // Out of range as <charconv> has it: past the largest value, or a
    // nonzero value that rounds to zero; subnormals are in range.
    const bool nonzero = text.find_first_of("123456789") < text.find_first_of("eE");
    if (std::isinf(read) || (read == 0 && nonzero)) {
        outOfRange = true;
        return true;
    }
    value = read;
    return true;
}

}  // namespace

bool parse_real(const char* first, const char* last, float& value, bool& outOfRange) {
    return parse(first, last, value, outOfRange);
}

bool parse_real(const char* first, const char* last, double& value, bool& outOfRange) {
    return parse(first, last, value, outOfRange);
}

size_t shortest_real_text(float value, char* out, size_t capacity) {
    return shortest(value, MOST_DIGITS_FLOAT, out, capacity);
}

size_t shortest_real_text(double value, char* out, size_t capacity) {
    return shortest(value, MOST_DIGITS_DOUBLE, out, capacity);
}

size_t fixed_real_text(double value, int decimals, char* out, size_t capacity) {
    if (std::isinf(value)) {
        const char* text = value < 0 ? "-inf" : "inf";
        if (std::strlen(text) + 1 > capacity) return 0;
        std::strcpy(out, text);
        return std::strlen(text);
    }
    const int length = std::snprintf(out, capacity, "%.*f", decimals, value);
    if (length < 0 || static_cast<size_t>(length) + 1 > capacity) return 0;
    return static_cast<size_t>(length);
}

}  // namespace real_text_fallback

#if NESTPROP_CHARCONV_REALS

namespace {

template <class Real>
bool parse_charconv(const char* first, const char* last, Real& value, bool& outOfRange) {
    outOfRange = false;
    // <charconv> reads "inf" and "nan", which the C library route refuses:
    // a real is digits, a point, a sign and an exponent on every build.
    if (std::string(first, last).find_first_not_of("+-0123456789.eE") != std::string::npos) return false;
    Real read = 0;
    const std::from_chars_result converted = std::from_chars(first, last, read, std::chars_format::general);
    if (converted.ec == std::errc::result_out_of_range && converted.ptr == last) {
        outOfRange = true;
        return true;
    }
    if (converted.ec != std::errc() || converted.ptr != last) return false;
    value = read;
    return true;
}

template <class Real>
size_t shortest_charconv(Real value, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    const std::to_chars_result written = std::to_chars(out, out + capacity - 1, value);
    if (written.ec != std::errc()) return 0;
    *written.ptr = '\0';
    return static_cast<size_t>(written.ptr - out);
}

}  // namespace

bool parse_real(const char* first, const char* last, float& value, bool& outOfRange) {
    return parse_charconv(first, last, value, outOfRange);
}

bool parse_real(const char* first, const char* last, double& value, bool& outOfRange) {
    return parse_charconv(first, last, value, outOfRange);
}

size_t shortest_real_text(float value, char* out, size_t capacity) { return shortest_charconv(value, out, capacity); }

size_t shortest_real_text(double value, char* out, size_t capacity) { return shortest_charconv(value, out, capacity); }

size_t fixed_real_text(double value, int decimals, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    const std::to_chars_result written =
        std::to_chars(out, out + capacity - 1, value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc()) return 0;
    *written.ptr = '\0';
    return static_cast<size_t>(written.ptr - out);
}

#else

bool parse_real(const char* first, const char* last, float& value, bool& outOfRange) {
    return real_text_fallback::parse_real(first, last, value, outOfRange);
}

bool parse_real(const char* first, const char* last, double& value, bool& outOfRange) {
    return real_text_fallback::parse_real(first, last, value, outOfRange);
}

size_t shortest_real_text(float value, char* out, size_t capacity) {
    return real_text_fallback::shortest_real_text(value, out, capacity);
}

size_t shortest_real_text(double value, char* out, size_t capacity) {
    return real_text_fallback::shortest_real_text(value, out, capacity);
}

size_t fixed_real_text(double value, int decimals, char* out, size_t capacity) {
    return real_text_fallback::fixed_real_text(value, decimals, out, capacity);
}

#endif
