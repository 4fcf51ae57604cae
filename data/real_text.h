// Real numbers to and from text, exactly: through <charconv> where the
// standard library has it for floating point, and through the C library
// where it has not (Emscripten's libc++ before version 15). The two give
// the same text and the same values; tests compare them.
#pragma once

#include <cstddef>

// Reads the whole of [first, last) as a real in "general" form (a sign, digits,
// a point, an exponent), correctly rounded. False when it is not a number;
// `outOfRange` when it is one but too large for the type, or so small
// that it rounds to zero.
bool parse_real(const char* first, const char* last, float& value, bool& outOfRange);
bool parse_real(const char* first, const char* last, double& value, bool& outOfRange);

// The shortest text that reads back to `value` (finite), in fixed or
// scientific form, whichever is shorter, fixed on a tie; as std::to_chars
// writes it. Returns the length, or 0 when `capacity` is too small.
size_t shortest_real_text(float value, char* out, size_t capacity);
size_t shortest_real_text(double value, char* out, size_t capacity);

// printf's "%.<decimals>f" of the exact binary value in the C locale, "inf"
// and "-inf" for infinities. Returns the length, or 0 when it does not fit.
size_t fixed_real_text(double value, int decimals, char* out, size_t capacity);

// The C library's route, always built so that tests can compare it with
// <charconv> where both exist.
namespace real_text_fallback {
bool parse_real(const char* first, const char* last, float& value, bool& outOfRange);
bool parse_real(const char* first, const char* last, double& value, bool& outOfRange);
size_t shortest_real_text(float value, char* out, size_t capacity);
size_t shortest_real_text(double value, char* out, size_t capacity);
size_t fixed_real_text(double value, int decimals, char* out, size_t capacity);
}  // namespace real_text_fallback
