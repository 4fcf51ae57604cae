// The progress line of a long run on standard error, for a terminal: how
// many items are done of all, and the time left at the pace so far.
#pragma once

#include <chrono>

// Writes the line over the one before it; `what` names the items ("nests").
void show_progress(long done, long all, const char* what, std::chrono::steady_clock::time_point start);

// Blanks the line, so that what follows starts on a clean one.
void clear_progress();
