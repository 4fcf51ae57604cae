// The one record that holds a nest: allele frequencies, sample sizes,
// genotypes and the prior, as read from the three input files.
// Filled once by the reader, then only read by the model and the driver.
#pragma once

#include <cstdint>

// Loci held by the frequency table and by every genotype: SNP panels of a
// few hundred loci, counted in one byte where a locus is numbered.
constexpr int MAX_LOCI = 255;
// Allele frequencies held per locus.
constexpr int MAX_ALLELES = 50;
// Offspring held per nest.
constexpr int MAX_OFFSPRING = 200;
// Grid proportions 0.00, 0.01, ..., 1.00; prior, likelihood and posterior share it.
constexpr int GRID_POINTS = 101;

static_assert(GRID_POINTS == 101, "the grid index k stands for the proportion k/100");

struct Genotype {
    int32_t first;   // allele code of the first gene copy
    int32_t second;  // allele code of the second gene copy
};

struct AlleleFrequencyTable {
    int32_t locusCount;                           // loci in use, 0 .. MAX_LOCI
    int32_t alleleCount[MAX_LOCI];                // frequencies listed per locus
    float frequency[MAX_LOCI][MAX_ALLELES];       // by allele code, file order
};

struct PriorGrid {
    float weight[GRID_POINTS];  // weight[k] belongs to the proportion k/100; not normalised
};

struct DataSet {
    AlleleFrequencyTable alleles;
    int32_t firstSampleSize;   // reference individuals behind an offspring's first gene copy
    int32_t secondSampleSize;  // the same for the second gene copy
    int32_t offspringCount;    // offspring in the nest, 0 .. MAX_OFFSPRING
    Genotype parent[MAX_LOCI];                      // the candidate parent
    Genotype offspring[MAX_OFFSPRING][MAX_LOCI];    // offspring in file order
    PriorGrid prior;
};
