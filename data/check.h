// Invariant checks that stay on in every build, Release included: a broken
// invariant is a bug, and going on past it could read or write outside a
// fixed record. Bad input is never checked here; the reader refuses it.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken invariant: %s\n", file, line, condition);
    std::abort();
}

// One comparison and a branch that is never taken: cheap enough for hot loops.
#define NESTPROP_CHECK(condition) \
    (__builtin_expect(static_cast<bool>(condition), 1) ? static_cast<void>(0) : check_failed(#condition, __FILE__, __LINE__))
