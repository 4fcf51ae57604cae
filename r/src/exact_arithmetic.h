// Every output bit of the engine is fixed by single-precision stores with
// double-precision arithmetic between them. A multiply and an add fused
// into one operation round once instead of twice and change those bits, so
// no contraction, on any compiler. (The program builds with
// -ffp-contract=off; R does not let a package set compiler flags.)
#pragma once

//
// The engine is also compiled at the program's optimisation level, -O3,
// where R builds packages at -O2: its loops over loci and replicates lose
// about a sixth of their speed at -O2. The level changes no bit: every
// result is fixed by the stores above, whatever the compiler vectorises.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("O3", "fp-contract=off")
#endif
