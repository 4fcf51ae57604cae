// Family tables as labs and programs write them: columns found by their
// names (nest tables, COLONY's BestCluster, role tables), placeholder and
// missing candidates, nests shared by several candidates, the slips that
// must not be counted twice, comment lines, every conflicting ID in one
// refusal, short rows, and warnings about loci that say little.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/lab_tables.h"
#include "data/table_cells.h"
#include "test_support.h"

namespace {

// A genotype table holding `ids`, each typed at three loci, and twelve
// adults R01..R12 that make a reference of twelve.
std::string genotypes_of(const std::vector<std::string>& ids) {
    // The header names two allele columns for each locus, as Ha and Ha_2. The given ids come
    // first, then R01..R12.
    std::string text = "ID,Ha,Ha_2,Hb,Hb_2,Hc,Hc_2\n";
    std::vector<std::string> all = ids;
    for (int r = 1; r <= 12; ++r) all.push_back((r < 10 ? "R0" : "R") + std::to_string(r));
    for (size_t i = 0; i < all.size(); ++i) {
        text += all[i];
        for (int l = 0; l < 3; ++l) {
            // The alleles cycle with the row index. Row i has 150 + 2((i + l) mod 4) and 150 +
            // 2((3i + l) mod 5) at locus l, so row 0 is 150,150 at Ha and row 1 is 152,156: varied
            // genotypes without random numbers.
            text += "," + std::to_string(150 + 2 * static_cast<int>((i + l) % 4)) + "," +
                    std::to_string(150 + 2 * static_cast<int>((i * 3 + l) % 5));
        }
        text += "\n";
    }
    return text;
}

// One test input: the genotype and families texts, plus the values of --family-columns,
// --candidate-role and --offspring-role. An empty string stands for an option not given.
struct Families {
    std::string genotypes;
    std::string families;
    std::string familyColumns;
    std::string candidateRole;
    std::string offspringRole = "";
    std::string moreFamilies = "";  // a second families table, families-2.csv
};

// Wraps the texts as the named files genotypes.csv and families.csv, so the expected messages
// quote those names; referenceTable is -1 in every test here.
LabSources sources_of(const Families& in) {
    LabSources sources{};
    sources.genotypes = {NamedText{"genotypes.csv", in.genotypes}};
    sources.referenceTable = -1;
    sources.families = {NamedText{"families.csv", in.families}};
    // A second families table is added only when the case supplies one, under the name
    // families-2.csv that its messages quote.
    if (!in.moreFamilies.empty()) sources.families.push_back(NamedText{"families-2.csv", in.moreFamilies});
    sources.familyColumns = in.familyColumns;
    sources.candidateRole = in.candidateRole;
    sources.offspringRole = in.offspringRole;
    return sources;
}

// Each nest as "NAME: OFFSPRING ..." or "NAME: refused: MESSAGE".
std::vector<std::string> nests_of(const LabStudy& study) {
    std::vector<std::string> nests;
    // A refused nest shows its refusal. Any other nest lists its offspring IDs, looked up by index
    // in study.individuals, in the order the nest holds them.
    for (const LabNest& nest : study.nests) {
        std::string text = nest.name + ":";
        if (!nest.refusal.empty()) {
            nests.push_back(text + " refused: " + nest.refusal);
            continue;
        }
        for (const int child : nest.offspring) text += " " + study.individuals[static_cast<size_t>(child)].id;
        nests.push_back(text);
    }
    return nests;
}

// Joins every nest's warnings, in nest order, into one list.
std::vector<std::string> nest_warnings(const LabStudy& study) {
    std::vector<std::string> warnings;
    for (const LabNest& nest : study.nests) warnings.insert(warnings.end(), nest.warnings.begin(), nest.warnings.end());
    return warnings;
}

// Published shapes, each read with its option: the nests found, and what
// the study and its nests warn of.
TEST(FamilyTables, PublishedShapesReadByTheirColumnNames) {
    // Each case gives the families text and options, the nests expected as nests_of writes them,
    // and every warning expected.
    const struct {
        const char* what;
        Families in;
        std::vector<std::string> nests;
        std::vector<std::string> warnings;  // the study's, then the nests'
    } cases[] = {
        {"a nest table: quoted cells, NA mothers, a father column, --family-columns",
         {genotypes_of({"F12", "F30", "C001", "C002", "C003", "C004", "C005"}),
          "\"year\",\"nest\",\"chick\",\"mother\",\"father\",\"hatch date\"\r\n"
          "2015,\"N01\",\"C001\",\"F12\",\"M07\",\"2015-05-02\"\r\n"
          "2015,\"N01\",\"C002\",\"F12\",NA,\"2015-05-02\"\r\n"
          "2015,\"N02\",\"C003\",NA,\"M03\",\"2015-05-09\"\r\n"
          "2016,\"N02\",\"C004\",\"F30\",\"M03\",\"2016-05-01\"\r\n"
          "2016,\"N03\",\"C005\",\"\",\"M03\",\"2016-05-03\"\r\n",
          "chick,mother,nest", ""},
         {"N01: C001 C002", "N02: C004"},
         {"families.csv: 2 offspring have no candidate (NA, UNK, unknown, ?, -, 0 or an empty cell) and are left out: "
          "C003, C005"}},
        {"COLONY's BestCluster: a BOM, CR LF, blanks, placeholder parents, no final line break",
         {genotypes_of({"F03", "F07", "O01", "O02", "O03", "O04", "O05"}),
          "\xEF\xBB\xBF  ClusterIndex  Probability  OffspringID  FatherID  MotherID\r\n"
          "        1       1.0000          O01        *1       F03\r\n"
          "        1       1.0000          O02        *1       F03\r\n"
          "        2       0.9812          O03        *2       F07\r\n"
          "        3       0.9530          O04        *2        #1\r\n"
          "        4       1.0000          O05        *3       F03",
          "OffspringID,MotherID,ClusterIndex", ""},
         {"1: O01 O02", "2: O03",
          "3: refused: families.csv:5: candidate #1 is a parent that COLONY inferred but nobody sampled (its ID starts "
          "with #), so it has no genotype: this nest cannot be run; leave such rows out, or name a sampled candidate",
          "4: O05"},
         {}},
        {"a role table, candidates of role M: a nest for each male and brood",
         {genotypes_of({"m1", "f1", "c1", "c2", "m2", "m3", "f2", "c3"}),
          "brood,individual,type,year\n"
          "b1,m1,M,2019\nb1,f1,F,2019\nb1,c1,offspring,2019\nb1,c2,offspring,2019\n"
          "b2,f2,F,2019\nb2,c3,offspring,2019\nb2,m2,M,2019\nb2,m3,M,2019\n",
          "", "M"},
         {"b1/m1: c1 c2", "b2/m2: c3", "b2/m3: c3"},
         {}},
        {"a nest column listing two candidates: NEST/CANDIDATE pairs",
         {genotypes_of({"F1", "F2", "S1", "S2", "S3"}), "Seed;Mother;Nest\nS1;F1;n7\nS2;F2;n7\nS3;F1;n8\n", "", ""},
         {"n7/F1: S1", "n7/F2: S2", "n8: S3"},
         {}},
        {"no header: offspring, candidate, nest by position; UNK, unknown and 0 left out",
         {genotypes_of({"F1", "S1", "S2", "S3", "S4"}), "S1\tF1\tA\nS2\tUNK\tA\nS3\tunknown\tA\nS4\t0\tA\n", "", ""},
         {"A: S1"},
         {"families.csv: 3 offspring have no candidate (NA, UNK, unknown, ?, -, 0 or an empty cell) and are left out: "
          "S2, S3, S4"}},
        {"a nest written NA: the candidate's own nest; a nest named 0 is a nest",
         {genotypes_of({"F1", "F2", "S1", "S2", "S3"}), "seed,mother,nest\nS1,F1,NA\nS2,F1,\nS3,F2,0\n", "", ""},
         {"F1: S1 S2", "0: S3"},
         {}},
        {"comment lines of # before the header of both tables",
         {"# exported 2019-06-01\n#Hac loci only\n" + genotypes_of({"F1", "S1"}), "# families\nS1,F1\n", "", ""},
         {"F1: S1"},
         {}},
        {"an individual named 0 is a candidate", {genotypes_of({"0", "S1"}), "S1,0\n", "", ""}, {"0: S1"}, {}},
        {"ID and dam: the ID column is the offspring's", {genotypes_of({"D1", "S1"}), "ID,dam\nS1,D1\n", "", ""},
         {"D1: S1"}, {}},
        {"column numbers for a table without a header",
         {genotypes_of({"F1", "S1", "S2"}), "x,S1,F1\ny,S2,F1\n", "2,3", ""}, {"F1: S1 S2"}, {}},
        {"slips: an offspring twice in a nest, one untyped everywhere, one in two nests",
         {genotypes_of({"F1", "F2", "S1", "S2"}) + "S9,NA,NA,0,0,,\n",
          "offspring,mother\nS1,F1\nS2,F1\nS1,F1\nS9,F1\nS2,F2\n", "", ""},
         {"F1: S1 S2", "F2: S2"},
         {"families.csv:4: offspring S1 is listed again in nest F1 (first at families.csv:2): it is counted once",
          "families.csv:5: offspring S9 is untyped at every locus: it is left out of the nest"}},
        {"Kingroup as published: comment lines of *, a block of them after the data, # lines anywhere, alleles "
         "joined with ' / '; an ID that starts with * stays an ID",
         {"*,Kingroup v2 data file\n*,3 loci\nInd,Group,L1,L2,L3\nF1,1,243 / 247,120 / 124,88 / 90\n"
          "S1,1,243 / 243,124 / 128,90 / 90\n*S2,1,247 / 251,120 / 120,88 / 88\n# a note in the data\n"
          "R1,2,243 / 251,128 / 128,88 / 92\n*,\n*,Relatedness\n*,F1,S1,0.51\n*,F1,*S2,0.48\n",
          "S1,F1\n*S2,F1\n", "", ""},
         {"F1: S1 *S2"},
         {"every locus: frequencies from only 2 typed reference individuals (the individuals that no family names as "
          "an offspring): give --frequencies from a larger sample, or --frequencies-from TABLE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LabStudy study;
        std::string message;
        // Every published shape must be read, so ASSERT stops at a refusal and shows its message.
        ASSERT_TRUE(read_lab_study(sources_of(c.in), study, message)) << message;
        EXPECT_EQ(nests_of(study), c.nests);
        // The warnings are checked as one list: the study's, then its loci's, then its nests'. A
        // warning that moves from one of these to another fails the test.
        std::vector<std::string> warnings = study.warnings;
        warnings.insert(warnings.end(), study.locusWarnings.begin(), study.locusWarnings.end());
        const std::vector<std::string> nests = nest_warnings(study);
        warnings.insert(warnings.end(), nests.begin(), nests.end());
        EXPECT_EQ(warnings, c.warnings);
    }
}

// Without the option that settles it, each shape is refused with words that
// name the way out; so is an option that names nothing in the table.
TEST(FamilyTables, AmbiguousOrMissingColumnsNameTheWayOut) {
    // Five individuals plus the twelve references. Each case is refused, so only the refusal's
    // text is checked.
    const std::string genotypes = genotypes_of({"F1", "M1", "S1", "F03", "O01"});
    // Each case pairs a table and its options with the whole refusal text. The message must name
    // the option that settles it and, where it can, give an example built from the table's own
    // column names.
    const struct {
        const char* what;
        Families in;
        const char* message;
    } cases[] = {
        {"a mother and a father column",
         {genotypes, "year,nest,chick,mother,father\n2015,N01,S1,F1,M1\n", "", ""},
         "families.csv:1: the header has a mother column (\"mother\") and a father column (\"father\"): give "
         "--family-columns OFFSPRING,CANDIDATE[,NEST] naming the columns to use, as --family-columns chick,mother,nest"},
        {"BestCluster without the option",
         {genotypes, "ClusterIndex Probability OffspringID FatherID MotherID\n1 1.0 O01 *1 F03\n", "", ""},
         "families.csv:1: the header has a mother column (\"MotherID\") and a father column (\"FatherID\"): give "
         "--family-columns OFFSPRING,CANDIDATE[,NEST] naming the columns to use, as --family-columns "
         "OffspringID,MotherID,ClusterIndex"},
        {"a role table without --candidate-role",
         {genotypes, "brood,individual,type\nb1,F1,F\nb1,M1,M\nb1,S1,offspring\n", "", ""},
         "families.csv: a table of individuals by role (roles F, M, offspring): give --candidate-role VALUE to make "
         "each individual of that role a candidate for the offspring of its brood"},
        {"a role that no one has",
         {genotypes, "brood,individual,type\nb1,F1,F\nb1,S1,offspring\n", "", "mother"},
         "families.csv: a table of individuals by role (roles F, offspring): no individual has the role \"mother\": "
         "give --candidate-role as one of these to make each individual of that role a candidate for the offspring "
         "of its brood"},
        {"no candidate column", {genotypes, "chick,site\nS1,north\n", "", ""},
         "families.csv:1: no candidate column among \"chick\", \"site\": name it as one of mother, dam, father, sire, "
         "candidate, parent, MotherID, or give --family-columns OFFSPRING,CANDIDATE[,NEST] naming the columns to use; "
         "or, for a table of individuals each with a role, give --candidate-role CODE and --offspring-role CODE with "
         "--family-columns INDIVIDUAL,ROLE,BROOD"},
        {"two offspring columns", {genotypes, "seed,seedling,mother\nS1,S1,F1\n", "", ""},
         "families.csv:1: several columns may be the offspring (\"seed\" and \"seedling\"): give --family-columns "
         "OFFSPRING,CANDIDATE[,NEST] naming the columns to use"},
        {"no offspring with a candidate", {genotypes, "chick,mother\nS1,NA\nO01,UNK\n", "", ""},
         "families.csv: no offspring has a candidate (every one is NA, UNK, unknown, ?, -, 0 or empty, or of no "
         "candidate role): name the candidates, or give --family-columns for the right column"},
        {"an empty header cell named by its name: its number is the way",
         {genotypes, "\"\",mother,brood\nS1,F1,b1\n", "\"\",mother", ""},
         "families.csv:1: --family-columns cannot name an empty header cell by its name: name that column by its "
         "number (column 1 here), as --family-columns 1,..."},
        {"an empty header cell named, where the header has none",
         {genotypes, "chick,mother\nS1,F1\n", "\"\",mother", ""},
         "families.csv:1: --family-columns cannot name an empty header cell by its name: name that column by its "
         "number, as --family-columns 1,2,3"},
        {"--family-columns naming a column the header lacks", {genotypes, "chick,mother\nS1,F1\n", "chick,dam", ""},
         "families.csv:1: --family-columns names the column \"dam\", which the header lacks: its columns are "
         "\"chick\", \"mother\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LabStudy study;
        std::string message;
        // The reader must return false, and the message is compared whole.
        EXPECT_FALSE(read_lab_study(sources_of(c.in), study, message));
        EXPECT_EQ(message, c.message);
    }
}

// Tables as this round's published studies keep them, each with the
// options a user gives: role tables with codes and with a social parent's
// column, families kept a season a file, and the slips that must be
// refused or warned of rather than run as something else.
TEST(FamilyTables, RoleTablesSeasonsAndSlipsAsPublished) {
    // An empty nests list means the case is refused with message; otherwise message is empty. Only
    // the study's own warnings are compared here, not those of loci or nests.
    const struct {
        const char* what;
        Families in;
        std::vector<std::string> nests;     // empty: refused with `message`
        std::vector<std::string> warnings;  // the study's, in order, when read
        std::string message;
    } cases[] = {
        {"hiphop's individuals: a social.parent column is no candidate column once type holds offspring",
         {genotypes_of({"f1", "m1", "c1", "c2", "f2", "c3"}),
          "brood,individual,type,social.parent,year\n"
          "1,f1,mother,NA,2015\n1,m1,father,NA,2015\n1,c1,offspring,f1,2015\n1,c2,Offspring,f1,2015\n"
          "2,f2,mother,NA,2016\n2,c3,offspring,NA,2016\n",
          "", "MOTHER"},
         {"1/f1: c1 c2", "2/f2: c3"},
         {},
         ""},
        {"a seal study's factors: an empty first header cell, roles as codes, columns by number",
         {genotypes_of({"AG01", "AG02", "AG03", "AG04"}),
          "\"\",\"colony\",\"family\",\"age\"\n\"AG01\",\"SSB\",\"f1\",1\n\"AG02\",\"SSB\",\"f1\",2\n"
          "\"AG03\",\"SSB\",\"f2\",1\n\"AG04\",\"SSB\",\"f2\",2\n",
          "1,4,3", "1", "2"},
         {"f1/AG01: AG02", "f2/AG03: AG04"},
         {},
         ""},
        {"two families tables, one a season: both read, each named in its own messages",
         {genotypes_of({"F1", "F2", "S1", "S2", "S3"}), "seed,mother\nS1,F1\nS2,F1\n", "", "", "", "seed,mother\nS3,F2\nS4,NA\n"},
         {"F1: S1 S2", "F2: S3"},
         {"families-2.csv: 1 offspring has no candidate (NA, UNK, unknown, ?, -, 0 or an empty cell) and is left out: S4"},
         ""},
        {"one brood in two families tables: run as one nest, and said",
         {genotypes_of({"F1", "S1", "S2", "S3"}), "seed,mother\nS1,F1\nS2,F1\n", "", "", "", "seed,mother\nS3,F1\n"},
         {"F1: S1 S2 S3"},
         {"nest F1 takes its rows from families-2.csv (1 row) and families.csv (2 rows): they are run as one nest; if "
          "they are two broods, give them different nest names"},
         ""},
        {"one families table given twice: refused, not every row listed again",
         {genotypes_of({"F1", "S1"}), "seed,mother\nS1,F1\n", "", "", "", "seed,mother\nS1,F1\n"},
         {},
         {},
         "families.csv and families-2.csv are the same table given twice to --families: give it once"},
        {"a brood split by an NA nest: run as two nests, and said",
         {genotypes_of({"F1", "S1", "S2", "S3"}), "seed,mother,nest\nS1,F1,N3\nS2,F1,N3\nS3,F1,NA\n", "", ""},
         {"N3: S1 S2", "F1: S3"},
         {"families.csv: candidate F1 has 2 offspring in nest N3 and 1 with no nest (NA or empty), which form a nest of "
          "their own named F1: give them their nest if they are one brood"},
         ""},
        {"IDchick and IDmother: names that end in the word",
         {genotypes_of({"F1", "S1", "S2"}), "IDchick;IDmother\nS1;F1\nS2;F1\n", "", ""},
         {"F1: S1 S2"},
         {},
         ""},
        {"two columns that may be the nest",
         {genotypes_of({"F1", "S1"}), "chick,mother,nest,brood\nS1,F1,n1,b1\n", "", ""},
         {},
         {},
         "families.csv:1: several columns may be the nest (\"nest\" and \"brood\"): give --family-columns "
         "OFFSPRING,CANDIDATE[,NEST] naming the columns to use"},
        {"an offspring named as its own candidate",
         {genotypes_of({"F1", "S1", "S2"}), "seed,mother\nS1,F1\nS2,S2\n", "", ""},
         {},
         {},
         "families.csv:3: offspring S2 is named as its own candidate: give its candidate parent's ID in column "
         "\"mother\", or NA if it has none"},
        {"one column named twice, once by name and once by number",
         {genotypes_of({"F1", "S1"}), "seed,mother\nS1,F1\n", "seed,1", ""},
         {},
         {},
         "families.csv:1: --family-columns names column 1 twice (as \"seed\" and \"1\"): give each of the offspring, "
         "the candidate and the nest a column of its own"},
        {"a role table's individual in both roles of its brood",
         {genotypes_of({"F1", "S1"}), "brood,individual,type\nb1,F1,F\nb1,F1,offspring\nb1,S1,offspring\n", "", "F"},
         {},
         {},
         "families.csv:3: F1 is both an offspring and a candidate (F) of brood b1 (line 2): give each individual one "
         "role in its brood"},
        {"a families table with a header and no rows",
         {genotypes_of({"F1", "S1"}), "seed,mother\r\n", "", ""},
         {},
         {},
         "families.csv: the families table has no rows under its header: give a table with an offspring ID and its "
         "candidate's ID on each row"},
        {"the offspring's role named but absent",
         {genotypes_of({"F1", "S1"}), "id,type,brood\nF1,1,b\nS1,3,b\n", "1,2,3", "1", "2"},
         {},
         {},
         "families.csv: no individual has the offspring's role \"2\" (roles 1, 3): give --offspring-role as one of these"},
        {"a quoted ID with a trailing blank is shown quoted",
         {genotypes_of({"F1", "S1", "S2"}), "seed,mother\nS1,\"F1 \"\nS2,F1\n", "", ""},
         {"F1 : refused: families.csv:2: candidate \"F1 \" has no genotype in any table: add its row, or correct its ID",
          "F1: S2"},
         {},
         ""},
        {"the offspring's table forgotten: said once, not as every nest run on no offspring",
         {genotypes_of({"F1", "F2"}), "seed,mother\nS1,F1\nS2,F1\nS3,F2\n", "", ""},
         {},
         {},
         "no offspring named in the families has a genotype: none of the 3 offspring rows (the first, S1 at "
         "families.csv:2) is in genotypes.csv: give the offspring's genotype table too (--genotypes may be given once "
         "for each table), or correct the IDs"},
        {"the candidates' table forgotten: the cause named, not the reference",
         {genotypes_of({"S1", "S2", "S3"}), "seed,mother\nS1,F1\nS2,F1\nS3,F2\n", "", ""},
         {},
         {},
         "no candidate named in the families has a genotype: none of the 2 candidates (the first, F1 at "
         "families.csv:2) is in genotypes.csv: give the candidates' genotype table too (--genotypes may be given once "
         "for each table), or correct the IDs"},
        {"a role code column named as the candidate, with no roles given",
         {genotypes_of({"F1", "S1", "S2"}), "id,role,brood\nF1,1,N1\nS1,2,N1\nS2,2,N1\n", "1,2,3", ""},
         {},
         {},
         "families.csv:2: the candidate column holds only 1, 2, which look like role codes, not IDs: if the table "
         "gives each individual's role, name the codes with --candidate-role CODE and --offspring-role CODE"},
        {"one nest's offspring all without genotypes: that nest refused, not run on no offspring",
         {genotypes_of({"F1", "F2", "S1"}), "seed,mother\nS1,F1\nS8,F2\nS9,F2\n", "", ""},
         {"F1: S1",
          "F2: refused: nest F2 has no typed offspring, so it has no estimate: families.csv:3: offspring S8 has no "
          "genotype in any table: the nest runs without it (and 1 more)"},
         {},
         ""},
        {"a role option on a table of pairs is refused, not ignored",
         {genotypes_of({"F1", "S1"}), "S1,F1\n", "", "mother"},
         {},
         {},
         "families.csv: --candidate-role is for a table of individuals by role, but this table was read as the "
         "offspring first, then the candidate: leave the role options out, or give --family-columns INDIVIDUAL,ROLE,BROOD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LabStudy study;
        std::string message;
        const bool read = read_lab_study(sources_of(c.in), study, message);
        // Reading succeeds exactly when no message is expected. A refused case stops here, and its
        // study is not examined.
        EXPECT_EQ(read, c.message.empty()) << message;
        EXPECT_EQ(message, c.message);
        if (!read) continue;
        EXPECT_EQ(nests_of(study), c.nests);
        EXPECT_EQ(study.warnings, c.warnings);
    }
}

// PLINK's .fam as a families table: the offspring by IID, the mother or the
// father as the candidate by --candidate-role, founders (parent 0) as the
// reference; without a role, refused with the choice.
TEST(FamilyTables, APlinkFamNamesBothParentsAndTheRoleChooses) {
    // Columns follow PLINK .fam: FID, IID, PAT, MAT, sex, phenotype. S1 and S2 have father M1 and
    // mother F1, and S3 has mother F1 only, so the mother role gives one nest of three and the
    // father role one nest of two.
    const std::string fam = "f1 F1 0 0 2 -9\nf1 M1 0 0 1 -9\nf1 S1 M1 F1 0 -9\nf1 S2 M1 F1 0 -9\nf2 S3 0 F1 0 -9\n";
    const struct {
        const char* role;
        std::vector<std::string> nests;
        const char* message;
    } cases[] = {
        {"mother", {"F1: S1 S2 S3"}, ""},
        {"Father", {"M1: S1 S2"}, ""},
        {"", {}, "kin.fam: a PLINK .fam names both parents of each individual (PAT and MAT): choose the candidates with "
                 "--candidate-role mother or --candidate-role father"},
    };
    // The role is matched without regard to case, as "Father" shows. With no role, the table is
    // refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        // The families are then replaced by kin.fam, the name the refusal quotes.
        LabSources sources = sources_of(Families{genotypes_of({"F1", "M1", "S1", "S2", "S3"}), "", "", c.role});
        sources.families = {NamedText{"kin.fam", fam}};
        LabStudy study;
        std::string message;
        // Reading succeeds exactly when the case expects no message.
        EXPECT_EQ(read_lab_study(sources, study, message), *c.message == '\0') << message;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(nests_of(study), c.nests);
        if (*c.message == '\0') {
            EXPECT_EQ(study.referenceCount, 14);  // F1, M1 and the 12 others; S3 has a mother
        }
    }
}

// One SNP typed in a few reference individuals sets both computed sample
// sizes for every locus: warned, in every nest's warnings too.
TEST(FamilyTables, OnePoorlyTypedLocusSettingTheSampleSizesIsWarned) {
    std::string table = "ID\tsnp1\tsnp2\tsnp3\tsnp4\n";
    // Forty rows: F1, S1, then R3..R40. snp1 to snp3 are typed in every row; snp4 is typed only
    // where i is a multiple of 9, that is in R9, R18, R27 and R36.
    for (int i = 1; i <= 40; ++i) {
        const std::string id = i == 1 ? "F1" : i == 2 ? "S1" : "R" + std::to_string(i);
        // Each cell is a code 0, 1 or 2. S1 is the only offspring, so the other 39 rows make the
        // reference, which gives the median of 39 and the 4 of snp4.
        table += id + "\t" + std::to_string(i % 3) + "\t" + std::to_string((i + 1) % 3) + "\t" +
                 std::to_string((i / 2) % 3) + "\t" + (i % 9 == 0 ? std::to_string(i % 2) : "NA") + "\n";
    }
    Families in{table, "seed,mother\nS1,F1\n", "", ""};
    LabSources sources = sources_of(in);
    // Dosage layout: one column for each SNP holding one code, unlike the two allele columns of
    // the other tests.
    sources.layout = LabLayout::Dosage;
    LabStudy study;
    std::string message;
    ASSERT_TRUE(read_lab_study(sources, study, message)) << message;
    // The first sample size comes from the poorest locus, 4, not from the median of 39.
    EXPECT_EQ(study.firstSampleSize, 4);
    const std::string warning = "locus snp4 is typed in 4 reference individuals, against a median of 39 over loci: both "
                                "sample sizes are 4, from snp4 alone; give --sample-sizes N1 N2, or leave out the "
                                "poorly typed loci";
    EXPECT_NE(std::find(study.locusWarnings.begin(), study.locusWarnings.end(), warning), study.locusWarnings.end());
    auto data = std::make_unique<DataSet>();
    std::vector<std::string> warnings;
    // build_lab_nest must carry the same locus warning into the nest's own warnings.
    ASSERT_TRUE(build_lab_nest(study, study.nests[0], *data, warnings, message)) << message;
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), warning), warnings.end());
}

// A table whose IDs were typed twice over: every conflict in one refusal,
// each ID with its lines: 22 all named, and of 27 the first 25.
TEST(FamilyTables, EveryConflictingDuplicateInOneRefusal) {
    for (const int duplicates : {22, 27}) {
        SCOPED_TRACE(duplicates);
        std::string table = "ID,Ha,Ha_2\n";
        for (int i = 1; i <= duplicates; ++i) table += "B" + std::to_string(i) + ",150,152\n";
        table += "S1,150,150\n";
        for (int i = 1; i <= duplicates; ++i) table += "B" + std::to_string(i) + ",150,154\n";
        table += "B3,150,152\n";  // the same genotype again: a warning, not a conflict
        Families in{table, "S1,B1\n", "", ""};
        LabStudy study;
        std::string message;
        // Every conflicting ID is gathered before the refusal, so the count that opens the message
        // is the full 22 or 27 even when the list stops at 25.
        EXPECT_FALSE(read_lab_study(sources_of(in), study, message));
        // A short first line, then one ID a line.
        std::string expected = std::to_string(duplicates) +
                               " IDs have rows with different genotypes: give each individual one row, or distinct IDs:";
        for (int i = 1; i <= std::min(duplicates, 25); ++i) {
            expected += "\n  B" + std::to_string(i) + " at genotypes.csv:" + std::to_string(i + 1) +
                        " and genotypes.csv:" + std::to_string(i + duplicates + 2);
        }
        // For 27, the list stops at B25 and ends with "and 2 more".
        if (duplicates > 25) expected += "\n  and " + std::to_string(duplicates - 25) + " more";
        EXPECT_EQ(message, expected);
    }
}

TEST(FamilyTables, AShortRowWithoutAHeaderIsRefused) {
    // Without a header, the widest row, 5 cells, sets the width, and a row of 4 or 3 cells is
    // refused at its line. Empty trailing cells that are written out still count as cells, and
    // with a header the short row is read.
    const struct {
        const char* what;
        std::string table;
        const char* message;  // empty: read
    } cases[] = {
        {"one cell short", "F1,150,152,88,90\nS1,150,150,88\nS2,152,152,90,90\n",
         "genotypes.csv:2: 4 cells where the widest row has 5: in a table without a header every row needs every "
         "column; write an untyped allele as 0 or NA, or add a header row naming the loci"},
        {"a locus short", "F1,150,152,88,90\nS1,150,150\nS2,152,152,90,90\n",
         "genotypes.csv:2: 3 cells where the widest row has 5: in a table without a header every row needs every "
         "column; write an untyped allele as 0 or NA, or add a header row naming the loci"},
        {"trailing empty cells written out", "F1,150,152,88,90\nS1,150,150,,\nS2,152,152,90,90\n", ""},
        {"a header: trailing cells may be left off", "ID,A,A_2,B,B_2\nF1,150,152,88,90\nS1,150,150\nS2,152,152,90,90\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same families in every case, so only the genotype table's shape decides.
        Families in{c.table, "S1,F1\nS2,F1\n", "", ""};
        LabStudy study;
        std::string message;
        EXPECT_EQ(read_lab_study(sources_of(in), study, message), *c.message == '\0');
        EXPECT_EQ(message, c.message);
    }
}

// Ten typed reference individuals are enough; nine are warned.
TEST(FamilyTables, TheFewReferenceBoundIsTen) {
    for (const int typed : {9, 10}) {
        SCOPED_TRACE(typed);
        std::string table = "ID,L1,L1_2\nF1,150,152\nS1,150,150\n";
        // S1 is the offspring, so the reference is F1 plus R1..R(typed-1): typed individuals in
        // all, and 9 is one short of ten. Alleles of 150, 152 and 154 keep L1 polymorphic.
        for (int r = 1; r < typed; ++r) table += "R" + std::to_string(r) + "," + std::to_string(150 + 2 * (r % 3)) + ",152\n";
        Families in{table, "S1,F1\n", "", ""};
        LabStudy study;
        std::string message;
        ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
        // referenceTyped counts the reference individuals typed at the locus, which here is
        // exactly the loop's typed value.
        EXPECT_EQ(study.loci[0].referenceTyped, typed);
        EXPECT_EQ(study.locusWarnings,
                  typed < 10 ? std::vector<std::string>{"locus L1: frequencies from only 9 typed reference individuals"}
                             : std::vector<std::string>{});
    }
}

// Up to five weak loci are named a line each; more, in one line, the
// fewest first.
TEST(FamilyTables, ManyWeakLociInOneLine) {
    for (const int loci : {5, 6}) {
        SCOPED_TRACE(loci);
        // Locus k is typed in the candidate and in R1 .. R(k+1): k + 2 reference individuals.
        std::string table = "ID";
        for (int k = 1; k <= loci; ++k) table += ",L" + std::to_string(k) + ",L" + std::to_string(k) + "_2";
        table += "\n";
        for (const char* id : {"F1", "S1"}) {
            table += id;
            for (int k = 1; k <= loci; ++k) table += ",150,152";
            table += "\n";
        }
        // Eight reference rows, R1..R8. Locus k is NA beyond R(k+1), so L1 has 3 typed and L6 has
        // 8, all under ten.
        for (int r = 1; r <= 8; ++r) {
            table += "R" + std::to_string(r);
            for (int k = 1; k <= loci; ++k) table += r <= k + 1 ? ",152,154" : ",NA,NA";
            table += "\n";
        }
        Families in{table, "S1,F1\n", "", ""};
        LabStudy study;
        std::string message;
        ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
        std::vector<std::string> expected;
        // Five weak loci get one line each, in locus order. For six, the single line lists five
        // loci and counts the sixth as "and 1 more".
        if (loci == 5) {
            for (int k = 1; k <= 5; ++k) {
                expected.push_back("locus L" + std::to_string(k) + ": frequencies from only " + std::to_string(k + 2) +
                                   " typed reference individuals");
            }
        } else {
            expected.push_back("6 loci: frequencies from fewer than 10 typed reference individuals (L1 3, L2 4, L3 5, "
                               "L4 6, L5 7 and 1 more)");
        }
        EXPECT_EQ(study.locusWarnings, expected);
    }
}

// A reference of two and a monomorphic locus: warned for the study, and
// the last warnings of every nest, so that each row of the table has them.
TEST(FamilyTables, LociThatSayLittleAreWarnedInEveryNest) {
    // S1 is the offspring, so the reference is F1, F2 and R1: 3 typed at L1 and L2, and 2 at L3,
    // where F2 is NA. Every L2 allele is 88.
    const std::string table = "ID,L1,L1_2,L2,L2_2,L3,L3_2\n"
                              "F1,150,152,88,88,7,9\nF2,152,154,88,88,NA,NA\nR1,150,150,88,88,7,7\n"
                              "S1,150,156,88,88,7,9\n";
    Families in{table, "S1,F1\n", "", ""};
    LabStudy study;
    std::string message;
    ASSERT_TRUE(read_lab_study(sources_of(in), study, message)) << message;
    const std::vector<std::string> expected = {
        "locus L1: frequencies from only 3 typed reference individuals",
        "locus L2: frequencies from only 3 typed reference individuals",
        "locus L3: frequencies from only 2 typed reference individuals",
        "locus L2: monomorphic (allele 88 only), so it cannot exclude any offspring"};
    EXPECT_EQ(study.locusWarnings, expected);
    DataSet data;
    std::vector<std::string> warnings;
    ASSERT_TRUE(build_lab_nest(study, study.nests[0], data, warnings, message)) << message;
    // The study's locus warnings must be the nest's last warnings, in the same order. Any earlier
    // nest warnings are not checked.
    ASSERT_GE(warnings.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(warnings.end() - static_cast<long>(expected.size()), warnings.end()), expected);
}

// The one entry takes a table as text or as cells already split, as a data
// frame gives them: the same study, and the same refusal with its place.
TEST(FamilyTables, TablesGivenAsCellsReadAsTheirText) {
    // Splits a text with read_cell_table into a NamedText of cells under the same name, so the
    // file names in messages match those of the text route.
    const auto as_cells = [](const NamedText& text) {
        NamedText cells;
        cells.name = text.name;
        cells.asCells = true;
        std::string message;
        EXPECT_TRUE(read_cell_table(text.name, text.text, cells.cells, message)) << message;
        return cells;
    };
    // The allele 152.5 makes this genotype table one the reader refuses, so the loop compares a
    // refusal as well as a successful read.
    const std::string refused = "ID,Ha,Ha_2\nF1,152,156\nS1,152.5,160\n";
    for (const std::string& genotypes : {genotypes_of({"F1", "S1", "S2"}), refused}) {
        Families in{genotypes, "chick,dam,brood\nS1,F1,b1\nS2,NA,b1\n", "", ""};
        const LabSources fromText = sources_of(in);
        LabSources fromCells = fromText;
        fromCells.genotypes[0] = as_cells(fromText.genotypes[0]);
        fromCells.families = {as_cells(fromText.families[0])};
        LabStudy a, b;
        std::string messageA, messageB;
        // Both routes must agree on success, message, nests, warnings and notes.
        EXPECT_EQ(read_lab_study(fromText, a, messageA), read_lab_study(fromCells, b, messageB));
        EXPECT_EQ(messageA, messageB);
        EXPECT_EQ(nests_of(a), nests_of(b));
        EXPECT_EQ(a.warnings, b.warnings);
        EXPECT_EQ(a.notes, b.notes);
    }
}

}  // namespace
