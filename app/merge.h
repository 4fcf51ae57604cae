// --merge: the shards of a study (--shard K/N) joined into the whole
// study's files: its table, its posterior and its overview plot.
#pragma once

#include "app/options.h"

// Joins the tables and posteriors named as NEST arguments, in the order
// given, into --table and --posterior, and draws the study overview into
// --plots. Returns 0, or 1 when a file cannot be read or written, is not a
// shard's, or comes from another run (another seed).
int run_merge(const Options& options);
