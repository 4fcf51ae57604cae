// Numbers in and out: the reader's reals against pinned single-precision
// bits (halfway cases, ties, underflow, overflow), the report's fixed-point
// fields, and on glibc both against its correctly rounded strtof and
// printf over many random and halfway values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "app/report.h"
#include "data/real_text.h"
#include "test_support.h"

namespace {

// Reads `token` as the one frequency of a one-locus nest.
bool parse_frequency(const std::string& token, float& value, std::string* message = nullptr) {
    // The nest has one locus with one allele, so the token is its only frequency; the genotype
    // text gives sample sizes 0 and 0, no offspring, and parent codes 0 and 0, the only codes one
    // allele allows. The message is copied whether or not the read succeeds.
    NestTexts texts;
    texts.alleles = "1 1 " + token;
    texts.genotypes = "0 0 0  0 0";
    texts.prior = uniform_prior_text();
    DataSet data;
    const ReadStatus status = read_texts(texts, data);
    if (message != nullptr) *message = status.message;
    // The frequency is taken even from a refused read, so callers check the returned flag before
    // trusting the value.
    value = data.alleles.frequency[0][0];
    return status.outcome == ReadOutcome::Accepted;
}

// Comparing bit patterns instead of floats tells -0 from 0 and catches a result one unit off;
// memcpy copies the bytes without reading a float through an integer pointer.
uint32_t bits_of(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The simple cases are checked against the compiler's own reading of the same literal, the others
// against fixed bit patterns. Every text here must be accepted, including 1e-50 and the exact half
// of the smallest subnormal. Both come out as a zero with the token's sign: underflow is rounded,
// not refused, unlike overflow.
TEST(ReadReals, PinnedConversions) {
    struct Case {
        const char* text;
        uint32_t bits;
    };
    const Case cases[] = {
        {"0", 0x00000000u},
        {"-0", 0x80000000u},
        {"0.1", 0x3DCCCCCDu},
        {".5", 0x3F000000u},
        {"5.", 0x40A00000u},
        {"+1e-3", 0x3A83126Fu},
        {"0.49999994", 0x3EFFFFFEu},
        {"16777217", 0x4B800000u},   // halfway between 2^24 and 2^24 + 2: to even
        {"16777219", 0x4B800002u},   // halfway, rounds up to even
        {"16777217.000000000000000000000000000000000001", 0x4B800001u},  // just past halfway
        {"3.4028234663852886e38", 0x7F7FFFFFu},                          // FLT_MAX
        {"3.4028235677973366e38", 0x7F7FFFFFu},                          // just below the overflow point
        {"1.401298464324817e-45", 0x00000001u},                          // smallest subnormal
        {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625E-46", 0x00000000u},  // exactly half of it: to even, zero
        {"7.006492321624086e-46", 0x00000001u},  // just above half
        {"1e-50", 0x00000000u},
        {"-1e-50", 0x80000000u},
        {"1.17549435e-38", 0x00800000u},  // FLT_MIN
        {"000000000000000000000000000000.25", 0x3E800000u},
    };
    struct Simple {
        const char* text;
        float value;
    };
    const Simple simple[] = {
        {"0.2", 0.2f}, {"2.5e-1", 0.25f}, {"1E2", 100.0f}, {"123456789", 123456792.0f}, {"-7.25", -7.25f},
    };
    // SCOPED_TRACE names the token in any failure, since each loop shares one assertion.
    for (const Simple& c : simple) {
        SCOPED_TRACE(c.text);
        float value = 0;
        ASSERT_TRUE(parse_frequency(c.text, value));
        EXPECT_EQ(bits_of(value), bits_of(c.value));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float value = 0;
        ASSERT_TRUE(parse_frequency(c.text, value));
        EXPECT_EQ(bits_of(value), c.bits);
    }
}

// Only the digits after the 300 zeros decide between the two neighbours, so the reader has to
// weigh every digit. Stopping after any fixed count would read both tokens as the exact tie and
// give the even neighbour for each.
TEST(ReadReals, ManyDigitsStillRoundCorrectly) {
    // 2^24 + 1 followed by 300 zeros and a final 1: past halfway, so up.
    std::string text = "16777217." + std::string(300, '0') + "1";
    float value = 0;
    ASSERT_TRUE(parse_frequency(text, value));
    EXPECT_EQ(bits_of(value), 0x4B800001u);
    // The same without the final 1 is exactly halfway: to even.
    ASSERT_TRUE(parse_frequency("16777217." + std::string(300, '0'), value));
    EXPECT_EQ(bits_of(value), 0x4B800000u);
    // 400 integer digits: far beyond single precision.
    std::string message;
    // Too many integer digits fail with the same message as a value past the largest single, not
    // with a length error.
    EXPECT_FALSE(parse_frequency(std::string(400, '9'), value, &message));
    EXPECT_NE(message.find("beyond single precision"), std::string::npos) << message;
    // Long fractions of zeros move the point only.
    ASSERT_TRUE(parse_frequency("0." + std::string(1000, '0') + "5e1001", value));
    EXPECT_EQ(value, 5.0f);
    // A token longer than any number needs is refused, not cut.
    EXPECT_FALSE(parse_frequency("0." + std::string(5000, '0') + "5e5001", value, &message));
    EXPECT_NE(message.find("too long for a number"), std::string::npos) << message;
}

// 3.4028235677973367e38 is one step in the last digit past the largest text accepted in
// PinnedConversions, so the boundary sits between them. The exponent 999999999999 does not fit a
// 32-bit int, and the last token is 39 plain digits. Each must give the overflow message, not
// infinity or a malformed-token message.
TEST(ReadReals, OverflowIsRefused) {
    for (const char* text : {"3.4028235677973367e38", "1e39", "-1e39", "1e999999999999", "340282366920938463463374607431768211456"}) {
        SCOPED_TRACE(text);
        float value = 0;
        std::string message;
        EXPECT_FALSE(parse_frequency(text, value, &message));
        EXPECT_NE(message.find("beyond single precision"), std::string::npos) << message;
    }
}

#if defined(__GLIBC__)
// glibc's strtof is correctly rounded: it is the reference here.
TEST(ReadReals, AgreesWithGlibcOnRandomAndHalfwayValues) {
    // A fixed seed makes any failing token come back on the next run.
    std::mt19937_64 generator(20261211);
    char text[200];
    for (int i = 0; i < 20000; ++i) {
        // i % 4 cycles through three kinds: short decimals, ties and near-ties, and random doubles
        // printed to 17 digits.
        switch (i % 4) {
        case 0: {  // a short decimal, as most frequencies are: the fast path and its edges
            // digits runs from 1 to 9, and dividing the 9-digit draw by 10 for each missing digit
            // keeps at most that many. With digits 3, 123456789 becomes 123; point 1 gives 12.3,
            // and an exponent of -4 gives 12.3e-4. When point is not less than the number of
            // digits, no point is inserted and the significand stays whole.
            const int digits = 1 + static_cast<int>(generator() % 9);
            uint64_t significand = generator() % 1000000000ull;
            for (int d = digits; d < 9; ++d) significand /= 10;
            const int point = static_cast<int>(generator() % static_cast<uint64_t>(digits + 1));
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(significand));
            std::string number = text;
            if (point < static_cast<int>(number.size())) number.insert(number.size() - static_cast<size_t>(point), ".");
            std::snprintf(text, sizeof text, "%se%d", number.c_str(), static_cast<int>(generator() % 31) - 15);
            break;
        }
        case 1:  // exact halfway between two neighbouring singles, all its digits
        case 2: {  // or a hair either side of it
            // Bits below FLT_MAX's pattern give a finite, non-negative low whose upward neighbour
            // high is at most FLT_MAX, so the midpoint never lies past the largest single.
            uint32_t bits = static_cast<uint32_t>(generator() % 0x7F7FFFFFu);
            float low;
            std::memcpy(&low, &bits, sizeof low);
            const float high = std::nextafter(low, INFINITY);
            double middle = (static_cast<double>(low) + high) / 2;  // exact
            // Case 2 moves the double midpoint one step up or toward zero, so the decimal text
            // falls just off the tie and must round to that side.
            if (i % 4 == 2) middle = std::nextafter(middle, (generator() & 1) ? INFINITY : 0.0);
            // %.120e writes 121 significant digits, long tokens that exercise the many-digit path;
            // the 200-byte buffer holds them with the exponent.
            std::snprintf(text, sizeof text, "%.120e", middle);
            break;
        }
        default: {  // a random double's shortest-ish form
            // A 53-bit integer scaled by 2^-200 to 2^99 reaches far past both ends of the single
            // range, so overflow, underflow to zero and subnormals all occur.
            const double value = std::ldexp(static_cast<double>(generator() >> 11), static_cast<int>(generator() % 300) - 200);
            std::snprintf(text, sizeof text, "%.17g", value);
            break;
        }
        }
        errno = 0;
        const float expected = std::strtof(text, nullptr);
        float value = 0;
        const bool accepted = parse_frequency(text, value);
        // strtof returns infinity for a value past the single range, and the reader has to refuse
        // those. For every other value it must agree bit for bit, zeros and subnormals included.
        if (std::isinf(expected)) {
            EXPECT_FALSE(accepted) << text;
        } else {
            ASSERT_TRUE(accepted) << text;
            ASSERT_EQ(bits_of(value), bits_of(expected)) << text;
        }
    }
}
#endif

// format_fixed right-aligns the text in width with spaces, never cuts a wider result (the
// 14-character 123456789.0000 shows this) and returns the length written. Rounding follows the
// double's exact binary value. Only a value exactly on the tie, like 0.03125, goes to even;
// 0.03135 and 0.00025 lie just above and round up, and 0.00015 and 0.69375 lie just below and
// round down.
TEST(FixedFields, PinnedFields) {
    struct Case {
        double value;
        int width;
        const char* expected;
    };
    const Case cases[] = {
        {0.1836, 8, "  0.1836"},
        {0.03125, 6, "0.0312"},     // exact tie: to even
        {0.03135, 6, "0.0314"},     // 0.0313500000000000003 in binary
        {0.00015, 8, "  0.0001"},   // 0.000149999... in binary
        {0.00025, 8, "  0.0003"},   // 0.000250000000000000005... in binary
        {-0.00001, 10, "   -0.0000"},
        {-0.0, 10, "   -0.0000"},
        {1.0, 6, "1.0000"},
        {100.0 / 100, 10, "    1.0000"},
        {0.69375, 10, "    0.6937"},  // 0.69374999999999998 in binary
        {-3.5, 10, "   -3.5000"},
        {123456789.0, 8, "123456789.0000"},
        {3.4028234663852886e38, 8, "340282346638528859811704183484516925440.0000"},
        {5e-324, 8, "  0.0000"},
        {NAN, 10, "       n/a"},
        {INFINITY, 8, "     inf"},
        {-INFINITY, 8, "    -inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        char out[400];
        const size_t length = format_fixed(c.value, c.width, 4, out, sizeof out);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(length, std::strlen(c.expected));
    }
    // A four-byte buffer cannot hold the eight-character field and its terminating NUL, and the
    // call reports 0 instead of a partial length.
    char tiny[4];
    EXPECT_EQ(format_fixed(0.5, 8, 4, tiny, sizeof tiny), 0u);
}

#if defined(__GLIBC__)
// printf's %*.4f is the reference here, with widths 0 to 11 and random signs, so negative zero and
// zero-width fields are covered. Case 1 draws multiples of 1/320000 = 0.000003125, which fall on
// or beside a fourth-decimal tie, as 16/320000 = 0.00005 does. Case 0 is a 53-bit integer scaled
// by 2^-90 to 2^-11, and the default case reinterprets random bits.
TEST(FixedFields, AgreesWithGlibcPrintf) {
    std::mt19937_64 generator(42);
    for (int i = 0; i < 200000; ++i) {
        double value = 0;
        switch (i % 3) {
        case 0: value = std::ldexp(static_cast<double>(generator() >> 11), static_cast<int>(generator() % 80) - 90); break;
        case 1: value = static_cast<double>(generator() % 2000000) / 320000.0; break;  // many near-ties
        default: {
            const uint64_t bits = generator();
            std::memcpy(&value, &bits, sizeof value);
            // Non-finite patterns are skipped, so fewer than 200000 values are compared; printf
            // writes nan where format_fixed writes n/a, and PinnedFields covers those values
            // instead.
            if (!std::isfinite(value)) continue;
            break;
        }
        }
        if (generator() & 1) value = -value;
        const int width = static_cast<int>(generator() % 12);
        char expected[400];
        char out[400];
        std::snprintf(expected, sizeof expected, "%*.4f", width, value);
        format_fixed(value, width, 4, out, sizeof out);
        ASSERT_STREQ(out, expected) << value;
    }
}
#endif

}  // namespace

// The C library's route, used where <charconv> lacks floating point (the
// WebAssembly build), must give the same values and the same text.
TEST(RealTextFallback, SameAsCharconv) {
    std::mt19937_64 engine(20261213);
    // The generic lambda is instantiated for both float and double, so both overloads are
    // compared. Strings are built from the returned lengths, so neither output needs a terminating
    // NUL.
    auto check_shortest = [](auto value) {
        char ours[64], theirs[64];
        const size_t a = real_text_fallback::shortest_real_text(value, ours, sizeof ours);
        const size_t b = shortest_real_text(value, theirs, sizeof theirs);
        ASSERT_EQ(std::string(ours, a), std::string(theirs, b)) << static_cast<double>(value);
    };
    const float pinnedFloats[] = {0.0f, -0.0f, 1.0f, 0.1f, 1e-45f, FLT_MIN, FLT_MAX, 1e10f, 1e16f, 123456.0f,
                                  1234567.0f, 0.0001f, 0.00001f, 3.4028235e38f, 0.02517742f, 100.0f};
    for (const float value : pinnedFloats) check_shortest(value);
    const double pinnedDoubles[] = {0.0, 0.5583843231201172, 1e21, 1e22, 1e-7, 123456789012345680.0, 0.3, DBL_MIN,
                                    DBL_MAX, 4.9e-324, 5e-324, 1e15, 1e16, 0.0001, 0.001};
    for (const double value : pinnedDoubles) check_shortest(value);
    for (int i = 0; i < 200000; ++i) {
        // One 64-bit draw serves twice: its low 32 bits as a float and all 64 as a double, each
        // skipped when not finite.
        const uint64_t bits = engine();
        float f;
        const uint32_t low = static_cast<uint32_t>(bits);
        std::memcpy(&f, &low, sizeof f);
        if (std::isfinite(f)) check_shortest(f);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) check_shortest(d);
        // Values as the program writes them: proportions and sums of weights.
        check_shortest(static_cast<float>(engine() % 100000) / 100000.0f);
        check_shortest(static_cast<double>(static_cast<float>(engine() % 1000000)) / 100.0);
    }
    // Each value is an integer below 2^30 scaled by 2^0 to 2^-39 with a random sign. Such an exact
    // binary fraction often lands exactly on a tie at the chosen number of decimals: 3 × 2^-3 =
    // 0.375 at two decimals is one.
    for (int decimals : {0, 1, 2, 4, 6, 8}) {
        for (int i = 0; i < 20000; ++i) {
            const double value = std::ldexp(static_cast<double>(engine() % (1u << 30)), -static_cast<int>(engine() % 40)) *
                                 (engine() % 2 ? 1 : -1);
            char ours[400], theirs[400];
            const size_t a = real_text_fallback::fixed_real_text(value, decimals, ours, sizeof ours);
            const size_t b = fixed_real_text(value, decimals, theirs, sizeof theirs);
            ASSERT_EQ(std::string(ours, a), std::string(theirs, b)) << value;
        }
    }
    // Negative infinity goes through both fixed routes too, with 16-byte buffers.
    char ours[16], theirs[16];
    EXPECT_EQ(std::string(ours, real_text_fallback::fixed_real_text(-INFINITY, 4, ours, sizeof ours)),
              std::string(theirs, fixed_real_text(-INFINITY, 4, theirs, sizeof theirs)));
}

// parse_real takes a character range and reports through its last argument whether the value lay
// out of range. The two routes must agree on acceptance and on that flag. The float bits are
// compared only for an accepted, in-range result, so whatever either leaves in the float otherwise
// may differ.
TEST(RealTextFallback, ParsesAsCharconv) {
    std::mt19937_64 engine(7);
    auto check = [](const std::string& text) {
        float ours = -1, theirs = -1;
        bool oursOut = false, theirsOut = false;
        const bool a = real_text_fallback::parse_real(text.data(), text.data() + text.size(), ours, oursOut);
        const bool b = parse_real(text.data(), text.data() + text.size(), theirs, theirsOut);
        ASSERT_EQ(a, b) << text;
        ASSERT_EQ(oursOut, theirsOut) << text;
        if (a && !oursOut) {
            uint32_t x, y;
            std::memcpy(&x, &ours, 4);
            std::memcpy(&y, &theirs, 4);
            ASSERT_EQ(x, y) << text;
        }
    };
    // The pinned tokens include values around the overflow point and the smallest subnormal. They
    // also include malformed forms, such as a lone sign, a bare exponent or two points, where only
    // agreement between the routes is checked.
    for (const char* text : {"0", "-0", "0.1", "1e-45", "7e-46", "1e-46", "1.4e-45", "3.4028235e38", "3.4028236e38",
                             "1e39", "-1e39", "1e-50", "0.0000", "1.17549435e-38", "2.5", ".5", "5.", "1e+5",
                             "0.3333333333333333333333333333", "16777217", "0.000000000000000000000000000000000000000000001",
                             "+0.000", "+1", "+", "-", "1e", "1e+", "--1", "+-1", "1.2.3", "e5"}) {
        check(text);
    }
    char text[64];
    for (int i = 0; i < 200000; ++i) {
        const uint32_t bits = static_cast<uint32_t>(engine());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) continue;
        // %.*g with 1 to 12 significant digits writes both short forms, which read back as a
        // nearby value, and longer ones close to the float itself.
        std::snprintf(text, sizeof text, "%.*g", static_cast<int>(engine() % 12) + 1, static_cast<double>(f));
        check(text);
        // Halfway between two floats, written out exactly.
        const double half = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
        std::snprintf(text, sizeof text, "%.17g", half);
        check(text);
    }
}
