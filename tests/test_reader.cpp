// The reader: what it accepts, what it refuses and the exact message it
// gives, over the three files, plus the file layer (missing files,
// directories, capacities).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "test_support.h"

namespace {

// Two loci: the first lists 3 alleles with frequencies 0.5, 0.3 and 0.2, the second 2 alleles with
// 0.6 and 0.4. The file gives the locus count, then for each locus its allele count followed by
// that many frequencies.
const char* const BASE_ALLELES = "2\n3 0.5 0.3 0.2\n2 0.6 0.4\n";
// Parent 0/1 and 1/1; two offspring.
const char* const BASE_GENOTYPES = "60 45 2\n0 1  1 1\n0 2  0 1\n2 2  1 0\n";

// The reader takes 101 prior weights, one for each proportion from 0.00 to 1.00 in steps of 0.01.
// The refusals below for 100 weights and for the weight at 0.05 show this count.
NestTexts base_nest() { return NestTexts{BASE_ALLELES, BASE_GENOTYPES, uniform_prior_text()}; }

std::string repeat(const std::string& item, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += item;
    return text;
}

// A nest at every capacity: 255 loci of 50 alleles and 1,000 offspring.
NestTexts full_nest(int loci = MAX_LOCI, int alleles = MAX_ALLELES, int offspring = MAX_OFFSPRING) {
    // Every allele has frequency 0.02, so 50 of them sum to 1. The parent is 0/49 at each locus
    // and each offspring 7/49, and 49 is the highest parent code that 50 alleles allow. The
    // callers passing 51 alleles or 256 loci are refused before the genotypes are reached.
    NestTexts texts;
    texts.alleles = std::to_string(loci) + "\n";
    for (int l = 0; l < loci; ++l) texts.alleles += std::to_string(alleles) + repeat(" 0.02", alleles) + "\n";
    texts.genotypes = "50 50 " + std::to_string(offspring) + "\n" + repeat("0 49 ", loci) + "\n";
    for (int i = 0; i < offspring; ++i) texts.genotypes += repeat("7 49 ", loci) + "\n";
    texts.prior = uniform_prior_text();
    return texts;
}

// A label for SCOPED_TRACE and three texts that should read as the same nest as base_nest.
struct Accepted {
    const char* what;
    NestTexts texts;
};

// Each variant must read into a DataSet equal to base_nest's by same_data_set. Together they show
// the accepted separators: space, tab, CR, LF, vertical tab and form feed. A byte-order mark at a
// file's start is skipped, and a sign after digits starts a new token, so 0+1 reads as 0 and +1.
// Anything after the last needed token or after Ctrl+Z is ignored, even text that would not parse.
TEST(Reader, AcceptsEveryWayOfWritingTheSameNest) {
    const DataSet reference = data_from_texts(base_nest());
    const std::string bom = "\xEF\xBB\xBF";
    const Accepted cases[] = {
        {"one line per file", {"2 3 0.5 0.3 0.2 2 0.6 0.4", "60 45 2 0 1 1 1 0 2 0 1 2 2 1 0", uniform_prior_text()}},
        {"CR LF and tabs", {"2\r\n3\t0.5\t0.3\t0.2\r\n2 0.6 0.4\r\n", "60\t45\t2\r\n0 1 1 1\r\n0 2 0 1 2 2 1 0\r\n",
                            uniform_prior_text()}},
        {"byte-order marks", {bom + BASE_ALLELES, bom + BASE_GENOTYPES, bom + uniform_prior_text()}},
        {"signs, points and exponents", {"+2 +3 .5 3e-1 2.e-1 2 6E-1 0.4000", "+60 45 2 0 1 1 1 0 2 0 1 2 2 1 0",
                                         uniform_prior_text()}},
        {"numbers run together at a sign", {BASE_ALLELES, "60 45 2 0+1 1+1 0+2 0+1 2+2 1+0", uniform_prior_text()}},
        {"anything after the last token", {std::string(BASE_ALLELES) + "notes: field season 3",
                                           std::string(BASE_GENOTYPES) + "12a ?!", uniform_prior_text() + "1.5.2 x"}},
        {"Ctrl+Z after the last token", {std::string(BASE_ALLELES) + "\x1A" + "garbage", BASE_GENOTYPES,
                                         uniform_prior_text() + "\x1A"}},
        {"lone CR line ends", {"2\r3 0.5 0.3 0.2\r2 0.6 0.4\r", BASE_GENOTYPES, uniform_prior_text()}},
        {"vertical tabs and form feeds", {"2\v3 0.5 0.3 0.2\f2 0.6 0.4", BASE_GENOTYPES, uniform_prior_text()}},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.what);
        const DataSet data = data_from_texts(c.texts);
        EXPECT_TRUE(same_data_set(data, reference));
    }
}

