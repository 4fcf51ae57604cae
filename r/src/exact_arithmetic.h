// Every output bit of the engine is fixed by single-precision stores with
// double-precision arithmetic between them. A multiply and an add fused
// into one operation round once instead of twice and change those bits, so
// no contraction, on any compiler. (The program builds with
// -ffp-contract=off; R does not let a package set compiler flags.)
#pragma once

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif
