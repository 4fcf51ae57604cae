// The pieces of a study run, in process: the option parser, CSV fields and
// numbers, plot names, and the details tables of a small nest.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "app/output_files.h"
#include "app/plot.h"
#include "app/report.h"
#include "app/shards.h"
#include "test_support.h"

namespace {

// Tests, in process, the command-line parser, the shard fingerprint, CSV field quoting and
// shortest number text, plot file names, the man page against the help text, the details tables of
// a small nest, and where labels sit in the posterior plot. Every options case and the fingerprint
// lambda go through this helper. It puts a fixed program name ahead of the given words, calls
// parse_options and returns its outcome, copying out the message only when asked. The words live
// in one static vector that each call replaces, so an Options is checked before the next parse.
ParseOutcome parse(std::vector<std::string> arguments, Options& options, std::string* message = nullptr) {
    // The program name takes the first slot, as on a real command line, so the words under test
    // start at index 1.
    std::vector<char*> argv = {const_cast<char*>("nestprop")};
    static std::vector<std::string> kept;  // argv must outlive the options
    kept = std::move(arguments);
    // Each pointer refers into a string of kept, which is not resized again in this call, so the
    // pointers hold until the next call reassigns kept.
    for (std::string& argument : kept) argv.push_back(&argument[0]);
    // parse_options writes its message into this buffer, which is copied to the caller's string
    // only when one was passed.
    char text[OPTION_MESSAGE_CAPACITY];
    const ParseOutcome outcome = parse_options(static_cast<int>(argv.size()), argv.data(), options, text);
    if (message != nullptr) *message = text;
    return outcome;
}

// One command line mixes "--name value", "--name=value", bare flags and nest names; "--" ends the
// options, so "--n2" and "-" after it are taken as nests. 4294967295 is the largest 32-bit value,
// so the seed's top is accepted.
TEST(Options, ValuesFlagsAndNests) {
    Options options;
    ASSERT_EQ(parse({"--seed", "4294967295", "--table=t.csv", "--posterior", "-", "--plots", "out", "--details",
                     "--jobs", "3", "--quiet", "--no-wait", "n1", "--", "--n2", "-"},
                    options),
              ParseOutcome::Run);
    EXPECT_TRUE(options.seedGiven);
    EXPECT_EQ(options.seed, 4294967295u);
    EXPECT_STREQ(options.table, "t.csv");
    EXPECT_STREQ(options.posterior, "-");
    EXPECT_STREQ(options.plots, "out");
    EXPECT_TRUE(options.details && options.quiet && options.noWait);
    EXPECT_EQ(options.jobs, 3);
    ASSERT_EQ(options.nestCount, 3);
    EXPECT_STREQ(options.nests[0], "n1");
    EXPECT_STREQ(options.nests[1], "--n2");
    EXPECT_STREQ(options.nests[2], "-");

    // The same Options is reused here, so jobs and nestCount reading 0 after being 3 require
    // parse_options to reset what the previous parse set; seedGiven still tells a given 0 from no
    // seed.
    ASSERT_EQ(parse({"--seed", "0"}, options), ParseOutcome::Run);
    EXPECT_TRUE(options.seedGiven);
    EXPECT_EQ(options.seed, 0u);
    EXPECT_EQ(options.jobs, 0);  // the number of processors
    EXPECT_EQ(options.nestCount, 0);
    // "--version" stops at a stray word rather than refusing it, yet a later "--help" takes
    // precedence and gives Help.
    EXPECT_EQ(parse({"--version", "x"}, options), ParseOutcome::Version);
    EXPECT_EQ(parse({"--version", "--help"}, options), ParseOutcome::Help);
}

// Each case is a command line that must be refused, with the exact message the parser must write.
TEST(Options, UsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // The seed cases show that a leading sign or space is refused, both of which strtoul would
    // accept, and so is a value past 32 bits.
    const Case cases[] = {
        {{"--seed", "+5"}, "--seed needs a whole number from 0 to 4294967295, not \"+5\""},
        {{"--seed", " 5"}, "--seed needs a whole number from 0 to 4294967295, not \" 5\""},
        {{"--seed", "99999999999999999999999"}, "--seed needs a whole number from 0 to 4294967295, not \"99999999999999999999999\""},
        {{"--jobs", "1.5"}, "--jobs needs a whole number from 1 to 64, not \"1.5\""},
        {{"--plots"}, "--plots needs a value"},
        {{"--quiet=1"}, "--quiet takes no value"},
        {{"--see", "1"}, "unknown option --see"},
        {{"--posterior="}, "--posterior needs a file or folder name, not an empty one"},
        // Names are whole: a prefix of an option is no option.
        {{"--famil", "f.csv"}, "unknown option --famil"},
        {{"--frequencies-fro", "g.csv"}, "unknown option --frequencies-fro"},
        {{"--genotypes-from", "g.csv"}, "unknown option --genotypes-from"},
        // Given twice: the second must not silently win, nor a table count twice.
        {{"--prior", "a.txt", "--prior=b.txt"}, "--prior is given twice, as \"a.txt\" and \"b.txt\": it takes one; give it once"},
        {{"--families", "f.csv", "--families", "g.csv", "--families", "f.csv"},
         "--families names \"f.csv\" twice: give each families table once"},
        {{"--candidate-role", "F", "--candidate-role", "M"}, "--candidate-role is given twice: give it once"},
        {{"--offspring-role", "O", "--offspring-role", "S"}, "--offspring-role is given twice: give it once"},
        {{"--family-columns", "Chick,mother,CHICK"}, "--family-columns names the column \"CHICK\" twice: give each of its columns once"},
        {{"--family-columns", "chick"},
         "--family-columns needs the offspring's and the candidate's column, and optionally the nest's, joined by commas "
         "(as OffspringID,MotherID,Nest), not \"chick\""},
        {{"--family-columns", "a,b,c,d"},
         "--family-columns needs the offspring's and the candidate's column, and optionally the nest's, joined by commas "
         "(as OffspringID,MotherID,Nest), not \"a,b,c,d\""},
        {{"--family-columns", "a,b,"},
         "--family-columns needs the offspring's and the candidate's column, and optionally the nest's, joined by commas "
         "(as OffspringID,MotherID,Nest), not \"a,b,\""},
    };
    // SCOPED_TRACE labels any failure with the expected message, and a fresh Options per case
    // keeps one case from leaking into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Options options;
        std::string message;
        EXPECT_EQ(parse(c.arguments, options, &message), ParseOutcome::UsageError);
        EXPECT_EQ(message, c.message);
    }
}

