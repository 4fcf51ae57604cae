// What a shard's files say of it: which block of how many, of how large a
// run, and a fingerprint of the run's inputs and options. --merge and
// --summarise read it back to join only the shards of one run, each once,
// none missing, in their own order whatever order they are given in.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"

// A shard's place in its run, as its files' last four columns hold it.
struct ShardMark {
    int index = 0;       // K, from 1
    int count = 0;       // N
    long total = 0;      // the study's nests, or the design's replicates per setting
    std::string inputs;  // the run's fingerprint, 16 hex digits
};

// The columns a shard's table and posterior gain at their end, and those a
// design shard's runs file gains; each begins with its comma.
extern const char STUDY_SHARD_COLUMNS[];
extern const char DESIGN_SHARD_COLUMNS[];

// The fingerprint of what fixes a run's numbers: the options that change
// them, and the text of every file they name (genotype tables, families,
// frequencies, reference, prior) and of `otherFiles` (a nest folder's
// files). Paths do not count, so a task that names a file another way is
// still the same run; file names that appear in the results (nests) do.
std::string run_fingerprint(const Options& options, uint32_t seed, const std::vector<std::string>& otherFiles);

// The cells a shard adds at the end of each row, with their comma.
std::string shard_cells(const ShardMark& mark);

// The mark in a row's last four cells; false when they are not one.
bool parse_shard_mark(const std::string& index, const std::string& count, const std::string& total,
                      const std::string& inputs, ShardMark& mark);

// The first and one-past-last item (nest, or replicate less one) of shard
// K of N over `total` items: the study's nests split into blocks.
long shard_first(long total, int index, int count);

// "2/12".
std::string shard_name(const ShardMark& mark);
std::string shard_name(int index, int count);

// The shards 1 .. N absent from `present` (indexed by K), as "4/12, 7/12"
// with the rest counted after the first ten; empty when none is.
std::string missing_shards(const std::vector<bool>& present, int count, const std::vector<bool>& needed);
