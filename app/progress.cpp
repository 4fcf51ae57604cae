/*
 * Draws a progress line on the program's error stream, each call overwriting the last through a
 * carriage return; clear_progress blanks it once the run ends.
 */
#include "app/progress.h"

#include <cstdio>
#include <string>

#include "app/console.h"

namespace {

// Whole seconds under a minute and a half, whole minutes past it.
std::string duration_text(double seconds) {
    char text[64];
    if (seconds < 90) {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    } else {
        std::snprintf(text, sizeof text, "%.0f min", seconds / 60);
    }
    return text;
}

}  // namespace

void show_progress(long done, long all, const char* what, std::chrono::steady_clock::time_point start) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string left;
    if (done > 0 && done < all) {
        // Time left assumes the same mean pace: 20 of 100 done in 30 s leaves 30 / 20 * 80 = 120
        // s, written "2 min".
        left = ", about " + duration_text(elapsed / static_cast<double>(done) * static_cast<double>(all - done)) + " left";
    }
    std::fprintf(program_errors(), "\r%ld of %ld %s done%s   ", done, all, what, left.c_str());
    std::fflush(program_errors());
}

void clear_progress() {
    std::fprintf(program_errors(), "\r%60s\r", "");
    std::fflush(program_errors());
}