// Each documented limit: its top value accepted, the next refused.
TEST(Options, LimitsAcceptedAtTheirTopAndRefusedJustPast) {
    // 64 genotype tables and 64 families tables, each named once.
    std::vector<std::string> tables, families = {"--genotypes", "g.csv"};
    // Tables are named g1..g64 and f1..f64 so that none is named twice, which is refused on its
    // own; the families list keeps its one genotypes table ahead of its 64 families tables.
    for (int i = 1; i <= 64; ++i) {
        tables.insert(tables.end(), {"--genotypes", "g" + std::to_string(i) + ".csv"});
        families.insert(families.end(), {"--families", "f" + std::to_string(i) + ".csv"});
    }
    // The past lists are the top lists with one more table, the 65th.
    std::vector<std::string> tablesPast = tables, familiesPast = families;
    tablesPast.insert(tablesPast.end(), {"--genotypes", "g65.csv"});
    familiesPast.insert(familiesPast.end(), {"--families", "f65.csv"});
    // Each case pairs an accepted command line at a limit with one just beyond it; the rate
    // options come after --design in both forms.
    const struct {
        std::vector<std::string> top;
        std::vector<std::string> past;
        const char* message;
    } cases[] = {
        {{"--tolerance", "255"}, {"--tolerance", "256"}, "--tolerance needs a whole number from 0 to 255, not \"256\""},
        {{"--jobs", "64"}, {"--jobs", "65"}, "--jobs needs a whole number from 1 to 64, not \"65\""},
        {{"--design", "--untyped", "1"}, {"--design", "--untyped", "1.0000001"},
         "--untyped needs a rate from 0 to 1 (a decimal number, as 0.05), not \"1.0000001\""},
        {{"--design", "--typing-errors", "1"}, {"--design", "--typing-errors", "1.01"},
         "--typing-errors needs a rate from 0 to 1 (a decimal number, as 0.02), not \"1.01\""},
        {{"--design", "--replicates", "1000000"}, {"--design", "--replicates", "1000001"},
         "--replicates needs a whole number from 1 to 1000000, not \"1000001\""},
        {{"--design", "--shard", "8/8"}, {"--design", "--shard", "9/8"},
         "--shard needs K/N, K from 1 to N (as 2/8), not \"9/8\""},
        {{"--missing", "2147483647"}, {"--missing", "2147483648"},
         "--missing needs a whole number from -2147483648 to 2147483647, not \"2147483648\""},
        {{"--missing", "-2147483648"}, {"--missing", "-2147483649"},
         "--missing needs a whole number from -2147483648 to 2147483647, not \"-2147483649\""},
        {tables, tablesPast, "too many --genotypes tables: at most 64 in one run"},
        {families, familiesPast, "too many --families tables: at most 64 in one run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Options options;
        std::string message;
        // On an unexpected refusal the parser's own message is printed with the failure.
        EXPECT_EQ(parse(c.top, options, &message), ParseOutcome::Run) << message;
        EXPECT_EQ(parse(c.past, options, &message), ParseOutcome::UsageError);
        EXPECT_EQ(message, c.message);
    }
    // The top values are stored as given: tolerance 255 and both rates exactly 1.0.
    Options options;
    ASSERT_EQ(parse({"--tolerance", "255", "--design", "--untyped", "1", "--typing-errors", "1"}, options),
              ParseOutcome::Run);
    EXPECT_EQ(options.tolerance, 255);
    EXPECT_EQ(options.untypedRate, 1.0);
    EXPECT_EQ(options.typingErrorRate, 1.0);
}

// A shard's fingerprint covers every input and option that changes a
// number, so that shards of another run are refused; and nothing else, so
// that shards run with other --jobs, outputs or paths to the same text merge.
TEST(Shards, TheFingerprintCoversWhatChangesANumberAndNothingElse) {
    // The trailing slash lets file names be joined on directly. same-as-g.csv has g.csv's text
    // under another name, and q2.txt holds q.txt's frequencies with the first two swapped, so a
    // fingerprint can be told apart by path or by content.
    const std::string folder = make_scratch_folder() + "/";
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"g.csv", "ID,A,A_2\nM1,1,2\nS1,1,1\n"}, {"same-as-g.csv", "ID,A,A_2\nM1,1,2\nS1,1,1\n"},
             {"g2.csv", "ID,A,A_2\nM1,1,3\n"}, {"f.csv", "S1,M1\n"}, {"f2.csv", "S2,M1\n"},
             {"q.txt", "A,1,2,3\n,0.2,0.3,0.5\n"}, {"q2.txt", "A,1,2,3\n,0.3,0.2,0.5\n"},
             {"p.txt", "1\n"}, {"p2.txt", "2\n"}}) {
        write_file(folder + name, text);
    }
    // Two baselines: a study run from genotype and families tables, and a design run from
    // frequencies and sample sizes.
    const std::vector<std::string> study = {"--genotypes", folder + "g.csv", "--families", folder + "f.csv"};
    const std::vector<std::string> design = {"--design", "--frequencies", folder + "q.txt", "--sample-sizes", "30", "30"};
    // The extra words go after a copy of the base words. The seed and nest files are passed to
    // run_fingerprint directly, not parsed, and default to 5 and none.
    const auto fingerprint = [](std::vector<std::string> arguments, const std::vector<std::string>& extra,
                                uint32_t seed = 5, const std::vector<std::string>& nestFiles = {}) {
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        Options options;
        std::string message;
        EXPECT_EQ(parse(arguments, options, &message), ParseOutcome::Run) << message;
        return run_fingerprint(options, seed, nestFiles);
    };
    const std::string base = fingerprint(study, {});
    const std::string baseDesign = fingerprint(design, {});
    // Each case adds words to one baseline; changes says whether the fingerprint must then differ
    // from that baseline's.
    const struct {
        const std::vector<std::string>* run;
        std::vector<std::string> extra;
        bool changes;
    } cases[] = {
        {&study, {"--tolerance", "1"}, true},
        {&study, {"--missing", "0"}, true},
        {&study, {"--family-columns", "1,2"}, true},
        {&study, {"--candidate-role", "M"}, true},
        {&study, {"--candidate-role", "M", "--offspring-role", "O"}, true},
        {&study, {"--layout", "dosage"}, true},
        {&study, {"--check"}, true},
        {&study, {"--genotypes", folder + "g2.csv"}, true},
        {&study, {"--families", folder + "f2.csv"}, true},
        {&study, {"--frequencies", folder + "q.txt", "--sample-sizes", "30", "30"}, true},
        {&study, {"--frequencies-from", folder + "g2.csv"}, true},
        {&study, {"--prior", folder + "p.txt"}, true},
        {&study, {"--jobs", "2", "--quiet", "--no-wait", "--table", "t.csv", "--posterior", "p.csv", "--details"}, false},
        {&design, {"--sample-sizes", "30", "31"}, true},
        {&design, {"--offspring", "5"}, true},
        {&design, {"--loci", "3"}, true},
        {&design, {"--proportions", "0.5"}, true},
        {&design, {"--replicates", "7"}, true},
        {&design, {"--untyped", "0.1"}, true},
        {&design, {"--typing-errors", "0.01"}, true},
        {&design, {"--prior", folder + "p.txt"}, true},
        {&design, {"--jobs", "1", "--quiet"}, false},
    };
    // The extra words, joined by spaces, label a failing case.
    for (const auto& c : cases) {
        std::string text;
        for (const std::string& word : c.extra) text += word + " ";
        SCOPED_TRACE(text);
        // The baseline is chosen by comparing the case's pointer with the address of study.
        EXPECT_EQ(fingerprint(*c.run, c.extra) != (c.run == &study ? base : baseDesign), c.changes);
    }
    // The seed, and every file's text, not its path or its name.
    EXPECT_NE(fingerprint(study, {}, 6), base);
    // A second path to the same text gives the same fingerprint, so the path is not hashed.
    EXPECT_EQ(fingerprint({"--genotypes", folder + "same-as-g.csv", "--families", folder + "f.csv"}, {}), base);
    EXPECT_NE(fingerprint({"--genotypes", folder + "g2.csv", "--families", folder + "f.csv"}, {}), base);
    const std::string withPrior = fingerprint(study, {"--prior", folder + "p.txt"});
    // Rewriting p.txt to "3" under the same path changes the fingerprint, so the file is read each
    // time a fingerprint is formed.
    write_file(folder + "p.txt", "3\n");
    EXPECT_NE(fingerprint(study, {"--prior", folder + "p.txt"}), withPrior);
    // The two frequency files differ only in which allele holds 0.2 and which 0.3, and that alone
    // changes the fingerprint.
    EXPECT_NE(fingerprint(study, {"--frequencies", folder + "q2.txt", "--sample-sizes", "30", "30"}),
              fingerprint(study, {"--frequencies", folder + "q.txt", "--sample-sizes", "30", "30"}));
    // A classic nest's name, and its files by their text.
    EXPECT_NE(fingerprint({"--seed", "5", "N1"}, {}), fingerprint({"--seed", "5", "N2"}, {}));
    // p.txt now holds "3" and p2.txt "2", so the nest files differ by text; passing any nest file
    // also differs from passing none.
    EXPECT_NE(fingerprint(study, {}, 5, {folder + "p.txt"}), fingerprint(study, {}, 5, {folder + "p2.txt"}));
    EXPECT_NE(fingerprint(study, {}, 5, {folder + "p.txt"}), base);
}

