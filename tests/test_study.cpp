// Study runs, the built program run as a process: --seed against the
// classic run at a frozen clock, tables and posteriors against the reports
// and the weights, identical files whatever --jobs, plots parsed and
// rendered, usage errors, unwritable and interrupted outputs.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/report.h"
#include "app/run_driver.h"
#include "test_support.h"

namespace {

const std::vector<std::string> FROZEN_CLOCK_ENVIRONMENT_BASE = {
    "LD_PRELOAD=" FROZEN_CLOCK_LIBRARY,
    // A sanitizer build's runtime need not come first once a library is preloaded.
    "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
};

// The classic run, no arguments, with the clock frozen at `second`.
ProgramRun classic_run_at(const std::string& folder, uint32_t second) {
    // Copied for each classic run, which appends its own frozen second.
    std::vector<std::string> environment = FROZEN_CLOCK_ENVIRONMENT_BASE;
    // Freezing the clock at `second` fixes what the classic run prints. The seeded-run test
    // compares --seed with the same number against this output.
    environment.push_back("NESTPROP_FROZEN_TIME=" + std::to_string(second));
    return run_program(NESTPROP_PROGRAM, folder, {}, environment);
}

// Runs the program with no extra environment. Each test passes --seed where its output must be
// reproducible.
ProgramRun study(const std::string& folder, const std::vector<std::string>& arguments) {
    return run_program(NESTPROP_PROGRAM, folder, arguments);
}

// Copies the three example files into a fresh folder, so a test may change or move them without
// touching the sources.
std::string example_folder() {
    const std::string folder = make_scratch_folder();
    for (const char* name : {"alledata.txt", "genedata.txt", "priordis.txt"}) {
        write_file(folder + "/" + name, read_file(std::string(NESTPROP_SOURCE_DIR) + "/examples/" + name));
    }
    return folder;
}

// Returns the pieces between occurrences of the separator. A leading or doubled separator yields
// an empty piece, but a trailing one does not: split("a,b,", ",") gives {"a", "b"}, and
// split(",a", ",") gives {"", "a"}. So a CRLF-terminated file yields one piece per line, and a row
// ending in a comma loses its empty last field.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size()) {
        parts.push_back(text.substr(from, at - from));
    }
    // Only text after the last separator forms a final piece; an empty remainder is dropped.
    if (from < text.size()) parts.push_back(text.substr(from));
    return parts;
}

