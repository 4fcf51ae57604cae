// The run of one nest: seed, observed statistics, the likelihood grid over
// 101 proportions, the posterior with its mean and 95% interval; and the
// classic program around it, which reads the fixed files, reports and
// waits for a key. The computation is kept apart from the clock, the files
// and the console, so that tests run it for a given DataSet and seed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "data/checks.h"
#include "data/data_set.h"
#include "model/compatibility.h"
#include "model/fast_grid.h"
#include "model/random_source.h"

constexpr int REPLICATES = 10000;        // simulated nests per proportion
constexpr float MATCH_WEIGHT = 0.0001f;  // likelihood added per matching nest, as the nearest single
constexpr double TAIL_MASS = 0.025;      // posterior mass cut off at each end of the interval
constexpr int UNSET_INDEX = -1;

struct Estimate {
    TypingRules rules;  // the missing code and tolerance it was made under
    // Untyped offspring genotypes, over all loci, and the loci left out
    // (the candidate untyped there), for the report's rules line.
    int locusCount;
    int untypedOffspringGenotypes;
    int lociLeftOut;
    int leftOut[MAX_LOCI];  // file loci, from 0
    float NGd;
    int ngd;
    int offspringCount;
    float MostLike;
    float likelihood[GRID_POINTS];  // the summed match weights of each proportion
    float weight[GRID_POINTS];      // the likelihood of each proportion, then its posterior
    float total;                    // prior-weighted likelihood summed over the grid
    bool posteriorFormed;           // total is a positive finite number
    bool priorZero;                 // every prior weight is 0: no posterior can be formed
    float meanSum;
    int lowerIndex;  // UNSET_INDEX unless the posterior was formed
    int upperIndex;
};

// NGd, ngd and MostLike under `rules`; no random numbers.
void compute_observed_statistics(const DataSet& data, Estimate& estimate, const TypingRules& rules = CLASSIC_RULES);

// The likelihood of each proportion k/100: 0.0001 added in single precision
// for each of the 10000 simulated nests whose compatible count equals ngd,
// by the grid's implementation. Writes the countdown number 100 - k before
// proportion k when `countdown` is given; returns false, with the grid
// unfinished, if that write fails.
bool run_likelihood_grid(const FastGrid& grid, int ngd, RandomSource& random, float (&weight)[GRID_POINTS],
                         FILE* countdown);

// Turns the likelihoods into the posterior in place and sets the mean sum
// and the two interval bounds, or marks the posterior as not formed.
void form_posterior(const PriorGrid& prior, Estimate& estimate);

// The observed statistics, the grid and the posterior for one seed. `grid`
// is the storage for the fast tables; `forced` names an implementation to
// run instead of the quickest.
bool estimate_nest(const DataSet& data, uint32_t seed, FILE* countdown, FastGrid& grid, Estimate& estimate,
                   const Implementation* forced = nullptr, const TypingRules& rules = CLASSIC_RULES);

// Each warning on its own line, "warning: " and `prefix` before it.
void print_warnings(FILE* stream, const char* prefix, const DataWarnings& warnings);

// The values the report formats, as doubles; NaN where undefined.
double report_fraction(const Estimate& estimate);   // ngd / offspringCount
double report_most_like(const Estimate& estimate);  // MostLike
double report_expected(const Estimate& estimate);   // meanSum / 100
double report_lower(const Estimate& estimate);      // lowerIndex / 100
double report_upper(const Estimate& estimate);      // upperIndex / 100

// Reads the three classic files into `data` and writes "Data read in.";
// when one cannot be opened or is refused, writes its message and ends the
// process with status 1.
void read_data_files(DataSet& data);

// Reads the classic files, runs the grid with its countdown and writes the
// report, all on standard output. Returns 0, or 1 when standard output
// could not be written. Ends the process itself when a file is refused.
int run_from_files(uint32_t seed);

// The program without arguments: seeds from the clock, runs, and waits for
// a key. Returns the key's code, the exit status; 1 when standard output
// could not be written.
int run_estimation();
