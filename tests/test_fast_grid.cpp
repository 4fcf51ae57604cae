// Every implementation against the plain steps, replicate by replicate and
// grid by grid: the same simulated counts and the same generator state,
// over many random nests that reach every branch of the fast path; and the
// implementation list with its boundaries.
#include <gtest/gtest.h>

#include <cctype>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "app/run_driver.h"
#include "model/compatibility.h"
#include "model/fast_grid.h"
#include "test_support.h"

namespace {

constexpr int MAX_TESTED_IMPLEMENTATIONS = 16;

// Every implementation this processor runs, side by side with the plain
// steps, on the same stream of proportions.
// Under classic rules the plain steps are the model's own; under a missing
// code or a tolerance, the plain steps written from those rules.
void compare_replicates(const DataSet& data, FastGrid& grid, uint32_t seed, int replicates, Generator& generator,
                        const TypingRules& rules = CLASSIC_RULES) {
    prepare_fast_grid(data, grid, nullptr, rules);
    RandomSource plain;
    RandomSource fast[MAX_TESTED_IMPLEMENTATIONS];
    random_seed(plain, seed);
    for (RandomSource& source : fast) random_seed(source, seed);
    for (int r = 0; r < replicates; ++r) {
        const int k = r % 3 == 0 ? (r % 2 == 0 ? 0 : 100) : generator.below(GRID_POINTS);
        const float p = static_cast<float>(k / 100.0);
        const int expected = plain_replicate(data, rules, plain, p);
        for (int c = 0; c < IMPLEMENTATION_COUNT; ++c) {
            const Implementation& implementation = IMPLEMENTATIONS[c];
            if (!implementation_fits(implementation, grid)) continue;
            const int got = implementation.replicate(grid, fast[c], p);
            ASSERT_EQ(got, expected) << implementation.name << ", replicate " << r << " at p = " << p;
            ASSERT_EQ(fast[c].state, plain.state) << implementation.name << ", replicate " << r << " at p = " << p;
        }
    }
}

TEST(FastGrid, MatchesThePlainStepsReplicateByReplicate) {
    const Shape shapes[] = {
        {"random nests", -1, -1, RANDOM_SIZE, RANDOM_SIZE, 60, 300},
        {"no loci", 0, -1, RANDOM_SIZE, RANDOM_SIZE, 5, 200},
        {"no offspring", -1, 0, RANDOM_SIZE, RANDOM_SIZE, 5, 200},
        {"both sample sizes zero", -1, -1, 0, 0, 5, 200},
        {"negative sample sizes", -1, -1, -5, -2147483647 - 1, 5, 200},
        {"sample sizes of one", -1, -1, 1, 1, 5, 300},
        {"full capacity", MAX_LOCI, MAX_OFFSPRING, 100, 80, 1, 40},
        // Panels past 25 loci: small samples keep the plain steps quick.
        {"26 to 255 loci", MANY_LOCI, -1, 3, 4, 20, 100},
        {"31 loci, the windows' limit", 31, 40, 5, 6, 4, 200},
        {"32 loci, one past it", 32, 40, 5, 6, 4, 200},
        {"a locus's draws filling one jump block", 3, 20, JUMP_BLOCK / 4, JUMP_BLOCK / 4, 2, 40},
        {"a locus's draws one past a jump block", 3, 20, JUMP_BLOCK / 4, JUMP_BLOCK / 4 + 1, 2, 40},
        {"samples past the hit tables", 2, 30, 40000, 3, 2, 6},
        // Nests whose draws all fit one window, up to its last position.
        {"four loci, six offspring", 4, 6, RANDOM_SIZE, RANDOM_SIZE, 20, 300},
        {"seven loci, four offspring", 7, 4, RANDOM_SIZE, RANDOM_SIZE, 10, 300},
        {"one locus, 21 offspring", 1, 21, RANDOM_SIZE, RANDOM_SIZE, 10, 300},
        {"no loci, 64 offspring", 0, 64, RANDOM_SIZE, RANDOM_SIZE, 3, 100},
        {"two loci, one offspring", 2, 1, RANDOM_SIZE, RANDOM_SIZE, 10, 300},
        // Broods past the classic 200 offspring, up to the capacity.
        {"a brood of 201", -1, 201, RANDOM_SIZE, RANDOM_SIZE, 3, 100},
        {"a brood of 600", 12, 600, 40, 35, 2, 60},
        {"a brood of 1,000", -1, 1000, RANDOM_SIZE, RANDOM_SIZE, 2, 40},
    };
    auto grid = std::make_unique<FastGrid>();
    Generator generator(20261211);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        for (int nest = 0; nest < shape.nests; ++nest) {
            SCOPED_TRACE(nest);
            DataSet data;
            generator.fill(shape, data);
            compare_replicates(data, *grid, static_cast<uint32_t>(generator.below(1 << 30)) * 4u + 1u,
                               shape.replicates, generator);
            if (HasFatalFailure()) return;
        }
    }
}

