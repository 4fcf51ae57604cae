// Opening and closing a region of code compiled for one instruction set,
// under GCC or clang. A file includes every shared header before it opens
// its region, so that the inline functions of those headers keep the
// baseline target and cannot leak wider instructions into other files.
#pragma once

#define NESTPROP_STRINGIFY(text) #text
#if defined(__clang__)
#define NESTPROP_TARGET_REGION(isa) \
    _Pragma(NESTPROP_STRINGIFY(clang attribute push(__attribute__((target(isa))), apply_to = function)))
#define NESTPROP_END_TARGET_REGION _Pragma("clang attribute pop")
#else
#define NESTPROP_TARGET_REGION(isa) _Pragma("GCC push_options") _Pragma(NESTPROP_STRINGIFY(GCC target(isa)))
#define NESTPROP_END_TARGET_REGION _Pragma("GCC pop_options")
#endif
