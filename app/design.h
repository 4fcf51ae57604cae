// Study design: nests of known truth simulated from a population's allele
// frequencies, each estimated as a real nest would be, and summarised as
// bias, interval width and coverage per setting (loci, offspring, true
// proportion); and the summary made again from the runs files of shards.
#pragma once

#include <cstdint>
#include <string>

#include "app/options.h"
#include "data/data_set.h"

// The population a design draws from: frequencies, sample sizes, prior.
struct DesignPopulation {
    int locusCount;
    int alleleCount[MAX_LOCI];
    float frequency[MAX_LOCI][MAX_ALLELES];
    int32_t firstSampleSize;
    int32_t secondSampleSize;
    PriorGrid prior;
    std::string source;  // where the frequencies come from, for the summary
};

// The fixed draws of one replicate's nest.
struct DesignReplicate {
    int loci;            // the first `loci` loci
    int offspring;
    bool fromPrior;      // the true proportion drawn from the prior
    double proportion;   // the setting's proportion, when not from the prior
    int replicate;       // from 1
    double untypedRate;
    double typingErrorRate;
};

// The key of a replicate's draws: fixed by the seed, the setting and the
// replicate's index, and by nothing else (not the order or the jobs).
uint64_t design_key(uint32_t seed, int loci, int offspring, bool fromPrior, double proportion, int replicate);

// The seed the replicate's estimate runs at: the `seed` column.
uint32_t design_replicate_seed(uint64_t key);

// Draws replicate `replicate`'s nest into `data` (untyped genotypes as -1),
// with its true proportion and how many offspring descend from the
// candidate. Nothing but `key` seeds the draws.
void draw_design_nest(const DesignPopulation& population, const DesignReplicate& replicate, uint64_t key,
                      DataSet& data, double& trueProportion, int& descended);

// The rows of a runs file's `text` as --summarise reads them, its rates
// checked as one design's; -1 with `message` when it is refused.
int runs_rows_in(const std::string& name, const std::string& text, std::string& message);

// The summary's rows (as --table holds them, without the header) that
// --summarise --partial makes of one runs file's `text`. Returns 0, or 1
// (2 for settings it cannot tell) with `message`.
int summarise_runs_text(const std::string& name, const std::string& text, std::string& summary, std::string& message);

// The design mode: --design, or --summarise with runs files. Returns the
// exit status.
int run_design(const Options& options);
