// The study design through the built program: the same files for any
// --jobs, shards summarised as the whole, written replicates reproduced by
// the ordinary route, coverage near 95% with proportions from the prior,
// and usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

ProgramRun nestprop(const std::string& folder, const std::vector<std::string>& arguments) {
    return run_program(NESTPROP_PROGRAM, folder, arguments);
}

std::string tiny_folder() {
    const std::string folder = make_scratch_folder();
    write_nest(folder, tiny_nest());
    return folder;
}

// Splits on CR LF only, the line end the program's CSV files use. A piece after the last CR LF is
// dropped, and text with bare LF gives no lines at all. So a header and two rows give exactly 3
// entries, not 4 with an empty last one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
        lines.push_back(text.substr(from, at - from));
    }
    return lines;
}

// Splits one row at every comma, with no quoting, so "a,,b" gives three fields with an empty
// middle one and an empty line gives one empty field. The fixed column indexes used below rely on
// the runs and table files holding no quoted commas.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = line.find(',', from)) != std::string::npos; from = at + 1) out.push_back(line.substr(from, at - from));
    out.push_back(line.substr(from));
    return out;
}

// These options are shared by the --jobs and --shard runs: offspring 3 and 8 give two settings,
// each of 10 replicates, from seed 21. They must stay the same in every run compared, because the
// shards are checked row for row against the whole run.
const std::vector<std::string> DESIGN = {"--design", "--offspring", "3,8", "--replicates", "10", "--seed", "21",
                                         "--quiet"};

