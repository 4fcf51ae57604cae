// The lab's tables: cells in every dialect labs save, genotype tables in
// each layout, families, the three frequency layouts and computed
// frequencies; nests built from them against classic files converted by
// hand, bit for bit; and every refusal with its file, line and advice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "data/genotype_tables.h"
#include "data/lab_tables.h"
#include "data/reader.h"
#include "data/table_cells.h"
#include "model/fast_grid.h"
#include "test_support.h"

namespace {

// Flattens a CellTable into plain texts, one inner vector per kept row, so each case can state its
// expected rows as literals. The line and column of every cell are dropped here;
// LinesAndColumnsAreThoseOfTheFile checks them on their own.
std::vector<std::vector<std::string>> cell_texts(const CellTable& table) {
    std::vector<std::vector<std::string>> rows;
    for (const CellRow& row : table.rows) {
        rows.emplace_back();
        for (const Cell& cell : row.cells) rows.back().push_back(cell.text);
    }
    return rows;
}

// Each case gives the separator the reader must detect and the rows it must keep. Traced through
// the cases: empty cells at the end of a row are dropped ("S01,NA," and "S01;NA;;;" both give two
// cells). A blank line, or a row of bare separators such as ";;", gives no row. A byte-order mark
// is skipped. CR LF and a lone CR both end a line. A doubled quote inside quotes is one quote.
TEST(LabCells, EveryDialectGivesTheSameRows) {
    using Rows = std::vector<std::vector<std::string>>;
    // One dialect: a label for the trace, the raw file text, the separator read_cell_table must
    // report, and the cell texts it must keep, row by row.
    const struct {
        const char* what;
        std::string text;
        Separator separator;
        Rows rows;
    } cases[] = {
        {"tabs, a trailing tab", "ID\tLoc1\tLoc1_2\t\nF01\t152\t156\t\nS01\tNA\t\t\n", Separator::Tab,
         {{"ID", "Loc1", "Loc1_2"}, {"F01", "152", "156"}, {"S01", "NA"}}},
        {"commas, CR LF, no final line break", "ID,Loc1,Loc1_2\r\nF01,152,156\r\nS01,NA,", Separator::Comma,
         {{"ID", "Loc1", "Loc1_2"}, {"F01", "152", "156"}, {"S01", "NA"}}},
        {"semicolons with a byte-order mark and blank lines", "\xEF\xBB\xBFID;Loc1;Loc1_2\n\n;;\nF01;152;156\nS01;NA;;;\n",
         Separator::Semicolon, {{"ID", "Loc1", "Loc1_2"}, {"F01", "152", "156"}, {"S01", "NA"}}},
        {"runs of blanks, lone CRs", "ID   Loc1  Loc1_2\r  F01 152    156\rS01  NA  0\r", Separator::Blanks,
         {{"ID", "Loc1", "Loc1_2"}, {"F01", "152", "156"}, {"S01", "NA", "0"}}},
        {"RFC 4180 quotes", "\"ID\",\"Loc1\",\"Loc1_2\"\n\"F01, \"\"Ann\"\"\",152,\" 156\"\nS01,NA,\"\"\n",
         Separator::Comma, {{"ID", "Loc1", "Loc1_2"}, {"F01, \"Ann\"", "152", " 156"}, {"S01", "NA"}}},
        {"blanks inside comma-separated cells", "ID,Loc1\nF01,243 / 247\nF02 ,124:146\n", Separator::Comma,
         {{"ID", "Loc1"}, {"F01", "243 / 247"}, {"F02", "124:146"}}},
        {"a quoted line break", "ID,Note\nF01,\"two\r\nlines\"\nF02,x\n", Separator::Comma,
         {{"ID", "Note"}, {"F01", "two\nlines"}, {"F02", "x"}}},
        {"Excel's sep= line", "sep=;\r\nID;Loc1;Loc1_2\r\nF01;152;156\r\n", Separator::Semicolon,
         {{"ID", "Loc1", "Loc1_2"}, {"F01", "152", "156"}}},
    };
    // All eight dialects run in one test. The separator is found from the text itself, since every
    // case passes the same name, t.csv.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CellTable table;
        std::string message;
        // An ASSERT ends the whole test at the first refused dialect, so the checks below never
        // run on a table left empty. The reader's own message is streamed into the failure.
        ASSERT_TRUE(read_cell_table("t.csv", c.text, table, message)) << message;
        // Blanks are trimmed from a cell outside quotes ("F02 ," gives F02) but kept inside them
        // (" 156"). A blank inside an unquoted cell ("243 / 247") stays.
        EXPECT_EQ(table.separator, c.separator);
        // The quoted CR LF comes out as a single \n ("two\nlines"). The sep=; line sets the
        // separator and gives no row of its own.
        EXPECT_EQ(cell_texts(table), c.rows);
    }
}

TEST(LabCells, LinesAndColumnsAreThoseOfTheFile) {
    CellTable table;
    std::string message;
    ASSERT_TRUE(read_cell_table("t.csv", "\xEF\xBB\xBFID,A\r\n\r\nF01, 152\r\n", table, message));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[1].line, 3);
    EXPECT_EQ(table.rows[1].cells[1].line, 3);
    EXPECT_EQ(table.rows[1].cells[1].column, 5);
}

TEST(LabCells, AnOpenQuoteAndUtf16AreRefused) {
    CellTable table;
    std::string message;
    EXPECT_FALSE(read_cell_table("t.csv", "ID,A\nF01,\"152\nF02,156\n", table, message));
    EXPECT_EQ(message, "t.csv:2:5: a quote opens a cell here and is never closed: close it, or remove it");
    // The explicit length 10 keeps the NUL bytes of the literal. Built from the bare literal, the
    // std::string would stop at the first NUL.
    const std::string utf16("\xFF\xFEI\0D\0,\0A\0", 10);
    EXPECT_FALSE(read_cell_table("t.csv", utf16, table, message));
    // rfind with position 0 can only match at index 0, so this checks that the message begins with
    // the place and the UTF-16 wording. Whatever advice follows is left free.
    EXPECT_EQ(message.rfind("t.csv:1:1: the file is UTF-16 text", 0), 0u) << message;
}

// Files picked by mistake for a table are named for what they are; text
// with odd bytes past the first 4 KB, or Latin-1 names, is still text.
TEST(LabCells, FilesThatAreNotTextAreRefusedForWhatTheyAre) {
    // Each case pairs the leading bytes of a file with the kind its refusal must name. Explicit
    // lengths keep the embedded NUL bytes. The last case is a short table with a NUL inside its
    // first line, refused as a binary file.
    const struct {
        std::string bytes;
        const char* kind;
    } cases[] = {
        {std::string("PK\x03\x04\x14\0\x06\0", 8), "a spreadsheet or another zip archive (.xlsx, .ods)"},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10), "an old Excel spreadsheet (.xls)"},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "a picture (PNG)"},
        {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "a picture (JPEG)"},
        {"%PDF-1.7\n%\xE2\xE3\n", "a PDF document"},
        {std::string("ID,A\nF01,1\0\n", 13), "a binary file"},
    };
    for (const auto& c : cases) {
        CellTable table;
        std::string message;
        // The streamed kind labels a failing case, since this loop has no SCOPED_TRACE.
        EXPECT_FALSE(read_cell_table("g.xlsx", c.bytes, table, message)) << c.kind;
        // Every kind shares one message shape: the file at 1:1, the kind, then the same advice to
        // save the table as CSV or tab-delimited text.
        EXPECT_EQ(message, std::string("g.xlsx:1:1: the file is not text but ") + c.kind +
                               "; save the table as CSV (UTF-8) or as tab-delimited text and give that file");
    }
    CellTable table;
    std::string message;
    // Compare the binary case above. Here byte 0xFC sits inside an ID, and the NUL comes only
    // after 16 bytes of table and 4096 blanks, at offset 4112. The file is still read as text.
    EXPECT_TRUE(read_cell_table("g.csv", "ID,A\nM\xFCller,152\n" + std::string(4096, ' ') + std::string(1, '\0'),
                                table, message))
        << message;
}

// A study from inline tables. `families` empty: none given.
struct Inputs {
    // The genotype tables, each under the name its messages cite, in the order given.
    std::vector<NamedText> genotypes;
    std::string families;
    // The frequency file's text. When it is empty, none is given, and the frequencies are computed
    // from the reference individuals (see ComputedFromTheTypedReferenceRoundedOnce).
    std::string frequencies;
    // Whether the two sample sizes below are handed over as given. The tests that pass a frequency
    // file set it.
    bool sampleSizes = false;
    // The two sample sizes, passed on only together with sampleSizes.
    int32_t first = 0, second = 0;
};

// Builds the LabSources a study reads from Inputs. The families and frequency texts get the fixed
// names families.csv and freqs.txt, which is why the refusals and warnings below cite those names.
// Layout, prior and missing code stay at their value-initialised defaults; tests that need them
// set them on the returned copy.
LabSources sources_of(const Inputs& in) {
    LabSources sources{};
    sources.genotypes = in.genotypes;
    sources.referenceTable = -1;
    // An empty text stands for "not given" here, so no test can hand over a given but empty
    // families or frequency file.
    if (!in.families.empty()) {
        sources.families = {NamedText{"families.csv", in.families}};
    }
    if (!in.frequencies.empty()) {
        sources.frequenciesGiven = true;
        sources.frequencies = NamedText{"freqs.txt", in.frequencies};
    }
    sources.sampleSizesGiven = in.sampleSizes;
    sources.firstSampleSize = in.first;
    sources.secondSampleSize = in.second;
    return sources;
}

// Finds an individual of the study by ID with a linear search. When no ID matches, it records a
// non-fatal failure naming the ID and returns the first individual. The caller's comparison then
// still has a reference and fails on its own, and the test goes on.
const LabIndividual& individual(const LabStudy& study, const std::string& id) {
    for (const LabIndividual& one : study.individuals) {
        if (one.id == id) return one;
    }
    ADD_FAILURE() << "no individual " << id;
    return study.individuals.front();
}

// The study's locus names in study order. lab::locus_names, used by the table-level tests, does
// the same for a single GenotypeTable.
std::vector<std::string> locus_names(const LabStudy& study) {
    std::vector<std::string> names;
    for (const LabLocus& locus : study.loci) names.push_back(locus.name);
    return names;
}

