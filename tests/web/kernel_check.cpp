// The replicate implementations of the WebAssembly build, each forced in
// turn, against the plain steps on nests of every shape the implementations
// choose among (few and many offspring, loci past a window, untyped
// genotypes with a tolerance, SNPs, samples past a block of jumps): each
// replicate's count and the generator's state after it, and the matches of
// runs of replicates, at proportions across the grid.
// Built with the page and run under Node; prints "N passed, N failed".
#include <cstdio>
#include <cstring>

#include "app/run_driver.h"
#include "bench/drawn_nest.h"
#include "data/data_set.h"
#include "model/compatibility.h"
#include "model/fast_grid.h"

namespace {

struct NestShape {
    const char* name;
    DrawnNestShape drawn;
    int tolerance;
};

constexpr int32_t MISSING_CODE = -1;

DataSet data;
FastGrid grid;

}  // namespace

int main() {
    const NestShape shapes[] = {
        {"tiny", {4, 10, 12, 6, 0.0, 0}, 0},
        {"typical", {10, 50, 50, 20, 0.0, 0}, 0},
        {"wide", {16, 30, 20, 60, 0.0, 0}, 0},
        {"past a window", {40, 20, 20, 12, 0.0, 0}, 0},
        {"untyped, tolerance 1", {10, 20, 25, 20, 0.05, 0}, 1},
        {"SNPs", {80, 10, 10, 10, 0.0, 2}, 0},
        {"a large brood", {6, 15, 15, 300, 0.0, 0}, 0},
        // Samples past one block of jumps: a locus counted block by block.
        {"large samples", {5, 1501, 1203, 8, 0.0, 0}, 0},
    };
    int passed = 0, failed = 0;
    for (const NestShape& shape : shapes) {
        const TypingRules rules = shape.drawn.untypedShare > 0 || shape.tolerance > 0
                                      ? TypingRules{true, MISSING_CODE, shape.tolerance}
                                      : CLASSIC_RULES;
        draw_nest(shape.drawn, 20261213u + static_cast<unsigned>(shape.drawn.loci), MISSING_CODE, data);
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