TEST(StudyRuns, ASeededRunPrintsTheClassicRunAtThatClockSecond) {
    struct Case {
        const char* what;
        std::string folder;
        uint32_t seed;
    };
    std::string tiny = make_scratch_folder();
    write_nest(tiny, tiny_nest());
    std::string empty = make_scratch_folder();
    write_nest(empty, NestTexts{"2 3 0.5 0.3 0.2 2 0.6 0.4", "50 50 0 0 0 1 1", uniform_prior_text()});
    std::string refused = make_scratch_folder();
    NestTexts bad = tiny_nest();
    bad.genotypes = "10 12 6\n0 1 2 3 1 4 0 9\n";
    write_nest(refused, bad);
    const Case cases[] = {
        {"the example nest", example_folder(), 20261212u},
        {"the tiny nest at the top seed", tiny, 4294967295u},
        {"a nest without offspring", empty, 7u},
        {"a refused nest", refused, 3u},
        {"a missing nest", make_scratch_folder(), 3u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun classic = classic_run_at(c.folder, c.seed);
        // Runs once with the folder named and once with none, which runs the current folder. Both
        // must print what the classic run prints at the frozen second equal to the seed.
        const ProgramRun seeded = study(c.folder, {"--seed", std::to_string(c.seed), "--no-wait", c.folder});
        EXPECT_EQ(seeded.output, classic.output);
        const ProgramRun here = study(c.folder, {"--seed", std::to_string(c.seed)});
        EXPECT_EQ(here.output, classic.output);
        // The classic run's status is the key's (-1: no console); a study run's says whether the nest ran.
        const bool ran = classic.exitStatus == 255;
        EXPECT_EQ(seeded.exitStatus, ran ? 0 : 1);
        EXPECT_EQ(here.exitStatus, ran ? 0 : 1);
    }
    // The frozen clock itself: the example nest's golden output at its seed.
    EXPECT_EQ(classic_run_at(example_folder(), 20261212u).output,
              read_file(std::string(NESTPROP_SOURCE_DIR) + "/tests/golden/example-seed-20261212.txt"));
}

// A study folder: the example nest as "a", the tiny nest as "b", a refused
// nest and a missing one.
std::string study_folder() {
    const std::string root = make_scratch_folder();
    std::filesystem::rename(example_folder(), root + "/a");
    write_nest(root + "/b", tiny_nest());
    NestTexts bad = tiny_nest();
    bad.alleles = "4\n3 0.5 0,3 0.2\n";
    write_nest(root + "/bad, \"quoted\"", bad);
    return root;
}

// In the order the runs name them; "missing" has no folder.
const std::vector<std::string> STUDY_NESTS = {"a", "b", "bad, \"quoted\"", "missing"};

TEST(StudyRuns, TheTableIsTheSameForAnyJobsAndAgreesWithTheReports) {
    const std::string root = study_folder();
    std::string tables[2];
    // Runs the same study with one job and with two; the two tables are compared after the loop.
    for (int jobs = 1; jobs <= 2; ++jobs) {
        std::vector<std::string> arguments = {"--seed", "99", "--jobs", std::to_string(jobs), "--table", "t.csv"};
        arguments.insert(arguments.end(), STUDY_NESTS.begin(), STUDY_NESTS.end());
        const ProgramRun run = study(root, arguments);
        // Status 1 when any nest is refused or missing, even though the good nests ran.
        EXPECT_EQ(run.exitStatus, 1);  // one nest refused, one missing
        tables[jobs - 1] = read_file(root + "/t.csv");
        // Each good nest's report, in the order given, after its header line.
        const std::vector<std::string> blocks = split(run.output, "== ");
        ASSERT_EQ(blocks.size(), 5u) << run.output;
        EXPECT_EQ(blocks[0], "");
        // Thirteen characters cover the header line and the first character of the nest's own
        // output.
        EXPECT_EQ(blocks[1].substr(0, 13), "a (seed 99)\nD");
        EXPECT_EQ(blocks[2].substr(0, 13), "b (seed 99)\nD");
        EXPECT_EQ(blocks[3], "bad, \"quoted\" (seed 99)\nalledata.txt:2:7: expected the frequency of allele 2 at "
                             "locus 1 (a decimal number), found \"0,3\"\n");
        // A folder that is not there is named, not blamed on a file.
        EXPECT_EQ(blocks[4], "missing (seed 99)\ncannot open the nest folder missing: there is no such folder\n");
    }
    // The tables must be byte-identical: with two jobs the rows still come in the order given, not
    // the order in which the nests finish.
    EXPECT_EQ(tables[0], tables[1]);
    // Rows end in CRLF. split drops the empty piece after the last one, leaving the header and one
    // row per nest.
    const std::vector<std::string> lines = split(tables[0], "\r\n");
    ASSERT_EQ(lines.size(), 5u) << tables[0];
    EXPECT_EQ(lines[0],
              "nest,seed,loci,offspring,ngd,fraction,NGd,MostLike,Expected,CI_L,CI_H,status,message,warnings,"
              "tolerance,missing,first_sample_size,second_sample_size,version,warning_text");
    // A field with a comma or quote is wrapped in quotes, with its inner quotes doubled. A refused
    // nest leaves the nine fields from loci to CI_H empty. The 39 characters end at the opening
    // quote of its message.
    EXPECT_EQ(lines[3].substr(0, 39), "\"bad, \"\"quoted\"\"\",99,,,,,,,,,,refused,\"");
    // A missing folder gets the status "cannot open", with the reason as its message. It still
    // reports tolerance 0 and missing code NA, and leaves the sample sizes empty.
    EXPECT_EQ(lines[4], "missing,99,,,,,,,,,,cannot open,cannot open the nest folder missing: there is no such "
                        "folder,,0,NA,,,nestprop 1.1,");
    // The good rows round to the reports' four decimals.
    for (int row = 1; row <= 2; ++row) {
        SCOPED_TRACE(lines[static_cast<size_t>(row)]);
        // Fields by header: 3 offspring, 4 ngd, 5 fraction, 6 NGd, 7 MostLike, 8 Expected, 9 and
        // 10 the bounds, 11 status, 16 and 17 the sample sizes.
        const std::vector<std::string> field = split(lines[static_cast<size_t>(row)], ",");
        ASSERT_EQ(field.size(), 19u);  // the empty warning text last is no field to split
        EXPECT_EQ(field[12], "");   // no message
        EXPECT_EQ(field[13], "0");  // no warnings
        EXPECT_EQ(field[14], "0");  // tolerance
        EXPECT_EQ(field[15], "NA");  // no missing code
        // The example nest's sample sizes are 48 and 52; the tiny nest's are 10 and 12.
        EXPECT_EQ(field[16], row == 1 ? "48" : "10");
        EXPECT_EQ(field[17], row == 1 ? "52" : "12");
        EXPECT_EQ(field[18], "nestprop 1.1");
        // The same nest, run alone with the same seed. Its printed report must contain the six
        // lines rebuilt from this row.
        const ProgramRun alone = study(root, {"--seed", "99", field[0]});
        // Formats a table number to four decimals in the given width: 8 for NGd, 6 for the
        // fraction and 10 for the rest.
        auto fixed = [](const std::string& text, int width) {
            char out[64];
            format_fixed(std::strtod(text.c_str(), nullptr), width, 4, out, sizeof out);
            return std::string(out);
        };
        char counts[80];
        std::snprintf(counts, sizeof counts, "ngd =%5d  of%5d  (%s)\n", std::atoi(field[4].c_str()),
                      std::atoi(field[3].c_str()), fixed(field[5], 6).c_str());
        const std::string report = "\n\nNGd =" + fixed(field[6], 8) + "\n" + counts + "MostLike =" +
                                   fixed(field[7], 10) + "\nExpected =" + fixed(field[8], 10) + "\n95 CI  L =" +
                                   fixed(field[9], 10) + "\n95 CI  H =" + fixed(field[10], 10) + "\n";
        // Passing means the table's values, rounded to the report's four decimals, reproduce the
        // report exactly.
        EXPECT_NE(alone.output.find(report), std::string::npos) << alone.output << report;
        EXPECT_EQ(field[11], "ok");
    }
}

// A CSV number as the float it reads back to.
float float_of(const std::string& text) {
    float value = 0;
    // The whole text must parse. On a failed parse, value keeps its 0 and the expectation records
    // the failure.
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(read.ec == std::errc() && read.ptr == text.data() + text.size()) << text;
    return value;
}

TEST(StudyRuns, ThePosteriorFileHoldsTheRunsWeights) {
    const std::string root = study_folder();
    // --quiet prints nothing, so the output must be empty; the missing nest still makes the status
    // 1.
    const ProgramRun run = study(root, {"--quiet", "--seed", "1234", "--posterior", "p.csv", "b", "missing"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "");
    const std::vector<std::string> lines = split(read_file(root + "/p.csv"), "\r\n");
    // The header plus the 101 rows of nest b; a nest that cannot be opened adds none.
    ASSERT_EQ(lines.size(), 1u + GRID_POINTS);  // the missing nest has no rows
    EXPECT_EQ(lines[0], "nest,proportion,prior,likelihood,posterior");

    const DataSet data = data_from_texts(tiny_nest());
    auto grid = std::make_unique<FastGrid>();
    Estimate estimate;
    // The same nest and seed, estimated in-process. Each CSV number must read back to the
    // identical float.
    ASSERT_TRUE(estimate_nest(data, 1234u, nullptr, *grid, estimate));
    for (int k = 0; k < GRID_POINTS; ++k) {
        SCOPED_TRACE(k);
        const std::vector<std::string> field = split(lines[static_cast<size_t>(k + 1)], ",");
        ASSERT_EQ(field.size(), 5u);
        EXPECT_EQ(field[0], "b");
        char proportion[16];
        // Proportions are the index over 100 with two decimals: k = 7 gives "0.07", and k = 100
        // gives "1.00".
        std::snprintf(proportion, sizeof proportion, "%d.%02d", k / 100, k % 100);
        EXPECT_EQ(field[1], proportion);
        EXPECT_EQ(float_of(field[2]), data.prior.weight[k]);
        EXPECT_EQ(float_of(field[3]), estimate.likelihood[k]);
        EXPECT_EQ(float_of(field[4]), estimate.weight[k]);
    }
}

// Counts the pixels of a PNG that are not plain white.
long coloured_pixels(const std::string& path) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    // libpng's simplified API: the header read fills in the size, and the finish call decodes into
    // PNG_IMAGE_SIZE bytes with rows packed (stride 0). Either failure returns -1, which fails the
    // pixel-count check.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return -1;
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return -1;
    long coloured = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        // Counts a pixel when it is not fully transparent and not pure white, so a transparent
        // background adds nothing.
        coloured += pixels[i + 3] != 0 && (pixels[i] != 255 || pixels[i + 1] != 255 || pixels[i + 2] != 255);
    }
    return coloured;
}

