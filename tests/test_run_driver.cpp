// The driver: the posterior and interval rules on constructed weights, the
// report and its undefined cases, the countdown, and the likelihood grid on
// nests whose result does not depend on the seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/report.h"
#include "app/run_driver.h"
#include "test_support.h"

namespace {

// An Estimate whose likelihoods are `weight` under a flat prior.
struct Posterior {
    // The prior the posterior is formed against. flat_posterior sets each of its weights to 1, so
    // a test's chosen likelihoods pass through unchanged until it zeroes a prior weight.
    PriorGrid prior;
    // Holds the likelihoods a test writes into weight. form_posterior overwrites them with the
    // normalised posterior and also fills the interval indices, meanSum and posteriorFormed.
    Estimate estimate;
};

Posterior flat_posterior() {
    Posterior posterior;
    // Zeroing the whole pair first leaves every likelihood a test does not set at 0, so only the
    // grid points a test chooses carry mass.
    std::memset(&posterior, 0, sizeof posterior);
    for (float& weight : posterior.prior.weight) weight = 1.0f;
    return posterior;
}

// Puts `rest` at `restIndex` so that the weights sum to exactly 1 in single
// precision; normalising then leaves every weight as it is.
void complete_to_one(Posterior& posterior, int restIndex) {
    float sum = 0.0f;
    // Each addition is done in double and rounded back to float. This gives the single-precision
    // running total that decides whether the weights already sum to 1.
    for (int k = 0; k < GRID_POINTS; ++k) sum = static_cast<float>(static_cast<double>(sum) + posterior.estimate.weight[k]);
    // The rest is 1 minus that total, formed in double and then rounded. In the first case below,
    // 0.025 sits at index 0, so index 50 gets about 0.975.
    posterior.estimate.weight[restIndex] = static_cast<float>(1.0 - sum);
    float total = 0.0f;
    for (int k = 0; k < GRID_POINTS; ++k) total = static_cast<float>(static_cast<double>(total) + posterior.estimate.weight[k]);
    // Without an exact total of 1, normalising would move the constructed weights, and with them
    // the interval bounds the cases pin. As a fatal assertion in a helper, it only leaves this
    // function, so the caller's following expectations still run.
    ASSERT_EQ(total, 1.0f);
}

// Checks that each bound is placed where the cumulative weight from its own end first reaches
// 0.025, and that an exact equal counts as reaching it.
TEST(Posterior, IntervalBoundsIncludeEqualityOnTheUnroundedSum) {
    const float justAboveFiveThousandths = std::nextafter(0.005f, 1.0f);  // 0.0050000003539
    ASSERT_NEAR(justAboveFiveThousandths, 0.0050000003539, 1e-13);
    struct Case {
        const char* what;
        int index[2];
        float value[2];
        int restIndex;
        int lower;
        int upper;
    };
    // Third case traced: 0.02f is about 0.01999999955 as a double. Adding 0.0050000003539 gives
    // about 0.02499999991, just under 0.025, so the lower bound passes index 1 and lands on index
    // 2, where the rest lies. The fifth case mirrors this from index 100 and lands on 98. The rest
    // holds almost all the mass, so the other bound falls on its index.
    const Case cases[] = {
        {"0.025 at 0 reaches the bound at once", {0, 1}, {0.025f, 0.0f}, 50, 0, 50},
        {"0.02 then 0.01 reaches it at 1", {0, 1}, {0.02f, 0.01f}, 50, 1, 50},
        {"0.02 then 0.0050000003539 falls short in double", {0, 1}, {0.02f, justAboveFiveThousandths}, 2, 2, 2},
        {"from the top: 0.02 at 100 and 0.01 at 99", {100, 99}, {0.02f, 0.01f}, 50, 50, 99},
        {"from the top: the same shortfall", {100, 99}, {0.02f, justAboveFiveThousandths}, 98, 98, 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Posterior posterior = flat_posterior();
        for (int i = 0; i < 2; ++i) posterior.estimate.weight[c.index[i]] = c.value[i];
        complete_to_one(posterior, c.restIndex);
        form_posterior(posterior.prior, posterior.estimate);
        ASSERT_TRUE(posterior.estimate.posteriorFormed);
        EXPECT_EQ(posterior.estimate.lowerIndex, c.lower);
        EXPECT_EQ(posterior.estimate.upperIndex, c.upper);
    }
}

TEST(Posterior, PriorWeightsAndSinglePoints) {
    Posterior posterior = flat_posterior();
    posterior.estimate.weight[37] = 0.25f;
    posterior.estimate.weight[90] = 0.75f;
    posterior.prior.weight[90] = 0.0f;  // a zero prior weight removes the proportion
    // With prior 0 at index 90, only the 0.25 at 37 keeps mass. Normalising turns it into 1, so
    // both bounds sit at 37 and meanSum is 1 × 37, which over 100 grid steps is the proportion
    // 0.37.
    form_posterior(posterior.prior, posterior.estimate);
    EXPECT_EQ(posterior.estimate.weight[90], 0.0f);
    EXPECT_EQ(posterior.estimate.weight[37], 1.0f);
    EXPECT_EQ(posterior.estimate.lowerIndex, 37);
    EXPECT_EQ(posterior.estimate.upperIndex, 37);
    EXPECT_NEAR(posterior.estimate.meanSum / 100.0, 0.37, 1e-6);

    // The mean sum is weight[k] x k + meanSum, stored in single each time.
    Posterior spread = flat_posterior();
    // Unequal weights (0.5 to 6.5, repeating every seven points) make the rounding of each step
    // matter. The comparison below therefore pins both the order of accumulation and its precision
    // exactly.
    for (int k = 0; k < GRID_POINTS; ++k) spread.estimate.weight[k] = 0.5f + static_cast<float>(k % 7);
    form_posterior(spread.prior, spread.estimate);
    float meanSum = 0.0f;
    // Replays the stated rule on the normalised weights: the product is taken in double, and the
    // running sum is rounded to single after each point, from index 0 upward.
    for (int k = 0; k < GRID_POINTS; ++k) meanSum = static_cast<float>(static_cast<double>(spread.estimate.weight[k]) * k + meanSum);
    EXPECT_EQ(spread.estimate.meanSum, meanSum);
}

TEST(Posterior, NotFormedWithoutPositiveFiniteMass) {
    Posterior none = flat_posterior();
    // The only nonzero likelihood has prior weight 0, so the posterior mass is 0 and the indices
    // stay unset.
    none.estimate.weight[20] = 0.5f;
    none.prior.weight[20] = 0.0f;
    form_posterior(none.prior, none.estimate);
    EXPECT_FALSE(none.estimate.posteriorFormed);
    EXPECT_EQ(none.estimate.lowerIndex, UNSET_INDEX);

    Posterior overflowing = flat_posterior();
    overflowing.estimate.weight[3] = 1.0f;
    overflowing.estimate.weight[4] = 1.0f;
    // Each product is 3e38, and their total of 6e38 lies beyond the largest float (about 3.4e38).
    // The mass is therefore not finite in single precision, and no posterior is formed.
    overflowing.prior.weight[3] = 3e38f;
    overflowing.prior.weight[4] = 3e38f;
    form_posterior(overflowing.prior, overflowing.estimate);
    EXPECT_FALSE(overflowing.estimate.posteriorFormed);
}

// format_report writes into the caller's buffer and returns the length written. Building the
// string from that length keeps exactly the report bytes.
std::string report_of(const Estimate& estimate) {
    char report[REPORT_CAPACITY];
    const size_t length = format_report(estimate, report);
    return std::string(report, length);
}

// A fixed estimate for the report tests. The memset leaves rules, counts and weights at 0; as the
// first report test shows, that zeroed state adds no rules line.
Estimate plain_estimate() {
    Estimate estimate;
    std::memset(&estimate, 0, sizeof estimate);
    estimate.NGd = 0.1836f;
    estimate.ngd = 3;
    estimate.offspringCount = 4;
    estimate.MostLike = -0.25f;
    estimate.posteriorFormed = true;
    estimate.meanSum = 62.5f;
    estimate.lowerIndex = 0;
    estimate.upperIndex = 100;
    return estimate;
}

TEST(Report, LinesAndUndefinedValues) {
    // Worked numbers: ngd 3 of 4 prints 0.7500, and meanSum 62.5 over 100 prints Expected 0.6250.
    // The bound indices 0 and 100 print 0.0000 and 1.0000, and the report opens with two blank
    // lines.
    EXPECT_EQ(report_of(plain_estimate()),
              "\n\nNGd =  0.1836\n"
              "ngd =    3  of    4  (0.7500)\n"
              "MostLike =   -0.2500\n"
              "Expected =    0.6250\n"
              "95 CI  L =    0.0000\n"
              "95 CI  H =    1.0000\n");

    Estimate empty = plain_estimate();
    // With 0 of 0 offspring the fraction is undefined and printed n/a, as is a NaN MostLike.
    // Expected and the bounds still come from the posterior fields.
    empty.ngd = 0;
    empty.offspringCount = 0;
    empty.NGd = 1.0f;
    empty.MostLike = NAN;
    EXPECT_EQ(report_of(empty),
              "\n\nNGd =  1.0000\n"
              "ngd =    0  of    0  (   n/a)\n"
              "MostLike =       n/a\n"
              "Expected =    0.6250\n"
              "95 CI  L =    0.0000\n"
              "95 CI  H =    1.0000\n");

    Estimate infinite = plain_estimate();
    infinite.MostLike = -INFINITY;  // NGd of 1 with offspring
    EXPECT_NE(report_of(infinite).find("MostLike =       n/a\n"), std::string::npos);

    Estimate unformed = plain_estimate();
    // An unformed posterior turns Expected and both bounds into n/a and appends a line saying why.
    // priorZero is still false here, so the reason given is that no simulated nest matched.
    unformed.posteriorFormed = false;
    unformed.lowerIndex = UNSET_INDEX;
    unformed.upperIndex = UNSET_INDEX;
    EXPECT_EQ(report_of(unformed),
              "\n\nNGd =  0.1836\n"
              "ngd =    3  of    4  (0.7500)\n"
              "MostLike =   -0.2500\n"
              "Expected =       n/a\n"
              "95 CI  L =       n/a\n"
              "95 CI  H =       n/a\n"
              "No simulated nest matched the observed count at any proportion with a positive prior weight.\n");

    // Where the prior is the cause, the line says so.
    Estimate priorZero = plain_estimate();
    for (float& w : priorZero.weight) w = 0.5f;
    // Value-initialised, so every prior weight is 0. form_posterior then records priorZero, and
    // the report gives that as the reason instead.
    PriorGrid zero{};
    form_posterior(zero, priorZero);
    EXPECT_FALSE(priorZero.posteriorFormed);
    EXPECT_TRUE(priorZero.priorZero);
    const std::string text = report_of(priorZero);
    EXPECT_EQ(text.substr(text.find("95 CI  H")), "95 CI  H =       n/a\nNo posterior: every prior weight is 0; give the "
                                                  "proportions deemed possible a positive weight in the prior.\n");
}

TEST(Grid, CountdownIsWrittenBeforeEachProportion) {
    const std::string folder = make_scratch_folder();
    const std::string path = folder + "/countdown";
    // Opened for update in binary, so the bytes read back are exactly those written.
    FILE* countdown = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(countdown, nullptr);
    const DataSet data = data_from_texts(NestTexts{"0", "1 1 0", uniform_prior_text()});
    RandomSource random;
    float weight[GRID_POINTS];
    auto grid = std::make_unique<FastGrid>();
    prepare_fast_grid(data, *grid);
    // The second argument is the observed count, 0 here; the last is the stream the countdown goes
    // to.
    EXPECT_TRUE(run_likelihood_grid(*grid, 0, random, weight, countdown));
    std::fclose(countdown);
    std::string expected;
    // Each proportion index from 100 down to 0 is written in a four-wide field with no separator:
    // 101 fields and 404 characters in all.
    for (int k = 100; k >= 0; --k) {
        char number[8];
        std::snprintf(number, sizeof number, "%4d", k);
        expected += number;
    }
    EXPECT_EQ(read_file(path), expected);
    EXPECT_EQ(expected.substr(0, 8), " 100  99");
    EXPECT_EQ(expected.substr(expected.size() - 4), "   0");
}

TEST(Grid, NestsWhoseLikelihoodIsFlat) {
    // No offspring: every count is 0, as is ngd. No loci: every offspring is
    // compatible, as are all the observed ones. Either way each proportion
    // gets 10000 single additions of 0.0001, which make 1.0000535.
    NestTexts noOffspring = tiny_nest();
    noOffspring.genotypes = "10 12 0  0 1 2 3 1 4 0 2";
    const NestTexts noLoci{"0", "10 12 7", uniform_prior_text()};
    auto grid = std::make_unique<FastGrid>();
    for (const NestTexts& texts : {noOffspring, noLoci}) {
        // Each nest runs once with no implementation forced and again with the one named "plain".
        // Both must match the expected weights to the last bit.
        for (const Implementation* forced : {static_cast<const Implementation*>(nullptr), find_implementation("plain")}) {
            DataSet data = data_from_texts(texts);
            // Weights 0, 1, 2, 3, 4 repeating, so a fifth of the points have no prior mass and the
            // others are unequal.
            for (int k = 0; k < GRID_POINTS; ++k) data.prior.weight[k] = static_cast<float>(k % 5);
            Estimate estimate;
            ASSERT_TRUE(estimate_nest(data, 12345u, nullptr, *grid, estimate, forced));
            // The posterior is the normalised prior.
            float total = 0.0f;
            for (int k = 0; k < GRID_POINTS; ++k) {
                // The expected total: each prior weight times the flat likelihood, rounded to
                // single, then summed in double and rounded after each step.
                total = static_cast<float>(static_cast<double>(total) + static_cast<float>(data.prior.weight[k] * static_cast<double>(1.0000535f)));
            }
            for (int k = 0; k < GRID_POINTS; ++k) {
                const float weighted = static_cast<float>(data.prior.weight[k] * static_cast<double>(1.0000535f));
                // Each posterior weight must equal its weighted value over that total, divided in
                // double and rounded once to float.
                ASSERT_EQ(estimate.weight[k], static_cast<float>(static_cast<double>(weighted) / total)) << k;
            }
        }
    }
    float sum = 0.0f;
    // Confirms the flat likelihood used above: REPLICATES additions of MATCH_WEIGHT, each done in
    // double and rounded to single.
    for (int i = 0; i < REPLICATES; ++i) sum = static_cast<float>(sum + static_cast<double>(MATCH_WEIGHT));
    EXPECT_EQ(sum, 1.0000535f);
}

TEST(Grid, ProportionOneMatchesOnlyAFullyCompatibleNest) {
    const DataSet data = data_from_texts(tiny_nest());  // 4 of 6 compatible
    RandomSource random;
    random_seed(random, 99u);
    float weight[GRID_POINTS];
    auto grid = std::make_unique<FastGrid>();
    prepare_fast_grid(data, *grid);
    // With 4 observed, no replicate at proportion 1 matches, so the weight there is exactly 0.
    // With all 6, every replicate matches and the weight is the full 1.0000535.
    ASSERT_TRUE(run_likelihood_grid(*grid, 4, random, weight, nullptr));
    EXPECT_EQ(weight[100], 0.0f);
    // Reseeding starts the second grid run from the same random state as the first.
    random_seed(random, 99u);
    ASSERT_TRUE(run_likelihood_grid(*grid, 6, random, weight, nullptr));
    EXPECT_EQ(weight[100], 1.0000535f);
}

// The example nest at fixed seeds: the report pinned byte for byte, as the
// program printed it when these files were made. (That every implementation
// gives the plain grid's weights is the fast grid's own test.)
TEST(GoldenReports, TheExampleNestAtFixedSeeds) {
    const std::string examples = std::string(NESTPROP_SOURCE_DIR) + "/examples/";
    const std::string paths[DATA_FILE_COUNT] = {examples + "alledata.txt", examples + "genedata.txt",
                                                examples + "priordis.txt"};
    // These pointers point into paths, which stays alive for the whole test.
    const char* const names[DATA_FILE_COUNT] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
    // Held in static storage rather than on the test's stack.
    static DataSet data;
    ASSERT_EQ(read_data_paths(data, names).outcome, ReadOutcome::Accepted);
    auto grid = std::make_unique<FastGrid>();
    for (const uint32_t seed : {1u, 20261212u, 4294967295u}) {
        SCOPED_TRACE(seed);
        const std::string golden =
            read_file(std::string(NESTPROP_SOURCE_DIR) + "/tests/golden/example-seed-" + std::to_string(seed) + ".txt");
        // The comparison starts at the report's two blank lines and skips anything the golden file
        // holds before them. A file without that marker makes substr throw.
        const std::string expected = golden.substr(golden.find("\n\nNGd"));
        Estimate estimate;
        ASSERT_TRUE(estimate_nest(data, seed, nullptr, *grid, estimate));
        char report[REPORT_CAPACITY];
        EXPECT_EQ(std::string(report, format_report(estimate, report)), expected);
    }
}

TEST(Report, TheRulesLineFollowsTheSixWhenSomethingWasAllowedOrMissing) {
    struct Case {
        const char* what;
        TypingRules rules;
        int untyped;
        int leftOut;
        const char* line;  // after the six lines; empty for none
    };
    // Worked numbers: 4 offspring over 10 loci give the 40 offspring genotypes, and the left-out
    // loci stored as 3 and 6 print as 4 and 7. A line appears when the tolerance is above 0 or any
    // genotype is untyped. Tolerance 1 is worded "locus", any other "loci".
    const Case cases[] = {
        {"classic", CLASSIC_RULES, 0, 0, ""},
        {"a missing code that does not occur", TypingRules{true, -1, 0}, 0, 0, ""},
        {"tolerance 1", TypingRules{false, 0, 1}, 0, 0, "Tolerance 1 excluding locus; 0 of 40 offspring genotypes untyped; no loci left out.\n"},
        {"untyped offspring", TypingRules{true, -1, 0}, 3, 0, "Tolerance 0 excluding loci; 3 of 40 offspring genotypes untyped; no loci left out.\n"},
        {"loci left out", TypingRules{true, 0, 2}, 12, 2, "Tolerance 2 excluding loci; 12 of 40 offspring genotypes untyped; loci left out: 4, 7.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Estimate estimate = plain_estimate();
        estimate.rules = c.rules;
        estimate.locusCount = 10;
        estimate.untypedOffspringGenotypes = c.untyped;
        estimate.lociLeftOut = c.leftOut;
        estimate.leftOut[0] = 3;
        estimate.leftOut[1] = 6;
        EXPECT_EQ(report_of(estimate),
                  std::string("\n\nNGd =  0.1836\n"
                              "ngd =    3  of    4  (0.7500)\n"
                              "MostLike =   -0.2500\n"
                              "Expected =    0.6250\n"
                              "95 CI  L =    0.0000\n"
                              "95 CI  H =    1.0000\n") +
                      c.line);
    }
}

TEST(Report, ObservedStatisticsCountTheUntypedAndTheLociLeftOut) {
    // Passing -1 as the missing code makes the -1 entries read as untyped genotypes rather than as
    // refused codes.
    const int32_t missing = -1;
    const DataSet data = data_from_texts(
        NestTexts{"2  3 0.5 0.25 0.25  3 0.25 0.25 0.5", "0 0 3\n0 0  -1 2\n0 1  1 0\n-1 -1  0 0\n1 -1  -1 -1\n",
                  uniform_prior_text()},
        &missing);
    Estimate estimate;
    compute_observed_statistics(data, estimate, TypingRules{true, -1, 0});
    EXPECT_EQ(estimate.untypedOffspringGenotypes, 3);
    EXPECT_EQ(estimate.lociLeftOut, 1);
    EXPECT_EQ(estimate.leftOut[0], 1);
    EXPECT_EQ(estimate.NGd, 0.75f);  // locus 1 alone
    EXPECT_EQ(estimate.ngd, 3);      // offspring 1 compatible, 2 and 3 untyped where it counts
}

}  // namespace