// A field is quoted when it holds a comma, a quote or a newline, and each inner quote is doubled:
// say "hi" becomes "say ""hi""" in quotes.
TEST(CsvAndNames, FieldsNumbersAndPlotNames) {
    EXPECT_EQ(csv_field("plain"), "plain");
    EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
    EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csv_field("two\nlines"), "\"two\nlines\"");

    // The shortest text that reads back to the same value.
    EXPECT_EQ(shortest_text(0.1f), "0.1");
    // The float and double overloads each print the fewest digits that read back to their own
    // type's value.
    EXPECT_EQ(shortest_text(0.1), "0.1");
    EXPECT_EQ(shortest_text(1.0000535f), "1.0000535");
    EXPECT_EQ(shortest_text(2.0 / 3.0), "0.6666666666666666");
    // 0.43f widened to double is the float's exact binary value, so seventeen digits appear where
    // the float overload would print 0.43.
    EXPECT_EQ(shortest_text(static_cast<double>(0.43f)), "0.4300000071525574");
    EXPECT_EQ(shortest_text(-0.25f), "-0.25");
    // Values that are not finite, NaN or either infinity, are written as NA.
    EXPECT_EQ(shortest_text(NAN), "NA");
    EXPECT_EQ(shortest_text(-INFINITY), "NA");

    // A name that names no folder or file, as ".", falls back to nest.svg.
    EXPECT_EQ(plot_file_name("."), "nest.svg");
    // Slashes become underscores while a space is kept as it is.
    EXPECT_EQ(plot_file_name("nests/site 4/n12"), "nests_site 4_n12.svg");
    // Both the colon and each backslash become underscores, giving C__data_n1.svg.
    EXPECT_EQ(plot_file_name("C:\\data\\n1"), "C__data_n1.svg");
    // Where a nest is, not what it is; and never a hidden file.
    EXPECT_EQ(plot_file_name("./nest"), "nest.svg");
    // Leading "./" and "../" steps and a trailing separator are dropped before the separators
    // between names are turned into underscores.
    EXPECT_EQ(plot_file_name("../../site/n1/"), "site_n1.svg");
    EXPECT_EQ(plot_file_name(".\\n2\\"), "n2.svg");
    // A leading dot becomes an underscore, so the plot is never a hidden file.
    EXPECT_EQ(plot_file_name(".hidden"), "_hidden.svg");
    EXPECT_EQ(plot_file_name("./"), "nest.svg");
    // "a/b", "a_b" and "a:b" all map to a_b.svg; the second and third become a_b-2.svg and
    // a_b-3.svg in the order given, and each of those two renames adds one warning.
    std::vector<std::string> warnings;
    EXPECT_EQ(plot_file_names({"a/b", "a_b", "a:b", "c"}, warnings),
              (std::vector<std::string>{"a_b.svg", "a_b-2.svg", "a_b-3.svg", "c.svg"}));
    EXPECT_EQ(warnings.size(), 2u);
}

