// Everything that differs between Windows and POSIX systems: the names the
// input files are opened by, the set-up of standard output, and the final
// key wait on the console. The rest of the program is portable.
#pragma once

#include "data/reader.h"

// The name a data file is opened by: "C:alledata.txt" and so on on Windows,
// the current directory of drive C; the plain name in the current
// directory elsewhere.
const char* data_file_name(DataFile file);

// Output goes out as bytes, "\n" and all, on every platform, and a closed
// pipe is an ordinary write error rather than a killing signal.
void prepare_standard_output();

// Waits for one key press on the console itself (not standard input),
// without echo or line editing, and returns its code: the character, 0 or
// 224 for function, cursor and editing keys, 27 for Escape, 3 for Ctrl+C.
// Returns -1 at once when there is no console.
int wait_for_key();