// Missing codes and tolerances: random nests with untyped genotypes, of
// offspring and of the candidate, under tolerances 0 to 3. Where every
// offspring is typed at every locus in use and nothing is tolerated, the
// classic implementations run on the loci in use, and are compared too.
TEST(FastGrid, MissingCodesAndTolerancesMatchThePlainRules) {
    struct RulesShape {
        const char* what;
        Shape shape;
        double offspringShare;
        double candidateShare;
        int tolerance;
    };
    const RulesShape shapes[] = {
        {"untyped offspring genotypes, tolerance 1", {"", -1, -1, RANDOM_SIZE, RANDOM_SIZE, 20, 200}, 0.05, 0.0, 1},
        {"untyped offspring and candidate, no tolerance", {"", -1, -1, RANDOM_SIZE, RANDOM_SIZE, 15, 200}, 0.1, 0.2, 0},
        {"untyped candidate only: the classic walk on fewer loci", {"", -1, -1, RANDOM_SIZE, RANDOM_SIZE, 10, 200}, 0.0, 0.3, 0},
        {"tolerance 2, all typed", {"", -1, -1, RANDOM_SIZE, RANDOM_SIZE, 10, 200}, 0.0, 0.0, 2},
        {"tolerance 3 and many untyped", {"", -1, -1, RANDOM_SIZE, RANDOM_SIZE, 10, 200}, 0.4, 0.1, 3},
        {"a tolerance past the loci", {"", 3, 30, 10, 12, 5, 200}, 0.1, 0.0, 25},
        {"full capacity", {"", MAX_LOCI, MAX_OFFSPRING, 100, 80, 2, 40}, 0.05, 0.05, 1},
        {"26 to 255 loci, tolerance 2", {"", MANY_LOCI, -1, 3, 4, 12, 100}, 0.05, 0.05, 2},
        {"26 to 255 loci, untyped, no tolerance", {"", MANY_LOCI, -1, 3, 4, 8, 100}, 0.1, 0.1, 0},
        {"a tolerance of 255", {"", MANY_LOCI, 20, 3, 4, 3, 100}, 0.1, 0.0, MAX_TOLERANCE},
        {"every genotype untyped", {"", 4, 10, 10, 12, 3, 100}, 1.0, 1.0, 1},
        {"a brood of 600, tolerance 1", {"", 10, 600, 30, 30, 2, 40}, 0.05, 0.1, 1},
        {"a brood of 1,000, untyped, no tolerance", {"", 8, 1000, 30, 30, 2, 30}, 0.05, 0.1, 0},
    };
    auto grid = std::make_unique<FastGrid>();
    Generator generator(20261212);
    for (const RulesShape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        for (int nest = 0; nest < shape.shape.nests; ++nest) {
            SCOPED_TRACE(nest);
            DataSet data;
            generator.fill(shape.shape, data);
            const int32_t code = nest % 2 == 0 ? -1 : 999;
            generator.mark_untyped(data, code, shape.offspringShare, shape.candidateShare);
            compare_replicates(data, *grid, static_cast<uint32_t>(generator.below(1 << 30)) * 4u + 3u,
                               shape.shape.replicates, generator, TypingRules{true, code, shape.tolerance});
            if (HasFatalFailure()) return;
        }
    }
}

TEST(FastGrid, ParentFrequenciesThatOverflow) {
    // 3e38 + 3e38 overflows to infinity in single: every draw is a hit.
    DataSet data;
    clear_data_set(data, 2);
    data.alleles.locusCount = 2;
    data.alleles.alleleCount[0] = 2;
    data.alleles.frequency[0][0] = 3e38f;
    data.alleles.frequency[0][1] = 3e38f;
    data.alleles.alleleCount[1] = 2;
    data.alleles.frequency[1][0] = -3e38f;
    data.alleles.frequency[1][1] = -3e38f;
    data.parent[0] = Genotype{0, 1};
    data.parent[1] = Genotype{1, 0};
    data.firstSampleSize = 7;
    data.secondSampleSize = 9;
    data.offspringCount = 50;
    auto grid = std::make_unique<FastGrid>();
    Generator generator(5);
    compare_replicates(data, *grid, 4242u, 500, generator);
}