TEST(StudyRuns, PlotsAreWellFormedSvgThatRenders) {
    const std::string root = study_folder();
    // A nest whose posterior cannot be formed still gets its plot.
    std::string zeroPrior;
    // All prior weight on proportion 1, and none elsewhere.
    for (int k = 0; k < GRID_POINTS; ++k) zeroPrior += k == 100 ? "1\n" : "0\n";
    write_nest(root + "/none", NestTexts{"1 2 0.5 0.5", "10 10 1 0 0 1 1", zeroPrior});
    // The nested plot folder does not exist beforehand.
    const ProgramRun run = study(root, {"--quiet", "--seed", "5", "--plots", "plots/out", "a", "b", "none", "bad, \"quoted\""});
    EXPECT_EQ(run.exitStatus, 1);
    const std::string plots = root + "/plots/out";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(plots)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // One plot per nest that could be read (the refused nest has none), plus the study overview.
    EXPECT_EQ(names, (std::vector<std::string>{"a.svg", "b.svg", "none.svg", "study.svg"}));
    EXPECT_NE(read_file(plots + "/a.svg").find("<title>a: 12 of 18 offspring compatible</title>"), std::string::npos);
    EXPECT_NE(read_file(plots + "/none.svg").find("No posterior"), std::string::npos);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string svg = plots + "/" + name;
        // Skips the rest of the test when either tool's path is empty.
        if (std::string(XMLLINT_PROGRAM).empty() || std::string(RSVG_CONVERT_PROGRAM).empty()) {
            GTEST_SKIP() << "xmllint or rsvg-convert is not installed";
        }
        // xmllint exits 0 only for a well-formed file; --noout stops it echoing the document.
        EXPECT_EQ(std::system((std::string(XMLLINT_PROGRAM) + " --noout '" + svg + "'").c_str()), 0);
        const std::string png = svg + ".png";
        // Renders the SVG to a PNG so its pixels can be counted.
        ASSERT_EQ(std::system((std::string(RSVG_CONVERT_PROGRAM) + " -o '" + png + "' '" + svg + "'").c_str()), 0);
        // Axes, curves and text: far more than a blank page's nothing.
        EXPECT_GT(coloured_pixels(png), 5000);
    }
}

