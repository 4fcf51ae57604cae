// The reader's fuzz target, shared by the libFuzzer program and by the
// unit tests that replay its corpus and every input that ever failed.
#pragma once

#include <cstddef>
#include <cstdint>

// An input that begins "LAB\n" goes to the lab's table readers instead:
// a genotype table, and after "###" a families table and a frequency file.
// Splits one input into the three file contents at the first two "###"
// (a missing part is a file that cannot be opened), reads them with the
// status-returning reader and checks what it returns. Aborts on a broken
// invariant; returns 0 otherwise, as libFuzzer wants.
int fuzz_reader_input(const uint8_t* data, size_t size);