TEST(DesignProgram, TheSameFilesForAnyJobsAndShardsSummariseAsTheWhole) {
    const std::string folder = tiny_folder();
    // Runs the design once with one job and once with two, writing t1/r1 and t2/r2. The equality
    // checks below then show that the number of jobs does not change a byte of either the table or
    // the runs file.
    for (const char* jobs : {"1", "2"}) {
        std::vector<std::string> arguments = DESIGN;
        arguments.insert(arguments.end(), {"--jobs", jobs, "--table", std::string("t") + jobs + ".csv", "--design-runs",
                                           std::string("r") + jobs + ".csv"});
        const ProgramRun run = nestprop(folder, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
    }
    const std::string table = read_file(folder + "/t1.csv");
    EXPECT_EQ(table, read_file(folder + "/t2.csv"));
    EXPECT_EQ(read_file(folder + "/r1.csv"), read_file(folder + "/r2.csv"));
    const std::vector<std::string> rows = lines_of(table);
    // A header, then one row for each setting: offspring 3, then offspring 8, each with the
    // default proportion, in the order the offspring were given.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "loci,offspring,proportion,replicates,mean_expected,bias,rmse,mean_width,coverage,untyped,"
                       "typing_errors,tolerance");
    // The row starts with loci 4 (as many as the tiny nest's frequencies hold), offspring 3,
    // proportion prior and 10 replicates. rfind at 0 tests only this prefix, since the estimates
    // after it come from random replicates.
    EXPECT_EQ(rows[1].rfind("4,3,prior,10,", 0), 0u) << rows[1];
    EXPECT_EQ(lines_of(read_file(folder + "/r1.csv"))[0],
              "loci,offspring,replicate,seed,proportion,descended,ngd,NGd,MostLike,Expected,CI_L,CI_H,covered,"
              "setting_proportion,untyped,typing_errors,tolerance");

    // Three shards, their rows together the whole run's, summarised alike.
    std::string shardRows;
    // Each shard writes only its own runs file, s1.csv, s2.csv or s3.csv, where shard[0] is K's
    // digit. Their texts are joined, headers included, into all-shards.csv for the summary checks
    // below.
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        std::vector<std::string> arguments = DESIGN;
        arguments.insert(arguments.end(), {"--shard", shard, "--design-runs", std::string("s") + shard[0] + ".csv"});
        ASSERT_EQ(nestprop(folder, arguments).exitStatus, 0);
        shardRows += read_file(folder + "/s" + shard[0] + ".csv");
    }
    write_file(folder + "/all-shards.csv", shardRows);
    std::vector<std::string> whole = lines_of(read_file(folder + "/r1.csv"));
    std::vector<std::string> split;
    for (const std::string& line : lines_of(shardRows)) {
        // Each shard's rows end with its mark: shard, shards, design_replicates, inputs.
        std::vector<std::string> f = fields(line);
        // The 17 columns of the whole run's runs file plus the four shard columns. A row with any
        // other count fails here, before any field index is used on it.
        ASSERT_EQ(f.size(), 21u) << line;
        if (f[0] == "loci") {
            EXPECT_EQ(f[17] + "," + f[18] + "," + f[19] + "," + f[20], "shard,shards,design_replicates,inputs");
            continue;
        }
        EXPECT_EQ(f[18] + "," + f[19], "3,10") << line;
        // Replicate r falls in shard r mod 3, with 0 read as shard 3. Of replicates 1..10, shard 1
        // holds 1, 4, 7 and 10, shard 2 holds 2, 5 and 8, and shard 3 holds 3, 6 and 9, in each of
        // the two settings.
        EXPECT_EQ(f[17], f[2] == "3" || f[2] == "6" || f[2] == "9" ? "3" : std::to_string(std::stoi(f[2]) % 3)) << line;
        // Cuts the four shard fields and their four leading commas off the end, leaving the row
        // exactly as the unsharded run wrote it. With shard "1", shards "3" and replicates "10",
        // that is 8 characters plus the length of the inputs field.
        split.push_back(line.substr(0, line.size() - (f[17].size() + f[18].size() + f[19].size() + f[20].size() + 4)));
    }
    // The header is dropped and both sides are sorted, because shards write their rows in their
    // own order. Equality then means each replicate appears in exactly one shard, with the same
    // values.
    whole.erase(whole.begin());
    std::sort(whole.begin(), whole.end());
    std::sort(split.begin(), split.end());
    EXPECT_EQ(split, whole);
    // Summarises the three shard files given separately, then the one joined file with its
    // repeated header rows. Both must reproduce the whole run's table t1.csv exactly.
    for (const std::vector<std::string>& runs :
         {std::vector<std::string>{"s1.csv", "s2.csv", "s3.csv"}, std::vector<std::string>{"all-shards.csv"}}) {
        std::vector<std::string> arguments = {"--summarise", "--offspring", "3,8", "--seed", "21", "--quiet",
                                              "--table", "summary.csv"};
        arguments.insert(arguments.end(), runs.begin(), runs.end());
        const ProgramRun run = nestprop(folder, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(read_file(folder + "/summary.csv"), table);
    }
    // The summary is that of the runs file's rows.
    double coverage[2] = {0, 0};
    for (const std::string& line : lines_of(read_file(folder + "/r1.csv"))) {
        const std::vector<std::string> f = fields(line);
        if (f[0] == "loci") continue;
        // Each setting has 10 replicates, so every covered replicate (covered is "1") adds 0.1.
        // For example, 9 covered of 10 gives 0.9, which the table's coverage column must hold:
        // offspring 3 in rows[1], offspring 8 in rows[2].
        coverage[f[1] == "3" ? 0 : 1] += f[12] == "1" ? 0.1 : 0.0;
    }
    EXPECT_NEAR(std::atof(fields(rows[1])[8].c_str()), coverage[0], 1e-12);
    EXPECT_NEAR(std::atof(fields(rows[2])[8].c_str()), coverage[1], 1e-12);
}

