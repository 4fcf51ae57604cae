// Times whole runs of the likelihood grid, the implementation the program
// chooses against the plain steps, on several nest shapes; checks that they
// give the same weights, and prints the times and the ratio, then every
// route that fits the nest with its own ratio to the plain steps.
//   grid_bench                   all three shapes, plain and chosen
//   grid_bench fast              every implementation but plain, each forced
//   grid_bench fast wide         the same, for the shapes whose name starts so
//   grid_bench fast wide avx2    and only the implementation of that name
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/run_driver.h"
#include "bench/drawn_nest.h"
#include "model/compatibility.h"
#include "data/data_set.h"
#include "model/fast_grid.h"

namespace {

struct NestShape {
    const char* name;
    int loci;
    int32_t firstSampleSize;
    int32_t secondSampleSize;
    int offspring;
    double untypedShare;  // offspring genotypes marked untyped with the missing code
    int tolerance;
    int alleles;          // alleles a locus: 0 for 6 to 14 (microsatellites), 2 for SNPs
    bool sampled;         // the plain steps too slow for a whole grid: compare replicates instead
};

constexpr int32_t MISSING_CODE = -1;

void make_nest(const NestShape& shape, DataSet& data) {
    draw_nest(DrawnNestShape{shape.loci, shape.firstSampleSize, shape.secondSampleSize, shape.offspring, shape.untypedShare,
                             shape.alleles},
              1234u + static_cast<unsigned>(shape.loci * 1000 + shape.offspring), MISSING_CODE, data);
}

constexpr uint32_t SEED = 1765400000u;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int count_plain_matches(const DataSet& data, const TypingRules& rules, RandomSource& random, float p, int ngd,
                        int replicates) {
    int matches = 0;
    for (int r = 0; r < replicates; ++r) matches += plain_replicate(data, rules, random, p) == ngd;
    return matches;
}

// Storage for the tables, as the program keeps it: static, made once.
FastGrid grid;

// The implementation the last timed run ran.
const char* ranName = "";

// The quickest of `runs` whole grids, tables and choice included, with the
// implementation forced when one is given: a shared machine is noisy.
double time_grid(const DataSet& data, int ngd, const Implementation* forced, int runs, float (&weight)[GRID_POINTS],
                 const TypingRules& rules) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        RandomSource random;
        random_seed(random, SEED);
        const auto start = std::chrono::steady_clock::now();
        prepare_fast_grid(data, grid, forced, rules);
        ranName = grid.implementation->name;
        run_likelihood_grid(grid, ngd, random, weight, nullptr);
        const double seconds = seconds_since(start);
        if (seconds < best) best = seconds;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const bool fastOnly = argc > 1 && std::strcmp(argv[1], "fast") == 0;
    const char* only = argc > 2 ? argv[2] : "";
    const char* implementationName = argc > 3 ? argv[3] : nullptr;
    const NestShape shapes[] = {
        {"typical (10 loci, 50 and 50, 20 offspring)", 10, 50, 50, 20, 0.0, 0, 0, false},
        {"wide (16 loci, 100 and 80, 60 offspring)", 16, 100, 80, 60, 0.0, 0, 0, false},
        {"tiny (4 loci, 10 and 12, 6 offspring)", 4, 10, 12, 6, 0.0, 0, 0, false},
        {"typical, 5% untyped, tolerance 1", 10, 50, 50, 20, 0.05, 1, 0, false},
        {"64 microsatellites (50 and 50, 20 offspring)", 64, 50, 50, 20, 0.0, 0, 0, true},
        {"200 SNPs (50 and 50, 20 offspring)", 200, 50, 50, 20, 0.0, 0, 2, true},
        {"a brood of 500 (10 loci, 50 and 50)", 10, 50, 50, 500, 0.0, 0, 0, true},
    };
    static DataSet data;
    int status = 0;
    for (const NestShape& shape : shapes) {
        if (std::strncmp(shape.name, only, std::strlen(only)) != 0) continue;
        make_nest(shape, data);
        const TypingRules rules = shape.untypedShare > 0 || shape.tolerance > 0
                                      ? TypingRules{true, MISSING_CODE, shape.tolerance}
                                      : CLASSIC_RULES;
        Estimate observed;
        compute_observed_statistics(data, observed, rules);
        float chosen[GRID_POINTS];
        const double chosenSeconds = time_grid(data, observed.ngd, nullptr, shape.sampled ? 1 : 5, chosen, rules);
        const char* chosenName = ranName;
        if (fastOnly) {
            std::printf("%-46s chosen %8.3f s (%s)", shape.name, chosenSeconds, chosenName);
            for (int i = 0; i < IMPLEMENTATION_COUNT; ++i) {
                const Implementation& implementation = IMPLEMENTATIONS[i];
                if (implementation.simulation == Simulation::Plain) continue;
                if (implementationName != nullptr && std::strcmp(implementationName, implementation.name) != 0) continue;
                float weight[GRID_POINTS];
                const double seconds = time_grid(data, observed.ngd, &implementation, 5, weight, rules);
                if (std::strcmp(ranName, implementation.name) != 0) continue;  // does not fit this processor or nest
                const bool same = std::memcmp(weight, chosen, sizeof weight) == 0;
                if (!same) status = 1;
                std::printf("   %s %.3f s%s", implementation.name, seconds, same ? "" : " (WEIGHTS DIFFER)");
            }
            std::printf("\n");
            std::fflush(stdout);
            continue;
        }
        if (shape.sampled) {
            // A whole plain grid would take minutes: the same replicates,
            // plain and fast, at a few proportions, timed and compared.
            prepare_fast_grid(data, grid, nullptr, rules);
            const Implementation& fast = *grid.implementation;
            RandomSource plainRandom, fastRandom;
            random_seed(plainRandom, SEED);
            random_seed(fastRandom, SEED);
            constexpr int SAMPLED_REPLICATES = 2000;
            double plainTime = 0, fastTime = 0;
            bool same = true;
            for (const float p : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
                auto start = std::chrono::steady_clock::now();
                const int plainMatches = count_plain_matches(data, rules, plainRandom, p, observed.ngd, SAMPLED_REPLICATES);
                plainTime += seconds_since(start);
                start = std::chrono::steady_clock::now();
                const int fastMatches = fast.matches(grid, fastRandom, p, observed.ngd, SAMPLED_REPLICATES);
                fastTime += seconds_since(start);
                same = same && plainMatches == fastMatches && plainRandom.state == fastRandom.state;
            }
            if (!same) status = 1;
            std::printf("%-46s plain %8.3f s   fast %8.3f s   %6.1f times faster   (%s; 5 x %d replicates; a whole grid "
                        "about %.1f s)%s\n",
                        shape.name, plainTime, fastTime, plainTime / fastTime, fast.name, SAMPLED_REPLICATES,
                        chosenSeconds, same ? "" : "   COUNTS DIFFER");
            std::fflush(stdout);
            continue;
        }
        float plain[GRID_POINTS];
        const double plainSeconds = time_grid(data, observed.ngd, find_implementation("plain"), 1, plain, rules);
        const bool same = std::memcmp(chosen, plain, sizeof chosen) == 0;
        if (!same) status = 1;
        std::printf("%-46s plain %8.3f s   fast %8.3f s   %6.1f times faster   (%s)%s\n", shape.name, plainSeconds,
                    chosenSeconds, plainSeconds / chosenSeconds, chosenName, same ? "" : "   WEIGHTS DIFFER");
        // Every route that fits this nest, against the plain steps: a route
        // that slows shows here even when it is not the one chosen.
        std::printf("%-46s", "");
        for (int i = 0; i < IMPLEMENTATION_COUNT; ++i) {
            const Implementation& implementation = IMPLEMENTATIONS[i];
            if (implementation.simulation == Simulation::Plain) continue;
            float weight[GRID_POINTS];
            const double seconds = time_grid(data, observed.ngd, &implementation, 3, weight, rules);
            if (std::strcmp(ranName, implementation.name) != 0) continue;
            if (std::memcmp(weight, plain, sizeof weight) != 0) status = 1;
            std::printf(" %s %.1fx%s", implementation.name, plainSeconds / seconds,
                        std::memcmp(weight, plain, sizeof weight) == 0 ? "" : " (WEIGHTS DIFFER)");
        }
        std::printf("\n");
        if (rules.missingGiven) {
            // The same nest as a classic run would take it: the options' cost.
            float classic[GRID_POINTS];
            Estimate classicObserved;
            compute_observed_statistics(data, classicObserved);
            const double classicSeconds = time_grid(data, classicObserved.ngd, nullptr, 5, classic, CLASSIC_RULES);
            std::printf("%-46s the same nest without the options: %.3f s (%s); with them %.2f times as long\n", "",
                        classicSeconds, ranName, chosenSeconds / classicSeconds);
        }
        std::fflush(stdout);
    }
    return status;
}
