// What the design run and --summarise share: a setting, a replicate's row
// as a runs file holds it, the settings of a command line, and the summary
// made from rows grouped by setting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/shards.h"

// The first line of a runs file.
extern const char RUNS_HEADER[];

struct Setting {
    int loci;
    int offspring;
    bool fromPrior;
    double proportion;
    std::string proportionText;  // "prior", or the proportion's shortest text
};

// A replicate: its setting, its truth and its estimate, as a runs file
// holds it.
struct RunRow {
    int setting;
    int loci;
    int offspring;
    int replicate;
    uint32_t seed;
    double proportion;
    int descended;
    int ngd;
    float NGd;
    float MostLike;
    double expected;  // NaN: no posterior
    double lower;
    double upper;
    bool covered;
    // How the design was made; `described` false for a runs file older than these columns.
    bool described;
    std::string settingProportion;  // "prior", or the setting's proportion
    double untypedRate;
    double typingErrorRate;
    int tolerance;
    bool marked;      // from a shard's runs file, which says which shard
    ShardMark shard;
};

// A whole number of at most nine digits within [lowest, highest].
bool whole_in(const std::string& text, int lowest, int highest, int& value);

// The settings of the command line, every combination of loci, offspring
// and proportion in that order; `locusCount` resolves "all" (0: unknown).
bool design_settings(const Options& options, int locusCount, std::vector<Setting>& settings, std::string& message);

// A usage error's message and the hint, on standard error; returns 2.
int design_usage(const std::string& message);

// The summary of each setting's rows: on standard output (unless --quiet),
// into --table and as the design plot into --plots. False when a file
// could not be written (said).
bool write_summary(const Options& options, const std::vector<Setting>& settings,
                   const std::vector<std::vector<RunRow>>& rowsBySetting);

// --summarise: the summary made again from the runs files named as NEST
// arguments. Returns the exit status.
int summarise_runs(const Options& options, uint32_t seed);