// A worker reads nest after nest into one DataSet, whose storage is made
// for the loci read and kept for a nest that fits it: what it holds must
// be the nest just read, whatever came before, and nothing more.
TEST(Reader, StorageIsSizedForTheLociReadAndReusedWithoutTrace) {
    // locus_capacity reports how many loci a DataSet has storage for: two after the base nest,
    // forty after a forty-locus nest.
    const DataSet small = data_from_texts(base_nest());
    const DataSet large = data_from_texts(full_nest(40));
    EXPECT_EQ(locus_capacity(small), 2);
    EXPECT_EQ(locus_capacity(large), 40);

    // Reading the base nest into storage made for 40 loci keeps the 40 slots. Loci 3 to 40 must
    // still look as they would after a fresh read, since same_data_set compares past the loci in
    // use.
    DataSet worker;
    ASSERT_EQ(read_texts(full_nest(40), worker).outcome, ReadOutcome::Accepted);
    ASSERT_EQ(read_texts(base_nest(), worker).outcome, ReadOutcome::Accepted);
    EXPECT_EQ(locus_capacity(worker), 40);  // kept, not made again
    EXPECT_TRUE(same_data_set(worker, small));
    // Grown again for a larger nest than before.
    ASSERT_EQ(read_texts(full_nest(), worker).outcome, ReadOutcome::Accepted);
    EXPECT_EQ(locus_capacity(worker), MAX_LOCI);
    EXPECT_TRUE(same_data_set(worker, data_from_texts(full_nest())));
    // A refused nest leaves no locus of the one before.
    NestTexts refused = base_nest();
    // The genotype file ends inside the first offspring's row, after the parent's codes, so this
    // read fails partway through.
    refused.genotypes = "60 45 2\n0 1  1 1\n0 2\n";
    ASSERT_EQ(read_texts(refused, worker).outcome, ReadOutcome::Refused);
    ASSERT_EQ(read_texts(base_nest(), worker).outcome, ReadOutcome::Accepted);
    EXPECT_TRUE(same_data_set(worker, small));

    // The comparison sees a stray value past the loci in use, where only
    // one of the two has storage, and a frequency's sign.
    DataSet stray = worker;
    // Locus 30 of the last offspring is past the two loci in use. The worker copy has storage
    // there and small does not, and the comparison must report a difference in both argument
    // orders.
    stray.offspring[MAX_OFFSPRING - 1][30] = Genotype{0, 1};
    EXPECT_FALSE(same_data_set(stray, small));
    EXPECT_FALSE(same_data_set(small, stray));
    stray = small;
    // The allele index is past the two alleles of locus 2, and only the sign of a zero is changed,
    // so same_data_set must tell -0 from +0 instead of comparing with ==.
    stray.alleles.frequency[1][MAX_ALLELES - 1] = -0.0f;
    EXPECT_FALSE(same_data_set(stray, small));
}

// Values are checked only for their form and type. Frequencies outside 0 to 1 or not summing to 1,
// sample sizes at both ends of the 32-bit range, negative and huge offspring codes, and a prior
// weight of 1e30 all pass. The genotypes read as parent 2/2 and 0/1, then offspring 5/-7 -1/0, 0/0
// 0/0, and 2147483647/-2147483648 0/0.
TEST(Reader, TakesValuesAsTheyStand) {
    NestTexts texts = base_nest();
    texts.alleles = "2  3 -0.5 1.5 0  2 1e-50 3.4028234e38";
    texts.genotypes = "2147483647 -2147483648 3\n 2 2 0 1\n 5-7 -1 0\n 0 0 0 0\n 2147483647 -2147483648 0 0";
    texts.prior = "-0 " + repeat("0.25 ", 99) + "1e30";
    const DataSet data = data_from_texts(texts);
    EXPECT_EQ(data.alleles.frequency[0][0], -0.5f);
    EXPECT_EQ(data.alleles.frequency[0][1], 1.5f);
    // Locus 2's first frequency is written 1e-50, which underflows to zero and is kept, not
    // refused.
    EXPECT_EQ(data.alleles.frequency[1][0], 0.0f);
    EXPECT_EQ(data.alleles.frequency[1][1], 3.4028234e38f);
    EXPECT_EQ(data.firstSampleSize, 2147483647);
    // -2147483647 - 1 writes the int minimum, since the literal 2147483648 does not fit an int.
    EXPECT_EQ(data.secondSampleSize, -2147483647 - 1);
    EXPECT_EQ(data.parent[0].first, 2);
    EXPECT_EQ(data.offspring[0][0].first, 5);
    EXPECT_EQ(data.offspring[0][0].second, -7);
    EXPECT_EQ(data.offspring[0][1].first, -1);
    EXPECT_EQ(data.offspring[2][0].first, 2147483647);
    EXPECT_EQ(data.prior.weight[0], 0.0f);
    EXPECT_EQ(data.prior.weight[1], 0.25f);
    EXPECT_EQ(data.prior.weight[100], 1e30f);
}

