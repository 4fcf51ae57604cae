// The data checks on small fixtures: one clean nest in each layout gives no
// warning, and each slip gives exactly its warning; UTF-16 files are
// refused with a message that says what to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/checks.h"
#include "test_support.h"

namespace {

// Two loci with three and two alleles, four offspring, one row a line.
const NestTexts CLEAN = {
    "2\n3 0.5 0.3 0.2\n2 0.6 0.4\n",
    "60 45 4\n0 1  1 1\n0 2  0 1\n2 2  1 0\n1 1  1 1\n2 0  0 0\n",
    uniform_prior_text(),
};

// Reads the three texts with the status-returning reader, runs the checks with the given settings
// and returns the warning texts in the order the checks give them. The default settings {false, 0}
// read every code as an allele, so -1 is not taken as untyped. A read that is not accepted records
// a test failure, but the checks still run on whatever was read.
std::vector<std::string> warnings_of(const NestTexts& texts, CheckSettings settings = CheckSettings{false, 0}) {
    DataSet data;
    // Static, so the layout filled by the reader outlives the call and is shared by every call. It
    // is handed on to the checks, which need it to name lines.
    static ReadLayout layout;
    // The names given here are the prefixes the warnings carry, as in "alledata.txt:4:". The order
    // is alleles, genotypes, prior.
    const TextInput inputs[DATA_FILE_COUNT] = {
        {"alledata.txt", reinterpret_cast<const unsigned char*>(texts.alleles.data()), texts.alleles.size()},
        {"genedata.txt", reinterpret_cast<const unsigned char*>(texts.genotypes.data()), texts.genotypes.size()},
        {"priordis.txt", reinterpret_cast<const unsigned char*>(texts.prior.data()), texts.prior.size()},
    };
    const ReadStatus status = read_data_texts(data, inputs, &layout);
    EXPECT_EQ(status.outcome, ReadOutcome::Accepted) << status.message;
    // Static like the layout: one warnings object serves every call.
    static DataWarnings warnings;
    check_data_set(data, layout, settings, warnings);
    std::vector<std::string> texts_;
    // Bounded by both the count and MAX_WARNINGS, so a count above the array's capacity never
    // reads past the stored texts.
    for (int i = 0; i < warnings.count && i < MAX_WARNINGS; ++i) texts_.push_back(warnings.text[i]);
    return texts_;
}

// Replaces only the first occurrence of from. From must occur in the text: find would give npos,
// and std::string::replace throws std::out_of_range for a position past the end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

TEST(DataChecks, CleanNestsInEveryLayoutGiveNoWarning) {
    NestTexts oneLine = CLEAN;
    NestTexts onePerLine = CLEAN;
    NestTexts crlf = CLEAN;
    // Each variant rewrites all three files of CLEAN. oneLine turns each run of spaces and
    // newlines into one space, so "0 1  1 1\n0 2" becomes "0 1 1 1 0 2". onePerLine turns each run
    // into one newline. crlf keeps every character, double spaces included, and only turns each
    // "\n" into "\r\n".
    for (NestTexts* texts : {&oneLine, &onePerLine, &crlf}) {
        for (std::string* file : {&texts->alleles, &texts->genotypes, &texts->prior}) {
            std::string changed;
            bool white = false;
            for (const char c : *file) {
                const bool isWhite = c == ' ' || c == '\n';
                // A separator is written only at the first white character of a run, which is what
                // collapses a run to one character.
                if (isWhite && !white) {
                    if (texts == &oneLine) changed += ' ';
                    if (texts == &onePerLine) changed += '\n';
                }
                if (texts == &crlf) changed += c == '\n' ? std::string("\r\n") : std::string(1, c);
                else if (!isWhite) changed += c;
                // Remembers whether the previous character was white, so the next one can tell
                // whether it starts a new run.
                white = isWhite;
            }
            *file = changed;
        }
    }
    // These notes start with a word, so they raise no warning, though they hold numbers. The
    // "numbers left over" case below shows the rule: "0.1 0.2\nnotes 3\n" is reported as 2
    // numbers, not 3, so counting stops at the first word.
    NestTexts notes = CLEAN;
    notes.alleles += "Frequencies from 212 adults, 2019, site 4.\n";
    notes.genotypes += "typed twice 3 4\n";
    NestTexts example;
    // The example files shipped with the program, found through the source directory the build
    // defines, must also check clean.
    example.alleles = read_file(std::string(NESTPROP_SOURCE_DIR) + "/examples/alledata.txt");
    example.genotypes = read_file(std::string(NESTPROP_SOURCE_DIR) + "/examples/genedata.txt");
    example.prior = read_file(std::string(NESTPROP_SOURCE_DIR) + "/examples/priordis.txt");
    const struct {
        const char* what;
        NestTexts texts;
    } cases[] = {
        {"one row a line", CLEAN}, {"all on one line", oneLine}, {"one number a line", onePerLine},
        {"CR LF line ends", crlf},  {"notes after the data", notes}, {"the example nest", example},
        {"the tiny nest", tiny_nest()},
    };
    // SCOPED_TRACE names the case in any failure message, since all the cases share one assertion.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(warnings_of(c.texts), std::vector<std::string>{});
    }
}

