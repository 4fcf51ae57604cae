// Replays the fuzzer's seed corpus and every input that ever failed it
// through the same target, so that the normal test run keeps them fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_target.h"
#include "test_support.h"

namespace {

TEST(FuzzReplay, CorpusAndRegressionsPass) {
    int replayed = 0;
    for (const char* folder : {NESTPROP_FUZZ_DIR "/corpus", NESTPROP_FUZZ_DIR "/regressions"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
            SCOPED_TRACE(entry.path().string());
            const std::string input = read_file(entry.path().string());
            EXPECT_EQ(fuzz_reader_input(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 10);
}

}  // namespace
