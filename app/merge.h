// --merge: the shards of a study (--shard K/N) joined into the whole
// study's files: its table, its posterior and its overview plot.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"
#include "data/lab_tables.h"

// The shards' files joined: the rows of the whole study's table and
// posterior, without their headers, in the shards' order.
struct JoinedShards {
    bool tablesGiven = false;
    bool posteriorsGiven = false;
    std::string tableRows;
    std::string posteriorRows;
};

// Reads the shards' tables and posteriors in `texts` (any order) and joins
// them; false with `message` naming the files when they are not every
// shard of one run, each once.
bool join_shards(const std::vector<NamedText>& texts, JoinedShards& joined, std::string& message);

// Joins the shards' tables and posteriors named as NEST arguments, in the
// shards' own order whatever the order given, into --table and --posterior,
// and draws the study overview into --plots. Returns 0, or 1 when a file
// cannot be read or written or is not a shard's, or when the files are not
// every shard of one run once: a shard missing or given twice, shards of
// different splits, or of another run (another seed, inputs or options).
int run_merge(const Options& options);
