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

// Untyped genotypes and typing errors. A genotype is untyped at a locus
// when either of its codes is the missing code; a locus where the
// candidate is untyped is left out of everything. An offspring counts as
// compatible when at most `tolerance` of its examined loci (those in use
// where it is typed) exclude it.
struct TypingRules {
    bool missingGiven;
    int32_t missingCode;
    int tolerance;  // 0 .. MAX_TOLERANCE
};
constexpr TypingRules CLASSIC_RULES = {false, 0, 0};
constexpr int MAX_TOLERANCE = MAX_LOCI;

bool genotype_untyped(const Genotype& genotype, const TypingRules& rules);
// No missing code and no tolerance: the classic steps above apply as they are.
bool rules_are_classic(const TypingRules& rules);

// The loci in use (the candidate typed there), in file order; returns their count.
int loci_in_use(const DataSet& data, const TypingRules& rules, int (&locus)[MAX_LOCI]);
// Offspring `child`'s examined loci: those in use where it is typed.
int examined_loci(const DataSet& data, const TypingRules& rules, int child, int (&locus)[MAX_LOCI]);

// The chance that an unrelated individual typed at `loci` has at most
// `tolerance` excluding loci among them. With no tolerance, the classic
// running product in single precision; otherwise the distribution of the
// number of excluding loci in double precision, summed up to the
// tolerance in order and rounded once.
float compatible_chance(const DataSet& data, const int* loci, int count, int tolerance);

// The observed statistics and the replicate steps under `rules`; with
// classic rules, exactly the steps above.
float non_exclusion_probability(const DataSet& data, const TypingRules& rules);
int excluding_loci(const DataSet& data, const TypingRules& rules, int child);
int count_compatible_offspring(const DataSet& data, const TypingRules& rules);
float moment_estimate(const DataSet& data, const TypingRules& rules, int ngd, float NGd);
void resample_parent_allele_frequencies(const DataSet& data, const TypingRules& rules, RandomSource& random,
                                        float* firstFrequency, float* secondFrequency);
int simulate_compatible_count(RandomSource& random, const DataSet& data, const TypingRules& rules,
                              const float* firstFrequency, const float* secondFrequency, float p);

// One whole replicate by the plain steps, the redraw then the simulated
// nest: the classic steps under classic rules, else those written for `rules`.
int plain_replicate(const DataSet& data, const TypingRules& rules, RandomSource& random, float p);
