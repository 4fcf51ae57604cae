// Invariant checks that stay on in every build, Release included: a broken
// invariant is a bug, and going on past it could read or write outside a
// fixed record. Bad input is never checked here; the reader refuses it.
#pragma once

// Says which invariant broke and where, and never returns: the program
// ends (check.cpp); a host that embeds the engine, as the R package does,
// defines it to throw instead, so that the host's session survives.
[[noreturn]] void check_failed(const char* condition, const char* file, int line);

// One comparison and a branch that is never taken: cheap enough for hot loops.
#define NESTPROP_CHECK(condition) \
    (__builtin_expect(static_cast<bool>(condition), 1) ? static_cast<void>(0) : check_failed(#condition, __FILE__, __LINE__))
