// A plausible nest drawn from a fixed generator, for the grid benchmark and
// the WebAssembly kernel check: 6 to 14 alleles a locus (or a fixed number,
// as SNPs), uneven frequencies, a heterozygous candidate at most loci,
// about half the offspring descended from it, and a share of untyped
// offspring genotypes written with `missingCode`.
#pragma once

#include <random>

#include "data/data_set.h"

struct DrawnNestShape {
    int loci;
    int32_t firstSampleSize;
    int32_t secondSampleSize;
    int offspring;
    double untypedShare;  // offspring genotypes written as untyped
    int alleles;          // alleles a locus: 0 for 6 to 14 (microsatellites)
};

inline void draw_nest(const DrawnNestShape& shape, unsigned seed, int32_t missingCode, DataSet& data) {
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
    for (int l = 0; l < shape.loci; ++l) {
        for (int i = 0; i < shape.offspring; ++i) {
            if (std::generate_canonical<double, 32>(random) < shape.untypedShare) data.offspring[i][l] = {missingCode, missingCode};
        }
    }
}
