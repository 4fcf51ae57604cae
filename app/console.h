// Everything that differs between Windows and POSIX systems: where the
// classic files are looked for, the set-up of standard output, terminals,
// the program's own folder, removing unfinished files when a signal ends
// the run, and the final key wait on the console. The rest of the program
// is portable.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "data/reader.h"

// Room for one path name.
constexpr size_t PATH_CAPACITY = 4096;

// The path the classic run opens a data file by: the classic name
// ("C:alledata.txt" on Windows) when it can be read; else the plain name in
// the current folder, then in the program's folder; else the classic name
// again, which then fails with its message. `buffer` holds a found path.
const char* find_classic_data_file(DataFile file, char (&buffer)[PATH_CAPACITY]);

// The folder that holds the program file, with a separator at its end;
// false when it cannot be found.
bool program_folder(char (&folder)[PATH_CAPACITY]);

// Where the study runs write what goes to standard output and standard
// error: the process's own streams here; a host that embeds the program
// (the R package) gives files of its own, which it reads back.
FILE* program_output();
FILE* program_errors();

// Asked between nests, on the thread that started the run: whether the
// user wants it stopped. Never here, where Ctrl-C ends the process; a host
// that embeds the program answers for its own interrupt key.
bool stop_requested();

// Output goes out as bytes, "\n" and all, on every platform, and a closed
// pipe is an ordinary write error rather than a killing signal.
void prepare_standard_output();

// Whether `stream` is a terminal (a console on Windows).
bool is_terminal(FILE* stream);

// Whether the run may start threads. Where it may not (WebAssembly), the
// work meant for each runs in turn on the calling thread instead.
bool threads_available();

// Whether the console closes when the program ends (Windows, started by a
// double click or by dropping folders onto it): the reports would vanish
// unread. Never on POSIX systems.
bool console_closes_with_program();

// A NEST argument with * or ? in it, expanded to the folders it matches in
// order (on Windows, where the shell leaves that to the program); as given
// when it matches none, or on POSIX systems, whose shells expand.
std::vector<std::string> expand_wildcards(const std::string& pattern);

// This process's identifier, for temporary names.
int process_id();

// Renames `from` to `to`, replacing `to` if it exists.
bool replace_file(const char* from, const char* to);

// Files to delete should a signal (Ctrl+C, a kill) end the run before they
// are complete; at most MAX_UNFINISHED_FILES at once.
constexpr int MAX_UNFINISHED_FILES = 8;
void remove_if_interrupted(const char* path);
void keep_when_interrupted(const char* path);

// Waits for one key press on the console itself (not standard input),
// without echo or line editing, and returns its code: the character, 0 or
// 224 for function, cursor and editing keys, 27 for Escape, 3 for Ctrl+C.
// Returns -1 at once when there is no console.
int wait_for_key();

// The same wait, saying "Press any key to close." on the console device
// while it waits and clearing that line afterwards; standard output never
// sees it.
int wait_for_key_with_prompt();