TEST(DataChecks, EachSlipGivesItsWarning) {
    // This is CLEAN's text unchanged. Its second line, "0 1  1 1", is the candidate's row, and the
    // case pairs it with alleles where allele 1 of locus 1 has frequency 0.
    std::string zeroFrequencyGenotypes = CLEAN.genotypes;
    // Two offspring whose codes, 152 to 168, lie far past both allele lists of 3 and 2 alleles.
    std::string fragmentSizes = "60 45 2\n0 1  1 1\n152 156  160 164\n152 160  156 168\n";
    std::string shortPrior = uniform_prior_text() + "1 1\n";
    std::string zeroPrior;
    // GRID_POINTS zeros: a full-length prior that gives no proportion any weight.
    for (int k = 0; k < GRID_POINTS; ++k) zeroPrior += "0\n";
    const struct {
        const char* what;
        NestTexts texts;
        std::vector<std::string> warnings;
    } cases[] = {
        {"numbers left over in alledata.txt",
         {CLEAN.alleles + "0.1 0.2\nnotes 3\n", CLEAN.genotypes, CLEAN.prior},
         {"alledata.txt:4: 2 numbers after the last frequency of the 2 loci: check the number of loci on the first "
          "line and each locus's number of alleles"}},
        {"an offspring count one short",
         {CLEAN.alleles, replaced(CLEAN.genotypes, "60 45 4", "60 45 3"), CLEAN.prior},
         {"genedata.txt:6: 4 numbers after the last allele code read; as many as 1 more offspring would hold: check "
          "the number of offspring (3) on the first line"}},
        {"numbers left over in priordis.txt",
         {CLEAN.alleles, CLEAN.genotypes, shortPrior},
         {"priordis.txt:102: 2 numbers after the 101 prior weights, which are read for the proportions 0.00 to "
          "1.00 only"}},
        {"a row one code short, the next one long",
         {CLEAN.alleles, replaced(replaced(CLEAN.genotypes, "2 2  1 0\n", "2 2  1\n"), "1 1  1 1\n", "0 1 1 1 1\n"),
          CLEAN.prior},
         {"genedata.txt:4: this row holds 3 allele codes where 4 are expected (2 for each of the 2 loci): a code "
          "missing or one too many shifts every row after it",
          "genedata.txt:5: this row holds 5 allele codes where 4 are expected (2 for each of the 2 loci): a code "
          "missing or one too many shifts every row after it"}},
        {"loci one short in alledata.txt",
         {"1\n3 0.5 0.3 0.2\n", CLEAN.genotypes, CLEAN.prior},
         {"genedata.txt:4: 10 numbers after the last allele code read; as many as 5 more offspring would hold: check "
          "the number of offspring (4) on the first line",
          "genedata.txt:2: every row holds 4 allele codes, but alledata.txt describes 1 locus (2 codes a row): the "
          "rows are read out of step; check the number of loci in alledata.txt"}},
        {"a code beyond the allele list",
         {CLEAN.alleles, replaced(CLEAN.genotypes, "0 2  0 1", "0 2  7 -1"), CLEAN.prior},
         {"genedata.txt:3: locus 2: 2 offspring allele codes lie outside the 2 alleles listed in alledata.txt "
          "(codes 0 to 1), the first 7 of offspring 1"}},
        {"fragment sizes for codes",
         {"2\n3 0.5 0.3 0.2\n2 0.6 0.4\n", fragmentSizes, CLEAN.prior},
         {"genedata.txt:3: at 2 loci, offspring allele codes lie far outside the allele lists of alledata.txt (the "
          "first 152, of offspring 1 at locus 1): they look like fragment sizes, but codes are positions in the "
          "allele list of alledata.txt, counted from 0"}},
        {"percentages",
         {"2\n3 50 30 20\n2 0.6 0.4\n", CLEAN.genotypes, CLEAN.prior},
         {"alledata.txt:2: locus 1: the frequencies sum to 100: they look like percentages; divide them by 100"}},
        {"allele counts",
         {"2\n3 0.5 0.3 0.2\n2 12 8\n", CLEAN.genotypes, CLEAN.prior},
         {"alledata.txt:3: locus 2: the frequencies are whole numbers summing to 20: they look like allele counts; "
          "divide each by their sum"}},
        {"frequencies summing far above 1",
         {"2\n3 0.5 0.3 0.2\n2 0.8 0.6\n", CLEAN.genotypes, CLEAN.prior},
         {"alledata.txt:3: locus 2: the frequencies sum to 1.4, far from 1: check for an allele left out or one too "
          "many"}},
        {"percentages summing to 90, the window's low edge",
         {"2\n3 50 30 10\n2 0.6 0.4\n", CLEAN.genotypes, CLEAN.prior},
         {"alledata.txt:2: locus 1: the frequencies sum to 90: they look like percentages; divide them by 100"}},
        {"percentages summing to 110, the window's high edge",
         {"2\n3 50 30 30\n2 0.6 0.4\n", CLEAN.genotypes, CLEAN.prior},
         {"alledata.txt:2: locus 1: the frequencies sum to 110: they look like percentages; divide them by 100"}},
        {"an offspring code equal to the allele count",
         {CLEAN.alleles, replaced(CLEAN.genotypes, "0 2  0 1", "0 2  2 1"), CLEAN.prior},
         {"genedata.txt:3: locus 2: 1 offspring allele code lies outside the 2 alleles listed in alledata.txt (codes "
          "0 to 1), the first 2 of offspring 1"}},
                {"a frequency above 1",
         {"2\n3 1.25 0.25 -0.5\n2 0.6 0.4\n", CLEAN.genotypes, CLEAN.prior},
         {"alledata.txt:2: locus 1: the frequency of allele 0 is 1.25, outside 0 to 1"}},
        {"frequencies summing to 0.88, just below the window",
         {"2\n3 0.5 0.3 0.08\n2 0.6 0.4\n", CLEAN.genotypes, CLEAN.prior},
         {"alledata.txt:2: locus 1: the frequencies sum to 0.88, far from 1: check for an allele left out or one too "
          "many"}},
        {"frequencies far from 1",
         {"2\n3 0.5 0.3 0.2\n2 0.3 0.4\n", CLEAN.genotypes, CLEAN.prior},
         {"alledata.txt:3: locus 2: the frequencies sum to 0.7, far from 1: check for an allele left out or one too "
          "many"}},
        {"a candidate allele of frequency 0",
         {"2\n3 0.5 0 0.5\n2 0.6 0.4\n", zeroFrequencyGenotypes, CLEAN.prior},
         {"genedata.txt:2: locus 1: the candidate's allele 1 has frequency 0 in alledata.txt: the locus then "
          "excludes every unrelated offspring, and one typing error excludes a true one"}},
        {"no loci",
         {"0\n", "60 45 4\n", CLEAN.prior},
         {"alledata.txt:1: no loci: every offspring counts as compatible, and the nest says nothing of the "
          "proportion"}},
        {"no offspring",
         {CLEAN.alleles, "60 45 0\n0 1  1 1\n", CLEAN.prior},
         {"genedata.txt:1: no offspring: the posterior is the prior"}},
        {"a prior of zeros",
         {CLEAN.alleles, CLEAN.genotypes, zeroPrior},
         {"priordis.txt: every prior weight is 0, so no proportion can have a posterior: give the proportions deemed "
          "possible a positive weight (101 weights of 1 make a flat prior)"}},
                {"the candidate's alleles are the whole population",
         {"2\n2 0.5 0.5\n1 1\n", "60 45 1\n0 1  0 0\n1 1  0 0\n", CLEAN.prior},
         {"alledata.txt: the candidate's alleles make up the whole population at every locus (NGd is 1): no "
          "offspring can be told from an unrelated one"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(warnings_of(c.texts), c.warnings);
    }
}

// A genotype with one copy missing is untyped for the model, so the checks
// take it so too: its other code is not an allele outside the list.
TEST(DataChecks, AHalfMissingGenotypeIsUntypedForTheChecks) {
    const NestTexts halfMissing = {CLEAN.alleles, replaced(CLEAN.genotypes, "2 2  1 0\n", "-1 3  1 0\n"), CLEAN.prior};
    // With -1 set as the missing code, the genotype is untyped, so its 3 is not checked against
    // the list.
    EXPECT_EQ(warnings_of(halfMissing, CheckSettings{true, -1}), std::vector<std::string>{});
    // Without the missing code both codes are alleles, and 3 lies outside.
    const std::vector<std::string> unmarked = warnings_of(halfMissing);
    ASSERT_EQ(unmarked.size(), 1u);
    // Only the substring is checked, not the whole message: with no missing code, -1 and 3 both
    // lie outside the three alleles.
    EXPECT_NE(unmarked[0].find("outside the 3 alleles listed"), std::string::npos) << unmarked[0];
}

// Rows out of step are listed one by one up to five; past that, counted.
TEST(DataChecks, FiveRowsOutOfStepAreListedASixthIsCounted) {
    const auto nest = [](const std::vector<int>& oddRows) {
        // Twelve offspring of two loci: the odd rows first, then rows of four.
        std::string genotypes = "60 45 12\n0 1  1 1\n";
        int codes = 0;
        for (const int count : oddRows) {
            for (int i = 0; i < count; ++i) genotypes += i == 0 ? "1" : " 0";
            genotypes += "\n";
            codes += count;
        }
        for (; codes < 48; codes += 4) genotypes += "0 1  1 0\n";
        return NestTexts{CLEAN.alleles, genotypes, CLEAN.prior};
    };
    // The message expected for one row on the given line that holds count codes.
    const auto row = [](int line, int count) {
        return "genedata.txt:" + std::to_string(line) + ": this row holds " + std::to_string(count) +
               " allele codes where 4 are expected (2 for each of the 2 loci): a code missing or one too many shifts "
               "every row after it";
    };
    EXPECT_EQ(warnings_of(nest({3, 3, 6, 3, 5})),
              (std::vector<std::string>{row(3, 3), row(4, 3), row(5, 6), row(6, 3), row(7, 5)}));
    // Six odd rows: the first five are listed by line, and the sixth only adds to the closing
    // count.
    EXPECT_EQ(warnings_of(nest({3, 5, 3, 5, 3, 5})),
              (std::vector<std::string>{row(3, 3), row(4, 5), row(5, 3), row(6, 5), row(7, 3),
                                        "genedata.txt: 1 more rows hold a count of allele codes other than 4"}));
}

// CLEAN has 3 alleles at locus 1 (codes 0 to 2) and 2 at locus 2 (codes 0 to 1). So 0 is an allele
// at both loci, 2 only at locus 1, and 3 at neither.
TEST(DataChecks, AMissingCodeThatIsAlsoAnAlleleIsNamed) {
    const struct {
        const char* what;
        int32_t code;
        std::vector<std::string> warnings;
    } cases[] = {
        {"0 is allele 0 everywhere", 0,
         {"alledata.txt: the missing code 0 is also an allele code at 2 loci (locus 1 first): genotypes carrying "
          "allele 0 are taken as untyped there; mark untyped genotypes with a code that no allele list holds, such as "
          "-1"}},
        {"2 is listed at the first locus only", 2,
         {"alledata.txt: the missing code 2 is also an allele code at 1 locus (locus 1 first): genotypes carrying "
          "allele 2 are taken as untyped there; mark untyped genotypes with a code that no allele list holds, such as "
          "-1"}},
        {"3 is past every list", 3, {}},
        {"-1 is never an allele", -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The clean nest read as it is: the point is the code, not what it marks.
        EXPECT_EQ(warnings_of(CLEAN, CheckSettings{true, c.code}), c.warnings);
    }
}

TEST(DataChecks, Utf16FilesAreRefusedWithAdvice) {
    std::string littleEndian = "\xFF\xFE";
    std::string bigEndian = "\xFE\xFF";
    std::string noMark;
    for (const char c : CLEAN.genotypes) {
        littleEndian += std::string(1, c) + '\0';
        bigEndian += std::string(1, '\0') + c;
        noMark += std::string(1, c) + '\0';
    }
    for (const std::string& genotypes : {littleEndian, bigEndian, noMark}) {
        DataSet data;
        // This uses read_texts, not warnings_of: the read is refused, and warnings_of would record
        // that as a failure.
        const ReadStatus status = read_texts(NestTexts{CLEAN.alleles, genotypes, CLEAN.prior}, data);
        EXPECT_EQ(status.outcome, ReadOutcome::Refused);
        EXPECT_STREQ(status.message,
                     "genedata.txt:1:1: the file is UTF-16 text (Notepad's \"Unicode\"), which is not read; save it "
                     "as plain text (ANSI or UTF-8) and run again");
    }
}

}  // namespace
