// The inheritance model: parent-allele frequencies, the observed statistics
// of a nest, and the two random steps of one simulated replicate (the redraw
// of the frequencies and the simulated nest). These are the plain reference
// steps; the grid runs an exact fast equivalent (fast_grid.h).
#pragma once

#include "data/data_set.h"
#include "model/random_source.h"

// Chance that one gene copy drawn from the population is one of the
// candidate parent's alleles at `locus`.
float parent_allele_frequency(const DataSet& data, int locus);

// NGd: chance that an unrelated individual is compatible at every locus.
float non_exclusion_probability(const DataSet& data);

// Whether offspring `child` carries one of the candidate's codes at `locus`.
bool locus_compatible(const DataSet& data, int child, int locus);

// ngd: offspring carrying a parent allele at every locus.
int count_compatible_offspring(const DataSet& data);

// MostLike: the proportion p solving ngd / offspringCount = p + (1 - p) NGd.
// Not clamped; NaN or infinite when offspringCount is 0 or NGd is 1.
float moment_estimate(int ngd, int offspringCount, float NGd);

// Binomial re-estimate of a(l) from 2 x sampleSize gene copies, one draw each.
float redraw_frequency(RandomSource& random, float parentFrequency, int32_t sampleSize);

// Refills both arrays for loci 0 .. locusCount - 1: per locus all draws for
// the first sample, then all for the second.
void resample_parent_allele_frequencies(const DataSet& data, RandomSource& random, float* firstFrequency,
                                        float* secondFrequency);

// Simulates a nest of `offspringCount` at descended proportion p and counts
// its offspring compatible with the candidate parent.
int simulate_compatible_count(RandomSource& random, const float* firstFrequency, const float* secondFrequency,
                              int locusCount, int offspringCount, float p);
