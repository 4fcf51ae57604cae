// The entry points one instruction set's file defines, declared inside that
// file's namespace by kernels.h (which includes this once per namespace).
// NESTPROP_KERNEL_ENTRIES_WINDOWS adds the window simulations.

int offspring_replicate(const FastGrid& grid, RandomSource& random, float p);
int offspring_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
int tolerant_replicate(const FastGrid& grid, RandomSource& random, float p);
int tolerant_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
#ifdef NESTPROP_KERNEL_ENTRIES_WINDOWS
int windows_replicate(const FastGrid& grid, RandomSource& random, float p);
int windows_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
int whole_nest_replicate(const FastGrid& grid, RandomSource& random, float p);
int whole_nest_matches(const FastGrid& grid, RandomSource& random, float p, int ngd, int replicates);
#endif