TEST(FastGrid, MatchesAreCountedAsReplicateByReplicate) {
    DataSet data = data_from_texts(tiny_nest());
    auto grid = std::make_unique<FastGrid>();
    prepare_fast_grid(data, *grid);
    for (int c = 0; c < IMPLEMENTATION_COUNT; ++c) {
        const Implementation& implementation = IMPLEMENTATIONS[c];
        if (!implementation_fits(implementation, *grid)) continue;
        SCOPED_TRACE(implementation.name);
        RandomSource one;
        RandomSource many;
        random_seed(one, 777u);
        random_seed(many, 777u);
        int expected = 0;
        for (int r = 0; r < 500; ++r) expected += implementation.replicate(*grid, one, 0.5f) == 4;
        EXPECT_EQ(implementation.matches(*grid, many, 0.5f, 4, 500), expected);
        EXPECT_EQ(many.state, one.state);
    }
}

// A nest of `loci` loci and `offspring` offspring with small samples, so
// that a whole plain grid takes well under a second.
DataSet small_nest(int loci, int offspring, uint64_t seed) {
    Generator generator(seed);
    DataSet data;
    generator.fill(Shape{"small", loci, offspring, 5, 6, 1, 0}, data);
    return data;
}

// A nest of many loci with small samples, untyped genotypes marked -1.
DataSet sized_nest(int loci, int offspring, int32_t first, int32_t second, uint64_t seed, double untypedShare) {
    Generator generator(seed);
    DataSet data;
    generator.fill(Shape{"sized", loci, offspring, first, second, 1, 0}, data);
    if (untypedShare > 0) generator.mark_untyped(data, -1, untypedShare, untypedShare);
    return data;
}

// A small nest with untyped genotypes marked -1.
DataSet untyped_nest(int loci, int offspring, uint64_t seed, double share, double candidateShare) {
    Generator generator(seed);
    DataSet data;
    generator.fill(Shape{"untyped", loci, offspring, 5, 6, 1, 0}, data);
    generator.mark_untyped(data, -1, share, candidateShare);
    return data;
}

// Whole grids, 101 proportions of 10000 replicates, where every rare event
// happens: a descent draw exactly on the proportion's threshold (one draw
// in 32768), windows crossed, loci redrawn late; under classic rules and
// with untyped genotypes and tolerances. Every implementation must give
// the plain grid's weights and leave the generator where it does.
struct GridCase {
    const char* what;
    DataSet data;
    TypingRules rules;
    float weight[GRID_POINTS];  // the plain grid's
    uint32_t state;             // the generator after it
};

const std::vector<GridCase>& grid_cases() {
    static std::vector<GridCase> cases;
    if (!cases.empty()) return cases;
    const TypingRules untyped0{true, -1, 0};
    const TypingRules untyped1{true, -1, 1};
    const TypingRules tolerance2{true, -1, 2};
    const Implementation* plain = find_implementation("plain");
    auto grid = std::make_unique<FastGrid>();
    const auto add = [&](const char* what, const DataSet& data, const TypingRules& rules) {
        cases.emplace_back();
        GridCase& c = cases.back();
        c.what = what;
        c.data = data;
        c.rules = rules;
        Estimate observed;
        compute_observed_statistics(c.data, observed, c.rules);
        prepare_fast_grid(c.data, *grid, plain, c.rules);
        RandomSource random;
        random_seed(random, 20261212u);
        run_likelihood_grid(*grid, observed.ngd, random, c.weight, nullptr);
        c.state = random.state;
    };
    cases.reserve(10);
    add("the tiny nest: 54 draws", data_from_texts(tiny_nest()), CLASSIC_RULES);
    add("no loci, 64 offspring: 64 draws, the whole-nest limit", small_nest(0, 64, 1), CLASSIC_RULES);
    add("no loci, 65 offspring: one draw past it", small_nest(0, 65, 2), CLASSIC_RULES);
    add("4 loci, 7 offspring: 63 draws", small_nest(4, 7, 3), CLASSIC_RULES);
    add("2 loci, 13 offspring: 65 draws", small_nest(2, 13, 4), CLASSIC_RULES);
    add("3 loci, 24 offspring: several windows", small_nest(3, 24, 5), CLASSIC_RULES);
    add("untyped genotypes, no tolerance", untyped_nest(5, 12, 6, 0.1, 0.2), untyped0);
    add("untyped genotypes, a tolerance of 1", untyped_nest(6, 15, 7, 0.1, 0.2), untyped1);
    add("no untyped genotype, a tolerance of 2", small_nest(6, 10, 8), tolerance2);
    add("the candidate untyped at two loci, a tolerance of 1", untyped_nest(4, 9, 9, 0.0, 0.5), untyped1);
    return cases;
}