// Every option --help lists is in the man page, and the man page names no
// option --help lacks.
TEST(ManPage, InStepWithTheHelp) {
    // The man page is read from the source tree that NESTPROP_SOURCE_DIR names.
    const std::string page = read_file(std::string(NESTPROP_SOURCE_DIR) + "/packaging/nestprop.1");
    // Collects the set of option names in a text, without their dashes, so the help and the man
    // page compare as sets.
    const auto options_in = [](std::string text) {
        // troff writes a dash as "\\-".
        for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
        std::set<std::string> names;
        // After each "--" the name runs over lowercase letters and dashes. Trailing dashes are
        // trimmed, so "--no-wait-" gives no-wait. A bare "--" gives an empty name, and "---" one
        // starting with a dash; both are skipped.
        for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
            size_t end = at + 2;
            while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
            std::string name = text.substr(at + 2, end - at - 2);
            while (!name.empty() && name.back() == '-') name.pop_back();
            if (!name.empty() && name[0] != '-') names.insert(name);
        }
        return names;
    };
    const std::set<std::string> help = options_in(USAGE_TEXT);
    EXPECT_EQ(options_in(page), help);
    // 36 is the count of distinct option names in the help text.
    EXPECT_EQ(help.size(), 36u);  // every option the parser knows
    // Both section headers must appear in the troff source exactly as written here.
    EXPECT_NE(page.find(".SH \"EXIT STATUS\""), std::string::npos);
    EXPECT_NE(page.find(".SH EXAMPLES"), std::string::npos);
    // Each named input file must be mentioned somewhere in the man page.
    for (const char* file : {"alledata.txt", "genedata.txt", "priordis.txt"}) EXPECT_NE(page.find(file), std::string::npos);
}