TEST(Reader, NoLociMeansNoGenotypeCodes) {
    // With no loci, the parent and offspring rows are empty, so the three header numbers make up
    // the whole genotype file even with 3 offspring.
    const DataSet data = data_from_texts(NestTexts{"0", "10 12 3", uniform_prior_text()});
    EXPECT_EQ(data.alleles.locusCount, 0);
    EXPECT_EQ(data.offspringCount, 3);
    EXPECT_EQ(data.prior.weight[100], 1.0f);
}

TEST(Reader, AcceptsANestAtEveryCapacity) {
    // Every count is at its largest at once, and parent code 49 is the last allele that a locus of
    // 50 alleles allows.
    const DataSet data = data_from_texts(full_nest());
    EXPECT_EQ(data.alleles.locusCount, MAX_LOCI);
    EXPECT_EQ(data.alleles.alleleCount[MAX_LOCI - 1], MAX_ALLELES);
    EXPECT_EQ(data.offspringCount, MAX_OFFSPRING);
    EXPECT_EQ(data.parent[MAX_LOCI - 1].second, MAX_ALLELES - 1);
    EXPECT_EQ(data.offspring[MAX_OFFSPRING - 1][MAX_LOCI - 1].first, 7);
}

struct Refused {
    const char* what;
    NestTexts texts;
    const char* message;
};

