// The replicate implementations of the WebAssembly build, each forced in
// turn, against the plain steps on nests of every shape the implementations
// choose among (few and many offspring, loci past a window, untyped
// genotypes with a tolerance, SNPs): each replicate's count and the
// generator's state after it, and the matches of runs of replicates, at
// proportions across the grid.
// Built with the page and run under Node; prints "N passed, N failed".
#include <cstdio>
#include <cstring>
#include <random>

#include "app/run_driver.h"
#include "data/data_set.h"
#include "model/compatibility.h"
#include "model/fast_grid.h"

namespace {

struct NestShape {
    const char* name;
    int loci;
    int32_t firstSampleSize;
    int32_t secondSampleSize;
    int offspring;
    double untypedShare;
    int tolerance;
    int alleles;  // 0: 6 to 14 a locus
};

constexpr int32_t MISSING_CODE = -1;

// A nest of `shape` whose offspring are half the candidate's, drawn from a
// seed of its own.
void make_nest(const NestShape& shape, unsigned seed, DataSet& data) {
    std::mt19937 random(seed);
    clear_data_set(data, shape.loci);
    data.alleles.locusCount = shape.loci;
    data.firstSampleSize = shape.firstSampleSize;
    data.secondSampleSize = shape.secondSampleSize;
    make_offspring_rows(data, shape.offspring);
    data.offspringCount = shape.offspring;
    for (int l = 0; l < shape.loci; ++l) {
        const int alleles = shape.alleles > 0 ? shape.alleles : 6 + static_cast<int>(random() % 9);
        data.alleles.alleleCount[l] = alleles;
        double raw[MAX_ALLELES];
        double sum = 0;
        for (int a = 0; a < alleles; ++a) sum += raw[a] = 0.2 + (random() % 1000) / 500.0;
        for (int a = 0; a < alleles; ++a) data.alleles.frequency[l][a] = static_cast<float>(raw[a] / sum);
        const int first = static_cast<int>(random() % static_cast<unsigned>(alleles));
        const int second = static_cast<int>(random() % static_cast<unsigned>(alleles));
        data.parent[l] = Genotype{first, second};
        for (int i = 0; i < shape.offspring; ++i) {
            const int other = static_cast<int>(random() % static_cast<unsigned>(alleles));
            data.offspring[i][l] = i % 2 == 0 ? Genotype{random() % 2 == 0 ? first : second, other}
                                              : Genotype{other, static_cast<int>(random() % static_cast<unsigned>(alleles))};
            if ((random() % 1000) / 1000.0 < shape.untypedShare) data.offspring[i][l] = {MISSING_CODE, MISSING_CODE};
        }
    }
    for (float& weight : data.prior.weight) weight = 1.0f;
}

DataSet data;
FastGrid grid;

}  // namespace

int main() {
    const NestShape shapes[] = {
        {"tiny", 4, 10, 12, 6, 0.0, 0, 0},
        {"typical", 10, 50, 50, 20, 0.0, 0, 0},
        {"wide", 16, 30, 20, 60, 0.0, 0, 0},
        {"past a window", 40, 20, 20, 12, 0.0, 0, 0},
        {"untyped, tolerance 1", 10, 20, 25, 20, 0.05, 1, 0},
        {"SNPs", 80, 10, 10, 10, 0.0, 0, 2},
        {"a large brood", 6, 15, 15, 300, 0.0, 0, 0},
    };
    int passed = 0, failed = 0;
    for (const NestShape& shape : shapes) {
        const TypingRules rules =
            shape.untypedShare > 0 || shape.tolerance > 0 ? TypingRules{true, MISSING_CODE, shape.tolerance} : CLASSIC_RULES;
        make_nest(shape, 20261213u + static_cast<unsigned>(shape.loci), data);
        Estimate observed;
        compute_observed_statistics(data, observed, rules);
        for (int i = 0; i < IMPLEMENTATION_COUNT; ++i) {
            const Implementation& implementation = IMPLEMENTATIONS[i];
            if (implementation.simulation == Simulation::Plain) continue;
            prepare_fast_grid(data, grid, &implementation, rules);
            if (std::strcmp(grid.implementation->name, implementation.name) != 0) continue;  // does not fit this nest
            RandomSource plain, fast;
            random_seed(plain, 7u);
            random_seed(fast, 7u);
            bool same = true;
            for (const float p : {0.0f, 0.05f, 0.37f, 0.6f, 0.95f, 1.0f}) {
                for (int r = 0; r < 40; ++r) {
                    same = same && implementation.replicate(grid, fast, p) == plain_replicate(data, rules, plain, p) &&
                           fast.state == plain.state;
                }
                int plainMatches = 0;
                for (int r = 0; r < 300; ++r) plainMatches += plain_replicate(data, rules, plain, p) == observed.ngd;
                same = same && implementation.matches(grid, fast, p, observed.ngd, 300) == plainMatches &&
                       fast.state == plain.state;
            }
            std::printf("%-22s %-14s %s\n", shape.name, implementation.name, same ? "the plain steps' counts" : "DIFFERS");
            (same ? passed : failed) += 1;
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