TEST(Details, LociAndOffspring) {
    // Frequencies exact in binary: a homozygous candidate at locus 1 (a =
    // 0.5) and a heterozygous one at locus 2 (a = 0.25 + 0.5).
    const DataSet data = data_from_texts(NestTexts{"2  3 0.5 0.25 0.25  3 0.25 0.25 0.5",
                                                   "10 10 3  0 0  1 2   0 1  1 0   1 1  0 2   2 2  0 0",
                                                   uniform_prior_text()});
    // The a column is the candidate's allele frequency sum: 0.5 at locus 1 gives a(2-a) = 0.75 and
    // 1-a(2-a) = 0.25, and 0.25 + 0.5 = 0.75 at locus 2 gives 0.75 × 1.25 = 0.9375 and 0.0625. An
    // offspring excluded at exactly one locus gets the typing-error note.
    EXPECT_EQ(format_details(data, 42u),
              "\nSeed: 42\n"
              "\n"
              "Locus  Candidate        a   a(2-a)  1-a(2-a)\n"
              "    1     0    0   0.5000   0.7500    0.2500\n"
              "    2     1    2   0.7500   0.9375    0.0625\n"
              "\n"
              "Offspring  Compatible  Excluding loci\n"
              "        1  yes\n"
              "        2  no          1   <- one locus only: check for a typing error or mutation\n"
              "        3  no          1, 2\n");
}

