// The built program run in a scratch folder, detached from any terminal so
// that its key wait returns -1 (exit status 255) at once: missing files,
// refused files, unwritable output, and whole outputs of nests whose report
// does not depend on the seed.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "test_support.h"

namespace {

// The countdown the program prints before its report: 101 numbers from 100 down to 0, each
// right-aligned in four characters with no separator, 404 characters in all. It has no newline of
// its own; the report starts with its line breaks.
std::string countdown_line() {
    std::string line;
    for (int k = 100; k >= 0; --k) {
        char number[8];
        std::snprintf(number, sizeof number, "%4d", k);
        line += number;
    }
    return line;
}

TEST(EndToEnd, MissingFilesEndTheRunWithTheirMessage) {
    const NestTexts nest = tiny_nest();
    struct Case {
        const char* what;
        bool alleles, genotypes, prior;
        const char* output;
    };
    // Each case leaves out some of the three input files. The allele file is checked first, so
    // whenever it is missing the message is the allele one, whatever else is present.
    const Case cases[] = {
        {"no files", false, false, false,
         "Cannot open file! Ensure that allele data is in same directory as program file."},
        {"no allele file, the others present", false, true, true,
         "Cannot open file! Ensure that allele data is in same directory as program file."},
        {"no genotype file", true, false, true,
         "Cannot open file! Ensure that nest genotype data is in same directory as program file."},
        {"no prior file", true, true, false,
         "Cannot open file! Ensure that prior distribution data is in same directory as program file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = make_scratch_folder();
        if (c.alleles) write_file(folder + "/alledata.txt", nest.alleles);
        if (c.genotypes) write_file(folder + "/genedata.txt", nest.genotypes);
        if (c.prior) write_file(folder + "/priordis.txt", nest.prior);
        // Status 1 and only the message: a missing file ends the run before any countdown or
        // report is printed.
        const ProgramRun run = run_detached(NESTPROP_PROGRAM, folder);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.output, c.output);
    }
}

TEST(EndToEnd, ARefusedFileIsOneLineAndStatusOne) {
    const std::string folder = make_scratch_folder();
    NestTexts nest = tiny_nest();
    nest.genotypes = "10 12 6\n0 1 2 3 1 4 0 9\n";
    write_nest(folder, nest);
    const ProgramRun run = run_detached(NESTPROP_PROGRAM, folder);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output,
              "genedata.txt:2:15: expected the candidate parent's second allele code at locus 4 (a whole number from "
              "0 to 2), found \"9\"\n");
}

TEST(EndToEnd, ReportsOfNestsThatDoNotDependOnTheSeed) {
    struct Case {
        const char* what;
        NestTexts nest;
        const char* report;
    };
    const Case cases[] = {
        {"no offspring", NestTexts{"2 3 0.5 0.3 0.2 2 0.6 0.4", "50 50 0 0 0 1 1", uniform_prior_text()},
         "\n\nNGd =  0.4800\n"
         "ngd =    0  of    0  (   n/a)\n"
         "MostLike =       n/a\n"
         "Expected =    0.5000\n"
         "95 CI  L =    0.0200\n"
         "95 CI  H =    0.9800\n"},
        {"no loci", NestTexts{"0", "50 50 5", uniform_prior_text()},
         "\n\nNGd =  1.0000\n"
         "ngd =    5  of    5  (1.0000)\n"
         "MostLike =       n/a\n"
         "Expected =    0.5000\n"
         "95 CI  L =    0.0200\n"
         "95 CI  H =    0.9800\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = make_scratch_folder();
        write_nest(folder, c.nest);
        const ProgramRun run = run_detached(NESTPROP_PROGRAM, folder);
        EXPECT_EQ(run.exitStatus, 255);  // no console: the key wait gives -1
        // The whole output is fixed for these nests: the countdown, then a report whose values the
        // expected text shows do not vary with the seed.
        EXPECT_EQ(run.output, "Data read in.\n" + countdown_line() + c.report);
    }
}

TEST(EndToEnd, UnwritableOutputEndsWithStatusOne) {
    const std::string folder = make_scratch_folder();
    write_nest(folder, NestTexts{"0", "50 50 5", uniform_prior_text()});
    // The last argument names /dev/full, on which every write fails for lack of space. The program
    // must report the failure with status 1 rather than end normally.
    const ProgramRun run = run_detached(NESTPROP_PROGRAM, folder, std::string(), "/dev/full");
    EXPECT_EQ(run.exitStatus, 1);
}

TEST(EndToEnd, TheProgramSeedsFromTheClock) {
    // The shipped program's output must be the seeded run's at the second it
    // started: one of the seconds around its run.
    const std::string folder = make_scratch_folder();
    write_nest(folder, tiny_nest());
    const std::time_t before = std::time(nullptr);
    const ProgramRun run = run_detached(NESTPROP_PROGRAM, folder);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(run.exitStatus, 255);
    bool matched = false;
    // Tries each second from before to after, usually one or two, cast to uint32_t before being
    // passed as the seed's text. It stops at the first one whose output matches the shipped
    // program's.
    for (std::time_t second = before; second <= after && !matched; ++second) {
        const ProgramRun seeded = run_detached(NESTPROP_AT_SEED, folder, std::to_string(static_cast<uint32_t>(second)));
        EXPECT_EQ(seeded.exitStatus, 0);
        matched = seeded.output == run.output;
    }
    EXPECT_TRUE(matched) << run.output;
}

TEST(EndToEnd, TheExampleNestMatchesItsGoldenOutput) {
    const std::string examples = std::string(NESTPROP_SOURCE_DIR) + "/examples";
    // Seeds 1 and 4294967295, the largest 32-bit unsigned value, sit at the two ends of the range.
    // Each output must equal its golden file byte for byte.
    for (const char* seed : {"1", "20261212", "4294967295"}) {
        SCOPED_TRACE(seed);
        const ProgramRun run = run_detached(NESTPROP_AT_SEED, examples, seed);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output,
                  read_file(std::string(NESTPROP_SOURCE_DIR) + "/tests/golden/example-seed-" + seed + ".txt"));
    }
}

}  // namespace
