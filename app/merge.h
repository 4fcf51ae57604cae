// --merge: the shards of a study (--shard K/N) joined into the whole
// study's files: its table, its posterior and its overview plot.
#pragma once

#include "app/options.h"

// Joins the shards' tables and posteriors named as NEST arguments, in the
// shards' own order whatever the order given, into --table and --posterior,
// and draws the study overview into --plots. Returns 0, or 1 when a file
// cannot be read or written or is not a shard's, or when the files are not
// every shard of one run once: a shard missing or given twice, shards of
// different splits, or of another run (another seed, inputs or options).
int run_merge(const Options& options);
