// Times whole runs of the likelihood grid, fast path against the plain
// steps, on three nest shapes, checks that both give the same weights, and
// prints the times and the ratio.
//   grid_bench            all three shapes, plain and fast
//   grid_bench fast       fast only (for profiling)
//   grid_bench fast wide  fast only, the shapes whose name starts so
//   grid_bench fast wide avx2   and only that counting kernel
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <memory>

#include "app/run_driver.h"
#include "data/data_set.h"
#include "model/fast_grid.h"

namespace {

struct NestShape {
    const char* name;
    int loci;
    int32_t firstSampleSize;
    int32_t secondSampleSize;
    int offspring;
};

// A plausible microsatellite nest: 6 to 14 alleles per locus with uneven
// frequencies, a heterozygous parent at most loci, and about half of the
// offspring descended from it.
void make_nest(const NestShape& shape, DataSet& data) {
    std::mt19937 random(1234u + static_cast<unsigned>(shape.loci * 1000 + shape.offspring));
    std::memset(&data, 0, sizeof data);
    data.alleles.locusCount = shape.loci;
    data.firstSampleSize = shape.firstSampleSize;
    data.secondSampleSize = shape.secondSampleSize;
    data.offspringCount = shape.offspring;
    for (int l = 0; l < shape.loci; ++l) {
        const int alleles = 6 + static_cast<int>(random() % 9);
        data.alleles.alleleCount[l] = alleles;
        double raw[MAX_ALLELES];
        double sum = 0;
        for (int a = 0; a < alleles; ++a) sum += raw[a] = 0.2 + std::generate_canonical<double, 32>(random) * 2.0;
        for (int a = 0; a < alleles; ++a) data.alleles.frequency[l][a] = static_cast<float>(raw[a] / sum);
        const int first = static_cast<int>(random() % static_cast<unsigned>(alleles));
        const int second = random() % 5 == 0 ? first : static_cast<int>(random() % static_cast<unsigned>(alleles));
        data.parent[l] = Genotype{first, second};
        for (int i = 0; i < shape.offspring; ++i) {
            const int other = static_cast<int>(random() % static_cast<unsigned>(alleles));
            const int inherited = random() % 2 == 0 ? first : second;
            data.offspring[i][l] = i % 2 == 0 ? Genotype{inherited, other}
                                              : Genotype{other, static_cast<int>(random() % static_cast<unsigned>(alleles))};
        }
    }
    for (float& weight : data.prior.weight) weight = 1.0f;
}

constexpr uint32_t SEED = 1765400000u;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The code the last fast run chose for itself.
const char* chosenCode = "";

// The fastest of a few whole fast grids, tables included, with the given
// counting kernel: the fast runs are short, and a shared machine is noisy.
double time_fast(const DataSet& data, int ngd, const ReplicateChoice* code, float (&weight)[GRID_POINTS]) {
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        RandomSource random;
        random_seed(random, SEED);
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<FastGrid> grid(new FastGrid);
        prepare_fast_grid(data, *grid);
        if (code != nullptr) grid->code = code;
        chosenCode = grid->code->name;
        run_fast_likelihood_grid(*grid, ngd, random, weight, nullptr);
        const double seconds = seconds_since(start);
        if (seconds < best) best = seconds;
    }
    return best;
}

double time_plain(const DataSet& data, int ngd, float (&weight)[GRID_POINTS]) {
    RandomSource random;
    random_seed(random, SEED);
    const auto start = std::chrono::steady_clock::now();
    run_likelihood_grid(data, ngd, random, weight, nullptr, GridPath::Plain);
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const bool fastOnly = argc > 1 && std::strcmp(argv[1], "fast") == 0;
    const NestShape shapes[] = {
        {"typical (10 loci, 50 and 50, 20 offspring)", 10, 50, 50, 20},
        {"wide (16 loci, 100 and 80, 60 offspring)", 16, 100, 80, 60},
        {"tiny (4 loci, 10 and 12, 6 offspring)", 4, 10, 12, 6},
    };
    static DataSet data;
    // "grid_bench fast custom L n1 n2 offspring [kernel]": one shape of one's own.
    NestShape custom = {"custom", 0, 0, 0, 0};
    if (argc > 6 && std::strcmp(argv[2], "custom") == 0) {
        custom = NestShape{"custom", std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
        const NestShape* only = &custom;
        (void)only;
    }
    int status = 0;
    const char* only = argc > 2 ? argv[2] : "";
    const bool customRun = custom.loci > 0;
    for (const NestShape& listed : shapes) {
        const NestShape& shape = customRun ? custom : listed;
        if (customRun && &listed != &shapes[0]) break;
        if (!customRun && std::strncmp(shape.name, only, std::strlen(only)) != 0) continue;
        make_nest(shape, data);
        Estimate observed;
        compute_observed_statistics(data, observed);
        float fast[GRID_POINTS];
        const double fastSeconds = time_fast(data, observed.ngd, nullptr, fast);
        if (fastOnly) {
            std::printf("%-46s fast %8.3f s (%s)", shape.name, fastSeconds, chosenCode);
            const ReplicateChoice* choices = replicate_choices();
            const char* kernel = customRun ? (argc > 7 ? argv[7] : nullptr) : (argc > 3 ? argv[3] : nullptr);
            std::unique_ptr<FastGrid> grid(new FastGrid);
            prepare_fast_grid(data, *grid);
            for (int i = 0; i < REPLICATE_CHOICES; ++i) {
                if (!choice_fits(choices[i], *grid) || (kernel != nullptr && std::strcmp(kernel, choices[i].name) != 0)) {
                    continue;
                }
                float weight[GRID_POINTS];
                const double seconds = time_fast(data, observed.ngd, &choices[i], weight);
                std::printf("   %s %.3f s%s", choices[i].name, seconds,
                            std::memcmp(weight, fast, sizeof weight) == 0 ? "" : " (WEIGHTS DIFFER)");
            }
            std::printf("\n");
            continue;
        }
        float plain[GRID_POINTS];
        const double plainSeconds = time_plain(data, observed.ngd, plain);
        const bool same = std::memcmp(fast, plain, sizeof fast) == 0;
        if (!same) status = 1;
        std::printf("%-46s plain %8.3f s   fast %8.3f s   %6.1f times faster   (%s)%s\n", shape.name, plainSeconds,
                    fastSeconds, plainSeconds / fastSeconds, chosenCode, same ? "" : "   WEIGHTS DIFFER");
        std::fflush(stdout);
    }
    return status;
}