class WholeGrids : public testing::TestWithParam<int> {};

TEST_P(WholeGrids, MatchThePlainGrid) {
    const Implementation& implementation = IMPLEMENTATIONS[GetParam()];
    if (!implementation_supported(implementation)) {
        GTEST_SKIP() << implementation.name << " needs instructions this processor lacks";
    }
    auto grid = std::make_unique<FastGrid>();
    int ran = 0;
    for (const GridCase& c : grid_cases()) {
        SCOPED_TRACE(c.what);
        prepare_fast_grid(c.data, *grid, &implementation, c.rules);
        if (grid->implementation != &implementation) continue;  // not a shape it simulates
        ++ran;
        Estimate observed;
        compute_observed_statistics(c.data, observed, c.rules);
        RandomSource random;
        random_seed(random, 20261212u);
        float weight[GRID_POINTS];
        ASSERT_TRUE(run_likelihood_grid(*grid, observed.ngd, random, weight, nullptr));
        for (int k = 0; k < GRID_POINTS; ++k) EXPECT_EQ(weight[k], c.weight[k]) << "k = " << k;
        EXPECT_EQ(random.state, c.state);
    }
    EXPECT_GT(ran, 0) << implementation.name << " simulated none of the nests";
}

// Whole grids past 25 loci, every fitting implementation in one process
// (their plain grids are the dear part).
TEST(FastGrid, WholeGridsOfManyLociMatchThePlainGrid) {
    const struct {
        const char* what;
        DataSet data;
        TypingRules rules;
    } cases[] = {
        {"40 loci, samples of 1 and 2", sized_nest(40, 12, 1, 2, 10, 0.0), CLASSIC_RULES},
        {"64 loci, untyped genotypes, a tolerance of 1", sized_nest(64, 8, 1, 2, 11, 0.05), TypingRules{true, -1, 1}},
    };
    auto grid = std::make_unique<FastGrid>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Estimate observed;
        compute_observed_statistics(c.data, observed, c.rules);
        prepare_fast_grid(c.data, *grid, find_implementation("plain"), c.rules);
        RandomSource expectedRandom;
        random_seed(expectedRandom, 7u);
        float expected[GRID_POINTS];
        ASSERT_TRUE(run_likelihood_grid(*grid, observed.ngd, expectedRandom, expected, nullptr));
        int ran = 0;
        for (int i = 0; i < IMPLEMENTATION_COUNT - 1; ++i) {
            const Implementation& implementation = IMPLEMENTATIONS[i];
            prepare_fast_grid(c.data, *grid, &implementation, c.rules);
            if (grid->implementation != &implementation) continue;  // not for this processor or nest
            SCOPED_TRACE(implementation.name);
            ++ran;
            RandomSource random;
            random_seed(random, 7u);
            float weight[GRID_POINTS];
            ASSERT_TRUE(run_likelihood_grid(*grid, observed.ngd, random, weight, nullptr));
            for (int k = 0; k < GRID_POINTS; ++k) EXPECT_EQ(weight[k], expected[k]) << "k = " << k;
            EXPECT_EQ(random.state, expectedRandom.state);
        }
        EXPECT_GT(ran, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(FastGrid, WholeGrids, testing::Range(0, IMPLEMENTATION_COUNT),
                         [](const testing::TestParamInfo<int>& entry) {
                             std::string name = IMPLEMENTATIONS[entry.param].name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

TEST(FastGrid, TheListAndItsBoundaries) {
    // The plain steps are an entry, last; names are unique and found.
    ASSERT_GT(IMPLEMENTATION_COUNT, 1);
    EXPECT_STREQ(IMPLEMENTATIONS[IMPLEMENTATION_COUNT - 1].name, "plain");
    for (int i = 0; i < IMPLEMENTATION_COUNT; ++i) {
        EXPECT_EQ(find_implementation(IMPLEMENTATIONS[i].name), &IMPLEMENTATIONS[i]);
    }
    EXPECT_EQ(find_implementation("avx1024"), nullptr);
    EXPECT_TRUE(implementation_supported(*find_implementation("baseline")));

    // The whole-nest simulation fits up to 64 draws, not one more.
    auto grid = std::make_unique<FastGrid>();
    struct Fit {
        int loci;
        int offspring;
        bool fits;
    };
    const Fit fits[] = {{0, 64, true}, {0, 65, false}, {4, 7, true}, {2, 13, false}, {6, 5, false}, {3, 9, true}};
    for (int i = 0; i < IMPLEMENTATION_COUNT; ++i) {
        const Implementation& implementation = IMPLEMENTATIONS[i];
        if (!implementation_supported(implementation)) continue;
        SCOPED_TRACE(implementation.name);
        for (const Fit& fit : fits) {
            const DataSet data = small_nest(fit.loci, fit.offspring, 9);
            prepare_fast_grid(data, *grid, &implementation);
            const bool whole = implementation.simulation == Simulation::WholeNest;
            // Classic rules: the tolerant walk is never needed.
            const bool expected = implementation.simulation != Simulation::Tolerant && (!whole || fit.fits);
            EXPECT_EQ(implementation_fits(implementation, *grid), expected)
                << fit.loci << " loci, " << fit.offspring << " offspring";
            EXPECT_EQ(grid->implementation == &implementation, expected);
        }
    }
}

// The windows take up to 31 loci; past that, every nest still has a fast
// implementation offspring by offspring.
TEST(FastGrid, WindowsUpTo31LociAndAFastImplementationForEveryShape) {
    auto grid = std::make_unique<FastGrid>();
    for (const int loci : {31, 32, MAX_LOCI}) {
        SCOPED_TRACE(loci);
        const DataSet data = small_nest(loci, 30, 12);
        for (int i = 0; i < IMPLEMENTATION_COUNT; ++i) {
            const Implementation& implementation = IMPLEMENTATIONS[i];
            if (!implementation_supported(implementation) || implementation.simulation != Simulation::Windows) continue;
            prepare_fast_grid(data, *grid, &implementation);
            EXPECT_EQ(implementation_fits(implementation, *grid), loci <= WINDOW_MAX_LOCI) << implementation.name;
        }
        for (const TypingRules rules : {CLASSIC_RULES, TypingRules{true, -1, 3}}) {
            prepare_fast_grid(data, *grid, nullptr, rules);
            EXPECT_NE(grid->implementation->simulation, Simulation::Plain) << grid->implementation->name;
            EXPECT_TRUE(implementation_fits(*grid->implementation, *grid));
        }
    }
}

TEST(FastGrid, TheChosenImplementationFits) {
    auto grid = std::make_unique<FastGrid>();
    // Quick replicates: the implementations are timed, and one that fits is
    // kept; never the plain steps.
    DataSet data = data_from_texts(tiny_nest());
    prepare_fast_grid(data, *grid);
    EXPECT_TRUE(implementation_fits(*grid->implementation, *grid)) << grid->implementation->name;
    EXPECT_NE(grid->implementation->simulation, Simulation::Plain);
    // Replicates too long to time (two million draws a locus): the first
    // that fits in priority order, by windows from WINDOW_MIN_OFFSPRING
    // offspring on, where the processor has windows.
    const Implementation* widestWindows = nullptr;
    const Implementation* widestOffspring = nullptr;
    for (int i = IMPLEMENTATION_COUNT - 1; i >= 0; --i) {
        const Implementation& implementation = IMPLEMENTATIONS[i];
        if (!implementation_supported(implementation)) continue;
        if (implementation.simulation == Simulation::Windows) widestWindows = &implementation;
        if (implementation.simulation == Simulation::Offspring) widestOffspring = &implementation;
    }
    data.firstSampleSize = 1000000;
    for (const int offspring : {WINDOW_MIN_OFFSPRING - 1, WINDOW_MIN_OFFSPRING}) {
        SCOPED_TRACE(offspring);
        data.offspringCount = offspring;
        prepare_fast_grid(data, *grid);
        const bool windows = offspring >= WINDOW_MIN_OFFSPRING && widestWindows != nullptr;
        EXPECT_EQ(grid->implementation, windows ? widestWindows : widestOffspring) << grid->implementation->name;
    }
}

TEST(FastGrid, CountHitsAcrossBlocks) {
    auto grid = std::make_unique<FastGrid>();
    DataSet data;
    clear_data_set(data, 0);
    prepare_fast_grid(data, *grid);
    for (int64_t draws : {int64_t{0}, int64_t{1}, int64_t{15}, int64_t{JUMP_BLOCK}, int64_t{JUMP_BLOCK} + 1, int64_t{3 * JUMP_BLOCK + 17}}) {
        for (int32_t threshold : {0, 1, 9830, 32767, 32768}) {
            SCOPED_TRACE(draws);
            SCOPED_TRACE(threshold);
            uint32_t state = 0xDEADBEEFu;
            int64_t expected = 0;
            for (int64_t i = 0; i < draws; ++i) {
                state = random_step(state);
                expected += random_output(state) < threshold;
            }
            EXPECT_EQ(count_hits(*grid, 0xDEADBEEFu, draws, threshold), expected);
        }
    }
}

}  // namespace