TEST(StudyRuns, UsageErrorsNameTheOptionAndPointToHelp) {
    struct Case {
        std::vector<std::string> arguments;
        const char* named;
    };
    // Each case is a usage error: an unknown option, a missing or malformed value, or a value on
    // an option that takes none. 4294967296 is one past the largest 32-bit unsigned seed, and 65
    // is one past the job limit.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"-x"}, "unknown option -x"},
        {{"--seed"}, "--seed needs a value"},
        {{"--seed", "-1"}, "--seed needs a whole number from 0 to 4294967295, not \"-1\""},
        {{"--seed", "4294967296"}, "--seed needs a whole number"},
        {{"--seed=12x"}, "--seed needs a whole number"},
        {{"--jobs", "0"}, "--jobs needs a whole number from 1 to 64"},
        {{"--jobs", "65"}, "--jobs needs a whole number from 1 to 64"},
        {{"--table="}, "--table needs a file or folder name"},
        {{"--details=yes"}, "--details takes no value"},
    };
    const std::string folder = make_scratch_folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const ProgramRun run = study(folder, c.arguments);
        // Usage errors exit 2, print nothing on standard output, and name the problem before
        // pointing to --help.
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("Try 'nestprop --help'"), std::string::npos) << run.errors;
    }
    const ProgramRun help = study(folder, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.output.find("Usage: nestprop [OPTIONS] [NEST ...]\n"), 0u);
    // Each option is listed indented by two spaces and followed by a space, so a match cannot come
    // from inside another word.
    for (const char* option : {"--seed", "--table", "--posterior", "--plots", "--details", "--jobs", "--quiet",
                               "--no-wait", "--version"}) {
        EXPECT_NE(help.output.find(std::string("  ") + option + " "), std::string::npos) << option;
    }
    const ProgramRun version = study(folder, {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.output.find("nestprop "), 0u);
    // "--" ends the options: a nest may be named like one.
    const ProgramRun dashed = study(folder, {"--quiet", "--", "--seed"});
    EXPECT_EQ(dashed.exitStatus, 1);
    EXPECT_EQ(dashed.errors, "nestprop: --seed: cannot open the nest folder --seed: there is no such folder\n");
    // A lab's table named where a nest folder goes is pointed to --genotypes.
    write_file(folder + "/table.csv", "ID,A,A_2\nM1,1,2\n");
    const ProgramRun table = study(folder, {"--quiet", "table.csv"});
    EXPECT_EQ(table.exitStatus, 1);
    EXPECT_EQ(table.errors, "nestprop: table.csv: cannot open the nest folder table.csv: it is a file, not a folder: a "
                            "genotype table is given as --genotypes FILE, with its families as --families FILE\n");
}

