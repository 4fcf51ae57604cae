// Test helper, preloaded into the program (LD_PRELOAD): the calendar clock
// frozen at the second that NESTPROP_FROZEN_TIME names, so that a run
// seeded from the clock gets exactly that seed.
#include <cstdlib>
#include <ctime>

extern "C" time_t time(time_t* out) {
    const char* frozen = std::getenv("NESTPROP_FROZEN_TIME");
    const time_t value = frozen != nullptr ? static_cast<time_t>(std::strtoll(frozen, nullptr, 10)) : 0;
    if (out != nullptr) *out = value;
    return value;
}