// Messages take the form file:line:column: expected what (rule), found token, with a range note
// added where the token parses but does not fit. Columns start at 1: in 2 3 0.5 0.3 0.2 -2,
// sixteen characters come before -2, so it is at column 17, and 100 weights of "1 " end at column
// 201. A longer token shows its first 24 characters and "...", and bytes outside printable text
// appear as \x escapes.
TEST(Reader, RefusesWithTheFileLineColumnAndToken) {
    const std::string prior = uniform_prior_text();
    const Refused cases[] = {
        // Counts beyond the capacities, or negative.
        {"256 loci", full_nest(256, 2, 1),
         "alledata.txt:1:1: expected the number of loci (a whole number from 0 to 255), found \"256\""},
        {"negative loci", {"-1", BASE_GENOTYPES, prior},
         "alledata.txt:1:1: expected the number of loci (a whole number from 0 to 255), found \"-1\""},
        {"51 alleles", full_nest(3, 51, 1),
         "alledata.txt:2:1: expected the number of alleles at locus 1 (a whole number from 0 to 50), found \"51\""},
        {"negative alleles", {"2 3 0.5 0.3 0.2 -2", BASE_GENOTYPES, prior},
         "alledata.txt:1:17: expected the number of alleles at locus 2 (a whole number from 0 to 50), found \"-2\""},
        {"1,001 offspring", full_nest(2, 50, 1001),
         "genedata.txt:1:7: expected the number of offspring (a whole number from 0 to 1000), found \"1001\""},
        {"negative offspring", {BASE_ALLELES, "60 45 -3", prior},
         "genedata.txt:1:7: expected the number of offspring (a whole number from 0 to 1000), found \"-3\""},
        // Parent codes must name a listed allele; offspring codes need not.
        {"parent code past the list", {BASE_ALLELES, "60 45 2\n0 3", prior},
         "genedata.txt:2:3: expected the candidate parent's second allele code at locus 1 (a whole number from 0 "
         "to 2), found \"3\""},
        {"negative parent code", {BASE_ALLELES, "60 45 2\n0 1 -1 1", prior},
         "genedata.txt:2:5: expected the candidate parent's first allele code at locus 2 (a whole number from 0 to "
         "1), found \"-1\""},
        {"parent at a locus with no alleles", {"1 0", "60 45 0 0 0", prior},
         "genedata.txt:1:9: expected the candidate parent's first allele code at locus 1 (none can fit: locus 1 "
         "lists no alleles), found \"0\""},
        // Tokens that are not decimal numbers.
        {"a word", {"2 3 0.5 abc 0.2", BASE_GENOTYPES, prior},
         "alledata.txt:1:9: expected the frequency of allele 2 at locus 1 (a decimal number), found \"abc\""},
        {"nan", {"2 3 nan", BASE_GENOTYPES, prior},
         "alledata.txt:1:5: expected the frequency of allele 1 at locus 1 (a decimal number), found \"nan\""},
        {"inf", {"2 3 -inf", BASE_GENOTYPES, prior},
         "alledata.txt:1:5: expected the frequency of allele 1 at locus 1 (a decimal number), found \"-inf\""},
        {"hexadecimal", {"2 3 0x1p-2", BASE_GENOTYPES, prior},
         "alledata.txt:1:5: expected the frequency of allele 1 at locus 1 (a decimal number), found \"0x1p-2\""},
        {"lone sign", {"2 3 - 0.5", BASE_GENOTYPES, prior},
         "alledata.txt:1:5: expected the frequency of allele 1 at locus 1 (a decimal number), found \"-\""},
        {"two signs", {BASE_ALLELES, "+-60 45 2", prior},
         "genedata.txt:1:1: expected the first sample size (a whole number), found \"+-60\""},
        {"lone point", {"2 3 .", BASE_GENOTYPES, prior},
         "alledata.txt:1:5: expected the frequency of allele 1 at locus 1 (a decimal number), found \".\""},
        {"exponent without digits", {"2 3 1e", BASE_GENOTYPES, prior},
         "alledata.txt:1:5: expected the frequency of allele 1 at locus 1 (a decimal number), found \"1e\""},
        {"exponent with only a sign", {"2 3 1e+ 0.5", BASE_GENOTYPES, prior},
         "alledata.txt:1:5: expected the frequency of allele 1 at locus 1 (a decimal number), found \"1e+\""},
        // A number run into other characters is malformed, never split.
        {"real where a whole number is expected", {"3.0", BASE_GENOTYPES, prior},
         "alledata.txt:1:1: expected the number of loci (a whole number from 0 to 255), found \"3.0\""},
        {"3.5 as a sample size", {BASE_ALLELES, "60 3.5 2", prior},
         "genedata.txt:1:4: expected the second sample size (a whole number), found \"3.5\""},
        {"2e1 as an allele count", {"1 2e1", BASE_GENOTYPES, prior},
         "alledata.txt:1:3: expected the number of alleles at locus 1 (a whole number from 0 to 50), found \"2e1\""},
        {"two points", {"2 3 1.5.2 0.3 0.2", BASE_GENOTYPES, prior},
         "alledata.txt:1:5: expected the frequency of allele 1 at locus 1 (a decimal number), found \"1.5.2\""},
        {"decimal comma", {"2\n3 0,25 0.3 0.2", BASE_GENOTYPES, prior},
         "alledata.txt:2:3: expected the frequency of allele 1 at locus 1 (a decimal number), found \"0,25\""},
        {"letters after digits", {BASE_ALLELES, "60 45 2\n12a", prior},
         "genedata.txt:2:1: expected the candidate parent's first allele code at locus 1 (a whole number from 0 to "
         "2), found \"12a\""},
        // Out of range for the stored type.
        {"2147483648", {BASE_ALLELES, "2147483648 45 2", prior},
         "genedata.txt:1:1: expected the first sample size (a whole number), found \"2147483648\", which is "
         "outside the 32-bit range"},
        {"-2147483649 as an offspring code", {BASE_ALLELES, "60 45 1 0 1 1 1 -2147483649", prior},
         "genedata.txt:1:17: expected the first allele code of offspring 1 at locus 1 (a whole number), found "
         "\"-2147483649\", which is outside the 32-bit range"},
        {"many digits", {BASE_ALLELES, "60 99999999999999999999999999 2", prior},
         "genedata.txt:1:4: expected the second sample size (a whole number), found \"999999999999999999999999...\", "
         "which is outside the 32-bit range"},
        {"1e39", {"1 1 1e39", BASE_GENOTYPES, prior},
         "alledata.txt:1:5: expected the frequency of allele 1 at locus 1 (a decimal number), found \"1e39\", "
         "which is beyond single precision"},
        // Files that end early.
        {"frequencies end early", {"2 3 0.5 0.3", BASE_GENOTYPES, prior},
         "alledata.txt:1:12: expected the frequency of allele 3 at locus 1 (a decimal number), found end of file"},
        {"offspring end early, the last row short", {BASE_ALLELES, "60 45 2\n0 1 1 1\n0 2 0 1\n2 2 1\n", prior},
         "genedata.txt:4: offspring 2 has 3 allele codes where 4 are expected, so the rows after it are read out of "
         "step; then the file ends early (5:1: expected the second allele code of offspring 2 at locus 2 (a whole "
         "number))"},
        // A row short by a code shifts the rows after it: the short row is named, not the end of the file.
        {"a row short in the middle", {BASE_ALLELES, "60 45 3\n0 1 1 1\n0 2 0 1\n2 2\n1 1 0 0\n", prior},
         "genedata.txt:4: offspring 2 has 1 locus where 2 are expected, so the rows after it are read out of step; "
         "then the file ends early (6:1: expected the first allele code of offspring 3 at locus 2 (a whole number))"},
        {"offspring end early, one number a line", {BASE_ALLELES, "60\n45\n2\n0\n1\n1\n1\n0\n", prior},
         "genedata.txt:9:1: expected the second allele code of offspring 1 at locus 1 (a whole number), found end "
         "of file"},
        {"empty genotype file", {BASE_ALLELES, "", prior},
         "genedata.txt:1:1: expected the first sample size (a whole number), found end of file"},
        {"100 prior weights", {BASE_ALLELES, BASE_GENOTYPES, repeat("1 ", 100)},
         "priordis.txt:1:201: expected the prior weight of the proportion 1.00 (a decimal number, 0 or more), found "
         "end of file"},
        {"Ctrl+Z before the end", {"2 3 0.5\x1A 0.3 0.2", BASE_GENOTYPES, prior},
         "alledata.txt:1:8: expected the frequency of allele 2 at locus 1 (a decimal number), found end of file"},
        // A negative prior weight would make negative posterior mass.
        {"negative prior weight", {BASE_ALLELES, BASE_GENOTYPES, repeat("1 ", 5) + "-0.5 " + repeat("1 ", 95)},
         "priordis.txt:1:11: expected the prior weight of the proportion 0.05 (a decimal number, 0 or more), "
         "found \"-0.5\""},
        // Bytes that are not text.
        {"NUL byte", {std::string("2 3 0.5\0 0.3 0.2", 16), BASE_GENOTYPES, prior},
         "alledata.txt:1:5: expected the frequency of allele 1 at locus 1 (a decimal number), found \"0.5\\x00\""},
        {"UTF-16 file", {std::string("\xFF\xFE" "2\0 \0" "3\0", 8), BASE_GENOTYPES, prior},
         "alledata.txt:1:1: the file is UTF-16 text (Notepad's \"Unicode\"), which is not read; save it as plain text "
         "(ANSI or UTF-8) and run again"},
        {"half a byte-order mark", {"\xEF\xBB" "2 3 0.5", BASE_GENOTYPES, prior},
         "alledata.txt:1:1: expected the number of loci (a whole number from 0 to 255), found \"\\xEF\\xBB2\""},
        {"a byte-order mark's first two bytes only", {"\xEF\xBB\xBE" "2 3 0.5", BASE_GENOTYPES, prior},
         "alledata.txt:1:1: expected the number of loci (a whole number from 0 to 255), found \"\\xEF\\xBB\\xBE2\""},
        {"long token", {"2 3 " + std::string(60, 'x'), BASE_GENOTYPES, prior},
         "alledata.txt:1:5: expected the frequency of allele 1 at locus 1 (a decimal number), found "
         "\"xxxxxxxxxxxxxxxxxxxxxxxx...\""},
        {"CR LF lines count once", {"2\r\n3 0.5 0.3 0.2\r\n2 0.6 x", BASE_GENOTYPES, prior},
         "alledata.txt:3:7: expected the frequency of allele 2 at locus 2 (a decimal number), found \"x\""},
    };
    // Each case must be refused with exactly this text. Parent codes must lie between 0 and the
    // locus's allele count minus one, and "none can fit" is reported at a locus with no alleles;
    // offspring codes only have to fit 32 bits.
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        DataSet data;
        const ReadStatus status = read_texts(c.texts, data);
        EXPECT_EQ(status.outcome, ReadOutcome::Refused);
        EXPECT_STREQ(status.message, c.message);
    }
}

