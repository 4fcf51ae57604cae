// What the R package's glue sets in its console before a run.
#pragma once

#include <cstdio>

// Where the run's standard output and standard error go, and whether its
// progress is shown (in an interactive session).
void host_streams(FILE* output, FILE* errors, bool progress);
