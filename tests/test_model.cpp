// The compatibility model and the generator: worked examples, pinned
// values, and the edge cases of the two replicate steps.
#include <gtest/gtest.h>

#include <cmath>

#include "model/compatibility.h"
#include "model/fast_grid.h"
#include "model/random_source.h"
#include "test_support.h"

namespace {

// Two loci: the parent is homozygous at the first (frequency 0.2) and
// heterozygous at the second (0.2 and 0.1); four offspring, three compatible.
NestTexts worked_example() {
    NestTexts texts;
    texts.alleles = "2  3 0.2 0.5 0.3  3 0.2 0.1 0.7";
    texts.genotypes =
        "60 45 4\n"
        "0 0  0 1\n"
        "0 2  1 2\n"   // compatible: 0 at locus 1, 1 at locus 2
        "1 0  2 0\n"   // compatible: second code is the parent's first at both loci
        "0 0  2 2\n"   // incompatible: matches at every locus but the last
        "2 0  0 2\n";  // compatible
    texts.prior = uniform_prior_text();
    return texts;
}

TEST(RandomSource, FirstValuesAfterSeedOne) {
    RandomSource source;  // unseeded state is 1
    EXPECT_EQ(random_next(source), 41);
    EXPECT_EQ(random_next(source), 18467);
    EXPECT_EQ(random_next(source), 6334);
    random_seed(source, 1);
    EXPECT_EQ(random_next(source), 41);
    random_seed(source, 1);
    EXPECT_EQ(random_uniform(source), 41 / 32768.0);
}

TEST(RandomSource, AffinePowerMatchesStepping) {
    for (uint64_t steps : {0ull, 1ull, 2ull, 7ull, 4096ull, 100003ull}) {
        SCOPED_TRACE(steps);
        uint32_t state = 123456789u;
        for (uint64_t i = 0; i < steps; ++i) state = random_step(state);
        EXPECT_EQ(affine_apply(affine_power(steps), 123456789u), state);
    }
    // The generator has period 2^32, so a jump of 2^32 draws is the identity.
    EXPECT_EQ(affine_apply(affine_power(1ull << 32), 987654321u), 987654321u);
}

TEST(Compatibility, WorkedExample) {
    const DataSet data = data_from_texts(worked_example());
    EXPECT_FLOAT_EQ(parent_allele_frequency(data, 0), 0.2f);
    EXPECT_EQ(parent_allele_frequency(data, 1), static_cast<float>(0.1f + static_cast<double>(0.2f)));
    const float NGd = non_exclusion_probability(data);
    EXPECT_NEAR(NGd, 0.1836, 5e-5);
    EXPECT_EQ(count_compatible_offspring(data), 3);
    EXPECT_NEAR(moment_estimate(3, 4, NGd), 0.6938, 5e-5);

    // The same arithmetic spelled out: (2 - a) x running x a, rounded per locus.
    const double a0 = 0.2f;
    const float first = static_cast<float>((2.0 - a0) * 1.0f * a0);
    const double a1 = parent_allele_frequency(data, 1);
    EXPECT_EQ(NGd, static_cast<float>((2.0 - a1) * first * a1));
}

TEST(Compatibility, EdgeCasesOfTheObservedStatistics) {
    NestTexts texts = worked_example();
    texts.alleles = "0";
    texts.genotypes = "60 45 2";
    const DataSet noLoci = data_from_texts(texts);
    EXPECT_EQ(non_exclusion_probability(noLoci), 1.0f);
    EXPECT_EQ(count_compatible_offspring(noLoci), 2);
    EXPECT_TRUE(std::isnan(moment_estimate(2, 2, 1.0f)) || std::isinf(moment_estimate(2, 2, 1.0f)));
    EXPECT_TRUE(std::isnan(moment_estimate(0, 0, 0.5f)));
    // Not clamped: an observed fraction below NGd gives a negative estimate.
    EXPECT_LT(moment_estimate(0, 4, 0.5f), 0.0f);
}

TEST(Redraw, EachHitIsAddedToTheStoredSingle) {
    // Eleven increments of 1/22 leave 0.49999994, not 0.5.
    EXPECT_EQ(fold_hits(1.0 / 22.0, 11), 0.49999994f);
    // A parent frequency of 1 makes every draw a hit.
    RandomSource random;
    random_seed(random, 7);
    EXPECT_EQ(redraw_frequency(random, 1.0f, 11), fold_hits(1.0 / 22.0, 22));
    // Huge samples stop adding once the sum no longer moves.
    EXPECT_EQ(fold_hits(1.0 / 4e9, 4000000000ll), fold_hits(1.0 / 4e9, 100000000ll));
}

TEST(Redraw, SampleSizesOfZeroOrLessDrawNothing) {
    for (int32_t size : {0, -1, -2147483647 - 1}) {
        SCOPED_TRACE(size);
        RandomSource random;
        random_seed(random, 99);
        EXPECT_EQ(redraw_frequency(random, 0.5f, size), 0.0f);
        EXPECT_EQ(random.state, 99u);
    }
}

TEST(Redraw, DrawOrderIsFirstSampleThenSecondPerLocus) {
    const DataSet data = data_from_texts(worked_example());
    RandomSource together;
    random_seed(together, 2024);
    float first[MAX_LOCI];
    float second[MAX_LOCI];
    resample_parent_allele_frequencies(data, together, first, second);

    RandomSource apart;
    random_seed(apart, 2024);
    for (int locus = 0; locus < 2; ++locus) {
        const float a = parent_allele_frequency(data, locus);
        EXPECT_EQ(first[locus], redraw_frequency(apart, a, 60));
        EXPECT_EQ(second[locus], redraw_frequency(apart, a, 45));
    }
    EXPECT_EQ(together.state, apart.state);
}

TEST(Simulation, EdgeProportionsAndShapes) {
    const float zero[MAX_LOCI] = {};
    float high[MAX_LOCI];
    for (float& value : high) value = 0.99f;
    struct Case {
        const char* what;
        const float* frequency;
        int locusCount;
        int offspringCount;
        float p;
        int expected;
    };
    const Case cases[] = {
        {"p = 1: every offspring descends", zero, 5, 17, 1.0f, 17},
        {"p = 0 with both redrawn frequencies 0: nobody compatible", zero, 3, 40, 0.0f, 0},
        {"no loci: everybody compatible", zero, 0, 12, 0.0f, 12},
        {"no offspring", high, 5, 0, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RandomSource random;
        random_seed(random, 31337);
        EXPECT_EQ(simulate_compatible_count(random, c.frequency, c.frequency, c.locusCount, c.offspringCount, c.p),
                  c.expected);
    }
    RandomSource untouched;
    random_seed(untouched, 5);
    simulate_compatible_count(untouched, high, high, 5, 0, 0.5f);
    EXPECT_EQ(untouched.state, 5u);
}

TEST(Simulation, DrawsBothCopiesBeforeTesting) {
    // One unrelated offspring at one locus always takes three draws: the
    // proportion draw and both gene copies, whatever the first copy gives.
    float first[MAX_LOCI] = {1.0f};
    float second[MAX_LOCI] = {0.0f};
    RandomSource random;
    random_seed(random, 77);
    EXPECT_EQ(simulate_compatible_count(random, first, second, 1, 1, 0.0f), 1);
    uint32_t expected = 77u;
    for (int i = 0; i < 3; ++i) expected = random_step(expected);
    EXPECT_EQ(random.state, expected);
}

TEST(UniformThreshold, MatchesTheRealComparison) {
    const float values[] = {0.0f, -0.0f, -1.0f, 1e-40f, 1.0f / 32768, 0.5f, 0.30000001f, 0.99999994f, 1.0f, 1.5f,
                            INFINITY, -INFINITY, std::nextafter(0.25f, 1.0f), std::nextafter(0.25f, 0.0f)};
    for (const float x : values) {
        SCOPED_TRACE(x);
        const int32_t threshold = uniform_threshold(x);
        for (int j = 0; j < 32768; ++j) ASSERT_EQ(j / 32768.0 < x, j < threshold) << j;
    }
}

// Two loci with frequencies exact in binary: a homozygous candidate at
// locus 1 (a = 0.5, compatible by chance 0.75) and a heterozygous one at
// locus 2 (a = 0.75, 0.9375). Offspring: compatible everywhere; excluded at
// both loci; excluded at locus 1 only; untyped everywhere; half-typed at
// locus 1 (one code missing, so untyped there) and excluded at locus 2.
constexpr const char* RULES_ALLELES = "2  3 0.5 0.25 0.25  3 0.25 0.25 0.5";
std::string rules_genotypes(const char* candidate) {
    return std::string("0 0 5\n") + candidate + "\n0 1  1 0\n1 1  0 0\n1 2  1 0\n-1 -1  -1 -1\n0 -1  0 0\n";
}

TEST(TypingRules, HandWorkedStatistics) {
    const float both = 0.75f * 0.9375f;           // 0.703125
    const float atMostOne = 1.0f - 0.25f * 0.0625f;  // 0.984375: one minus both excluding
    struct Case {
        const char* what;
        const char* candidate;
        int tolerance;
        float NGd;
        int ngd;
        double S;  // the sum of the offspring's own chances
    };
    const Case cases[] = {
        {"typed candidate, no tolerance", "0 0  1 2", 0, both, 2, 3 * 0.703125 + 1 + 0.9375},
        {"typed candidate, tolerance 1", "0 0  1 2", 1, atMostOne, 4, 3 * 0.984375 + 1 + 1},
        {"typed candidate, tolerance 2", "0 0  1 2", 2, 1.0f, 5, 5.0},
        {"candidate untyped at locus 1", "-1 -1  1 2", 0, 0.9375f, 3, 4 * 0.9375 + 1},
        {"candidate half-typed at locus 1", "0 -1  1 2", 0, 0.9375f, 3, 4 * 0.9375 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t missing = -1;
        const DataSet data =
            data_from_texts(NestTexts{RULES_ALLELES, rules_genotypes(c.candidate), uniform_prior_text()}, &missing);
        const TypingRules rules{true, -1, c.tolerance};
        EXPECT_EQ(non_exclusion_probability(data, rules), c.NGd);
        EXPECT_EQ(count_compatible_offspring(data, rules), c.ngd);
        const float expected = c.S == 5.0 ? NAN : static_cast<float>((c.ngd - c.S) / (5 - c.S));
        const float got = moment_estimate(data, rules, c.ngd, c.NGd);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << got;
        } else {
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(TypingRules, ToleranceAgainstTheClosedForm) {
    // With a tolerance of 1, NGd is the chance of no more than one excluding
    // locus: prod q + sum_l (1 - q_l) prod_{m != l} q_m.
    Generator generator(77);
    for (int nest = 0; nest < 20; ++nest) {
        DataSet data;
        generator.fill(Shape{"", 1 + generator.below(MAX_LOCI), 0, 1, 1, 1, 0}, data);
        double q[MAX_LOCI];
        for (int l = 0; l < data.alleles.locusCount; ++l) {
            const double a = parent_allele_frequency(data, l);
            q[l] = (2.0 - a) * a;
        }
        double closed = 1.0;
        for (int l = 0; l < data.alleles.locusCount; ++l) closed *= q[l];
        for (int l = 0; l < data.alleles.locusCount; ++l) {
            double term = 1.0 - q[l];
            for (int m = 0; m < data.alleles.locusCount; ++m) term *= m == l ? 1.0 : q[m];
            closed += term;
        }
        EXPECT_NEAR(non_exclusion_probability(data, TypingRules{false, 0, 1}), closed, 1e-6 + 1e-6 * std::fabs(closed));
    }
}

TEST(TypingRules, AnUnrelatedOffspringDrawsOnlyWhileItCanStillPass) {
    // Sample sizes 0: the redraw draws nothing and every frequency is 0, so
    // every examined locus excludes. At p = 0 each offspring takes its
    // descent draw, then two draws per examined locus until it has more
    // excluding loci than the tolerance.
    const DataSet data = data_from_texts(NestTexts{RULES_ALLELES, rules_genotypes("0 0  1 2"), uniform_prior_text()});
    struct Case {
        int tolerance;
        int count;
        int draws;
    };
    // Examined loci: 2, 2, 2, 0 and 1.
    const Case cases[] = {{0, 1, 3 + 3 + 3 + 1 + 3}, {1, 2, 5 + 5 + 5 + 1 + 3}, {2, 5, 5 + 5 + 5 + 1 + 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        const TypingRules rules{true, -1, c.tolerance};
        RandomSource random;
        random_seed(random, 5);
        float first[MAX_LOCI];
        float second[MAX_LOCI];
        resample_parent_allele_frequencies(data, rules, random, first, second);
        EXPECT_EQ(random.state, 5u);
        EXPECT_EQ(simulate_compatible_count(random, data, rules, first, second, 0.0f), c.count);
        RandomSource expected;
        random_seed(expected, 5);
        for (int d = 0; d < c.draws; ++d) random_next(expected);
        EXPECT_EQ(random.state, expected.state);
    }
}

}  // namespace
