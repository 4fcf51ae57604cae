// The study's progress line, in R's console through R's own output, shown
// only in an interactive session (the console decides).
#include "app/progress.h"

#include <string>

#include <R_ext/Print.h>

void show_progress(long done, long all, const char* what, std::chrono::steady_clock::time_point start) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string left;
    if (done > 0 && done < all) {
        const double seconds = elapsed / static_cast<double>(done) * static_cast<double>(all - done);
        left = ", about " + std::to_string(static_cast<long>(seconds + 0.5)) + " s left";
    }
    REprintf("\r%ld of %ld %s done%s   ", done, all, what, left.c_str());
}

void clear_progress() { REprintf("\r%60s\r", ""); }