// With a missing code, the candidate's codes are the code or a listed
// allele: one past the list is refused as it is without the code.
TEST(Reader, WithAMissingCodeTheCandidateStillNamesListedAlleles) {
    // read_texts takes a pointer to the missing code. With -1 given, a parent code of -1 is
    // accepted, but -2 and a code equal to the allele count are refused with the same message as
    // without it. An empty expected message means accepted, and status.message must then be empty
    // too.
    const int32_t missing = -1;
    const struct {
        const char* what;
        const char* genotypes;
        const char* message;  // empty: accepted
    } cases[] = {
        {"untyped at the first locus", "60 45 2\n-1 -1  1 1\n0 2  0 1\n2 2  1 0\n", ""},
        {"the last listed allele", "60 45 2\n0 2  1 1\n0 2  0 1\n2 2  1 0\n", ""},
        {"a code equal to the allele count", "60 45 2\n0 3  1 1\n0 2  0 1\n2 2  1 0\n",
         "genedata.txt:2:3: expected the candidate parent's second allele code at locus 1 (a whole number from 0 to "
         "2), found \"3\""},
        {"-2, not the missing code", "60 45 2\n0 1  -2 1\n0 2  0 1\n2 2  1 0\n",
         "genedata.txt:2:6: expected the candidate parent's first allele code at locus 2 (a whole number from 0 to "
         "1), found \"-2\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataSet data;
        const ReadStatus status = read_texts(NestTexts{BASE_ALLELES, c.genotypes, uniform_prior_text()}, data, &missing);
        EXPECT_STREQ(status.message, c.message);
        EXPECT_EQ(status.outcome, *c.message == '\0' ? ReadOutcome::Accepted : ReadOutcome::Refused);
    }
}

// TextInput pairs a name with bytes and a size, and null bytes mark a file that could not be
// opened. read_data_texts then returns CannotOpen with that file's index (alleles, genotypes,
// prior) and a fixed message naming the kind of data, not the file name.
TEST(Reader, AFileThatCannotBeOpenedStopsTheReading) {
    const NestTexts texts = base_nest();
    const unsigned char* bytes[DATA_FILE_COUNT] = {
        reinterpret_cast<const unsigned char*>(texts.alleles.data()),
        reinterpret_cast<const unsigned char*>(texts.genotypes.data()),
        reinterpret_cast<const unsigned char*>(texts.prior.data()),
    };
    const char* const messages[DATA_FILE_COUNT] = {
        "Cannot open file! Ensure that allele data is in same directory as program file.",
        "Cannot open file! Ensure that nest genotype data is in same directory as program file.",
        "Cannot open file! Ensure that prior distribution data is in same directory as program file.",
    };
    for (int missing = 0; missing < DATA_FILE_COUNT; ++missing) {
        SCOPED_TRACE(missing);
        TextInput inputs[DATA_FILE_COUNT] = {{"alledata.txt", bytes[0], texts.alleles.size()},
                                             {"genedata.txt", bytes[1], texts.genotypes.size()},
                                             {"priordis.txt", bytes[2], texts.prior.size()}};
        // Only one input is null in each round, so whichever of the three it is, it must be
        // reported while the other two stay readable.
        inputs[missing].bytes = nullptr;
        DataSet data;
        const ReadStatus status = read_data_texts(data, inputs);
        EXPECT_EQ(status.outcome, ReadOutcome::CannotOpen);
        EXPECT_EQ(status.file, missing);
        EXPECT_STREQ(status.message, messages[missing]);
    }
}

// write_nest writes the three texts into the scratch folder under the names built here. The paths
// are kept in strings so that their c_str pointers stay valid in every block.
TEST(ReaderFiles, ReadsFromPathsAndRefusesWhatCannotBeRead) {
    const std::string folder = make_scratch_folder();
    write_nest(folder, full_nest());
    const std::string alleles = folder + "/alledata.txt";
    const std::string genotypes = folder + "/genedata.txt";
    const std::string prior = folder + "/priordis.txt";
    {
        // Larger than the reader's buffer, so it is streamed in pieces.
        const char* const paths[DATA_FILE_COUNT] = {alleles.c_str(), genotypes.c_str(), prior.c_str()};
        DataSet fromFiles;
        // Reading from disk must give the same DataSet as reading the same texts from memory.
        EXPECT_EQ(read_data_paths(fromFiles, paths).outcome, ReadOutcome::Accepted);
        const DataSet fromTexts = data_from_texts(full_nest());
        EXPECT_TRUE(same_data_set(fromFiles, fromTexts));
    }
    {
        const std::string missing = folder + "/nothing.txt";
        const char* const paths[DATA_FILE_COUNT] = {alleles.c_str(), missing.c_str(), prior.c_str()};
        DataSet data;
        const ReadStatus status = read_data_paths(data, paths);
        EXPECT_EQ(status.outcome, ReadOutcome::CannotOpen);
        // The genotype file is reported by its index, with the allele file before it readable.
        EXPECT_EQ(status.file, GENOTYPE_FILE);
    }
    {
        // A folder by the file's name cannot be opened as a file, on any platform.
        const std::string directory = folder + "/a-directory";
        std::filesystem::create_directory(directory);
        const char* const paths[DATA_FILE_COUNT] = {alleles.c_str(), genotypes.c_str(), directory.c_str()};
        DataSet data;
        const ReadStatus status = read_data_paths(data, paths);
        EXPECT_EQ(status.outcome, ReadOutcome::CannotOpen);
        EXPECT_EQ(status.file, PRIOR_FILE);
    }
    {
        // The message names the file as it was opened.
        write_file(genotypes, "60 45 2\n0 1 1 1\n0 2 0 1\n2 2 1 0\n");
        write_file(alleles, "2\n3 0.5 0.3 0.2\n2 0.6 0.4 0.7\n");
        const char* const paths[DATA_FILE_COUNT] = {alleles.c_str(), genotypes.c_str(), prior.c_str()};
        DataSet data;
        EXPECT_EQ(read_data_paths(data, paths).outcome, ReadOutcome::Accepted);
        write_file(alleles, "2\n3 0.5 0.3 0.2\n2 0.6 O.4\n");
        const ReadStatus status = read_data_paths(data, paths);
        EXPECT_EQ(status.outcome, ReadOutcome::Refused);
        EXPECT_EQ(std::string(status.message),
                  alleles + ":3:7: expected the frequency of allele 2 at locus 2 (a decimal number), found \"O.4\"");
    }
    // Removes the scratch folder and everything written into it.
    std::filesystem::remove_all(folder);
}

// A study counts each folder's loci before it starts, to size its workers:
// the count the reader itself would take, and 0 for anything it would not,
// without reading a pipe that the reader needs afterwards.
TEST(ReaderFiles, PeeksAtTheLocusCountOfAFile) {
    // peek_locus_count returns the count the reader would take, or 0. A nest may have 0 loci, so 0
    // is also what any refused, missing or unopenable path gives. 256 is not clamped to 255 but
    // gives 0, and a directory gives 0 as well.
    const std::string folder = make_scratch_folder();
    const std::string path = folder + "/alledata.txt";
    struct Case {
        const char* what;
        std::string text;
        int loci;
    };
    const Case cases[] = {
        {"a count on its own line", "41\n2 0.5 0.5\n", 41},
        {"after a byte-order mark, with CR LF", "\xEF\xBB\xBF" "7\r\n", 7},
        {"the most there may be", "255", MAX_LOCI},
        {"one too many", "256 2 0.5 0.5", 0},
        {"a decimal", "4.5", 0},
        {"a word", "loci 4", 0},
        {"an empty file", "", 0},
        {"UTF-16", std::string("\xFF\xFE" "4\0\n\0", 6), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, c.text);
        EXPECT_EQ(peek_locus_count(path.c_str()), c.loci);
    }
    EXPECT_EQ(peek_locus_count((folder + "/nothing.txt").c_str()), 0);
    EXPECT_EQ(peek_locus_count(folder.c_str()), 0);
#ifndef _WIN32
    // A pipe is not opened: no writer comes, and opening it would wait.
    const std::string pipe = folder + "/pipe";
    // The pipe is made with owner read and write only, and the ASSERT stops the test if it cannot
    // be created.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(peek_locus_count(pipe.c_str()), 0);
#endif
    std::filesystem::remove_all(folder);
}

}  // namespace