// Each layout that labs keep: the loci found, and one individual's sizes
// (two per locus, 0 where untyped).
TEST(LabGenotypeTables, EachLayoutIsRecognised) {
    // Traced through the cases: without a header the loci are named 1, 2 by position. NA, 0, -9,
    // ?, 0/0 and an empty cell are untyped, and one untyped allele blanks the whole genotype
    // (P01's 152 NA gives 0 0). Columns that pair with no other are left out (Population, X, Y,
    // Tissue, Sex, Lat). A name followed by an empty header cell, or the same name twice, makes a
    // pair. An ID and a nonzero OffID combine into M01/1.
    const struct {
        const char* what;
        std::string table;
        std::vector<std::string> loci;
        const char* id;
        // The chosen individual's alleles, two per locus in locus order, kept in the order written
        // rather than sorted. The case with a counts row and a title row expects S02's 214 210 as
        // written.
        std::vector<int32_t> sizes;
    } cases[] = {
        {"tabs, no header, NA and 0, trailing tabs",
         "M01\t152\t156\t210\t214\t\nP01\t152\tNA\t210\t218\t\nP02\t0\t0\t214\t214\t\n",
         {"1", "2"}, "P01", {0, 0, 210, 218}},
        {"gstudio: ID, OffID, population and coordinates before the loci",
         "ID,OffID,Population,X,Y,loc1_a,loc1_b,loc2_a,loc2_b\n"
         "M01,0,Pop1,21.3,-3.5,152,156,210,214\nM01,1,Pop1,21.3,-3.5,156,160,214,214\n",
         {"loc1", "loc2"}, "M01/1", {156, 160, 214, 214}},
        {"Sample.Name with L and L_1", "Sample.Name\tOT201\tOT201_1\tOT202\tOT202_1\nM01\t101\t105\t88\t90\n",
         {"OT201", "OT202"}, "M01", {101, 105, 88, 90}},
        {"La and Lb, a tissue column after the loci, semicolons",
         "Sample;Mon16a;Mon16b;MON20A;MON20B;Tissue\nM01;152;156;210;214;leaf\n", {"Mon16", "MON20"}, "M01",
         {152, 156, 210, 214}},
        {"L_allele1 and L_allele2, quoted as R writes",
         "\"ID\",\"D13s160_allele1\",\"D13s160_allele2\",\"Sex\"\n\"M01\",152,156,\"F\"\n", {"D13s160"}, "M01",
         {152, 156}},
        {"L-1 and L-2 separated by blanks", "ID  Marker1-1  Marker1-2  Marker2-1  Marker2-2\nM01  152  156  -9  -9\n",
         {"Marker1", "Marker2"}, "M01", {152, 156, 0, 0}},
        {"L and L.1 as R makes names unique, L and an empty name",
         "ID,Hac1,Hac1.1,Hac2,\nM01,152,156,210,214\n", {"Hac1", "Hac2"}, "M01", {152, 156, 210, 214}},
        {"GenAlEx: counts, title, names over the first column, CR LF, extra columns",
         "2,3,1,3\r\nNest study,,,Pop1\r\nInd,Pop,0c11,,Hac2,,,Lat\r\nM01,Pop1,152,156,210,214,,51.2\r\n"
         "S01,Pop1,0,0,210,210,,51.2\r\nS02,Pop1,152,160,214,210,,51.2\r\n",
         {"0c11", "Hac2"}, "S02", {152, 160, 214, 210}},
        {"both alleles in one column, an empty cell untyped", "ID,Loc1,Loc2,Loc3\nM01,124:146,243 / 247,\nS01,124/124,0/0,90:92\n",
         {"Loc1", "Loc2", "Loc3"}, "M01", {124, 146, 243, 247, 0, 0}},
        {"joined with no header", "M01\t124:146\t243/247\nS01\t?\t241/247\n", {"1", "2"}, "S01",
         {0, 0, 241, 247}},
        {"one allele untyped makes the genotype untyped", "ID,A,A_2\nM01,152,\nM02,152,156\n", {"A"}, "M01", {0, 0}},
        {"numbers for locus names under an ID header", "ID,1,1,2,2\nM01,152,156,88,90\n", {"1", "2"}, "M01",
         {152, 156, 88, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lab::GenotypeTable table;
        std::string message;
        Inputs in;
        in.genotypes = {NamedText{"genotypes.txt", c.table}};
        // Only the genotypes are set in the sources, and no layout is said. The reader must
        // therefore recognise each layout from the cells and header alone.
        ASSERT_TRUE(lab::read_genotype_table(in.genotypes[0], sources_of(in), table, message)) << message;
        EXPECT_EQ(lab::locus_names(table), c.loci);
        // The individual is found by ID, so a case need not know where the reader places it among
        // the individuals.
        const auto found = std::find_if(table.individuals.begin(), table.individuals.end(),
                                        [&](const LabIndividual& one) { return one.id == c.id; });
        // ASSERT_NE stops the case before end() would be dereferenced below.
        ASSERT_NE(found, table.individuals.end());
        EXPECT_EQ(found->sizes, c.sizes);
    }
}

// Without a families file, the nests come from the OffID column. Rows with OffID 0 are the adults.
// Each other row is an offspring, named ID/OffID, of the adult with that ID, and the adult's ID
// names the nest.
TEST(LabGenotypeTables, GstudioTablesMakeTheirOwnNests) {
    const std::string table =
        "ID,OffID,Population,loc1_a,loc1_b\n"
        "M02,0,Pop1,152,156\nM01,0,Pop1,152,160\nM01,1,Pop1,160,164\nM02,1,Pop1,156,156\nM01,2,Pop1,152,152\n";
    LabStudy study;
    std::string message;
    Inputs in;
    in.genotypes = {NamedText{"g.csv", table}};
    ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
    // M01 and M02 each have one adult row and at least one offspring row, so there are two nests.
    ASSERT_EQ(study.nests.size(), 2u);
    // In the order of the table's offspring rows.
    EXPECT_EQ(study.nests[0].name, "M01");
    // M01 has offspring rows with OffID 1 and 2. A nest's offspring are indices into
    // study.individuals, cast to size_t to look them up.
    EXPECT_EQ(study.nests[0].offspring.size(), 2u);
    // M01/2 is second, as the offspring keep the table's row order.
    EXPECT_EQ(study.individuals[static_cast<size_t>(study.nests[0].offspring[1])].id, "M01/2");
    // M02 comes second although its adult row is the table's first: the nests follow the offspring
    // rows, and M01/1 comes before M02/1.
    EXPECT_EQ(study.nests[1].name, "M02");
    // The reference is the adults: 152 152 156 160 of four copies.
    EXPECT_EQ(study.loci[0].sizes, (std::vector<int32_t>{152, 156, 160}));
    // Exact float equality holds because 0.5 and 0.25 are exact in binary.
    EXPECT_EQ(study.loci[0].frequency, (std::vector<float>{0.5f, 0.25f, 0.25f}));
    // With no frequency file and no sample sizes given, the first sample size is the number of
    // typed adults, 2.
    EXPECT_EQ(study.firstSampleSize, 2);
}

// The genotype table is the same for every case; only the families file changes. Without a header,
// the first column is the offspring and the second its candidate, whose ID names the nest. Nests
// come in the order of their first family row (M2 before M1), and offspring in row order. A column
// headed Nest names and groups the nests: S1 and S3 both go to n7. A third column under another
// name (site) is not taken as the nest.
TEST(LabFamilies, HeadersNestNamesAndOrder) {
    const std::string table = "ID\tA\tA_2\nM1\t1\t2\nM2\t1\t3\nS1\t1\t1\nS2\t2\t2\nS3\t3\t3\nS4\t1\t3\n";
    // nests holds the nest names in study order. offspring holds each nest's offspring IDs in the
    // same order.
    const struct {
        const char* what;
        std::string families;
        std::vector<std::string> nests;
        std::vector<std::vector<std::string>> offspring;
    } cases[] = {
        {"no header", "S3,M2\nS1,M1\nS2,M1\n", {"M2", "M1"}, {{"S3"}, {"S1", "S2"}}},
        {"a header and nest names", "Seed;Mother;Nest\nS1;M1;n7\nS4;M2;n2\nS2;M1;n1\nS3;M1;n7\n", {"n7", "n2", "n1"},
         {{"S1", "S3"}, {"S4"}, {"S2"}}},
        {"a header naming the mother first", "MotherID\tSeedID\nM1\tS2\nM1\tS1\n", {"M1"}, {{"S2", "S1"}}},
        {"a third column that is not the nest", "seed,mother,site\nS1,M1,north\nS4,M2,north\nS2,M1,north\n",
         {"M1", "M2"}, {{"S1", "S2"}, {"S4"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Inputs in;
        in.genotypes = {NamedText{"g.txt", table}};
        in.families = c.families;
        LabStudy study;
        std::string message;
        // The separator of the families file is detected per case: comma, semicolon or tab. A
        // header naming MotherID first swaps which column is the candidate.
        ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
        std::vector<std::string> nests;
        std::vector<std::vector<std::string>> offspring;
        // Maps each nest's offspring indices back to IDs, so the comparison is by ID and not by
        // position in the table.
        for (const LabNest& nest : study.nests) {
            nests.push_back(nest.name);
            offspring.emplace_back();
            for (const int child : nest.offspring) offspring.back().push_back(study.individuals[static_cast<size_t>(child)].id);
        }
        EXPECT_EQ(nests, c.nests);
        EXPECT_EQ(offspring, c.offspring);
    }
}

// The frequencies of a classic alledata.txt, read by the classic reader.
std::vector<std::vector<float>> classic_frequencies(const std::string& alleles) {
    // Only data.alleles is read back below, so the fixed nest text and the uniform prior never
    // reach the result.
    NestTexts texts{alleles, "10 10 0\n0 0 0 0\n", uniform_prior_text()};
    const DataSet data = data_from_texts(texts);
    std::vector<std::vector<float>> out;
    for (int l = 0; l < data.alleles.locusCount; ++l) {
        // Copies the first alleleCount[l] frequencies of locus l, the listed alleles only.
        out.emplace_back(data.alleles.frequency[l], data.alleles.frequency[l] + data.alleles.alleleCount[l]);
    }
    return out;
}

// The classic reader's floats are the yardstick. Every layout must give exactly the same float for
// every written value, checked with exact equality. The loci follow the genotype table's order and
// match regardless of case. In the long table, HAC2's row comes before Hac1's, yet loci[0] is
// still Hac1 with sizes 152 156 160.
TEST(LabFrequencies, EveryLayoutReadsTheSameSinglesAsAlledata) {
    // Values chosen to sit near halfway points and to be written oddly.
    const std::vector<std::vector<float>> expected =
        classic_frequencies("2\n3 0.1 .30000001192092896 5.9999998e-1\n2 +0.25 7.5E-1\n");
    // M1 is the only candidate and S1 its offspring. S1's 160 and 90 are both in every frequency
    // file, so no locus reports unlisted offspring sizes below.
    const std::string genotypes = "ID,Hac1,Hac1_2,Hac2,Hac2_2\nM1,152,156,88,90\nS1,152,160,90,90\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"two rows per locus, padded", "Hac1,152,156,160\n,0.1,.30000001192092896,5.9999998e-1\nHac2,88,90,\n,+0.25,7.5E-1,\n"},
        {"two rows per locus, no names", "152\t156\t160\n0.1\t.30000001192092896\t5.9999998e-1\n88\t90\n+0.25\t7.5E-1\n"},
        {"CERVUS-style", "Allele frequency analysis\r\n2\r\nHac1 3\r\n152 0.1\r\n156 .30000001192092896\r\n"
                         "160 5.9999998e-1\r\nHac2 2\r\n88 +0.25\r\n90 7.5E-1\r\n"},
        {"a long table with a header, loci out of order",
         "locus,allele,frequency\nHAC2,88,+0.25\nHac1,152,0.1\nHac1,156,.30000001192092896\nhac2,90,7.5E-1\n"
         "Hac1,160,5.9999998e-1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Inputs in;
        in.genotypes = {NamedText{"g.csv", genotypes}};
        // One family row, so one nest. Loci and frequencies come from the frequency text, and the
        // genotype table only has to name the same loci.
        in.families = "S1,M1\n";
        in.frequencies = c.text;
        // Sample sizes given with a frequency file pass through unchanged, as the checks on 30 and
        // 31 show.
        in.sampleSizes = true;
        in.first = 30;
        in.second = 31;
        LabStudy study;
        std::string message;
        ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
        ASSERT_EQ(study.loci.size(), 2u);
        // The study lists each locus's sizes in ascending order, matching the expected frequencies
        // entry by entry.
        EXPECT_EQ(study.loci[0].sizes, (std::vector<int32_t>{152, 156, 160}));
        EXPECT_EQ(study.loci[0].frequency, expected[0]);
        EXPECT_EQ(study.loci[1].frequency, expected[1]);
        EXPECT_EQ(study.firstSampleSize, 30);
        EXPECT_EQ(study.secondSampleSize, 31);
        EXPECT_EQ(study.loci[1].unlistedOffspringSizes, std::vector<int32_t>{});
        EXPECT_EQ(study.loci[0].unlistedOffspringSizes, std::vector<int32_t>{});
    }
}

// The reference is every individual that no family names as an offspring: M1 to M4. So
// referenceCount is 4, and S1's and S2's alleles are not counted. At locus B, M1 to M4 give 5 5, 5
// 7, 7 9, 9 9: 5 three times, 7 twice and 9 three times in 8 copies. That is 0.375, 0.25 and
// 0.375, each exact in float.
TEST(LabFrequencies, ComputedFromTheTypedReferenceRoundedOnce) {
    // Locus A: three adults typed (one untyped), copies 101 x3, 103 x2, 107 x1.
    // Locus B: all four typed. The offspring are not in the reference.
    const std::string table = "ID\tA\tA_2\tB\tB_2\n"
                              "M1\t101\t103\t5\t5\nM2\t101\t107\t5\t7\nM3\t101\t103\t7\t9\nM4\tNA\tNA\t9\t9\n"
                              "S1\t101\t101\t5\t5\nS2\t111\t101\t5\t5\n";
    Inputs in;
    in.genotypes = {NamedText{"g.txt", table}};
    in.families = "S1,M1\nS2,M1\n";
    LabStudy study;
    std::string message;
    ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
    EXPECT_EQ(study.referenceCount, 4);
    EXPECT_EQ(study.loci[0].sizes, (std::vector<int32_t>{101, 103, 107}));
    // Each expected value is a double quotient cast to float once, the single rounding the reader
    // must reproduce bit for bit.
    EXPECT_EQ(study.loci[0].frequency,
              (std::vector<float>{static_cast<float>(3.0 / 6.0), static_cast<float>(2.0 / 6.0),
                                  static_cast<float>(1.0 / 6.0)}));
    EXPECT_EQ(study.loci[1].frequency, (std::vector<float>{0.375f, 0.25f, 0.375f}));
    // referenceTyped counts the reference individuals typed at the locus. M4's NA NA leaves locus
    // A with 3, while all four are typed at B.
    EXPECT_EQ(study.loci[0].referenceTyped, 3);
    EXPECT_EQ(study.loci[1].referenceTyped, 4);
    // Both sample sizes: the fewest typed at any locus.
    EXPECT_EQ(study.firstSampleSize, 3);
    EXPECT_EQ(study.secondSampleSize, 3);
    // S2's 111 appears in no reference genotype at A, so it is the one unlisted offspring size
    // there. S1's 101 is listed.
    EXPECT_EQ(study.loci[0].unlistedOffspringSizes, std::vector<int32_t>{111});
}

// A lab study of two nests and the classic files of each nest written out
// by hand: positions in the sorted allele lists, untyped as -1 -1.
struct HandConversion {
    // The lab inputs: two genotype files of different dialects and a families file whose third
    // column names the nests.
    Inputs inputs;
    // The classic texts of each nest, in the order read_lab_study gives study.nests: nestA, then
    // nestB.
    std::vector<NestTexts> nests;
};

HandConversion two_nests() {
    // The rules the hand conversion follows, traced in the texts below. Positions index each
    // locus's sorted listed sizes from 0. An allele not listed takes the position just past the
    // list: a3's 158 at Ha, with 4 listed, is 4. Each genotype keeps its written order: a1's 152
    // 150 becomes 1 0. One untyped allele untypes the whole genotype, as with b2's "-" and 209 at
    // Hc. A nest text opens with the two sample sizes and its offspring count.
    HandConversion c;
    // Adults M1, M2, F1, F2 are the reference. Sizes:
    //   Ha: 150 152 156 160      Hb: 88 90 94     Hc: 201 203 205 207 209
    c.inputs.genotypes = {NamedText{"adults.csv",
                                    "Sample,Pop,Ha_1,Ha_2,Hb_1,Hb_2,Hc_1,Hc_2\r\n"
                                    "M1,N,152,156,88,90,201,205\r\nM2,N,150,160,90,90,203,NA\r\n"
                                    "F1,S,156,156,94,88,207,209\r\nF2,S,152,160,88,94,205,201\r\n"},
                          NamedText{"seeds.txt",
                                    "Sample\tHa\tHa_2\tHb\tHb_2\tHc\tHc_2\n"
                                    "a1\t152\t150\t90\t94\t205\t209\n"
                                    "a2\t156\t156\t0\t0\t201\t203\n"
                                    "a3\t160\t158\t88\t90\t207\t209\n"
                                    "b1\t152\t160\t90\t90\t203\t205\n"
                                    "b2\t156\t152\t94\t94\t-\t209\n"}};
    // The rows interleave the two nests. Each nest keeps its own rows in file order (a2, a1, a3),
    // and nestA comes first because the first row is its. adults.csv uses CR LF, a Pop column and
    // _1/_2 names; seeds.txt uses tabs and L/L_2 names. Both tables still give loci Ha, Hb and Hc.
    c.inputs.families = "offspring,mother,nest\na2,M1,nestA\nb1,M2,nestB\na1,M1,nestA\na3,M1,nestA\nb2,M2,nestB\n";
    // Reference M1, M2, F1, F2. Ha: 8 copies 150 x1 152 x2 156 x3 160 x2.
    // Hb: 88 x3 90 x3 94 x2. Hc: M2 untyped: 6 copies 201 x2 203 0 205 x2
    // 207 x1 209 x1 -> listed 201 205 207 209 (203 only in M2, untyped).
    const std::string alleles = "3\n4 0.125 0.25 0.375 0.25\n3 0.375 0.375 0.25\n"
                                "4 0.3333333432674407958984375 0.3333333432674407958984375 "
                                "0.16666667163372039794921875 0.16666667163372039794921875\n";
    // Sample sizes: the fewest typed, 3 at Hc.
    // nestA: candidate M1 (152 156, 88 90, 201 205) -> (1 2, 0 1, 0 1);
    // a2, a1, a3 in family order; a3's 158 is unlisted -> 4 at Ha.
    c.nests.push_back(NestTexts{alleles,
                                "3 3 3\n1 2  0 1  0 1\n"
                                "2 2  -1 -1  0 4\n"   // a2: Hb untyped; 203 unlisted at Hc
                                "1 0  1 2  1 3\n"     // a1
                                "3 4  0 1  2 3\n",    // a3
                                uniform_prior_text()});
    // nestB: candidate M2 (150 160, 90 90, untyped) -> (0 3, 1 1, -1 -1).
    c.nests.push_back(NestTexts{alleles,
                                "3 3 2\n0 3  1 1  -1 -1\n"
                                "1 3  1 1  4 1\n"     // b1: 203 unlisted
                                "2 1  2 2  -1 -1\n",  // b2: Hc untyped
                                uniform_prior_text()});
    // The test indexes nests by the study's nest index, so these NestTexts must stay in nestA,
    // nestB order.
    return c;
}

// Builds each nest with build_lab_nest and compares the result with the classic reader's data set
// of the hand-written texts. Then it estimates both and compares the results bit for bit.
TEST(LabNests, EqualTheClassicFilesConvertedByHand) {
    const HandConversion conversion = two_nests();
    LabStudy study;
    std::string message;
    ASSERT_TRUE(read_lab_study(sources_of(conversion.inputs), study, message)) << message;
    ASSERT_EQ(study.nests.size(), 2u);
    // The same missing code goes to the classic reader and into the typing rules, so untyped
    // positions are read alike on both sides.
    const int32_t missing = LAB_MISSING_CODE;
    // Static storage makes both objects zero-initialised. lab is reused for both nests, so
    // same_data_set passing for nestB also requires build_lab_nest to leave nothing of nestA's
    // record behind.
    static DataSet lab;
    static FastGrid grid;
    for (size_t n = 0; n < study.nests.size(); ++n) {
        SCOPED_TRACE(study.nests[n].name);
        std::vector<std::string> warnings;
        ASSERT_TRUE(build_lab_nest(study, study.nests[n], lab, warnings, message)) << message;
        const DataSet classic = data_from_texts(conversion.nests[n], &missing);
        // The whole record, unused entries included: both start zeroed.
        EXPECT_TRUE(same_data_set(lab, classic));
        // The two typing rules differ only in their third field, and each nest is estimated under
        // both.
        for (const TypingRules rules : {TypingRules{true, missing, 0}, TypingRules{true, missing, 1}}) {
            Estimate fromLab, fromClassic;
            // Both sides use the same seed and the same grid, so any difference in the results can
            // come only from the two data sets.
            ASSERT_TRUE(estimate_nest(lab, 20261212u, nullptr, grid, fromLab, nullptr, rules));
            ASSERT_TRUE(estimate_nest(classic, 20261212u, nullptr, grid, fromClassic, nullptr, rules));
            // memcmp over the whole weight array compares bit patterns, which is stricter than
            // float equality: it tells 0.0 from -0.0.
            EXPECT_EQ(std::memcmp(fromLab.weight, fromClassic.weight, sizeof fromLab.weight), 0);
            EXPECT_EQ(fromLab.ngd, fromClassic.ngd);
            EXPECT_EQ(fromLab.NGd, fromClassic.NGd);
        }
    }
    // The warnings come from a fresh build of nestA, whose success was asserted above. Expected
    // order: the unlisted-allele warnings per locus first, then one line per locus on how many
    // typed reference individuals gave its frequencies.
    std::vector<std::string> warnings;
    build_lab_nest(study, study.nests[0], lab, warnings, message);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "locus Ha: 1 offspring allele is not in the individuals that no family names as an "
                            "offspring (the first, 158 of a3); they never match the candidate",
                            "locus Hc: 1 offspring allele is not in the individuals that no family names as an "
                            "offspring (the first, 203 of a2); they never match the candidate",
                            // Four reference individuals, one untyped at Hc.
                            "locus Ha: frequencies from only 4 typed reference individuals",
                            "locus Hb: frequencies from only 4 typed reference individuals",
                            "locus Hc: frequencies from only 3 typed reference individuals"}));
}

// The frequency file lists 60 alleles, 1000 to 1590 in steps of 10, with 0.02 at even steps and
// 0.013333 at odd ones: 30 of each, summing near 1. M0 holds 1010 and 1030, both odd steps. The
// built nest keeps only those two, so alleleCount is 2. A listed allele that M0 lacks takes index
// 2, just past the kept list.
TEST(LabNests, ALocusOfManyAllelesListsTheCandidatesOnly) {
    // 60 alleles at one locus, the candidate's among them: the same NGd and
    // ngd as the full list would give.
    std::string table = "ID,L,L_2\nM0,1010,1030\n";
    std::string frequencies = "L";
    std::string values;
    // Builds both rows of the two-row layout in one pass. The values row starts with an empty cell
    // under the locus name.
    for (int a = 0; a < 60; ++a) {
        frequencies += "," + std::to_string(1000 + 10 * a);
        values += std::string(",") + (a % 2 == 0 ? "0.02" : "0.013333");
    }
    frequencies += "\n" + values + "\n";
    // S1 shares 1010 and carries 1590, which is listed. S2 shares nothing (1020, 1040). S3 shares
    // 1030 and carries 999, which the file lacks.
    table += "S1,1010,1590\nS2,1020,1040\nS3,1030,999\n";
    Inputs in;
    in.genotypes = {NamedText{"g.csv", table}};
    in.families = "S1,M0\nS2,M0\nS3,M0\n";
    in.frequencies = frequencies;
    in.sampleSizes = true;
    in.first = in.second = 40;
    LabStudy study;
    std::string message;
    ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
    DataSet data;
    std::vector<std::string> warnings;
    ASSERT_TRUE(build_lab_nest(study, study.nests[0], data, warnings, message)) << message;
    EXPECT_EQ(data.alleles.alleleCount[0], 2);
    EXPECT_EQ(data.parent[0].first, 0);
    EXPECT_EQ(data.parent[0].second, 1);
    EXPECT_EQ(data.offspring[0][0].first, 0);  // 1010, the candidate's
    EXPECT_EQ(data.offspring[1][0].first, 2);  // 1020, listed but not the candidate's
    // S1 and S3 each carry one of the candidate's alleles and S2 neither, so two offspring are
    // compatible.
    EXPECT_EQ(count_compatible_offspring(data), 2);
    float a = 0;
    // The test parses "0.013333" with parse_real_text, handing over 8, the text's length, so the
    // expected sum starts from the same float as the study's.
    parse_real_text("0.013333", 8, a);
    const float b = static_cast<float>(static_cast<double>(a) + a);  // 1010 and 1030, both 0.013333
    // parent_allele_frequency of the built nest gives the sum of the frequencies of the
    // candidate's two alleles, here two equal values added in double and rounded once.
    EXPECT_EQ(parent_allele_frequency(data, 0), b);
    // Only 999 is unlisted in the file; 1590 is listed.
    EXPECT_EQ(study.loci[0].unlistedOffspringSizes, std::vector<int32_t>{999});
}

// Each refusal must come back word for word: the file, then the line, then, where one cell is at
// fault, its column counted from 1, then what to change. Worked columns: in "S1,152.5,160" the
// value starts at column 4, after the two bytes of S1 and the comma. In ";0,5;" the value starts
// at column 2, after the leading separator.
TEST(LabRefusals, SayWhichFileLineAndWhatToChange) {
    const std::string table = "ID,Hac1,Hac1_2,Hac2,Hac2_2\nM1,152,156,88,90\nS1,152,160,90,90\nS2,152,156,88,88\n";
    // A valid frequency file for the table, two rows per locus. Each frequency case below alters
    // one thing in it.
    const std::string frequencies = "Hac1,152,156,160\n,0.5,0.3,0.2\nHac2,88,90\n,0.6,0.4\n";
    const struct {
        const char* what;
        std::vector<NamedText> genotypes;
        std::string families;
        std::string frequencies;
        const char* message;
    } cases[] = {
        {"an odd number of allele columns without a header", {{"g.txt", "M1 152 156 88\nS1 152 160 90\n"}}, "S1,M1\n",
         "",
         "g.txt:1: 3 allele columns after the ID, an odd number: each locus needs two columns (an untyped allele as 0 "
         "or NA, not left out), or add a header row naming the loci"},
        {"a decimal allele", {{"g.csv", "ID,Hac1,Hac1_2\nM1,152,156\nS1,152.5,160\n"}}, "S1,M1\n", "",
         "g.csv:3:4: allele \"152.5\" of S1 at locus Hac1 (column 2, Hac1) is not a whole number: write allele sizes as whole numbers, "
         "and an untyped allele as 0, NA or an empty cell"},
        {"an allele saved as a decimal", {{"g.csv", "ID,Hac1,Hac1_2\nM1,152.0,156.0\n"}}, "S1,M1\n", "",
         "g.csv:2:4: allele \"152.0\" of M1 at locus Hac1 (column 2, Hac1) is written as a decimal (save the column as whole numbers): "
         "write allele sizes as whole numbers, and an untyped allele as 0, NA or an empty cell"},
        {"a duplicate ID with another genotype",
         {{"a.csv", table}, {"b.csv", "ID,Hac1,Hac1_2,Hac2,Hac2_2\nS1,152,160,90,94\n"}}, "S1,M1\n", "",
         "ID S1 has different genotypes at a.csv:3 and b.csv:2: give each individual one row, or distinct IDs"},
        {"two tissues of the same individuals: one refusal, not one line an ID",
         {{"a.csv", table}, {"b.csv", "ID,Hac1,Hac1_2,Hac2,Hac2_2\nS1,152,160,90,94\nM1,152,156,88,90\n"}}, "S1,M1\n", "",
         "every ID of b.csv (2) is also in a.csv: an individual has one row. If the two tables type the same "
         "individuals at other loci, join them into one table with a row per individual; if they are the same typings "
         "again, give one of them"},
        {"one file under two names", {{"a.csv", table}, {"./a.csv", table}}, "S1,M1\n", "",
         "a.csv and ./a.csv are the same table given twice to --genotypes: give it once"},
        {"a frequency file one locus short", {{"g.csv", table}}, "S1,M1\n", "Hac1,152,156,160\n,0.5,0.3,0.2\n",
         "freqs.txt: 1 loci where g.csv has 2: every file must hold the same loci"},
        {"a second table with a locus more",
         {{"a.csv", table}, {"b.csv", "ID,Hac1,Hac1_2,Hac2,Hac2_2,Hac3,Hac3_2\nX1,1,2,3,4,5,6\n"}}, "S1,M1\n", "",
         "b.csv: 3 loci where a.csv has 2: every file must hold the same loci"},
        {"a row with no ID", {{"g.csv", "ID,Hac1,Hac1_2\nM1,152,156\n,152,160\n"}}, "S1,M1\n", "",
         "g.csv:3: the row has no ID in its first column: give every individual an ID"},
        {"a short row separated by blanks", {{"g.txt", "ID Hac1 Hac1_2 Hac2 Hac2_2\nM1 152 156 88 90\nS1 152 160 90\n"}},
         "S1,M1\n", "",
         "g.txt:3: 4 cells where 5 are expected: in a table separated by blanks every allele needs a value; write an "
         "untyped allele as 0 or NA"},
        {"a header that names no locus", {{"g.csv", "ID,Pop,Site\nM1,N,3\n"}}, "S1,M1\n", "",
         "g.csv:1: no locus columns in the header: name each locus's two columns as a pair (Loc1 and an empty name, "
         "Loc1_1 and Loc1_2, Loc1a and Loc1b, Loc1_allele1 and Loc1_allele2), or write both alleles in one column as "
         "124:146"},
        {"a family row without an offspring", {{"g.csv", table}}, "S1,M1\n,M1\n", "",
         "families.csv:2: the row has no offspring ID: give every family row its offspring"},
        {"no families at all", {{"g.csv", table}}, "", "",
         "g.csv: no families: give --families FILE with an offspring ID and its candidate's ID on each row"},
        {"a frequency written with a decimal comma", {{"g.csv", table}}, "S1,M1\n",
         "Hac1;152;156;160\n;0,5;0,3;0,2\nHac2;88;90\n;0,6;0,4\n",
         "freqs.txt:2:2: \"0,5\" is not a frequency: write decimals with a point (0.25), not a comma"},
        {"an allele listed twice", {{"g.csv", table}}, "S1,M1\n", "Hac1,152,156,152\n,0.5,0.3,0.2\nHac2,88,90\n,0.6,0.4\n",
         "freqs.txt:1: allele 152 is listed twice at locus Hac1: list each allele once"},
        {"sizes without frequencies", {{"g.csv", table}}, "S1,M1\n", "Hac1,152,156,160\n,0.5,0.3\nHac2,88,90\n,0.6,0.4\n",
         "freqs.txt:2: 2 frequencies for the 3 alleles of line 1: give one frequency under each allele size"},
    };
    // Every case starts from fresh Inputs and a fresh study, so nothing carries over between
    // cases. Sample sizes are marked given whenever a frequency text is, at 0 and 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Inputs in;
        in.genotypes = c.genotypes;
        in.families = c.families;
        in.frequencies = c.frequencies;
        in.sampleSizes = !c.frequencies.empty();
        LabStudy study;
        std::string message;
        // The family rows name S1 and M1 throughout, so in each case the refusal comes from the
        // one slip in its files.
        EXPECT_FALSE(read_lab_study(sources_of(in), study, message));
        EXPECT_EQ(message, c.message);
    }
    // 256 loci: more than are read.
    std::string wide = "M1";
    // Each locus adds two tab-separated alleles after the ID. With no header, the loci are counted
    // from the row's width: 1 + 2 × 256 cells.
    for (int l = 0; l < 256; ++l) wide += "\t100\t102";
    Inputs in;
    in.genotypes = {NamedText{"wide.txt", wide + "\n"}};
    in.families = "M1,M1\n";
    LabStudy study;
    std::string message;
    EXPECT_FALSE(read_lab_study(sources_of(in), study, message));
    EXPECT_EQ(message, "wide.txt: 256 loci, but at most 255 are read: leave out the least informative loci and run again");
}

TEST(LabRefusals, OneNestIsRefusedAndTheOthersRun) {
    const std::string table = "ID,Hac1,Hac1_2\nM1,152,156\nM2,152,170\nS1,152,160\nS2,160,160\nS3,156,156\n";
    Inputs in;
    in.genotypes = {NamedText{"g.csv", table}};
    in.families = "Seed,Mother\nS1,M1\nS9,M1\nS2,M2\nS3,M3\n";
    in.frequencies = "Hac1,152,156,160\n,0.5,0.3,0.2\n";
    in.sampleSizes = true;
    in.first = in.second = 20;
    LabStudy study;
    std::string message;
    ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
    ASSERT_EQ(study.nests.size(), 3u);
    DataSet data;
    std::vector<std::string> warnings;
    // An unknown offspring: a warning, and the nest runs without it.
    ASSERT_TRUE(build_lab_nest(study, study.nests[0], data, warnings, message));
    // Only S1 remains in the first nest, as S9 is dropped.
    EXPECT_EQ(data.offspringCount, 1);
    EXPECT_EQ(warnings, std::vector<std::string>{"families.csv:3: offspring S9 has no genotype in any table: the nest "
                                                 "runs without it"});
    // A candidate allele the list lacks.
    EXPECT_FALSE(build_lab_nest(study, study.nests[1], data, warnings, message));
    // The frequencies at Hac1 list 152, 156 and 160. M2's 170 is not among them, and the refusal
    // names the candidate's own row.
    EXPECT_EQ(message, "g.csv:3: allele 170 of candidate M2 at locus Hac1 is not in freqs.txt: add it, or compute the "
                       "frequencies from the adults");
    // A candidate with no genotype.
    EXPECT_FALSE(build_lab_nest(study, study.nests[2], data, warnings, message));
    // M3 is named only in the families file, so the refusal cites the family row instead of a
    // table row.
    EXPECT_EQ(message, "families.csv:5: candidate M3 has no genotype in any table: add its row, or correct its ID");
}

// a.csv fixes the loci, and b.csv is matched to them by name regardless of case, or else by
// position. S2 comes only from b.csv, and its sizes come out in a.csv's locus order:
// "HAC2,HAC2_2,hac1,hac1_2" holding 90 94 160 164 gives 160 164 90 94. With names that do not pair
// (P, Q, R, S), the columns are taken two by two, and each locus takes its first column's name (P,
// R).
TEST(LabWarnings, DuplicatesAndLociMatchedByPosition) {
    const std::string first = "ID,Hac1,Hac1_2,Hac2,Hac2_2\nM1,152,156,88,90\nS1,152,160,90,90\n";
    const struct {
        const char* what;
        std::string second;
        std::vector<std::string> warnings;
        std::vector<int32_t> s2;
    } cases[] = {
        {"the same loci in another order, by name", "ID,HAC2,HAC2_2,hac1,hac1_2\nS2,90,94,160,164\n", {},
         {160, 164, 90, 94}},
        {"other names: by position, with a warning", "ID,Ha,Ha_2,Hb,Hb_2\nS2,152,164,90,94\n",
         {"b.csv: the locus names differ from a.csv (Ha for Hac1, Hb for Hac2): the loci are matched by position; "
          "rename them alike if that is wrong"},
         {152, 164, 90, 94}},
        {"no header: by position, no names to compare", "S2\t152\t164\t90\t94\n", {}, {152, 164, 90, 94}},
        {"names that do not pair: two by two", "Sample,P,Q,R,S\nS2,152,164,90,94\n",
         {"b.csv:1: no two column names pair up as one locus's alleles, so the columns after the ID are taken two by "
          "two as loci; name them as Loc1_1 and Loc1_2 to be sure",
          "b.csv: the locus names differ from a.csv (P for Hac1, R for Hac2): the loci are matched by position; "
          "rename them alike if that is wrong"},
         {152, 164, 90, 94}},
        {"the same individual twice, the same genotype", "ID,Hac1,Hac1_2,Hac2,Hac2_2\nS2,1,2,3,4\nS1,152,160,90,90\n",
         {"b.csv:3: ID S1 is also at a.csv:3 with the same genotype: the second row is left out"}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Inputs in;
        in.genotypes = {NamedText{"a.csv", first}, NamedText{"b.csv", c.second}};
        in.families = "S1,M1\nS2,M1\n";
        LabStudy study;
        std::string message;
        // S1 appears in both tables in the last case. Its second row, with the same genotype, is
        // dropped with a warning, not refused.
        ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
        // study.warnings collects the read-time warnings in the order expected. The first two
        // cases have none, although the loci are reordered or unnamed.
        EXPECT_EQ(study.warnings, c.warnings);
        EXPECT_EQ(individual(study, "S2").sizes, c.s2);
    }
}

// Three nests share the offspring S1, one per candidate, and each build must give exactly one
// warning of its own.
TEST(LabWarnings, NestsThatCanSayNothing) {
    const std::string table = "ID,A,A_2\nM1,NA,NA\nM2,152,156\nM3,160,160\nS1,152,160\n";
    Inputs in;
    in.genotypes = {NamedText{"g.csv", table}};
    in.families = "S1,M1\nS1,M2\nS1,M3\n";
    // The frequencies sum to exactly 1 (0.5 + 0.5 + 0), so no sum warning joins those of the
    // nests. 160 has frequency 0.
    in.frequencies = "A,152,156,160\n,0.5,0.5,0\n";
    in.sampleSizes = true;
    LabStudy study;
    std::string message;
    ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
    const std::vector<std::vector<std::string>> expected = {
        {"g.csv:2: candidate M1 is untyped at every locus: the nest says nothing of the proportion"},
        {"candidate M2: its alleles make up the whole population at every locus (NGd is 1): no offspring can be told "
         "from an unrelated one"},
        {"locus A: the candidate's allele 160 has frequency 0: the locus then excludes every unrelated offspring, and "
         "one typing error excludes a true one"},
    };
    // expected is indexed by nest position, as the nests come in family-row order: M1, M2, M3.
    for (size_t n = 0; n < study.nests.size(); ++n) {
        SCOPED_TRACE(study.nests[n].name);
        DataSet data;
        std::vector<std::string> warnings;
        ASSERT_TRUE(build_lab_nest(study, study.nests[n], data, warnings, message)) << message;
        EXPECT_EQ(warnings, expected[n]);
    }
}

// A SNP dosage matrix as R writes it: quoted IDs, an empty first header
// cell, 0, 1 or 2 copies of the alternative allele, -9 or NA untyped.
TEST(LabDosage, MatricesAreReadAsGenotypesOfAllelesOneAndTwo) {
    // A quoted empty first header cell above the IDs, and CR LF line ends. Each dosage becomes a
    // genotype of alleles 1 and 2: 0 gives 1 1, 1 gives 1 2, 2 gives 2 2, and NA or -9 gives 0 0.
    // F1's 0 1 2 and F2's NA 2 -9 trace this.
    const std::string matrix = "\"\",\"rs101\",\"rs102\",\"rs103\"\r\n"
                               "\"F1\",0,1,2\r\n\"F2\",NA,2,-9\r\n\"F3\",1,1,0\r\n\"C1\",0,2,1\r\n";
    Inputs in;
    in.genotypes = {NamedText{"snps.csv", matrix}};
    // C1 is the offspring, so F1, F2 and F3 form the reference for the frequencies checked below.
    in.families = "C1,F1\n";
    LabStudy study;
    std::string message;
    ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
    EXPECT_EQ(locus_names(study), (std::vector<std::string>{"rs101", "rs102", "rs103"}));
    EXPECT_EQ(individual(study, "F1").sizes, (std::vector<int32_t>{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(individual(study, "F2").sizes, (std::vector<int32_t>{0, 0, 2, 2, 0, 0}));
    // The reference F1, F2, F3: rs101 typed in two, alleles 1 x3 and 2 x1.
    EXPECT_EQ(study.loci[0].sizes, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(study.loci[0].frequency, (std::vector<float>{0.75f, 0.25f}));
    // notes[0] is the study's note on the first table. It must say the layout was read as one
    // column per SNP.
    EXPECT_NE(study.notes[0].find("one column per SNP as a dosage"), std::string::npos) << study.notes[0];

    // Without a header the cells could be alleles coded 1 and 2: refused,
    // unless the layout is said.
    const std::string bare = "F1\t0\t1\t2\nC1\t0\t2\t1\n";
    in.genotypes = {NamedText{"bare.txt", bare}};
    // Without a header or a said layout, the same cells fit three layouts. The refusal lists the
    // option for each of them.
    EXPECT_FALSE(read_lab_study(sources_of(in), study, message));
    EXPECT_EQ(message, "bare.txt: every cell after the ID is 0, 1, 2 or untyped, and there is no header: for a SNP "
                       "dosage matrix give --layout dosage (or a header naming one column per SNP), for DArT's coding "
                       "(2 the heterozygote) --layout dart, for alleles coded 1 and 2 --layout alleles");
    LabSources said = sources_of(in);
    said.layout = LabLayout::Dosage;
    // The same bare table with the layout said. C1's 0 2 1 gives 1 1, 2 2, 1 2.
    ASSERT_TRUE(read_lab_study(said, study, message)) << message;
    EXPECT_EQ(individual(study, "C1").sizes, (std::vector<int32_t>{1, 1, 2, 2, 1, 2}));
    // A cell that is no dosage in a table said to hold dosages.
    said.genotypes = {NamedText{"bad.txt", "F1\t0\t1\t3\nC1\t0\t2\t1\n"}};
    EXPECT_FALSE(read_lab_study(said, study, message));
    // In "F1\t0\t1\t3" the 3 is at column 8, after F1, three tabs and two one-digit cells. With no
    // header, the locus is named 3 by position, and the column, counting the ID, is 4.
    EXPECT_EQ(message, "bad.txt:1:8: \"3\" of F1 at locus 3 (column 4) is not a dosage: write 0, 1 or 2 copies of the "
                       "alternative allele, and -9 or NA where untyped");
    // Alleles coded 1 and 2 in pairs of columns, as said.
    LabSources alleles = sources_of(in);
    alleles.genotypes = {NamedText{"pairs.txt", "F1\t1\t2\t2\t2\nC1\t1\t1\t0\t0\n"}};
    alleles.layout = LabLayout::Alleles;
    ASSERT_TRUE(read_lab_study(alleles, study, message)) << message;
    EXPECT_EQ(individual(study, "F1").sizes, (std::vector<int32_t>{1, 2, 2, 2}));
}

// A SNP panel drawn with a seeded generator: 80 individuals at 60 SNPs in
// Hardy-Weinberg proportions (inbreeding F), written in either coding.
std::string drawn_snp_table(bool dart, double F, uint32_t seed, double untyped) {
    // The fixed seed gives the same table on every run.
    std::mt19937 draw(seed);
    // mt19937 yields 32-bit values, and dividing by 2^32 maps them into [0, 1).
    const auto uniform = [&draw] { return static_cast<double>(draw()) / 4294967296.0; };
    std::vector<double> alternative(60);
    // Each SNP's alternative allele frequency q lies in [0.05, 0.5).
    for (double& q : alternative) q = 0.05 + 0.45 * uniform();
    std::string text = "ID";
    for (size_t l = 0; l < alternative.size(); ++l) text += ",snp" + std::to_string(l + 1);
    for (int i = 1; i <= 80; ++i) {
        text += "\nI" + std::to_string(i);
        for (const double q : alternative) {
            // With probability F, the individual is drawn homozygous: alternative with probability
            // q, else reference. Otherwise its two copies are drawn independently.
            int copies = uniform() < F ? (uniform() < q ? 2 : 0) : (uniform() < q) + (uniform() < q);
            // The untyped draw comes after the genotype draws, and the number of draws per cell
            // does not depend on the coding. So the same seed gives the same genotypes whichever
            // coding is written.
            if (uniform() < untyped) {
                text += ",NA";
                continue;
            }
            // The Dart coding: one copy is written 2, two copies 1, and none 0.
            const int code = dart ? (copies == 1 ? 2 : copies == 2 ? 1 : 0) : copies;
            text += "," + std::to_string(code);
        }
    }
    return text + "\n";
}

// The two codings of a 0/1/2 table: read as said, the same genotypes; a
// table whose counts fit the other coding far better is refused when its
// coding was guessed, warned of when it was said. Outbred and selfing
// panels alike: a common inbreeding coefficient fits only the true coding.
TEST(LabDart, EachCodingReadAsSaidAndTheWrongOneFound) {
    // Untyped cells are no class of either coding: a third of them untyped
    // must change nothing.
    for (const auto& [F, untyped] : {std::make_pair(0.0, 0.02), std::make_pair(0.3, 0.02), std::make_pair(0.9, 0.02),
                                     std::make_pair(0.05, 0.35)}) {
        SCOPED_TRACE("F " + std::to_string(F) + ", untyped " + std::to_string(untyped));
        // Both tables come from seed 7 with the same F and untyped share, so they hold the same
        // genotypes in the two codings.
        const std::string dosages = drawn_snp_table(false, F, 7, untyped), dart = drawn_snp_table(true, F, 7, untyped);
        // Reads one named table with the given layout into table, as read_genotype_table does for
        // a single input.
        const auto read = [](const std::string& name, const std::string& text, LabLayout layout,
                             lab::GenotypeTable& table, std::string& message) {
            Inputs in;
            in.genotypes = {NamedText{name, text}};
            LabSources sources = sources_of(in);
            sources.layout = layout;
            return lab::read_genotype_table(in.genotypes[0], sources, table, message);
        };
        lab::GenotypeTable asDosages, asDart, wrong;
        std::string message;
        // Read with the Automatic layout, the dosage table is accepted without a warning.
        ASSERT_TRUE(read("d.csv", dosages, LabLayout::Automatic, asDosages, message)) << message;
        EXPECT_TRUE(asDosages.warnings.empty());
        ASSERT_TRUE(read("h.csv", dart, LabLayout::Dart, asDart, message)) << message;
        EXPECT_TRUE(asDart.warnings.empty());
        // Individuals are compared by position, since both tables hold I1 to I80 in the same
        // order.
        ASSERT_EQ(asDart.individuals.size(), asDosages.individuals.size());
        for (size_t i = 0; i < asDart.individuals.size(); ++i) {
            ASSERT_EQ(asDart.individuals[i].sizes, asDosages.individuals[i].sizes) << asDart.individuals[i].id;
        }
        EXPECT_NE(asDart.note.find("in DArT's coding (0 and 1 the homozygotes, 2 the heterozygote)"), std::string::npos);
        // Guessed wrong: refused with the fix.
        EXPECT_FALSE(read("h.csv", dart, LabLayout::Automatic, wrong, message));
        EXPECT_EQ(message, "h.csv: the 0/1/2 cells were read as dosages (1 the heterozygote), but their genotype counts "
                           "fit Hardy-Weinberg proportions far better in DArT's and hiphop's coding, 0 and 1 the two "
                           "homozygotes and 2 the heterozygote (--layout dart): read the wrong way, every heterozygote "
                           "and one homozygote are swapped; say which coding the table has with --layout dart or "
                           "--layout dosage");
        // Said wrong, either way: read as said, and warned.
        ASSERT_TRUE(read("h.csv", dart, LabLayout::Dosage, wrong, message)) << message;
        ASSERT_EQ(wrong.warnings.size(), 1u);
        EXPECT_NE(wrong.warnings[0].find("(--layout dart)"), std::string::npos);
        // The opposite mistake, dosages read as the Dart coding, also gives one warning, which
        // names the dosage layout.
        ASSERT_TRUE(read("d.csv", dosages, LabLayout::Dart, wrong, message)) << message;
        ASSERT_EQ(wrong.warnings.size(), 1u);
        EXPECT_NE(wrong.warnings[0].find("as dosages, 0, 1 or 2 copies of one allele (--layout dosage)"), std::string::npos);
    }
    // A cell that is no code in a table said to be DArT's.
    lab::GenotypeTable table;
    std::string message;
    Inputs in;
    in.genotypes = {NamedText{"bad.csv", "ID,s1,s2\nF1,0,3\n"}};
    LabSources sources = sources_of(in);
    sources.layout = LabLayout::Dart;
    EXPECT_FALSE(lab::read_genotype_table(in.genotypes[0], sources, table, message));
    EXPECT_EQ(message, "bad.csv:2:6: \"3\" of F1 at locus s2 (column 3, s2) is not a genotype code: write 0 and 1 for the two "
                       "homozygotes, 2 for the heterozygote, and -9 or NA where untyped");
}

// A file of a field format read as a genotype table: the same loci and the
// same individuals, ID and genotype, as the plain table `expected` (its
// first `count`).
void expect_plain_genotypes(const std::string& name, const std::string& text, const lab::GenotypeTable& expected,
                            size_t count, lab::GenotypeTable& table) {
    Inputs in;
    in.genotypes = {NamedText{name, text}};
    std::string message;
    ASSERT_TRUE(lab::read_genotype_table(in.genotypes[0], sources_of(in), table, message)) << message;
    EXPECT_EQ(lab::locus_names(table), lab::locus_names(expected));
    ASSERT_EQ(table.individuals.size(), count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(table.individuals[i].id, expected.individuals[i].id);
        EXPECT_EQ(table.individuals[i].sizes, expected.individuals[i].sizes);
    }
}

// A file of a field format refused, with `expected` as its message.
void expect_table_refused(const std::string& name, const std::string& text, const std::string& expected) {
    Inputs in;
    in.genotypes = {NamedText{name, text}};
    lab::GenotypeTable table;
    std::string message;
    EXPECT_FALSE(lab::read_genotype_table(in.genotypes[0], sources_of(in), table, message));
    EXPECT_EQ(message, expected);
}

// STRUCTURE's files as published: a header of locus names, optional
// columns after the ID, one or two rows an individual, -9 untyped, a
// trailing tab, CR LF. Each gives the genotypes of the plain table.
TEST(LabStructure, EachLayoutGivesThePlainTablesGenotypes) {
    // The yardstick for every layout below. -9 in those files stands where this table has NA.
    const std::string plain = "ID,Loc1,Loc1_2,Loc2,Loc2_2,Loc3,Loc3_2\nF1,152,156,88,90,201,205\n"
                              "S1,152,160,NA,NA,201,203\nR1,156,160,88,88,203,205\n";
    const struct {
        const char* what;
        std::string text;
        const char* how;
        // The one-individual case is compared with the plain table's first individual only.
        size_t individuals = 3;  // the first of the plain table's
    } cases[] = {
        {"one row, POPDATA, a trailing tab",
         "Loc1\tLoc2\tLoc3\nF1\t1\t152\t156\t88\t90\t201\t205\t\nS1\t1\t152\t160\t-9\t-9\t201\t203\t\n"
         "R1\t2\t156\t160\t88\t88\t203\t205\t\n",
         "one row an individual, 1 optional column after the ID left out"},
        {"two rows, POPDATA and POPFLAG, CR LF",
         "Loc1 Loc2 Loc3\r\nF1 1 0 152 88 201\r\nF1 1 0 156 90 205\r\nS1 1 0 152 -9 201\r\nS1 1 0 160 -9 203\r\n"
         "R1 2 1 156 88 203\r\nR1 2 1 160 88 205\r\n",
         "two rows an individual, 2 optional columns after the ID left out"},
        {"one individual on two rows", "Loc1 Loc2 Loc3\nF1 152 88 201\nF1 156 90 205\n", "two rows an individual", 1},
        {"two rows, no optional column",
         "Loc1,Loc2,Loc3\nF1,152,88,201\nF1,156,90,205\nS1,152,-9,201\nS1,160,-9,203\nR1,156,88,203\nR1,160,88,205\n",
         "two rows an individual"},
    };
    // The optional columns are found from the header's locus count and the row width. With one row
    // per individual, a row is 1 + optional + 2 × 3 cells: F1's 8 cells (the trailing tab adds
    // none) leave 1 optional column. With two rows, a row is 1 + optional + 3: 6 cells leave 2.
    Inputs in;
    in.genotypes = {NamedText{"plain.csv", plain}};
    lab::GenotypeTable expected, table;
    std::string message;
    ASSERT_TRUE(lab::read_genotype_table(in.genotypes[0], sources_of(in), expected, message)) << message;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_plain_genotypes("s.str", c.text, expected, c.individuals, table);
        // The table's note must name the layout it recognised and how many optional columns it
        // left out.
        EXPECT_NE(table.note.find(std::string("STRUCTURE's layout, ") + c.how), std::string::npos) << table.note;
    }
    // With 2 loci named and 10 cells, one row per individual would need 5 optional columns (1 + 5
    // + 4), and two rows 7 (1 + 7 + 2). Both exceed the 4 the message allows, so the file is
    // refused. The short row has 5 cells against the widest's 6.
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } refusals[] = {
        {"a header that fits no layout of the rows", "Loc1 Loc2\nF1 1 152 156 88 90 201 205 7 9\nS1 1 1 2 3 4 5 6 7 9\n",
         "s.str:1: the header names 2 loci, but the rows hold 10 cells, which is no STRUCTURE layout of them (the ID, up "
         "to 4 optional columns, then two alleles a locus): check that the header names every locus once"},
        {"two rows an individual without a header", "F1 1 152 88\nF1 1 156 90\nS1 1 152 88\nS1 1 160 -9\n",
         "s.str: every individual has two rows, as STRUCTURE writes them, but no header names the loci: add a first row "
         "with the locus names (one a locus), so that the optional columns after the ID can be told from the loci"},
        {"a short row", "Loc1 Loc2\nF1 1 152 156 88 90\nS1 1 152 160 88\n",
         "s.str:3: the row has 5 cells where the widest has 6: give every individual all its columns (an untyped allele "
         "as -9)"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        expect_table_refused("s.str", c.text, c.message);
    }
}

// A VCF as bcftools writes it: meta lines, GT anywhere in FORMAT, phased
// and unphased calls, a half-missing call, a multi-allelic site, a
// monomorphic one (ALT .), an ID of "." named CHROM:POS, a filtered record.
const char BCFTOOLS_VCF[] =
    "##fileformat=VCFv4.2\n##FILTER=<ID=PASS,Description=\"All filters passed\">\n"
    "##contig=<ID=chr1,length=100000>\n##FILTER=<ID=LowQual,Description=\"low\">\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
    "##bcftools_viewVersion=1.16+htslib-1.16\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tF1\tS1\tR1\n"
    "chr1\t100\trs1\tA\tG\t50\tPASS\t.\tGT:DP\t0/1:12\t0|0:8\t1/1:20\n"
    "chr1\t200\t.\tC\tT,G\t30\tLowQual\t.\tDP:GT\t9:1/2\t7:0/.\t5:2/2\n"
    "chr1\t300\trs3\tT\t.\t.\t.\t.\tGT\t0/0\t./.\t0\n";

// Records become loci, named by their ID, or CHROM:POS when the ID is ".". Allele index k becomes
// size k + 1, leaving 0 for untyped: rs1's 0/1 is 1 2, and the multi-allelic 1/2 is 2 3. Phased
// and unphased calls read alike (S1's 0|0 is 1 1). A half-missing 0/. untypes the genotype, and GT
// is found in second place in DP:GT.
TEST(LabVcf, RecordsAreLociAndSamplesIndividuals) {
    lab::GenotypeTable table;
    std::string message;
    Inputs in;
    in.genotypes = {NamedText{"calls.vcf", BCFTOOLS_VCF}};
    ASSERT_TRUE(lab::read_genotype_table(in.genotypes[0], sources_of(in), table, message)) << message;
    EXPECT_EQ(lab::locus_names(table), (std::vector<std::string>{"rs1", "chr1:200", "rs3"}));
    ASSERT_EQ(table.individuals.size(), 3u);
    // R1's lone "0" at rs3 is a haploid call, read as untyped, as is S1's ./.
    const std::vector<std::vector<int32_t>> sizes = {{1, 2, 2, 3, 1, 1}, {1, 1, 0, 0, 0, 0}, {2, 2, 3, 3, 0, 0}};
    for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(table.individuals[i].sizes, sizes[i]) << table.individuals[i].id;
    EXPECT_EQ(table.warnings,
              (std::vector<std::string>{
                  "calls.vcf:10: 1 record has a FILTER other than PASS or . (this the first): they are read all the same; "
                  "leave them out first (bcftools view -f PASS) if they should not count",
                  "calls.vcf:11: 1 haploid call is read as untyped (this record the first): every call of a diploid is "
                  "read as two alleles"}));
    // The same genotypes as the lab's own table give the same study.
    const std::string csv = "ID,rs1,rs1_2,chr1:200,chr1:200_2,rs3,rs3_2\nF1,1,2,2,3,1,1\nS1,1,1,NA,NA,NA,NA\nR1,2,2,3,3,NA,NA\n";
    // With S1 the offspring, F1 and R1 are the reference for both studies, so their sizes and
    // frequencies must match locus by locus.
    in.families = "S1,F1\n";
    LabStudy fromVcf, fromCsv;
    ASSERT_TRUE(read_lab_study(sources_of(in), fromVcf, message)) << message;
    in.genotypes = {NamedText{"calls.csv", csv}};
    ASSERT_TRUE(read_lab_study(sources_of(in), fromCsv, message)) << message;
    for (size_t l = 0; l < 3; ++l) {
        EXPECT_EQ(fromVcf.loci[l].sizes, fromCsv.loci[l].sizes);
        EXPECT_EQ(fromVcf.loci[l].frequency, fromCsv.loci[l].frequency);
    }
    const std::string header = "##fileformat=VCFv4.3\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tA\tB\n";
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } refusals[] = {
        {"no #CHROM line", "##fileformat=VCFv4.2\nchr1\t1\t.\tA\tG\t.\t.\t.\tGT\t0/0\n",
         "v.vcf:2: a record before the #CHROM line: a VCF names its samples on a #CHROM line above its records"},
        {"a sites-only VCF", "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\n",
         "v.vcf:2: the #CHROM line names no samples after FORMAT: a VCF of genotypes has a column a sample"},
        {"a sample twice", "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tA\tA\n",
         "v.vcf:2: sample A is named twice: give each sample once (bcftools reheader can rename one)"},
        {"two files joined", header + "chr1\t1\t.\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\n" + header,
         "v.vcf:5: a second #CHROM line (the first is line 2): a VCF has one, above its records; were two files joined?"},
        {"a record cut short", header + "chr1\t1\t.\tA\tG\t.\t.\t.\tGT\t0/0\n",
         "v.vcf:3: the record has 10 columns, but the #CHROM line has 11: the file may be cut short or edited"},
        {"no GT", header + "chr1\t1\t.\tA\tG\t.\t.\t.\tDP:GQ\t3:9\t4:9\n",
         "v.vcf:3: FORMAT DP:GQ has no GT field: nestprop reads the genotype calls"},
        {"a triploid call", header + "chr1\t1\t.\tA\tG\t.\t.\t.\tGT\t0/0/1\t0/0\n",
         "v.vcf:3: sample A: the call 0/0/1 has 3 alleles: only diploid calls are read"},
        {"an allele the record lacks", header + "chr1\t1\t.\tA\tG\t.\t.\t.\tGT\t0/0\t0/2\n",
         "v.vcf:3: sample B: the call 0/2 names allele 2, but the record has 2 (REF and its ALTs)"},
        {"gzip", std::string("\x1f\x8b\x08\x04", 4) + "BC",
         "v.vcf is compressed (gzip or bgzip): give it as text, decompressed with bgzip -dc v.vcf > genotypes.vcf (or "
         "gunzip -k)"},
        {"BCF", std::string("BCF\x02\x02", 5), "v.vcf is a BCF file: give it as a VCF, written by bcftools view -Ov -o "
                                                "genotypes.vcf v.vcf"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        expect_table_refused("v.vcf", c.text, c.message);
    }
}

// A prior handed over as cells (R's data frame): a column of weights, or
// the proportion and its weight, under a header or not, gives the prior of
// the same weights as a file; a bad weight is placed on its own row.
TEST(LabPrior, GivenAsCellsReadAsTheFileOfItsWeights) {
    // The prior as a file of 101 weights, for k from 0 to 100: 1 below 50, and 3 from 50 on.
    std::string file;
    for (int k = 0; k <= 100; ++k) file += std::to_string(k < 50 ? 1 : 3) + "\n";
    const auto cells = [](bool header, bool proportions, const std::string& bad) {
        NamedText prior{"prior", ""};
        prior.asCells = true;
        int line = 1;
        if (header) {
            prior.cells.rows.push_back(CellRow{{Cell{proportions ? "proportion" : "weight", 1, 1}}, 1, 1});
            if (proportions) prior.cells.rows[0].cells.push_back(Cell{"weight", 1, 2});
            prior.cells.rows[0].written = proportions ? 2 : 1;
            ++line;
        }
        for (int k = 0; k <= 100; ++k, ++line) {
            std::vector<Cell> row;
            // The proportion is k / 100.0 as std::to_string writes it, with six decimals. The
            // weight then moves to column 2.
            if (proportions) row.push_back(Cell{std::to_string(k / 100.0), line, 1});
            row.push_back(Cell{k == 40 && !bad.empty() ? bad : std::to_string(k < 50 ? 1 : 3), line, proportions ? 2 : 1});
            prior.cells.rows.push_back(CellRow{row, line, static_cast<int>(row.size())});
        }
        return prior;
    };
    Inputs in;
    in.genotypes = {NamedText{"g.csv", "ID,A,A_2\nM1,1,2\nS1,1,1\nR1,2,2\n"}};
    in.families = "S1,M1\n";
    LabSources sources = sources_of(in);
    sources.priorGiven = true;
    sources.prior = NamedText{"prior.txt", file};
    LabStudy expected, study;
    std::string message;
    // The prior read from the file is the yardstick for each cell layout.
    ASSERT_TRUE(read_lab_study(sources, expected, message)) << message;
    for (const bool header : {false, true}) {
        for (const bool proportions : {false, true}) {
            SCOPED_TRACE(std::string(header ? "a header, " : "") + (proportions ? "proportion and weight" : "weights"));
            sources.prior = cells(header, proportions, "");
            ASSERT_TRUE(read_lab_study(sources, study, message)) << message;
            // Every one of the GRID_POINTS weights must be equal exactly. The streamed k names the
            // first that differs.
            for (int k = 0; k < GRID_POINTS; ++k) ASSERT_EQ(study.prior.weight[k], expected.prior.weight[k]) << k;
            sources.prior = cells(header, proportions, "x");
            EXPECT_FALSE(read_lab_study(sources, study, message));
            // "prior:41:" is nine characters, so only the name and the row of the bad weight are
            // checked, not the wording after them.
            EXPECT_EQ(message.substr(0, 9), header ? "prior:42:" : "prior:41:") << message;
        }
    }
}

// PLINK's files as plink1.9 writes them, and their slips: each format reads
// the same genotypes; a repeated IID, a .bed that does not fit its .bim and
// .fam, a missing companion and a bad cell are refused with their place.
TEST(LabPlink, EachFileReadAndItsSlipsRefused) {
    // Three individuals at rs1 (G/A, A/A, G/G) and rs3 (T/T, untyped, T/T).
    const std::string raw = "FID IID PAT MAT SEX PHENOTYPE rs1_G rs3_T\nF1 F1 0 0 0 -9 1 2\nS1 S1 0 0 0 -9 0 NA\n"
                            "R1 R1 0 0 0 -9 2 2\n";
    // Six columns per individual, then two allele letters per SNP, with 0 0 untyped.
    const std::string ped = "F1 F1 0 0 0 -9 G A T T\nS1 S1 0 0 0 -9 A A 0 0\nR1 R1 0 0 0 -9 G G T T\n";
    // The .map's four columns are chromosome, SNP name, genetic distance and position, one row per
    // SNP of the .ped.
    const std::string map = "1\trs1\t0\t100\n1\trs3\t0\t300\n";
    // The .bim adds the two allele columns to the .map's four. rs3's 0 stands for an allele not
    // seen.
    const std::string bim = "1\trs1\t0\t100\tG\tA\n1\trs3\t0\t300\t0\tT\n";
    const std::string fam = "F1 F1 0 0 0 -9\nS1 S1 0 0 0 -9\nR1 R1 0 0 0 -9\n";
    // rs1: F1 10, S1 11, R1 00; rs3: F1 11, S1 01, R1 11.
    const std::string bed = std::string("\x6c\x1b\x01", 3) + std::string("\x0e\x37", 2);
    // Attaches companion files to a genotype input through beside, the way a .ped carries its .map
    // and a .bed its .bim and .fam.
    const auto with = [](std::string name, std::string text, std::vector<NamedText> beside) {
        NamedText input{std::move(name), std::move(text)};
        input.beside = std::move(beside);
        return input;
    };
    // Reads one input with only its genotypes set.
    const auto read = [](const NamedText& input, lab::GenotypeTable& table, std::string& message) {
        Inputs in;
        in.genotypes = {input};
        return lab::read_genotype_table(input, sources_of(in), table, message);
    };
    const std::vector<NamedText> inputs = {with("g.raw", raw, {}), with("g.ped", ped, {NamedText{"g.map", map}}),
                                           with("g.bed", bed, {NamedText{"g.bim", bim}, NamedText{"g.fam", fam}})};
    for (const NamedText& input : inputs) {
        SCOPED_TRACE(input.name);
        lab::GenotypeTable table;
        std::string message;
        ASSERT_TRUE(read(input, table, message)) << message;
        EXPECT_EQ(lab::locus_names(table), (std::vector<std::string>{"rs1", "rs3"}));
        ASSERT_EQ(table.individuals.size(), 3u);
        // S1 is second in each file, so all three formats keep the rows in file order.
        EXPECT_EQ(table.individuals[1].id, "S1");
        // Allele labels differ by format; heterozygosity and typing do not.
        std::vector<int32_t> shape;
        for (const LabIndividual& individual : table.individuals) {
            for (size_t l = 0; l < 2; ++l) {
                const int32_t a = individual.sizes[2 * l], b = individual.sizes[2 * l + 1];
                // Shape code: -1 for untyped, 0 for a homozygote and 1 for a heterozygote,
                // individual by individual, then SNP by SNP.
                shape.push_back(a == UNTYPED_SIZE ? -1 : a == b ? 0 : 1);
            }
        }
        // F1 is heterozygous at rs1 and homozygous at rs3. S1 is homozygous at rs1 and untyped at
        // rs3. R1 is homozygous at both.
        EXPECT_EQ(shape, (std::vector<int32_t>{1, 0, 0, -1, 0, 0}));
    }
    // Traced places: in "A F1 0 0 0 -9 3" the 3 is at column 15. In "F1 F1 0 0 0 -9 G X" the X is
    // at 18, and its SNP is named 1 by position since no .map is beside it. The .bed sizes follow
    // the format's rule, 3 leading bytes plus ceil(individuals / 4) bytes per SNP: 3 + 2 = 5, with
    // five individuals 3 + 2 × 2 = 7, with one SNP 3 + 1 = 4.
    const struct {
        const char* what;
        NamedText input;
        const char* message;
    } refusals[] = {
        {"an IID in two families", with("g.raw", "FID IID PAT MAT SEX PHENOTYPE rs1_G\nA F1 0 0 0 -9 1\nB F1 0 0 0 -9 2\n", {}),
         "g.raw:3: IID F1 is in family A and in B: individuals are known by their IID, so give each its own (plink "
         "--double-id makes IIDs of FID_IID)"},
        {"a .raw cell that is no count", with("g.raw", "FID IID PAT MAT SEX PHENOTYPE rs1_G\nA F1 0 0 0 -9 3\n", {}),
         "g.raw:2:15: \"3\" of F1 at rs1_G is not a count of its allele: a .raw holds 0, 1, 2 or NA"},
        {"a .ped allele that is none", with("g.ped", "F1 F1 0 0 0 -9 G X\n", {}),
         "g.ped:1:18: \"X\" of F1 at 1 is not an allele: a .ped holds A, C, G, T or 1 to 4, and 0 untyped"},
        {"a .map of other SNPs", with("g.ped", ped, {NamedText{"g.map", "1 rs1 0 100\n"}}),
         "g.map lists 1 SNPs, but g.ped has 2: give the .map written with the .ped"},
        {"a .bed without its .fam", with("g.bed", bed, {NamedText{"g.bim", bim}}),
         "g.bed needs its .fam beside it, of the same name: PLINK keeps a .bed's SNPs in the .bim and its individuals "
         "in the .fam"},
        {"a .bed cut short", with("g.bed", bed.substr(0, 4), {NamedText{"g.bim", bim}, NamedText{"g.fam", fam}}),
         "g.bed has 4 bytes, but g.bim's 2 SNPs and g.fam's 3 individuals make 5: g.bed is cut short; give the three "
         "files PLINK wrote together"},
        {"a .fam of more individuals",
         with("g.bed", bed, {NamedText{"g.bim", bim}, NamedText{"g.fam", fam + "X1 X1 0 0 0 -9\nX2 X2 0 0 0 -9\n"}}),
         "g.bed has 5 bytes, but g.bim's 2 SNPs and g.fam's 5 individuals make 7: g.bed is cut short; give the three "
         "files PLINK wrote together"},
        {"a .bim of fewer SNPs", with("g.bed", bed, {NamedText{"g.bim", "1\trs1\t0\t100\tG\tA\n"}, NamedText{"g.fam", fam}}),
         "g.bed has 5 bytes, but g.bim's 1 SNPs and g.fam's 3 individuals make 4: the .bim or the .fam is short; give "
         "the three files PLINK wrote together"},
    };
    // When the .bed is shorter than its .bim and .fam require, it is called cut short. When it is
    // longer, the .bim or the .fam is called short.
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        lab::GenotypeTable table;
        std::string message;
        EXPECT_FALSE(read(c.input, table, message));
        EXPECT_EQ(message, c.message);
    }
}

// Genepop files as published: a title, locus names on one line or one a
// line, Pop lines, "ID ," then codes of two or three digits, 0s untyped.
// Each gives the plain table's genotypes; the slips are refused by line.
TEST(LabGenepop, EachLayoutGivesThePlainTablesGenotypes) {
    // The yardstick for both layouts. Codes of 000 and 000000 stand where this table has NA.
    const std::string plain = "ID,Loc1,Loc1_2,Loc2,Loc2_2,Loc3,Loc3_2\nF1,152,156,88,90,201,205\n"
                              "S1,152,160,NA,NA,201,203\nR1,156,160,88,88,203,205\n";
    // Three-digit codes split as 152156 to 152 156 and 088090 to 88 90. The Pop lines may be
    // written Pop, POP or pop. The comma may touch the ID or stand apart from it, with runs of
    // blanks between codes.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"names on one line, three digits, two Pops",
         "Seeds of 2019\nLoc1, Loc2, Loc3\nPop\nF1 , 152156 088090 201205\nS1 , 152160 000000 201203\nPOP\n"
         "R1 , 156160 088088 203205\n"},
        {"names one a line, CR LF, blank lines",
         "Seeds of 2019\r\nLoc1\r\nLoc2\r\nLoc3\r\npop\r\n\r\nF1,152156 088090 201205\r\nS1,  152160   000000 201203\r\n"
         "R1 ,156160 088088 203205\r\n"},
    };
    Inputs in;
    in.genotypes = {NamedText{"plain.csv", plain}};
    lab::GenotypeTable expected, table;
    std::string message;
    ASSERT_TRUE(lab::read_genotype_table(in.genotypes[0], sources_of(in), expected, message)) << message;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All three individuals are compared, whether they come in one Pop or two.
        expect_plain_genotypes("seeds.gen", c.text, expected, expected.individuals.size(), table);
    }
    // Two-digit codes: 0102 is alleles 1 and 2.
    in.genotypes = {NamedText{"two.gen", "t\nA\nPop\nF1 , 0102\nS1 , 0000\n"}};
    // Two-digit codes: 0000 is untyped, as the check on S1 shows.
    ASSERT_TRUE(lab::read_genotype_table(in.genotypes[0], sources_of(in), table, message)) << message;
    EXPECT_EQ(table.individuals[0].sizes, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(table.individuals[1].sizes, (std::vector<int32_t>{0, 0}));
    // The note counts loci, individuals and Pops, and gives the digit width found.
    EXPECT_EQ(table.note, "two.gen: Genepop, 1 loci, 2 individuals in 1 Pop, alleles of 2 digits");
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } refusals[] = {
        {"two- and three-digit codes mixed", "t\nA, B\nPop\nF1 , 0102 0304\nS1 , 0102 152156\n",
         "g.gen:5: \"152156\" of S1 at locus B has alleles of 3 digits, but line 4 has 2: a Genepop file writes every "
         "allele with the same number of digits"},
        {"a genotype short", "t\nA, B\nPop\nF1 , 0102\n", "g.gen:4: F1 has 1 genotypes, but the file names 2 loci"},
        {"a code that is none", "t\nA\nPop\nF1 , 01x2\n",
         "g.gen:4: \"01x2\" of F1 at locus A is not a genotype: Genepop writes two alleles of two digits (0102) or of "
         "three (152160), 00 or 000 untyped"},
        {"an odd number of digits", "t\nA\nPop\nF1 , 01020\n",
         "g.gen:4: \"01020\" of F1 at locus A is not a genotype: Genepop writes two alleles of two digits (0102) or of "
         "three (152160), 00 or 000 untyped"},
        {"an individual without its comma", "t\nA\nPop\nF1 , 0102\nS1 0102\n",
         "g.gen:5: an individual's line is \"ID , genotypes\", with a comma after the ID"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        expect_table_refused("g.gen", c.text, c.message);
    }
}

// DArT's SNP reports as DArT writes them: "*" rows over the metadata
// columns, loci down and samples across, one row a locus (0, 1, 2, -) or
// two (1, 0, -). Both give the plain table's genotypes, and say which
// report they were.
TEST(LabDartReports, OneRowAndTwoRowGiveThePlainTablesGenotypes) {
    // The loci are named after the report's CloneID column.
    const std::string plain = "ID,100049687,100049687_2,100051234,100051234_2\nF1,1,2,1,1\nS1,1,1,NA,NA\nR1,2,2,1,2\n";
    // Two rows of * over the seven metadata columns, followed by plate and well labels over the
    // samples. The header row then comes third.
    const std::string stars = "*,*,*,*,*,*,*,Plate1,Plate1,Plate1\n*,*,*,*,*,*,*,A,B,C\n";
    const std::string header = "AlleleID,CloneID,AlleleSequence,SNP,SnpPosition,CallRate,RepAvg,F1,S1,R1\n";
    // One row per locus: 0 gives 1 1, 1 gives 2 2, 2 the heterozygote 1 2, and - untyped, so F1's
    // 2 0 1 row gives 1 2, 1 1, 2 2. Two rows per locus: each row marks one allele present (1) or
    // absent (0). F1's 1 and 1 give 1 2, S1's 1 and 0 give 1 1, and R1's 0 and 1 give 2 2.
    const struct {
        const char* what;
        std::string text;
        const char* note;
    } cases[] = {
        {"one row a locus", stars + header +
                                "100049687|F|0-62:A>G-62:A>G,100049687,TGCAGAAGT,62:A>G,62,1,1,2,0,1\n"
                                "100051234|F|0-18:C>T-18:C>T,100051234,TGCAGCCTA,18:C>T,18,0.67,1,0,-,2\n",
         "DArT's one-row SNP report, 7 metadata columns, 2 loci, 3 samples"},
        {"two rows a locus", stars + header +
                                 "100049687|F|0-62:A>G-62:A>G,100049687,TGCAGAAGT,,62,1,1,1,1,0\n"
                                 "100049687|F|0-62:A>G-62:A>G,100049687,TGCAGAGGT,62:A>G,62,1,1,1,0,1\n"
                                 "100051234|F|0-18:C>T-18:C>T,100051234,TGCAGCCTA,,18,0.67,1,1,-,1\n"
                                 "100051234|F|0-18:C>T-18:C>T,100051234,TGCAGTCTA,18:C>T,18,0.67,1,0,-,1\n",
         "DArT's two-row SNP report, 7 metadata columns, 2 loci, 3 samples"},
        {"one row, the * rows cut off", header + "100049687|F|0-62:A>G-62:A>G,100049687,TGCAGAAGT,62:A>G,62,1,1,2,0,1\n"
                                                 "100051234|F|0-18:C>T-18:C>T,100051234,TGCAGCCTA,18:C>T,18,0.67,1,0,-,2\n",
         "DArT's one-row SNP report, 7 metadata columns, 2 loci, 3 samples"},
    };
    Inputs in;
    in.genotypes = {NamedText{"plain.csv", plain}};
    lab::GenotypeTable expected, table;
    std::string message;
    ASSERT_TRUE(lab::read_genotype_table(in.genotypes[0], sources_of(in), expected, message)) << message;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_plain_genotypes("report.csv", c.text, expected, expected.individuals.size(), table);
        // The note gives the report kind, the metadata column count, and the loci and samples
        // found. Without the * rows, the same seven metadata columns are still found.
        EXPECT_EQ(table.note, std::string("report.csv: ") + c.note);
    }
    // "*" rows marking more columns than the header has: no samples to tell.
    in.genotypes = {NamedText{"report.csv", "*,*,*,*\nAlleleID,CloneID\n1|F,1\n"}};
    EXPECT_FALSE(lab::read_genotype_table(in.genotypes[0], sources_of(in), table, message));
    EXPECT_EQ(message, "report.csv:2: the DArT report's samples cannot be told from its metadata columns: keep the \"*\" "
                       "rows above the table, which mark the metadata columns");
    in.genotypes = {NamedText{"report.csv", stars + header + "100049687|F|0-62:A>G,100049687,T,62:A>G,62,1,1,2,3,1\n"}};
    EXPECT_FALSE(lab::read_genotype_table(in.genotypes[0], sources_of(in), table, message));
    EXPECT_EQ(message, "report.csv:4: \"3\" of S1 at locus 100049687 is no code of DArT's one-row report (0, 1, 2 or -)");
}

// A positive missing code in the lab's tables: untyped exactly where the
// code stands, as NA would be, and the candidate typed elsewhere.
TEST(LabAlleles, APositiveMissingCodeIsUntypedWhereItStandsOnly) {
    const struct {
        const char* what;
        std::string coded;
        std::string plain;
    } cases[] = {
        {"two columns a locus", "ID,A,A_2,B,B_2\nM1,152,156,999,999\nS1,152,999,88,90\nR1,156,160,88,88\n",
         "ID,A,A_2,B,B_2\nM1,152,156,NA,NA\nS1,152,NA,88,90\nR1,156,160,88,88\n"},
        {"joined alleles", "ID,A,B\nM1,152:156,999:999\nS1,152:999,88:90\nR1,156:160,88:88\n",
         "ID,A,B\nM1,152:156,NA\nS1,NA,88:90\nR1,156:160,88:88\n"},
        {"a dosage matrix", "ID,rs1,rs2\nM1,0,999\nS1,999,2\nR1,1,1\n", "ID,rs1,rs2\nM1,0,NA\nS1,NA,2\nR1,1,1\n"},
    };
    // Each case reads a table with 999 as the missing code and the same table with NA in its
    // place. Every individual must come out alike.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LabStudy coded, plain;
        std::string message;
        Inputs in;
        in.families = "S1,M1\n";
        in.genotypes = {NamedText{"g.csv", c.coded}};
        LabSources sources = sources_of(in);
        // Only these two fields differ from the plain reading's sources.
        sources.missingGiven = true;
        sources.missingCode = 999;
        ASSERT_TRUE(read_lab_study(sources, coded, message)) << message;
        in.genotypes = {NamedText{"g.csv", c.plain}};
        ASSERT_TRUE(read_lab_study(sources_of(in), plain, message)) << message;
        // A 999 beside a typed allele untypes the genotype like NA ("152,999" and "152:999"). As a
        // dosage cell, 999 is read as untyped, not refused.
        for (const char* id : {"M1", "S1", "R1"}) EXPECT_EQ(individual(coded, id).sizes, individual(plain, id).sizes) << id;
        // M1's allele 152 at A stays typed, so the code untypes only the genotype where it stands.
        EXPECT_NE(individual(coded, "M1").sizes[0], UNTYPED_SIZE);
    }
}