TEST(StudyRuns, AnUnwritableOutputStopsTheRunBeforeItSimulates) {
    const std::string root = study_folder();
    // Three outputs that cannot be made: a table and a posterior in a folder that does not exist,
    // and a plot folder that is an existing file.
    for (const std::vector<std::string>& output :
         {std::vector<std::string>{"--table", "no/such/folder/t.csv"}, {"--posterior", "no/such/folder/p.csv"},
          {"--plots", "a/alledata.txt"}}) {
        SCOPED_TRACE(output[0]);
        std::vector<std::string> arguments = output;
        arguments.insert(arguments.end(), {"--seed", "1", "a"});
        const ProgramRun run = study(root, arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.output, "");  // not even "Data read in."
        EXPECT_NE(run.errors.find(output[1]), std::string::npos) << run.errors;
    }
    // Standard output that cannot be written is a failure too.
    const ProgramRun full = run_program(NESTPROP_PROGRAM, root, {"--seed", "1", "a"}, {}, "/dev/full");
    EXPECT_EQ(full.exitStatus, 1);
}

TEST(StudyRuns, OutputsThatAreNotPlainFiles) {
    const std::string root = study_folder();
    // A device is written in place, never replaced by a regular file.
    const ProgramRun toNull = study(root, {"--seed", "1", "--quiet", "--table", "/dev/null", "b"});
    EXPECT_EQ(toNull.exitStatus, 0) << toNull.errors;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // So is a FIFO, read as the program writes it.
    const std::string fifo = root + "/fifo.csv";
    // Opening a FIFO blocks until both ends are open. The reader thread therefore opens it while
    // the program runs, and collects everything it writes.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_file(fifo); });
    const ProgramRun toFifo = study(root, {"--seed", "1", "--quiet", "--posterior", "fifo.csv", "b"});
    reader.join();
    EXPECT_EQ(toFifo.exitStatus, 0) << toFifo.errors;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(received.rfind("nest,proportion,prior,likelihood,posterior\r\n", 0), 0u);
    // The header plus 101 rows, with no piece after the final CRLF.
    EXPECT_EQ(split(received, "\r\n").size(), 102u);
    // A link to a file: the file is replaced, the link kept.
    std::filesystem::create_directories(root + "/results");
    write_file(root + "/results/t.csv", "old\n");
    // A relative link, resolved from root, pointing at results/t.csv.
    std::filesystem::create_symlink("results/t.csv", root + "/t.csv");
    const ProgramRun toLink = study(root, {"--seed", "1", "--quiet", "--table", "t.csv", "b"});
    EXPECT_EQ(toLink.exitStatus, 0) << toLink.errors;
    EXPECT_TRUE(std::filesystem::is_symlink(root + "/t.csv"));
    // The file behind the link holds the new table, while the link itself stays.
    EXPECT_EQ(read_file(root + "/results/t.csv").rfind("nest,seed,", 0), 0u);
    // No unfinished ".part" file may be left beside the target.
    for (const auto& entry : std::filesystem::directory_iterator(root + "/results")) {
        EXPECT_NE(entry.path().extension(), ".part");
    }
}

TEST(StudyRuns, ATableThatFailsAtTheEndLeavesNoPart) {
    // No file may grow past 0 bytes (standard error is a file here too, so
    // the run says nothing): the table fails when it is flushed at the end.
    const std::string root = study_folder();
    // ulimit -f 0 forbids any file to grow past 0 bytes. "$0" is the program path passed after the
    // script, so exec runs the program with these options.
    const ProgramRun silent = run_program(
        "/bin/sh", root, {"-c", "ulimit -f 0 && exec \"$0\" --seed 1 --quiet --table t.csv b", NESTPROP_PROGRAM});
    EXPECT_EQ(silent.exitStatus, 1);
    // The failed table must leave neither the file nor, as the loop below checks, a part file.
    EXPECT_FALSE(std::filesystem::exists(root + "/t.csv"));
    // Room for a message (1 block of 512 bytes) but not for the posterior.
    const ProgramRun told = run_program(
        "/bin/sh", root, {"-c", "ulimit -f 1 && exec \"$0\" --seed 1 --quiet --posterior p.csv b", NESTPROP_PROGRAM});
    EXPECT_EQ(told.exitStatus, 1);
    // The message ends with the system's text for a file over the size limit.
    EXPECT_EQ(told.errors, "nestprop: cannot write the posterior p.csv: File too large\n");
    EXPECT_FALSE(std::filesystem::exists(root + "/p.csv"));
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
}

