// libFuzzer entry point for the reader; see fuzz_target.h.
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_reader_input(data, size); }