TEST(Details, UntypedGenotypesAndExaminedLoci) {
    // The value -1 is passed as the code for an untyped genotype.
    const int32_t missing = -1;
    const DataSet data = data_from_texts(NestTexts{"2  3 0.5 0.25 0.25  3 0.25 0.25 0.5",
                                                   "10 10 3  0 0  -1 2   0 1  1 0   -1 -1  0 0   1 1  0 0",
                                                   uniform_prior_text()},
                                         &missing);
    // With these TypingRules the table gains an Examined column. The untyped candidate locus 2 is
    // left out, so each offspring is examined at one locus at most. Offspring 2, untyped at locus
    // 1, is examined at none and stays compatible. Offspring 3 also stays compatible with locus 1
    // listed as excluding, so here one excluding locus does not exclude.
    EXPECT_EQ(format_details(data, 7u, TypingRules{true, -1, 1}),
              "\nSeed: 7\n"
              "\n"
              "Locus  Candidate        a   a(2-a)  1-a(2-a)\n"
              "    1     0    0   0.5000   0.7500    0.2500\n"
              "    2     -    -  left out: the candidate is untyped\n"
              "\n"
              "Offspring  Compatible  Examined  Excluding loci\n"
              "        1  yes                1\n"
              "        2  yes                0  - at 1\n"
              "        3  yes                1  1   <- one locus only: check for a typing error or mutation\n");
}

}  // namespace

// The posterior plot's marks where their labels could meet a line: MostLike
// just right of Expected near the top of the range, and the reverse. Every
// label comes after every mark's line and sits on a white halo, so no line
// is drawn through a label; the two labels stand on rows of their own.
TEST(Plots, NoMarkLineRunsThroughALabel) {
    // Expected is on a 0–100 scale and MostLike on 0–1, so 78 against 0.8 puts MostLike just right
    // of Expected, 80 against 0.78 just left, near the top; the other pairs do the same low and in
    // the middle.
    for (const auto& [expected, mostLike] : {std::make_pair(78.0f, 0.8f), std::make_pair(80.0f, 0.78f),
                                            std::make_pair(20.0f, 0.22f), std::make_pair(50.0f, 0.5f)}) {
        SCOPED_TRACE(mostLike);
        // Only the fields the plot reads are set; the rest stay zero.
        Estimate estimate{};
        estimate.posteriorFormed = true;
        estimate.meanSum = expected;
        estimate.MostLike = mostLike;
        estimate.lowerIndex = 10;
        estimate.upperIndex = 95;
        estimate.ngd = 8;
        estimate.offspringCount = 10;
        // A flat posterior whose weights sum to 1 over the grid, under a flat prior.
        for (float& weight : estimate.weight) weight = 1.0f / GRID_POINTS;
        PriorGrid prior{};
        for (float& weight : prior.weight) weight = 1.0f;
        const std::string svg = posterior_plot_svg("N1", prior, estimate);
        // The last drawn line is the later of the last "<line x1=" before the Expected label and
        // the last green 1.5-wide stroke anywhere in the SVG.
        const size_t lastLine = std::max(svg.rfind("<line x1=", svg.find(">Expected ")), svg.rfind("stroke=\"#238b45\" stroke-width=\"1.5\""));
        for (const char* label : {">Expected ", ">MostLike "}) {
            const size_t at = svg.find(label);
            ASSERT_NE(at, std::string::npos);
            // Each label's text comes after that line, so it is painted over any line it crosses.
            EXPECT_GT(at, lastLine) << label;
            // The label's own text element, from "<text" up to the label, must carry the white
            // stroke that forms its halo.
            const size_t open = svg.rfind("<text", at);
            EXPECT_NE(svg.substr(open, at - open).find("stroke=\"white\""), std::string::npos) << label;
        }
        // The twelve characters after each label's y=" stand for its row; differing rows show the
        // two labels do not share one.
        const size_t expectedRow = svg.find("y=\"", svg.rfind("<text", svg.find(">Expected ")));
        const size_t mostLikeRow = svg.find("y=\"", svg.rfind("<text", svg.find(">MostLike ")));
        EXPECT_NE(svg.substr(expectedRow, 12), svg.substr(mostLikeRow, 12));
    }
}