// Coverage at its edges: a true proportion of 0 or 1 on the interval's
// bound is covered; a replicate without an estimate is a replicate, never
// covered; and a setting of proportion 1 is read back from the runs file.
TEST(DesignProgram, CoverageAtItsEdges) {
    const std::string folder = tiny_folder();
    // Proportions 0 and 1, with 20 replicates each, put the true proportion at an end of [0, 1],
    // where an interval's bound can equal it exactly; that is the case the covered column must
    // count as covered.
    const ProgramRun design = nestprop(folder, {"--design", "--offspring", "3", "--proportions", "0,1", "--replicates",
                                                "20", "--seed", "8", "--quiet", "--table", "t.csv", "--design-runs",
                                                "r.csv"});
    ASSERT_EQ(design.exitStatus, 0) << design.errors;
    int onBound = 0;
    std::vector<std::string> runs = lines_of(read_file(folder + "/r.csv"));
    for (size_t i = 1; i < runs.size(); ++i) {
        const std::vector<std::string> f = fields(runs[i]);
        // Column 9 is Expected. "NA" marks a replicate with no estimate, which must be written as
        // not covered whatever its bounds read.
        const bool estimated = f[9] != "NA";
        const double truth = std::atof(f[4].c_str()), lower = std::atof(f[10].c_str()), upper = std::atof(f[11].c_str());
        const bool bound = estimated && (truth == lower || truth == upper);
        onBound += bound;
        // Recomputes covered from the written truth and bounds with a 1e-9 slack, so a bound
        // printed with rounding still counts. The next check then insists that a truth exactly
        // equal to a bound is covered.
        EXPECT_EQ(f[12], estimated && truth >= lower - 1e-9 && truth <= upper + 1e-9 ? "1" : "0") << runs[i];
        if (bound) {
            EXPECT_EQ(f[12], "1") << runs[i];
        }
    }
    // More than 5 replicates must land exactly on a bound, so that the edge checks above were
    // actually exercised and not passed vacuously.
    EXPECT_GT(onBound, 5);
    // Proportion 1 read back: the summary of the file is the run's.
    ASSERT_EQ(nestprop(folder, {"--summarise", "--quiet", "--table", "s.csv", "r.csv"}).exitStatus, 0);
    // The runs file alone, with no --proportions, must give back settings 0 and 1 from its
    // setting_proportion column; only then does its summary equal t.csv.
    EXPECT_EQ(read_file(folder + "/s.csv"), read_file(folder + "/t.csv"));
    // A replicate whose estimate is missing: counted among the replicates,
    // not among those covered, and left out of the means.
    std::vector<std::string> first = fields(runs[1]);
    // Counts how many other replicates of row 1's setting are covered, matching the same offspring
    // and the same setting_proportion (column 13). Row 1 itself is left out because it is about to
    // lose its estimate.
    int covered = 0;
    for (size_t i = 1; i < runs.size(); ++i) {
        const std::vector<std::string> f = fields(runs[i]);
        if (f[1] == first[1] && f[13] == first[13] && i != 1) covered += f[12] == "1";
    }
    // Rebuilds the runs file with CR LF line ends and turns row 1 into a replicate without an
    // estimate: Expected and both bounds become NA and covered becomes 0. Every other row is
    // unchanged.
    std::string edited = runs[0] + "\r\n";
    for (size_t i = 1; i < runs.size(); ++i) {
        std::vector<std::string> f = fields(runs[i]);
        if (i == 1) {
            f[9] = f[10] = f[11] = "NA";
            f[12] = "0";
        }
        std::string line;
        // Joins the fields back with commas; the first field gets no leading comma.
        for (size_t c = 0; c < f.size(); ++c) line += (c > 0 ? "," : "") + f[c];
        edited += line + "\r\n";
    }
    write_file(folder + "/edited.csv", edited);
    ASSERT_EQ(nestprop(folder, {"--summarise", "--quiet", "--table", "e.csv", "edited.csv"}).exitStatus, 0);
    const std::vector<std::string> summary = fields(lines_of(read_file(folder + "/e.csv"))[1]);
    // The summary's first row is row 1's setting. Its proportion must be row 1's
    // setting_proportion, and its replicate count must still be 20 although one replicate has no
    // estimate.
    EXPECT_EQ(summary[2], first[13]);
    EXPECT_EQ(summary[3], "20");
    // Coverage divides by all 20 replicates, the unestimated one included. With 18 of the other 19
    // covered, it is 18 / 20 = 0.9, not 18 / 19.
    EXPECT_NEAR(std::atof(summary[8].c_str()), covered / 20.0, 1e-12);
}

