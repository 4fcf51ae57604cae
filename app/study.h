// Study runs: the program with arguments. Nest folders run one after
// another or several at once, from one seed, with a results table, the
// posterior of every proportion, plots and a per-offspring account.
#pragma once

// The first lines of the --table and --posterior files.
extern const char TABLE_HEADER[];
extern const char POSTERIOR_HEADER[];

// Runs the command line `argv` (which has at least one argument) and
// returns the exit status: 0 when every nest ran, 1 when a nest could not
// be read or an output file not written, 2 for a usage error.
int run_study(int argc, char** argv);