TEST(StudyRuns, AnInterruptedRunLeavesNoTable) {
    const std::string root = study_folder();
    // Enough nests that the run is still simulating when the signal comes.
    std::vector<std::string> arguments = {"--quiet", "--jobs", "1", "--table", "t.csv", "--posterior", "p.csv"};
    // Two hundred copies of the example nest, with one job, keep the run going long enough.
    for (int i = 0; i < 200; ++i) arguments.push_back("a");
    // The child changes into root and runs the program. A failed chdir or exec ends it with 126 or
    // 127 through _exit, which skips the test process's exit handlers.
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(root.c_str()) != 0) _exit(126);
        std::vector<char*> argv = {const_cast<char*>(NESTPROP_PROGRAM)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(NESTPROP_PROGRAM, argv.data());
        _exit(127);
    }
    // Wait until the unfinished files exist, then interrupt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto unfinished = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            count += entry.path().extension() == ".part";
        }
        return count;
    };
    while (unfinished() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Both part files must have appeared, or the signal would not land on a run in progress.
    ASSERT_EQ(unfinished(), 2);
    // Waits a further 100 ms, then sends SIGTERM while the run is still simulating.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // The program must end by the signal, not by exiting.
    EXPECT_TRUE(WIFSIGNALED(status));
    // Neither final file nor any part file may remain.
    EXPECT_FALSE(std::filesystem::exists(root + "/t.csv"));
    EXPECT_FALSE(std::filesystem::exists(root + "/p.csv"));
    EXPECT_EQ(unfinished(), 0);
}

