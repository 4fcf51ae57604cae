// The study design's nests: what the generator draws (descent, allele
// frequencies, untyped genotypes, typing errors), and that the draws are
// fixed by the key alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/design.h"
#include "model/compatibility.h"
#include "test_support.h"

namespace {

// Builds a design population from the tiny nest: its locus count, allele counts and frequencies.
// It adds sample sizes of 10 and 12 and a flat prior with every weight 1.
DesignPopulation tiny_population() {
    const DataSet data = data_from_texts(tiny_nest());
    DesignPopulation population{};
    population.locusCount = data.alleles.locusCount;
    for (int l = 0; l < data.alleles.locusCount; ++l) {
        population.alleleCount[l] = data.alleles.alleleCount[l];
        std::memcpy(population.frequency[l], data.alleles.frequency[l], sizeof population.frequency[l]);
    }
    population.firstSampleSize = 10;
    population.secondSampleSize = 12;
    for (float& weight : population.prior.weight) weight = 1.0f;
    return population;
}

// Four loci, to match the 4 given to design_key in every test. The proportion is fixed, not drawn.
// Untyped and error rates default to 0.
DesignReplicate setting(double proportion, int offspring, double untyped = 0, double errors = 0) {
    return DesignReplicate{4, offspring, false, proportion, 1, untyped, errors};
}

TEST(DesignNests, DescendedOffspringAreCompatibleWithoutTypingErrors) {
    const DesignPopulation population = tiny_population();
    // Static: one data set reused by every draw in the loop.
    static DataSet data;
    // Each replicate uses its own key, the last argument, so 200 different nests are drawn at each
    // proportion.
    for (int r = 1; r <= 200; ++r) {
        double proportion = 0;
        int descended = 0;
        draw_design_nest(population, setting(1.0, 30), design_key(5, 4, 30, false, 1.0, r), data, proportion,
                         descended);
        ASSERT_EQ(descended, 30);
        // At proportion 1 with no typing errors, every offspring descends from the candidate, so
        // all 30 must be compatible with it.
        ASSERT_EQ(count_compatible_offspring(data), 30) << "replicate " << r;
        draw_design_nest(population, setting(0.0, 30), design_key(5, 4, 30, false, 0.0, r), data, proportion,
                         descended);
        ASSERT_EQ(descended, 0);
    }
}

TEST(DesignNests, UnrelatedOffspringCarryThePopulationsFrequencies) {
    const DesignPopulation population = tiny_population();
    static DataSet data;
    // Counts of allele codes, indexed by code: 4 loci with room for codes 0 to 4.
    std::vector<std::vector<double>> counts(4, std::vector<double>(5, 0.0));
    double copies = 0;
    for (int r = 1; r <= 400; ++r) {
        double proportion = 0;
        int descended = 0;
        // At proportion 0 every offspring is unrelated, so its alleles should follow the
        // population frequencies.
        draw_design_nest(population, setting(0.0, 50), design_key(9, 4, 50, false, 0.0, r), data, proportion,
                         descended);
        for (int i = 0; i < 50; ++i) {
            for (int l = 0; l < 4; ++l) {
                ++counts[l][static_cast<size_t>(data.offspring[i][l].first)];
                ++counts[l][static_cast<size_t>(data.offspring[i][l].second)];
            }
        }
        // 50 offspring with two gene copies each make 100 copies a replicate, and 400 replicates
        // make 40,000.
        copies += 100;
    }
    // 40,000 gene copies a locus: a standard error of at most 0.0025.
    for (int l = 0; l < 4; ++l) {
        for (int a = 0; a < population.alleleCount[l]; ++a) {
            // The worst case p = 0.5 gives a standard error of sqrt(0.25 / 40000) = 0.0025. The
            // tolerance of 0.01 is therefore four standard errors.
            EXPECT_NEAR(counts[l][static_cast<size_t>(a)] / copies, population.frequency[l][a], 0.01)
                << "locus " << l << ", allele " << a;
        }
    }
}

TEST(DesignNests, UntypedGenotypesAndTypingErrorsAtTheirRates) {
    const DesignPopulation population = tiny_population();
    static DataSet data;
    double untyped = 0, genotypes = 0, incompatible = 0, offspring = 0;
    for (int r = 1; r <= 300; ++r) {
        double proportion = 0;
        int descended = 0;
        draw_design_nest(population, setting(1.0, 20, 0.1, 0.0), design_key(3, 4, 20, false, 1.0, r), data,
                         proportion, descended);
        for (int i = 0; i < 20; ++i) {
            // An untyped genotype is marked by -1 as its first code. The rate is measured over 300
            // × 80 = 24,000 genotypes against 0.1 ± 0.01.
            for (int l = 0; l < 4; ++l) untyped += data.offspring[i][l].first == -1;
        }
        genotypes += 80;
        // Every allele of a true offspring mistyped with chance 0.05: some
        // become incompatible with their own candidate.
        draw_design_nest(population, setting(1.0, 20, 0.0, 0.05), design_key(4, 4, 20, false, 1.0, r), data,
                         proportion, descended);
        incompatible += 20 - count_compatible_offspring(data);
        offspring += 20;
    }
    EXPECT_NEAR(untyped / genotypes, 0.1, 0.01);
    // The bounds are loose on purpose of the model: errors must exclude some true offspring, but
    // far fewer than half.
    EXPECT_GT(incompatible / offspring, 0.05);
    EXPECT_LT(incompatible / offspring, 0.5);
}

TEST(DesignNests, TheKeyAloneFixesTheNest) {
    const DesignPopulation population = tiny_population();
    static DataSet first, again, other;
    double p1 = 0, p2 = 0, p3 = 0;
    int d1 = 0, d2 = 0, d3 = 0;
    // True as the third field with a proportion of 0: the proportion is drawn, and the comment
    // below says a drawn one lands on a grid point.
    DesignReplicate fromPrior{4, 12, true, 0.0, 7, 0.05, 0.01};
    draw_design_nest(population, fromPrior, design_key(11, 4, 12, true, 0.0, 7), first, p1, d1);
    draw_design_nest(population, fromPrior, design_key(11, 4, 12, true, 0.0, 7), again, p2, d2);
    draw_design_nest(population, fromPrior, design_key(11, 4, 12, true, 0.0, 8), other, p3, d3);
    // The same key, given twice, must give the same nest and the same proportion. Key 8 must give
    // a different nest.
    EXPECT_TRUE(same_data_set(first, again));
    EXPECT_EQ(p1, p2);
    EXPECT_FALSE(same_data_set(first, other));
    // A drawn proportion is a grid point.
    EXPECT_EQ(p1, std::round(p1 * 100) / 100);
    // The setting is part of the key: a drawn and a fixed proportion differ.
    EXPECT_NE(design_key(11, 4, 12, true, 0.0, 7), design_key(11, 4, 12, false, 0.0, 7));
    // Changing the first part of the key, 11 to 12, changes the seed derived from it.
    EXPECT_NE(design_replicate_seed(design_key(11, 4, 12, true, 0.0, 7)),
              design_replicate_seed(design_key(12, 4, 12, true, 0.0, 7)));
}

}  // namespace
