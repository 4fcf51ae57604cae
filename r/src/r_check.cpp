// A broken invariant in the engine, as the R package meets it: an
// exception, which the run hands back to R's thread, and which cpp11 turns
// into an R error. The R session goes on.
#include "data/check.h"

#include <stdexcept>
#include <string>

void check_failed(const char* condition, const char* file, int line) {
    throw std::logic_error(std::string("broken invariant at ") + file + ":" + std::to_string(line) + ": " + condition);
}