TEST(StudyRuns, TheClassicFilesAreFoundBesideTheProgram) {
    // Started from an empty folder, the program finds its files in its own.
    const std::string home = example_folder();
    // A copy of the program beside the example files. Run from an empty folder, it must still find
    // them there.
    std::filesystem::copy_file(NESTPROP_PROGRAM, home + "/nestprop");
    const std::string elsewhere = make_scratch_folder();
    const ProgramRun classic = run_program(home + "/nestprop", elsewhere, {});
    // 255 is the classic run's status after a nest that ran, so the data was found and simulated.
    EXPECT_EQ(classic.exitStatus, 255);
    EXPECT_EQ(classic.output.find("Data read in.\n"), 0u);
    // A file in the current folder comes first.
    write_file(elsewhere + "/alledata.txt", "4\n3 0.5 0,3 0.2\n");
    const ProgramRun refused = run_program(home + "/nestprop", elsewhere, {"--seed", "1"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.output.find("alledata.txt:2:7:"), 0u) << refused.output;
}

TEST(DataWarnings, GoToStandardErrorAndLeaveTheOutputAsItWas) {
    // The example nest with three numbers left over after its frequencies:
    // the classic run prints its golden bytes, and the warning beside them.
    const std::string folder = example_folder();
    // A twelfth line of three leftover numbers. The classic output must still match the golden
    // file byte for byte, while the warning goes to standard error alone.
    write_file(folder + "/alledata.txt", read_file(folder + "/alledata.txt") + "1 2 3\n");
    const std::string warning =
        "alledata.txt:12: 3 numbers after the last frequency of the 10 loci: check the number of loci on the first "
        "line and each locus's number of alleles";
    const ProgramRun classic = classic_run_at(folder, 20261212u);
    EXPECT_EQ(classic.exitStatus, 255);
    EXPECT_EQ(classic.output, read_file(std::string(NESTPROP_SOURCE_DIR) + "/tests/golden/example-seed-20261212.txt"));
    EXPECT_EQ(classic.errors, "warning: " + warning + "\n");

    // A study run names the nest, and counts the warnings in its table.
    const std::string root = study_folder();
    std::filesystem::rename(folder, root + "/slip");
    // "-" sends the table to standard output. With --quiet, that output is just the header and one
    // row per nest.
    const ProgramRun run = study(root, {"--quiet", "--seed", "2", "--table", "-", "slip", "b"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errors, "warning: slip: " + warning + "\n");
    const std::vector<std::string> lines = split(run.output, "\r\n");
    ASSERT_EQ(lines.size(), 3u);
    // The slip nest's row counts 1 warning and ends with its text; the row for b ends in an empty
    // warning text.
    EXPECT_NE(lines[1].find(",ok,,1,0,NA,48,52,nestprop 1.1," + warning), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].substr(lines[2].size() - 31), ",ok,,0,0,NA,10,12,nestprop 1.1,");
}

TEST(DataWarnings, CheckOnlySummarisesAndSaysHowItWent) {
    const std::string root = study_folder();
    // Frequencies of 50, 30 and 20, which sum to 100 and draw the percentages warning.
    write_nest(root + "/slip", NestTexts{"1\n3 50 30 20\n", "10 10 1\n0 1\n0 2\n", uniform_prior_text()});
    struct Case {
        std::vector<std::string> nests;
        int status;
    };
    // Status 0 with no warnings, and 3 when a nest draws a warning. Status 1 when any nest is
    // refused or missing, which outranks a warning.
    const Case cases[] = {{{"a", "b"}, 0}, {{"a", "slip"}, 3}, {{"slip", "bad, \"quoted\""}, 1}, {{"missing"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nests[0] + " " + std::to_string(c.status));
        std::vector<std::string> arguments = {"--check"};
        arguments.insert(arguments.end(), c.nests.begin(), c.nests.end());
        const ProgramRun run = study(root, arguments);
        EXPECT_EQ(run.exitStatus, c.status);
        // --check only reads and summarises, so no simulation output appears.
        EXPECT_EQ(run.output.find("Data read in."), std::string::npos);  // nothing simulated
    }
    const ProgramRun run = study(root, {"--check", "a", "slip"});
    EXPECT_EQ(run.output,
              "== a\n"
              "Loci: 10, with 7 9 6 11 8 5 10 7 12 8 alleles\n"
              "Sample sizes: 48 and 52\n"
              "Offspring: 18\n"
              "NGd = 0.0068\n"
              "ngd = 12 of 18\n"
              "No warnings.\n"
              "== slip\n"
              "Loci: 1, with 3 alleles\n"
              "Sample sizes: 10 and 10\n"
              "Offspring: 1\n"
              "NGd = -6240.0000\n"
              "ngd = 1 of 1\n"
              "warning: alledata.txt:2: locus 1: the frequencies sum to 100: they look like percentages; divide them "
              "by 100\n");
    // The warnings are --check's output, on standard output only.
    const ProgramRun alone = study(root, {"--check", "slip"});
    EXPECT_EQ(alone.exitStatus, 3);
    EXPECT_NE(alone.output.find("warning: alledata.txt:2: locus 1"), std::string::npos);
    // Under --check, warnings go to standard output and standard error stays empty.
    EXPECT_EQ(alone.errors, "");
    const ProgramRun refused = study(root, {"--check", "bad, \"quoted\""});
    EXPECT_EQ(refused.output, "== bad, \"quoted\"\nRefused: alledata.txt:2:7: expected the frequency of allele 2 at locus "
                              "1 (a decimal number), found \"0,3\"\n");
    // Combining --check with --table is a usage error.
    EXPECT_EQ(study(root, {"--check", "--table", "t.csv", "a"}).exitStatus, 2);
}

TEST(StudyRuns, AMissingCodeAndToleranceRunFromTheCommandLine) {
    // A code that does not occur and no tolerance: the classic run, byte for byte.
    const std::string folder = example_folder();
    const ProgramRun classic = classic_run_at(folder, 20261212u);
    // A missing code that never occurs, with tolerance 0, changes nothing, so the output equals
    // the classic run's.
    const ProgramRun same = study(folder, {"--seed", "20261212", "--missing", "-7", "--tolerance", "0", "."});
    EXPECT_EQ(same.exitStatus, 0);
    EXPECT_EQ(same.output, classic.output);

    // Untyped genotypes of the candidate and of offspring, written -1.
    const std::string untyped = make_scratch_folder();
    write_nest(untyped, NestTexts{"2  3 0.5 0.25 0.25  3 0.25 0.25 0.5",
                                  "10 10 3  0 0  -1 2   0 1  1 0   -1 -1  0 0   1 1  0 0", uniform_prior_text()});
    // Without --missing the candidate's -1 is refused, as any code outside its list.
    EXPECT_EQ(study(untyped, {"--seed", "1", "."}).exitStatus, 1);
    // --missing=-1 is the joined form of the option.
    const ProgramRun run = study(untyped, {"--seed", "1", "--missing=-1", "--tolerance", "1", "--details", "."});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    // One locus in use and one excluding locus allowed: nothing can be excluded.
    EXPECT_NE(run.output.find("NGd =  1.0000\nngd =    3  of    3  (1.0000)\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("95 CI  H =    0.9800\n"
                              "Tolerance 1 excluding locus; 1 of 6 offspring genotypes untyped; loci left out: 2.\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("    2     -    -  left out: the candidate is untyped\n"), std::string::npos);
    const ProgramRun check = study(untyped, {"--check", "--missing", "-1", "."});
    EXPECT_NE(check.output.find("Untyped genotypes: 1 of 6 offspring genotypes; the candidate at locus 2\n"),
              std::string::npos)
        << check.output;
    // 256 is out of range for the tolerance, and 2147483648 is one past the largest 32-bit signed
    // code, so both are usage errors.
    EXPECT_EQ(study(untyped, {"--tolerance", "256", "."}).exitStatus, 2);
    EXPECT_EQ(study(untyped, {"--missing", "2147483648", "."}).exitStatus, 2);
}

}  // namespace

namespace {

// What a new user meets first: plot names from the ways folders are typed,
// the study overview, -h, one standard output, --details under --quiet, a
// prior of zeros.
TEST(FirstHour, PlotNamesAndTheStudyOverview) {
    const std::string root = make_scratch_folder();
    // "a/b" is a nested folder. Its plot name flattens to a_b.svg and so collides with the nest
    // typed "a_b".
    for (const char* nest : {"ex", "ex2", "a/b", "a_b"}) {
        std::filesystem::create_directories(root + "/" + nest);
        write_nest(root + "/" + nest, tiny_nest());
    }
    const ProgramRun run =
        study(root, {"--quiet", "--seed", "3", "--plots", "plots", "./ex", "ex2/", "a/b", "a_b", "missing"});
    EXPECT_EQ(run.exitStatus, 1);  // the missing one
    EXPECT_NE(run.errors.find("warning: a_b: its plot would be a_b.svg as another nest's is, so it is a_b-2.svg\n"),
              std::string::npos)
        << run.errors;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/plots")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a_b-2.svg", "a_b.svg", "ex.svg", "ex2.svg", "study.svg"}));
    const std::string plot = read_file(root + "/plots/ex.svg");
    EXPECT_NE(plot.find("95% interval 0."), std::string::npos);
    const std::string overview = read_file(root + "/plots/study.svg");
    // The overview labels each nest as it was typed, and shows the missing one with its status.
    for (const char* label : {">./ex: ", ">ex2/: ", ">a/b: ", ">a_b: ", ">missing<", ">cannot open<"}) {
        EXPECT_NE(overview.find(label), std::string::npos) << label;
    }
    // Checked only when xmllint was found.
    if (!std::string(XMLLINT_PROGRAM).empty()) {
        EXPECT_EQ(std::system((std::string(XMLLINT_PROGRAM) + " --noout '" + root + "/plots/study.svg'").c_str()), 0);
    }
}

TEST(FirstHour, SmallSlips) {
    const std::string root = make_scratch_folder();
    write_nest(root + "/b", tiny_nest());
    const ProgramRun help = study(root, {"-h"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.output.find("Usage: nestprop"), 0u);
    // Naming "-" for both outputs is a usage error, and the message names the clash.
    const ProgramRun twice = study(root, {"--table", "-", "--posterior", "-", "b"});
    EXPECT_EQ(twice.exitStatus, 2);
    EXPECT_EQ(twice.errors, "nestprop: -: --table and --posterior both name standard output; give one of them a "
                            "file\nTry 'nestprop --help' for more information.\n");
    const ProgramRun quietDetails = study(root, {"--quiet", "--details", "--seed", "5", "b"});
    EXPECT_EQ(quietDetails.exitStatus, 0);
    // --details still prints under --quiet. With one nest, the output starts with the seed line
    // and has no header.
    EXPECT_EQ(quietDetails.output.rfind("\nSeed: 5\n\nLocus  Candidate", 0), 0u) << quietDetails.output;
    const ProgramRun quietSeveral = study(root, {"--quiet", "--details", "--seed", "5", "b", "b"});
    // With two nests, each block gets its "== b (seed 5)" header, and "Data read in." stays
    // suppressed.
    EXPECT_EQ(quietSeveral.output.rfind("== b (seed 5)\n\nSeed: 5\n", 0), 0u) << quietSeveral.output;
    EXPECT_EQ(quietSeveral.output.find("Data read in."), std::string::npos);
}

TEST(FirstHour, APriorOfZerosIsNamed) {
    const std::string root = make_scratch_folder();
    NestTexts nest = tiny_nest();
    nest.prior.clear();
    // One zero per grid point.
    for (int k = 0; k < GRID_POINTS; ++k) nest.prior += "0\n";
    write_nest(root + "/z", nest);
    const ProgramRun check = study(root, {"--check", "z"});
    // --check gives status 3 for the warning; the run itself reports that there is no posterior,
    // and why.
    EXPECT_EQ(check.exitStatus, 3);
    EXPECT_NE(check.output.find("warning: priordis.txt: every prior weight is 0"), std::string::npos) << check.output;
    const ProgramRun run = study(root, {"--seed", "1", "z"});
    EXPECT_NE(run.output.find("No posterior: every prior weight is 0"), std::string::npos) << run.output;
}

}  // namespace
