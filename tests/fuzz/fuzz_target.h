// The reader's fuzz target, shared by the libFuzzer program and by the
// unit tests that replay its corpus and every input that ever failed.
#pragma once

#include <cstddef>
#include <cstdint>

// The first bytes choose the readers:
//  - "LAB\n": the lab's tables, a genotype table and after "###" a families
//    table and a frequency file;
//  - "LAB" and an option byte: the lab's tables with options the byte
//    chooses (layout, sample sizes, reference, family columns, role,
//    missing code), with a prior, a second genotype table and a reference
//    table as further parts;
//  - "DES\n": the design's readers, a frequency file, a reference table and
//    a prior; "RUN\n": a runs file of --summarise;
//  - "FIL" and a byte: the classic files written out and read through the
//    file reader with refills of 1 to 16 bytes, against the same from memory;
//  - "CEL" and an option byte: a genotype table and families given as cells
//    and as text, which must read the same;
//  - "SUM\n": a runs file summarised as --summarise --partial does;
//  - "MRG\n": shards' files between "###" joined as --merge does, in both
//    orders;
//  - "OPT\n": an argument list, one a line, parsed as the command line;
//  - "REA\n": a real read and written by <charconv> and by the C library.
// Otherwise it splits one input into the three file contents at the first two "###"
// (a missing part is a file that cannot be opened), reads them with the
// status-returning reader and checks what it returns. Aborts on a broken
// invariant; returns 0 otherwise, as libFuzzer wants.
int fuzz_reader_input(const uint8_t* data, size_t size);