// --summarise takes a design's shards only whole: one split, one design,
// each shard once, none missing unless --partial says so.
TEST(DesignProgram, SummariseRefusesAGapARepeatOrAStranger) {
    const std::string folder = tiny_folder();
    // Writes one shard's runs file of a design with offspring 3 and 4 replicates. The seed is a
    // parameter so that one file can come from a different design split the same way.
    const auto shard = [&](const std::string& which, const std::string& file, const std::string& seed) {
        const ProgramRun run = nestprop(folder, {"--design", "--offspring", "3", "--replicates", "4", "--seed", seed,
                                                 "--quiet", "--shard", which, "--design-runs", file});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
    };
    // The three files of a full 1/3..3/3 split, then shard 1 of a 1/2 split, then shard 3/3 of the
    // design with seed 22; copy.csv is a second file holding shard 2/3.
    for (const char* k : {"1", "2", "3"}) shard(std::string(k) + "/3", std::string("s") + k + ".csv", "21");
    shard("1/2", "half.csv", "21");
    shard("3/3", "seed.csv", "22");
    write_file(folder + "/copy.csv", read_file(folder + "/s2.csv"));
    // Each case gives the files passed after --summarise, the exit status and the whole expected
    // error output. Files may come in any order, and --partial turns a missing shard into a
    // warning with status 0. Each refusal names the files that clash.
    const struct {
        std::vector<std::string> files;
        int status;
        const char* error;
    } cases[] = {
        {{"s3.csv", "s1.csv", "s2.csv"}, 0, ""},
        {{"s1.csv", "s3.csv"}, 1,
         "nestprop: the runs file of shard 2/3 of 3 is missing: give every shard's runs file (a glob such as "
         "runs-*.csv takes them all), or --partial to summarise only the shards given\n"},
        {{"--partial", "s1.csv", "s3.csv"}, 0, "warning: summarising 2 of 3 shards, as --partial asks: shard 2/3 is missing\n"},
        {{"s1.csv", "s2.csv", "s3.csv", "copy.csv"}, 1,
         "nestprop: s2.csv and copy.csv both hold shard 2/3: give each shard's runs file once\n"},
        {{"s1.csv", "s2.csv", "half.csv"}, 1,
         "nestprop: s1.csv holds shard 1/3 but half.csv holds shard 1/2: they split the design in different numbers "
         "of shards; summarise the shards of one split\n"},
        {{"s1.csv", "s2.csv", "seed.csv"}, 1,
         "nestprop: s1.csv and seed.csv hold shards of different designs (their seeds, settings, input files or "
         "options differ): summarise each design on its own\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"--summarise", "--quiet", "--table", "summary.csv"};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        // The summary file is removed before each case, so the existence check shows whether this
        // case wrote it; a refused case must leave none behind.
        std::filesystem::remove(folder + "/summary.csv");
        const ProgramRun run = nestprop(folder, arguments);
        EXPECT_EQ(run.exitStatus, c.status) << c.error;
        EXPECT_EQ(run.errors, c.error);
        EXPECT_EQ(std::filesystem::exists(folder + "/summary.csv"), c.status == 0) << c.error;
    }
    // 4 replicates in 6 shards: shards 5 and 6 hold none and are not missing.
    for (const char* k : {"1", "2", "3", "4"}) shard(std::string(k) + "/6", std::string("six") + k + ".csv", "21");
    EXPECT_EQ(nestprop(folder, {"--summarise", "--quiet", "six1.csv", "six2.csv", "six3.csv", "six4.csv"}).exitStatus, 0);
}

// The summary recomputed from the runs file's own replicates, by a count
// of its own: each setting's replicates, mean, bias, rmse (the root of the
// mean square), width, and coverage from the interval's bounds with a true
// proportion on a bound counted as covered.
// A design of six settings with an untyped rate and a tolerance, its table
// in t.csv and its runs in r.csv.
std::string summarised_design() {
    // Two offspring values times three proportions make the six settings, each of 12 replicates.
    // The untyped rate and tolerance given here must reappear in the rate columns of every summary
    // row.
    const std::string folder = tiny_folder();
    const ProgramRun design = nestprop(folder, {"--design", "--offspring", "3,8", "--proportions", "0,0.5,prior",
                                                "--replicates", "12", "--seed", "21", "--untyped", "0.05",
                                                "--tolerance", "1", "--quiet", "--table", "t.csv", "--design-runs",
                                                "r.csv"});
    // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that returns a
    // value. A failed run still fails the test, and the callers' table-size assertions stop it
    // there.
    EXPECT_EQ(design.exitStatus, 0) << design.errors;
    return folder;
}

TEST(DesignProgram, SummariseTakesItsSettingsAndRatesFromTheRunsFiles) {
    const std::string folder = summarised_design();
    const std::vector<std::string> table = lines_of(read_file(folder + "/t.csv"));
    ASSERT_EQ(table.size(), 7u);

    // Without --seed or any setting: the same table, rates and tolerance included.
    const ProgramRun alone = nestprop(folder, {"--summarise", "--quiet", "--table", "s.csv", "r.csv"});
    ASSERT_EQ(alone.exitStatus, 0) << alone.errors;
    EXPECT_EQ(lines_of(read_file(folder + "/s.csv")), table);

    // Running sums for one setting. n counts every replicate and estimated counts only those with
    // an Expected value; the other sums cover the estimated ones only, matching how the summary
    // must divide.
    struct Count {
        int n = 0, estimated = 0, covered = 0;
        double expected = 0, error = 0, square = 0, width = 0;
    };
    std::vector<std::string> order;
    std::map<std::string, Count> counts;
    int onBound = 0;
    for (const std::string& line : lines_of(read_file(folder + "/r.csv"))) {
        const std::vector<std::string> f = fields(line);
        if (f[0] == "loci") continue;
        // Settings are keyed by loci, offspring and setting_proportion, the same three values as
        // the table's first columns. order records first appearances, so the s-th setting pairs
        // with table row s + 1.
        const std::string key = f[0] + "," + f[1] + "," + f[13];
        if (counts.count(key) == 0) order.push_back(key);
        Count& count = counts[key];
        const double truth = std::atof(f[4].c_str());
        ++count.n;
        // A replicate without an estimate counts toward n, and so toward coverage's denominator,
        // but adds nothing to the means.
        if (f[9] == "NA") continue;
        const double expected = std::atof(f[9].c_str()), lower = std::atof(f[10].c_str()),
                     upper = std::atof(f[11].c_str());
        ++count.estimated;
        count.expected += expected;
        count.error += expected - truth;
        count.square += (expected - truth) * (expected - truth);
        count.width += upper - lower;
        count.covered += truth >= lower - 1e-9 && truth <= upper + 1e-9;
        // Counts truths within 1e-9 of a bound. With proportion 0 among the settings such
        // replicates occur, and the check below requires at least one.
        onBound += std::fabs(truth - lower) < 1e-9 || std::fabs(truth - upper) < 1e-9;
    }
    EXPECT_GT(onBound, 0);  // the case that a slip in the bound's test would change
    ASSERT_EQ(order.size(), 6u);
    for (size_t s = 0; s < order.size(); ++s) {
        SCOPED_TRACE(order[s]);
        const std::vector<std::string> f = fields(table[s + 1]);
        const Count& c = counts[order[s]];
        EXPECT_EQ(f[0] + "," + f[1] + "," + f[2], order[s]);
        EXPECT_EQ(std::atoi(f[3].c_str()), c.n);
        EXPECT_NEAR(std::atof(f[4].c_str()), c.expected / c.estimated, 1e-12);
        EXPECT_NEAR(std::atof(f[5].c_str()), c.error / c.estimated, 1e-12);
        // rmse is the root of the mean squared error over the estimated replicates. Errors 0.1 and
        // -0.3 give sqrt((0.01 + 0.09) / 2) ≈ 0.2236, while the bias is their mean, -0.1.
        EXPECT_NEAR(std::atof(f[6].c_str()), std::sqrt(c.square / c.estimated), 1e-12);
        EXPECT_NEAR(std::atof(f[7].c_str()), c.width / c.estimated, 1e-12);
        // Coverage is covered over all n replicates, not over the estimated ones.
        EXPECT_NEAR(std::atof(f[8].c_str()), static_cast<double>(c.covered) / c.n, 1e-12);
        // Every setting's rate columns repeat the design's options: untyped 0.05, typing errors 0
        // (not given) and tolerance 1.
        EXPECT_EQ(f[9] + "," + f[10] + "," + f[11], "0.05,0,1");
    }

}

// Runs files that no one summary can describe are refused; runs files from
// before the settings were written summarise the settings named.
TEST(DesignProgram, SummariseRefusesMixedRunsAndReadsOldRunsFiles) {
    const std::string folder = summarised_design();
    const std::vector<std::string> table = lines_of(read_file(folder + "/t.csv"));
    ASSERT_EQ(table.size(), 7u);
    // Refusals: the same file twice, and runs made with other rates.
    ASSERT_EQ(nestprop(folder, {"--design", "--offspring", "3", "--replicates", "2", "--seed", "5", "--quiet",
                                "--design-runs", "other.csv"})
                  .exitStatus,
              0);
    // Giving r.csv twice is reported as a repeated replicate of its first setting, not as a
    // repeated file. The mixed-rates message lists both files' rates in the order the files were
    // given.
    const struct {
        std::vector<std::string> files;
        const char* error;
    } refusals[] = {
        {{"r.csv", "r.csv"}, "nestprop: replicate 1 of the setting 4 loci, 3 offspring, proportion 0 appears twice: "
                             "give each shard's runs file once\n"},
        {{"r.csv", "other.csv"}, "nestprop: r.csv and other.csv hold runs made with different untyped rates, typing "
                                 "errors or tolerances (untyped 0.05, typing errors 0, tolerance 1; untyped 0, typing "
                                 "errors 0, tolerance 0): summarise each design on its own\n"},
    };
    // Runs that differ in one of the three alone.
    const auto with_column = [&](size_t column, const std::string& value) {
        std::string text;
        for (const std::string& line : lines_of(read_file(folder + "/r.csv"))) {
            std::vector<std::string> f = fields(line);
            if (f[0] != "loci") f[column] = value;
            std::string row;
            for (const std::string& field : f) row += (row.empty() ? "" : ",") + field;
            text += row + "\r\n";
        }
        return text;
    };
    write_file(folder + "/typing.csv", with_column(15, "0.02"));
    write_file(folder + "/tolerant.csv", with_column(16, "0"));
    for (const std::string file : {"typing.csv", "tolerant.csv"}) {
        // Each pairing is tried with the edited file first and then second; the message must name
        // the files in the order given on the command line.
        for (const bool fileFirst : {true, false}) {
            SCOPED_TRACE(file + (fileFirst ? " first" : " second"));
            const std::string first = fileFirst ? file : "r.csv", second = fileFirst ? "r.csv" : file;
            const ProgramRun mixed = nestprop(folder, {"--summarise", "--quiet", first, second});
            EXPECT_EQ(mixed.exitStatus, 1);
            EXPECT_NE(mixed.errors.find(first + " and " + second + " hold runs made with different"), std::string::npos)
                << mixed.errors;
        }
    }
    for (const auto& refusal : refusals) {
        std::vector<std::string> arguments = {"--summarise", "--quiet"};
        arguments.insert(arguments.end(), refusal.files.begin(), refusal.files.end());
        const ProgramRun run = nestprop(folder, arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors, refusal.error);
    }

    // A runs file from before the rates were written: the settings named,
    // and none summarised that no row belongs to.
    std::string old;
    // Keeps the first 13 columns, loci through covered, and drops setting_proportion and the three
    // rate columns: the shape of a runs file from before the settings were written.
    for (const std::string& line : lines_of(read_file(folder + "/r.csv"))) {
        std::vector<std::string> f = fields(line);
        f.resize(13);
        std::string row;
        for (const std::string& field : f) row += (row.empty() ? "" : ",") + field;
        old += row + "\r\n";
    }
    write_file(folder + "/old.csv", old);
    // Such a file cannot state its settings, so they are named. Offspring 20 is named but no row
    // has it, and the summary must still hold only the six settings that have rows, hence 7 lines.
    const ProgramRun named = nestprop(folder, {"--summarise", "--offspring", "3,8,20", "--proportions", "0,0.5,prior",
                                               "--seed", "21", "--quiet", "--table", "o.csv", "old.csv"});
    ASSERT_EQ(named.exitStatus, 0) << named.errors;
    const std::vector<std::string> summary = lines_of(read_file(folder + "/o.csv"));
    ASSERT_EQ(summary.size(), 7u);
    // The old file's rows carry no rates, so its summary ends in 0,0,0 where t.csv ends in
    // 0.05,0,1. Each row is therefore compared only up to those rate columns.
    for (size_t s = 1; s < summary.size(); ++s) EXPECT_EQ(summary[s].substr(0, summary[s].find(",0,0,0")), table[s].substr(0, table[s].find(",0.05,0,1")));
}

TEST(DesignProgram, WrittenReplicatesGiveTheirRowsThroughTheOrdinaryRoute) {
    const std::string folder = tiny_folder();
    // --write-nests writes each replicate's nest into the nests folder, named by loci, offspring,
    // proportion and replicate number; for replicate 2 the test reads nests/L4-N6-p0.5-r002.
    const ProgramRun run = nestprop(folder, {"--design", "--offspring", "6", "--proportions", "0.5", "--replicates",
                                             "3", "--seed", "4", "--untyped", "0.1", "--typing-errors", "0.02",
                                             "--tolerance", "1", "--quiet", "--design-runs", "runs.csv",
                                             "--write-nests", "nests"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::vector<std::string> runs = lines_of(read_file(folder + "/runs.csv"));
    // The header plus the three replicates.
    ASSERT_EQ(runs.size(), 4u);
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        const std::vector<std::string> row = fields(runs[static_cast<size_t>(r)]);
        EXPECT_EQ(row[4], "0.5");
        // Reruns the written nest through the ordinary estimate, with the replicate's own seed
        // from column 3 and the design's tolerance. --table - puts the table on standard output,
        // where the second line holds the nest's row.
        const ProgramRun again = nestprop(folder, {"--missing", "-1", "--tolerance", "1", "--seed", row[3], "--quiet",
                                                   "--table", "-", "nests/L4-N6-p0.5-r00" + std::to_string(r)});
        ASSERT_EQ(again.exitStatus, 0) << again.errors;
        const std::vector<std::string> table = fields(lines_of(again.output)[1]);
        EXPECT_EQ(table[4], row[6]);  // ngd
        EXPECT_EQ(table[6], row[7]);  // NGd
        EXPECT_EQ(table[8], row[9]);  // Expected
        // The interval's bounds: the ordinary table's columns 9 and 10 must match the runs file's
        // CI_L and CI_H, text for text.
        EXPECT_EQ(table[9], row[10]);
        EXPECT_EQ(table[10], row[11]);
    }
}

TEST(DesignProgram, CoverageUnderThePriorIsNearNinetyFivePercent) {
    const std::string folder = tiny_folder();
    // Six offspring under the default proportion, the prior, with 120 replicates from seed 99, so
    // the result is the same on every run.
    const ProgramRun run = nestprop(folder, {"--design", "--offspring", "6", "--replicates", "120", "--seed", "99",
                                             "--quiet", "--table", "t.csv"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::vector<std::string> row = fields(lines_of(read_file(folder + "/t.csv"))[1]);
    const double coverage = std::atof(row[8].c_str());
    // 120 replicates: a standard error of about 0.02 around 0.95.
    EXPECT_GE(coverage, 0.87);
    EXPECT_LE(coverage, 1.0);
    EXPECT_LT(std::fabs(std::atof(row[5].c_str())), 0.1);  // bias
}

TEST(DesignProgram, SummaryOnStandardOutputAndUsageErrors) {
    const std::string folder = tiny_folder();
    // Without --quiet or --table the summary goes to standard output. --loci 2,all gives two
    // settings, 2 loci and all loci, and --plots writes design.svg into the plots folder.
    const ProgramRun run = nestprop(folder, {"--design", "--offspring", "4", "--loci", "2,all", "--replicates", "2",
                                             "--seed", "1", "--plots", "plots"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.output.rfind("Study design: 2 settings of 2 replicates, seed 1\n", 0), 0u) << run.output;
    // The loci-2 row of the printed table, in fixed-width columns: loci, offspring, proportion and
    // replicates.
    EXPECT_NE(run.output.find("    2          4       prior           2"), std::string::npos) << run.output;
    EXPECT_NE(read_file(folder + "/plots/design.svg").find("Coverage of the 95% interval"), std::string::npos);
    // Each misuse must end with status 2, unlike the status 1 of refused runs files, and its error
    // must start with the given text. Only the prefix is matched, so messages listed without a
    // final newline may continue.
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--offspring", "5"}, "nestprop: --offspring goes with --design, the study design\n"},
        {{"--design", "--genotypes", "g.csv"}, "nestprop: --genotypes does not go with --design"},
        {{"--design", "--loci", "5"}, "nestprop: --loci: 5 loci, but the frequencies hold 4\n"},
        {{"--design", "--offspring", "5,,6"}, "nestprop: --offspring needs a comma-separated list of nest sizes"},
        {{"--design", "--proportions", "1.5"}, "nestprop: --proportions: \"1.5\" is not a proportion from 0 to 1"},
        {{"--design", "--shard", "3/2"}, "nestprop: --shard needs K/N, K from 1 to N (as 2/8), not \"3/2\"\n"},
        {{"--summarise"}, "nestprop: --summarise needs the runs files to summarise"},
    };
    // As many loci as the frequencies hold is a setting; one more is refused (below).
    const ProgramRun every = nestprop(folder, {"--design", "--offspring", "2", "--loci", "4", "--replicates", "1",
                                               "--seed", "1", "--quiet", "--table", "-"});
    EXPECT_EQ(every.exitStatus, 0) << every.errors;
    // The row for 4 loci and 2 offspring follows a CR LF, so it is a whole table line and not part
    // of the header.
    EXPECT_NE(every.output.find("\r\n4,2,prior,1,"), std::string::npos) << every.output;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const ProgramRun refused = nestprop(folder, c.arguments);
        EXPECT_EQ(refused.exitStatus, 2);
        EXPECT_EQ(refused.errors.rfind(c.error, 0), 0u) << refused.errors;
    }
}

TEST(DesignProgram, FrequenciesFromTheLabsFiles) {
    const std::string folder = make_scratch_folder();
    // Copies the example lab's genotype and frequency tables from the source tree into a fresh
    // folder, so both frequency sources read the same files.
    for (const char* name : {"genotypes.csv", "frequencies.csv"}) {
        write_file(folder + "/" + name, read_file(std::string(NESTPROP_SOURCE_DIR) + "/examples/lab/" + name));
    }
    // Frequencies computed from a genotype table take their sample sizes from its individuals;
    // frequencies given as a table take them from --sample-sizes. In each case the printed line
    // names the source.
    const struct {
        std::vector<std::string> source;
        const char* summary;
    } cases[] = {
        {{"--frequencies-from", "genotypes.csv"},
         "Frequencies: computed from the individuals of genotypes.csv, 8 loci; sample sizes 69 and 69\n"},
        {{"--frequencies", "frequencies.csv", "--sample-sizes", "60", "58"},
         "Frequencies: frequencies.csv, 8 loci; sample sizes 60 and 58\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source[0]);
        std::vector<std::string> arguments = {"--design", "--offspring", "4", "--loci", "3", "--replicates", "2",
                                              "--seed", "2", "--table", "t.csv"};
        arguments.insert(arguments.end(), c.source.begin(), c.source.end());
        const ProgramRun run = nestprop(folder, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_NE(run.output.find(c.summary), std::string::npos) << run.output;
        // --loci 3 takes three of the 8 loci, so the setting row must show 3 loci, 4 offspring,
        // the prior and 2 replicates.
        EXPECT_EQ(lines_of(read_file(folder + "/t.csv"))[1].rfind("3,4,prior,2,", 0), 0u);
    }
}

}  // namespace
