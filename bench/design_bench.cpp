// Replicates per second of the study design on the example's frequencies
// at 20 offspring, proportions drawn from the prior: each replicate draws a
// nest and runs the whole estimate on the fast grid, on one thread.
//   design_bench [replicates]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/design.h"
#include "app/run_driver.h"
#include "data/reader.h"
#include "model/fast_grid.h"

int main(int argc, char** argv) {
    // With no argument the benchmark runs 40 replicates.
    const int replicates = argc > 1 ? std::atoi(argv[1]) : 40;
    const std::string folder = NESTPROP_EXAMPLES;
    const std::string paths[DATA_FILE_COUNT] = {folder + "/alledata.txt", folder + "/genedata.txt",
                                                folder + "/priordis.txt"};
    // These pointers point into `paths`, which lives for the whole of main, so they stay valid
    // while read_data_paths and any later use read them.
    const char* const files[DATA_FILE_COUNT] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
    auto data = std::make_unique<DataSet>();
    const ReadStatus status = read_data_paths(*data, files);
    if (status.outcome != ReadOutcome::Accepted) {
        std::fprintf(stderr, "%s\n", status.message);
        return 1;
    }
    // Copies from the example only what a design draw takes: each locus's allele count and full
    // frequency row, the two sample sizes and the prior. The example's candidate and offspring are
    // left unused.
    DesignPopulation population{};
    population.locusCount = data->alleles.locusCount;
    for (int l = 0; l < population.locusCount; ++l) {
        population.alleleCount[l] = data->alleles.alleleCount[l];
        std::memcpy(population.frequency[l], data->alleles.frequency[l], sizeof population.frequency[l]);
    }
    population.firstSampleSize = data->firstSampleSize;
    population.secondSampleSize = data->secondSampleSize;
    population.prior = data->prior;
    // The grid and the nest buffer are made once, before the clock starts, and every replicate
    // reuses them, so the timing leaves out their allocation.
    auto grid = std::make_unique<FastGrid>();
    auto nest = std::make_unique<DataSet>();
    // Same field order as the typing rules in grid_bench: missing code given as -1, tolerance 0.
    const TypingRules rules{true, -1, 0};
    const auto start = std::chrono::steady_clock::now();
    double expectedSum = 0;
    for (int r = 1; r <= replicates; ++r) {
        // Each replicate has 20 offspring and its own index r. The key is built from the same
        // values, so each replicate draws a different nest.
        const DesignReplicate replicate{population.locusCount, 20, true, 0.0, r, 0.0, 0.0};
        const uint64_t key = design_key(1, population.locusCount, 20, true, 0.0, r);
        // The draw writes the nest's proportion and its count of descended offspring here; the
        // benchmark does not use them.
        double proportion = 0;
        int descended = 0;
        draw_design_nest(population, replicate, key, *nest, proportion, descended);
        Estimate estimate;
        // The estimate's seed is derived from the same key as the nest's draw.
        estimate_nest(*nest, design_replicate_seed(key), nullptr, *grid, estimate, nullptr, rules);
        expectedSum += report_expected(estimate);
    }
    // The time covers only the draws and estimates, not reading the example files.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d replicates of the example's frequencies at 20 offspring: %.2f s, %.2f replicates a second on one "
                "thread (mean Expected %.4f)\n",
                replicates, seconds, replicates / seconds, expectedSum / replicates);
    return 0;
}