// Frequencies far from summing to 1 (percentages, an allele left out) are
// warned; those near 1 are not.
TEST(LabWarnings, FrequencySumsFarFromOne) {
    const struct {
        const char* what;
        std::string frequencies;
        std::vector<std::string> warnings;
    } cases[] = {
        {"sums of 1 and of 0.9 and 1.1 exactly", "A,152,156\n,0.5,0.5\nB,88,90,92\n,0.45,0.45,0.2\n", {}},
        {"percentages", "A,152,156\n,50,50\nB,88,90\n,60,40\n",
         {"freqs.txt:1: locus A: the frequencies sum to 100, far from 1: check for an allele left out, or percentages",
          "freqs.txt:3: locus B: the frequencies sum to 100, far from 1: check for an allele left out, or percentages"}},
        {"sums just outside the window, 0.88 and 1.12", "A,152,156\n,0.5,0.38\nB,88,90\n,0.6,0.52\n",
         {"freqs.txt:1: locus A: the frequencies sum to 0.88, far from 1: check for an allele left out, or percentages",
          "freqs.txt:3: locus B: the frequencies sum to 1.12, far from 1: check for an allele left out, or percentages"}},
        {"an allele left out", "A,152\n,0.5\nB,88,90\n,0.6,0.4\n",
         {"freqs.txt:1: locus A: the frequencies sum to 0.5, far from 1: check for an allele left out, or "
          "percentages"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Inputs in;
        // The genotype table and families are fixed; only the frequencies vary.
        in.genotypes = {NamedText{"g.csv", "ID,A,A_2,B,B_2\nM1,152,152,88,90\nS1,152,156,88,88\n"}};
        in.families = "S1,M1\n";
        in.frequencies = c.frequencies;
        in.sampleSizes = true;
        in.first = in.second = 30;
        LabStudy study;
        std::string message;
        ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
        // Each warning names the line of its locus's sizes, 1 or 3. Traced sums: 0.45 + 0.45 + 0.2
        // is 1.1, inside the window, while 0.5 + 0.38 = 0.88 and 0.6 + 0.52 = 1.12 fall outside
        // it. 50 + 50 gives 100, and a lone 0.5 gives 0.5.
        EXPECT_EQ(study.warnings, c.warnings);
    }
}

// Some tools write ", " between cells and quote numbers: ID, "152".
TEST(LabCells, ABlankBeforeAnOpeningQuote) {
    Inputs in;
    // After ", " the quote still opens a quoted cell, and neither the blank nor the quotes end up
    // in the text: the locus is named A, and M1's sizes are 152 156.
    in.genotypes = {NamedText{"g.csv", "ID, \"A\", \"A_2\"\nM1, \"152\", \"156\"\nS1, \"152\", \"160\"\n"}};
    // The families file follows the same rule, so its quoted "M1" names the candidate M1.
    in.families = "S1, \"M1\"\n";
    LabStudy study;
    std::string message;
    ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
    EXPECT_EQ(locus_names(study), std::vector<std::string>{"A"});
    EXPECT_EQ(individual(study, "M1").sizes, (std::vector<int32_t>{152, 156}));
    ASSERT_EQ(study.nests.size(), 1u);
    EXPECT_EQ(study.nests[0].candidateId, "M1");
}

// A table of exactly 255 loci is read; 256 are refused (above).
TEST(LabGenotypeTables, ATableOfExactly255Loci) {
    std::string table = "M1";
    std::string child = "S1";
    // No header, so MAX_LOCI loci counted from the width. S1 is homozygous for 100, one of M1's
    // alleles, at every locus.
    for (int l = 0; l < MAX_LOCI; ++l) {
        table += "\t100\t102";
        child += "\t100\t100";
    }
    Inputs in;
    in.genotypes = {NamedText{"wide.txt", table + "\n" + child + "\n"}};
    in.families = "S1,M1\n";
    LabStudy study;
    std::string message;
    ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
    EXPECT_EQ(study.loci.size(), static_cast<size_t>(MAX_LOCI));
    DataSet data;
    std::vector<std::string> warnings;
    // The built nest keeps every locus; none is dropped on the way into the DataSet.
    ASSERT_TRUE(build_lab_nest(study, study.nests[0], data, warnings, message)) << message;
    EXPECT_EQ(data.alleles.locusCount, MAX_LOCI);
}

// In these cases parse_allele_size accepts a positive whole number, with or without a plus sign.
// It rejects 0 and 000, negative codes, the NA spellings, ?, -, . and an empty cell. It also
// rejects "152.0", "15O" with a letter O, and 99999999999, which is beyond int32.
TEST(LabAlleles, UntypedSpellingsAndWholeValues) {
    const struct {
        const char* text;
        bool size;
        int32_t value;
    } cases[] = {
        {"152", true, 152}, {"120", true, 120}, {"+7", true, 7}, {"0", false, 0},     {"000", false, 0},
        {"-9", false, 0},   {"-1", false, 0},   {"NA", false, 0}, {"n/a", false, 0},  {"?", false, 0},
        {"-", false, 0},    {".", false, 0},    {"", false, 0},   {"152.0", false, 0}, {"15O", false, 0},
        {"99999999999", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // size starts at -5 and is checked only when the parse succeeds, so what it holds after a
        // rejection is not pinned down.
        int32_t size = -5;
        EXPECT_EQ(parse_allele_size(c.text, size), c.size);
        if (c.size) {
            EXPECT_EQ(size, c.value);
        }
    }
}

}  // namespace
