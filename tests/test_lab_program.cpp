// The lab's files through the built program: the example study's rows
// against its own --write-nests run by the classic route, --check's
// account, --details by name, a refused nest among good ones, usage errors
// and files that cannot be opened; and the classic route's warning for a
// missing code that is also an allele.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

// Runs the built program in the given folder with these arguments; every test goes through this
// one call, so the program's path is named in one place.
ProgramRun nestprop(const std::string& folder, const std::vector<std::string>& arguments) {
    return run_program(NESTPROP_PROGRAM, folder, arguments);
}

// The example study copied into a scratch folder.
std::string lab_example() {
    // A fresh scratch folder for each copy, so runs that write nests, tables or plots leave the
    // examples in the source tree as they are.
    const std::string folder = make_scratch_folder();
    for (const char* name : {"genotypes.csv", "families.csv", "frequencies.csv"}) {
        write_file(folder + "/" + name, read_file(std::string(NESTPROP_SOURCE_DIR) + "/examples/lab/" + name));
    }
    return folder;
}

// The table's rows without the header, each without its first column.
std::vector<std::string> rows_after_name(const std::string& table) {
    std::vector<std::string> rows;
    // The header ends at the first CRLF, and the +2 steps over those two bytes; only rows that end
    // in CRLF are collected, so a last row without one is not returned.
    size_t from = table.find("\r\n") + 2;
    for (size_t at; (at = table.find("\r\n", from)) != std::string::npos; from = at + 2) {
        const std::string row = table.substr(from, at - from);
        // The cut keeps the comma itself, so "F003,20261212,8" becomes ",20261212,8"; the routes
        // name the same nest differently ("F003" against a folder path), and only the rest of the
        // row is compared.
        rows.push_back(row.substr(row.find(',')));
    }
    return rows;
}

TEST(LabProgram, RowsEqualTheClassicRouteOnTheNestsItWrites) {
    // Both cases share this folder, so each case clears what the one before it wrote.
    const std::string folder = lab_example();
    const struct {
        const char* what;
        std::vector<std::string> options;
    } cases[] = {
        {"computed frequencies", {}},
        {"a frequency file, a tolerance, two jobs",
         {"--frequencies", "frequencies.csv", "--sample-sizes", "60", "58", "--tolerance", "1", "--jobs", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the second case's --write-nests would meet the first case's nests folder;
        // clearing it lets each case's nests come from its own run.
        std::filesystem::remove_all(folder + "/nests");
        // A fixed seed is given to both routes, so the two runs of each nest draw alike and their
        // rows can be compared byte for byte.
        std::vector<std::string> lab = {"--genotypes", "genotypes.csv", "--families", "families.csv", "--seed",
                                        "20261212", "--quiet", "--table", "lab.csv", "--write-nests", "nests"};
        lab.insert(lab.end(), c.options.begin(), c.options.end());
        const ProgramRun labRun = nestprop(folder, lab);
        ASSERT_EQ(labRun.exitStatus, 0) << labRun.errors;
        // The classic route takes nest folders as plain arguments and writes its own table,
        // classic.csv, beside the lab's.
        std::vector<std::string> classic = {"--missing", "-1", "--seed", "20261212", "--quiet", "--table", "classic.csv"};
        // Of the case's options only --tolerance and its value pass on: in the second case
        // "--frequencies frequencies.csv --sample-sizes 60 58 --tolerance 1 --jobs 2" gives the
        // classic route just "--tolerance 1", because neither the jobs' "2" nor the sizes match
        // "1". The frequencies come from the written nests.
        for (const std::string& option : c.options) {
            if (option == "--tolerance" || option == "1") classic.push_back(option);
        }
        // The nests are listed in the order the lab's table lists them, so the rows line up one
        // for one.
        for (const char* nest : {"nests/F003", "nests/F008", "nests/F015"}) classic.push_back(nest);
        const ProgramRun classicRun = nestprop(folder, classic);
        ASSERT_EQ(classicRun.exitStatus, 0) << classicRun.errors;
        const std::string labTable = read_file(folder + "/lab.csv");
        EXPECT_EQ(labTable.substr(0, labTable.find(',')), "nest");
        // F003's row gives the seed, then 8 loci and 12 offspring, the counts --check reports for
        // this study.
        EXPECT_NE(labTable.find("\r\nF003,20261212,8,12,"), std::string::npos);
        EXPECT_EQ(rows_after_name(labTable), rows_after_name(read_file(folder + "/classic.csv")));
        // Three nests, so an empty or one-row table cannot pass the equality above.
        EXPECT_EQ(rows_after_name(labTable).size(), 3u);
    }
}

// Past 25 loci: 41 microsatellites (tabs, no header, NA, a trailing tab)
// and 224 SNPs as a dosage matrix; each nest's row equals the classic
// route's on the files the run writes.
TEST(LabProgram, ManyLociAndSnpDosagesEqualTheClassicRoute) {
    // Both genotype tables are written from one draw, so the tab table and the dosage matrix
    // describe the same 40 individuals.
    const std::string folder = make_scratch_folder();
    Generator generator(41);
    // The dosage matrix's header begins with a quoted empty cell above the ID column, followed by
    // rs1001 to rs1224.
    std::string seals, snps = "\"\"";
    for (int l = 1; l <= 224; ++l) snps += ",\"rs" + std::to_string(1000 + l) + "\"";
    snps += "\r\n";
    std::string families = "pup,mother\n";
    for (int i = 0; i < 40; ++i) {
        // The first 8 individuals, F0 to F7, are mothers; the other 32, P8 to P39, are pups.
        const bool mother = i < 8;
        const std::string id = (mother ? "F" : "P") + std::to_string(i);
        seals += id;
        snps += "\"" + id + "\"";
        for (int l = 0; l < 41; ++l) {
            for (int copy = 0; copy < 2; ++copy) {
                // Each of a locus's two alleles is NA when below(30) draws 0; otherwise it is an
                // even size from 100 to 114.
                seals += generator.below(30) == 0 ? "\tNA" : "\t" + std::to_string(100 + 2 * generator.below(8));
            }
        }
        // Each SNP cell is NA when below(40) draws 0; otherwise it is a dosage of 0, 1 or 2.
        for (int l = 0; l < 224; ++l) snps += generator.below(40) == 0 ? ",NA" : "," + std::to_string(generator.below(3));
        // Every microsatellite row ends in a tab before its newline, while the dosage rows end in
        // CRLF.
        seals += "\t\n";
        snps += "\r\n";
        // Pup Pi's mother is F(i % 3), so only F0, F1 and F2 have pups and the study has three
        // nests; P8 gives 8 % 3 = 2, so F2's nest comes first.
        if (!mother) families += id + ",F" + std::to_string(i % 3) + "\n";
    }
    write_file(folder + "/seals.txt", seals);
    write_file(folder + "/snps.csv", snps);
    write_file(folder + "/families.csv", families);
    // The same families run over each genotype table in turn; table[1] tells them apart further
    // down ('e' in "seals.txt", 'n' in "snps.csv").
    for (const char* table : {"seals.txt", "snps.csv"}) {
        SCOPED_TRACE(table);
        // Cleared so the second table's nests are not written over the first table's.
        std::filesystem::remove_all(folder + "/nests");
        const ProgramRun lab = nestprop(folder, {"--genotypes", table, "--families", "families.csv", "--seed", "5",
                                                 "--quiet", "--table", "lab.csv", "--write-nests", "nests"});
        ASSERT_EQ(lab.exitStatus, 0) << lab.errors;
        // In the families' order: the first pup, P8, is F2's.
        const ProgramRun classic = nestprop(folder, {"--missing", "-1", "--seed", "5", "--quiet", "--table",
                                                     "classic.csv", "nests/F2", "nests/F0", "nests/F1"});
        ASSERT_EQ(classic.exitStatus, 0) << classic.errors;
        // Every column but the warnings, worded for each route's files: only
        // the lab's know how many reference individuals are behind the frequencies.
        const auto without_text = [](std::vector<std::string> rows) {
            for (std::string& row : rows) {
                // The cut keeps everything up to ",ok,," and drops the cell after it:
                // ",5,41,...,ok,,TEXT,a,nestprop ..." becomes ",5,41,...,ok,,,a", and everything
                // from ",nestprop " on is dropped too. When that cell is empty, find returns count
                // itself and nothing is cut.
                const size_t count = row.find(",ok,,") + 5;
                row = row.substr(0, count) + row.substr(row.find(',', count), row.find(",nestprop ") - row.find(',', count));
            }
            return rows;
        };
        const std::vector<std::string> rows = without_text(rows_after_name(read_file(folder + "/lab.csv")));
        EXPECT_EQ(rows, without_text(rows_after_name(read_file(folder + "/classic.csv"))));
        // Checked after the equality, so a mismatch is still reported in full before the count
        // stops the case.
        ASSERT_EQ(rows.size(), 3u);
        // rfind at position 0 tests a prefix: the first row begins with seed 5 and then the loci
        // read, 41 from seals.txt and 224 from snps.csv.
        EXPECT_EQ(rows[0].rfind(std::string(",5,") + (table[1] == 'e' ? "41" : "224") + ",", 0), 0u) << rows[0];
    }
}

// Broods past the classic 200, up to the capacity of 1,000 offspring: the
// lab's route equals the classic route on the files it writes; one past
// the capacity is a refused row in a study, a refusal naming the file in a
// nest folder, and a usage error in a design; never an abort.
TEST(LabProgram, BroodsUpToTheCapacityInEveryRoute) {
    const std::string folder = make_scratch_folder();
    // Each of the 2,262 individuals draws its alleles from this one generator, in the order the
    // rows are written.
    Generator generator(1000);
    const auto genotype = [&generator]() {
        std::string text;
        for (int l = 0; l < 4; ++l) {
            // Four loci, each with two even alleles from 100 to 110.
            text += "," + std::to_string(100 + 2 * generator.below(6)) + "," + std::to_string(100 + 2 * generator.below(6));
        }
        return text;
    };
    std::string genotypes = "ID,A_1,A_2,B_1,B_2,C_1,C_2,D_1,D_2\n";
    std::string families = "chick,mother\n";
    // R0 to R29 appear in no family, so they are the reference individuals behind the computed
    // frequencies.
    for (int r = 0; r < 30; ++r) genotypes += "R" + std::to_string(r) + genotype() + "\n";
    // Three mothers: 201 chicks passes the classic 200, 1000 is exactly the capacity, and 1001 is
    // one past it.
    for (const auto& [mother, brood] : {std::make_pair("M201", 201), std::make_pair("M1000", 1000),
                                        std::make_pair("M1001", 1001)}) {
        genotypes += std::string(mother) + genotype() + "\n";
        for (int i = 0; i < brood; ++i) {
            const std::string chick = std::string(mother) + "c" + std::to_string(i);
            genotypes += chick + genotype() + "\n";
            families += chick + "," + mother + "\n";
        }
    }
    write_file(folder + "/g.csv", genotypes);
    write_file(folder + "/f.csv", families);
    const ProgramRun lab = nestprop(folder, {"--genotypes", "g.csv", "--families", "f.csv", "--seed", "5", "--jobs",
                                             "2", "--quiet", "--table", "lab.csv", "--write-nests", "nests"});
    // Status 1: the oversized nest is refused while the other two still run and are written.
    EXPECT_EQ(lab.exitStatus, 1) << lab.errors;
    EXPECT_EQ(lab.errors, "nestprop: M1001: nest M1001 has 1001 offspring, but at most 1000 are read: split it into "
                          "smaller nests in the families' nest column\n");
    const std::string table = read_file(folder + "/lab.csv");
    // The refused nest keeps its row, with its seed, empty numeric cells, "refused" and the quoted
    // reason.
    EXPECT_NE(table.find("\r\nM1001,5,,,,,,,,,,refused,\"nest M1001 has 1001 offspring"), std::string::npos) << table;
    // The classic route is given only the two nests under the capacity; the refused one is left
    // out.
    const ProgramRun classic = nestprop(folder, {"--missing", "-1", "--seed", "5", "--jobs", "2", "--quiet", "--table",
                                                 "classic.csv", "nests/M201", "nests/M1000"});
    ASSERT_EQ(classic.exitStatus, 0) << classic.errors;
    std::vector<std::string> rows = rows_after_name(table);
    ASSERT_EQ(rows.size(), 3u);
    // The lab's third row is M1001's refusal; once it is dropped, the two rows that ran are
    // compared with the classic route's two.
    rows.pop_back();
    EXPECT_EQ(rows, rows_after_name(read_file(folder + "/classic.csv")));
    // M1000's row gives 4 loci and 1,000 offspring read.
    EXPECT_EQ(rows[1].rfind(",5,4,1000,", 0), 0u) << rows[1];

    // One offspring more in the nest folder.
    std::string genedata = read_file(folder + "/nests/M1000/genedata.txt");
    const size_t count = genedata.find("1000");
    ASSERT_NE(count, std::string::npos);
    genedata.replace(count, 4, "1001");
    // One more offspring row, eight zeros for four loci of two alleles, so the file holds as many
    // rows as its new count says.
    genedata += "0 0 0 0 0 0 0 0\n";
    write_file(folder + "/nests/M1000/genedata.txt", genedata);
    const ProgramRun folderRun = nestprop(folder, {"--missing", "-1", "--seed", "5", "--quiet", "nests/M1000"});
    EXPECT_EQ(folderRun.exitStatus, 1);
    EXPECT_NE(folderRun.errors.find("genedata.txt:1:"), std::string::npos) << folderRun.errors;
    // The classic route refuses the count itself, naming the accepted range, rather than aborting.
    EXPECT_NE(folderRun.errors.find("expected the number of offspring (a whole number from 0 to 1000), found \"1001\""),
              std::string::npos)
        << folderRun.errors;

    // A design of the capacity runs; one past it is a usage error.
    write_nest(folder, tiny_nest());
    // A design of exactly 1,000 offspring on 2 loci, one replicate, writes a row that starts with
    // 2 loci, 1000 offspring and "prior".
    const ProgramRun designed =
        nestprop(folder, {"--design", "--offspring", "1000", "--loci", "2", "--replicates", "1", "--seed", "3",
                          "--quiet", "--table", "d.csv"});
    EXPECT_EQ(designed.exitStatus, 0) << designed.errors;
    EXPECT_EQ(read_file(folder + "/d.csv").find("\r\n2,1000,prior,1,") != std::string::npos, true);
    const ProgramRun tooMany = nestprop(folder, {"--design", "--offspring", "1001", "--quiet"});
    // Status 2 marks a usage error, distinct from status 1 for a refused file or nest.
    EXPECT_EQ(tooMany.exitStatus, 2);
    EXPECT_EQ(tooMany.errors.rfind("nestprop: --offspring: \"1001\" is not a nest size from 1 to 1000\n", 0), 0u)
        << tooMany.errors;
}

TEST(LabProgram, CheckTellsWhatWasReadAndSummarisesEachLocus) {
    const std::string folder = lab_example();
    // --check reads and reports; it runs no nest.
    const ProgramRun run =
        nestprop(folder, {"--genotypes", "genotypes.csv", "--families", "families.csv", "--check"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    // Each line is searched for on its own, so other lines may come between or around them.
    for (const char* expected : {
             "Read genotypes.csv: comma-separated, a header row, two columns per locus; 8 loci, 75 individuals\n",
             "Read families.csv: comma-separated, a header row, offspring in \"Seed\", candidate in \"Mother\"; 39 "
             "offspring\n",
             "Frequencies: computed from 36 reference individuals, the individuals that no family names as an "
             "offspring\n",
             "Sample sizes: 32 and 32 (the fewest reference individuals typed at any locus)\n",
             "Locus  Alleles  Typed      He  Offspring alleles not listed\n",
             "Pa01         6     32  0.7456  -\n",
             "== F003\n",
             "Untyped genotypes: 5 of 96 offspring genotypes; the candidate at locus 6\n",
         }) {
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\nin\n" << run.output;
    }
    // "Data read in." is printed as a nest runs under --details, so its absence shows --check ran
    // none.
    EXPECT_EQ(run.output.find("Data read in."), std::string::npos);
}

// A role table from the command line: --check says how it was read, and
// each candidate's nest is named by its brood; the option from the
// families' own column names, with --family-columns.
TEST(LabProgram, RoleTablesAndFamilyColumnsFromTheCommandLine) {
    const std::string folder = lab_example();
    // Candidates have role F and offspring role "offspring"; only --candidate-role is given, and
    // the check below reports how the other role was found.
    write_file(folder + "/roles.csv", "brood,individual,type\nb1,F003,F\nb1,F003-s01,offspring\nb1,F003-s02,offspring\n"
                                      "b2,F008,F\nb2,F008-s01,offspring\n");
    const ProgramRun check = nestprop(folder, {"--genotypes", "genotypes.csv", "--families", "roles.csv",
                                               "--candidate-role", "F", "--check"});
    // Status 1 is the refusal; 0 or 3 (a check with warnings) both pass.
    EXPECT_NE(check.exitStatus, 1) << check.errors;
    EXPECT_NE(check.output.find("Read roles.csv: comma-separated, a header row, individuals by role: brood in "
                                "\"brood\", ID in \"individual\", role in \"type\"; roles F, offspring, candidates of "
                                "role F, offspring of role offspring; 3 offspring and candidate pairs\n"),
              std::string::npos)
        << check.output;
    const ProgramRun run = nestprop(folder, {"--genotypes", "genotypes.csv", "--families", "roles.csv",
                                             "--candidate-role", "F", "--seed", "3", "--quiet", "--table", "-"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    // A role table's nest is named brood/candidate: b1/F003 with 2 offspring, b2/F008 with 1.
    EXPECT_NE(run.output.find("\r\nb1/F003,3,8,2,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\r\nb2/F008,3,8,1,"), std::string::npos) << run.output;
    // Year, Clutch and Father columns too; the father is NA, and --family-columns picks the chick,
    // the mother and the clutch as the nest.
    write_file(folder + "/nests.csv", "Year,Clutch,Chick,Mother,Father\n2016,c1,F003-s01,F003,NA\n"
                                      "2016,c1,F003-s02,F003,NA\n");
    const ProgramRun named = nestprop(folder, {"--genotypes", "genotypes.csv", "--families", "nests.csv",
                                               "--family-columns", "chick,mother,clutch", "--seed", "3", "--quiet",
                                               "--table", "-"});
    EXPECT_EQ(named.exitStatus, 0) << named.errors;
    // The nest is named by its clutch value, c1, and holds both chicks.
    EXPECT_NE(named.output.find("\r\nc1,3,8,2,"), std::string::npos) << named.output;
}

// A reference of two: warned in --check (exit status 3) and in each row's
// warning text, and once on standard error.
TEST(LabProgram, AReferenceOfTwoIsWarnedInCheckAndInTheTable) {
    const std::string folder = make_scratch_folder();
    // Loci are paired as L1 and L1_2; the lines end in CRLF.
    write_file(folder + "/g.csv", "ID,L1,L1_2,L2,L2_2,L3,L3_2\r\nF1,150,152,88,90,7,9\r\nR1,152,154,90,92,9,9\r\n"
                                  "S1,150,154,88,92,7,7\r\nS2,152,152,90,90,9,7\r\n");
    // S1 and S2 are offspring, so the reference is F1 and R1 alone, two individuals.
    write_file(folder + "/f.csv", "seed,mother\r\nS1,F1\r\nS2,F1\r\n");
    const char* warning = "every locus: frequencies from only 2 typed reference individuals (the individuals that no "
                          "family names as an offspring): give --frequencies from a larger sample, or "
                          "--frequencies-from TABLE";
    const ProgramRun check = nestprop(folder, {"--genotypes", "g.csv", "--families", "f.csv", "--check"});
    // --check ends with status 3 when it warns, where a run that warns still ends with 0.
    EXPECT_EQ(check.exitStatus, 3) << check.errors;
    EXPECT_NE(check.output.find(std::string("warning: ") + warning + "\n"), std::string::npos) << check.output;
    const ProgramRun run = nestprop(folder, {"--genotypes", "g.csv", "--families", "f.csv", "--seed", "2", "--quiet",
                                             "--table", "-"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    // Standard error holds the warning exactly once, nothing more, though every row carries it.
    EXPECT_EQ(run.errors, std::string("warning: ") + warning + "\n");
    EXPECT_NE(run.output.find(warning), std::string::npos) << run.output;
}

TEST(LabProgram, DetailsNameOffspringAndLoci) {
    const std::string folder = lab_example();
    // One job and --no-wait, with --details printing each nest's account to standard output.
    const ProgramRun run = nestprop(folder, {"--genotypes", "genotypes.csv", "--families", "families.csv", "--seed",
                                             "3", "--details", "--no-wait", "--jobs", "1"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.output.find("== F003 (seed 3)\nData read in.\n"), std::string::npos);
    // A locus where the candidate is untyped is listed as left out, with the reason.
    EXPECT_NE(run.output.find("Pa18   -          left out: the candidate is untyped\n"), std::string::npos) << run.output;
    // Each offspring line names the offspring and a locus, flagged when the evidence rests on one
    // locus only.
    EXPECT_NE(run.output.find(" F003-s02  no                 7  Pa22   <- one locus only"), std::string::npos);
}

TEST(LabProgram, ARefusedNestIsARowAndTheOthersRun) {
    const std::string folder = make_scratch_folder();
    // A tab-separated table: M2 carries allele 170 at Hac1, which q.txt does not list.
    write_file(folder + "/g.txt",
               "ID\tHac1\tHac1_2\tHac2\tHac2_2\nM1\t152\t156\t88\t90\nM2\t152\t170\t88\t88\n"
               "S1\t152\t160\t90\t90\nS2\t160\t160\t88\t88\nS3\t156\t152\t90\t88\n");
    // S9 is named as M1's offspring but has no genotype row.
    write_file(folder + "/f.csv", "Seed,Mother\r\nS1,M1\r\nS9,M1\r\nS2,M2\r\nS3,M1\r\n");
    // Each locus is a line of its name and alleles, then a line of their frequencies in the same
    // order.
    write_file(folder + "/q.txt", "Hac1 152 156 160\n0.5 0.3 0.2\nHac2 88 90\n0.6 0.4\n");
    const ProgramRun run = nestprop(folder, {"--genotypes", "g.txt", "--families", "f.csv", "--frequencies", "q.txt",
                                             "--sample-sizes=40,40", "--seed", "9", "--table", "-", "--quiet"});
    // Status 1 because M2's nest is refused, though M1's runs.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors,
              "warning: M1: f.csv:3: offspring S9 has no genotype in any table: the nest runs without it\n"
              "nestprop: M2: g.txt:3: allele 170 of candidate M2 at locus Hac1 is not in q.txt: add it, or compute "
              "the frequencies from the adults\n");
    // M1 runs with 2 loci and 2 offspring: S1 and S3, without S9.
    EXPECT_NE(run.output.find("\r\nM1,9,2,2,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\r\nM2,9,,,,,,,,,,refused,\"g.txt:3: allele 170"), std::string::npos) << run.output;
}

TEST(LabProgram, UsageErrorsAndUnreadableFiles) {
    const std::string folder = lab_example();
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        // 2 for a usage error, 1 for a file that cannot be read or is refused.
        int status;
        const char* errors;
    } cases[] = {
        {"frequencies without sample sizes",
         {"--genotypes", "genotypes.csv", "--families", "families.csv", "--frequencies", "frequencies.csv"}, 2,
         "nestprop: --frequencies needs --sample-sizes N1 N2: the numbers of individuals behind the frequencies\n"
         "Try 'nestprop --help' for more information.\n"},
        {"families without genotypes", {"--families", "families.csv"}, 2,
         "nestprop: --families goes with --genotypes FILE, the lab's genotype table\n"
         "Try 'nestprop --help' for more information.\n"},
        {"a nest folder with the lab's files", {"--genotypes", "genotypes.csv", "somewhere"}, 2,
         "nestprop: the nests come from --genotypes and --families: no NEST folder \"somewhere\" with them\n"
         "Try 'nestprop --help' for more information.\n"},
        {"one sample size", {"--genotypes", "genotypes.csv", "--sample-sizes", "40"}, 2,
         "nestprop: --sample-sizes needs two whole numbers from 0 to 2147483647, as \"48 52\", not \"40\"\n"
         "Try 'nestprop --help' for more information.\n"},
        {"a genotype table that cannot be opened", {"--genotypes", "genotype.csv", "--families", "families.csv"}, 1,
         "nestprop: cannot open the genotype table genotype.csv: No such file or directory\n"},
        {"--family-columns without --families", {"--genotypes", "genotypes.csv", "--family-columns", "a,b"}, 2,
         "nestprop: --family-columns goes with --families FILE, the families table\n"
         "Try 'nestprop --help' for more information.\n"},
        {"--family-columns naming one column", {"--genotypes", "genotypes.csv", "--families", "families.csv",
                                                "--family-columns", "Seed"}, 2,
         "nestprop: --family-columns needs the offspring's and the candidate's column, and optionally the nest's, "
         "joined by commas (as OffspringID,MotherID,Nest), not \"Seed\"\nTry 'nestprop --help' for more information.\n"},
        {"a mother and a father column", {"--genotypes", "genotypes.csv", "--families", "parents.csv"}, 1,
         "nestprop: parents.csv:1: the header has a mother column (\"Mother\") and a father column (\"Sire\"): give "
         "--family-columns OFFSPRING,CANDIDATE[,NEST] naming the columns to use, as --family-columns Seed,Mother\n"},
        {"one column named twice", {"--genotypes", "genotypes.csv", "--families", "families.csv",
                                    "--family-columns", "Seed,seed"}, 2,
         "nestprop: --family-columns names the column \"seed\" twice: give each of its columns once\n"
         "Try 'nestprop --help' for more information.\n"},
        {"a file option given twice: the last must not silently win",
         {"--genotypes", "genotypes.csv", "--families", "families.csv", "--frequencies", "f1.csv", "--sample-sizes",
          "9", "9", "--frequencies", "f2.csv"}, 2,
         "nestprop: --frequencies is given twice, as \"f1.csv\" and \"f2.csv\": it takes one; give it once\n"
         "Try 'nestprop --help' for more information.\n"},
        {"an output given twice", {"--genotypes", "genotypes.csv", "--table", "a.csv", "--table", "b.csv"}, 2,
         "nestprop: --table is given twice, as \"a.csv\" and \"b.csv\": it takes one; give it once\n"
         "Try 'nestprop --help' for more information.\n"},
        {"one families table given twice", {"--genotypes", "genotypes.csv", "--families", "families.csv", "--families",
                                             "families.csv"}, 2,
         "nestprop: --families names \"families.csv\" twice: give each families table once\n"
         "Try 'nestprop --help' for more information.\n"},
        {"--offspring-role without --candidate-role",
         {"--genotypes", "genotypes.csv", "--families", "families.csv", "--offspring-role", "2"}, 2,
         "nestprop: --offspring-role goes with --candidate-role: the roles of both are named\n"
         "Try 'nestprop --help' for more information.\n"},
        {"one role for both", {"--genotypes", "genotypes.csv", "--families", "families.csv", "--candidate-role", "adult",
                               "--offspring-role", "ADULT"}, 2,
         "nestprop: --candidate-role and --offspring-role both name the role \"adult\": give the candidates' code and "
         "the offspring's code, which differ\n"
         "Try 'nestprop --help' for more information.\n"},
        {"--partial without --summarise", {"--genotypes", "genotypes.csv", "--partial"}, 2,
         "nestprop: --partial goes with --summarise: it summarises the shards given when some are missing\n"
         "Try 'nestprop --help' for more information.\n"},
        {"a refused table", {"--genotypes", "families.csv"}, 1,
         "nestprop: families.csv:1: no locus columns in the header: name each locus's two columns as a pair (Loc1 and "
         "an empty name, Loc1_1 and Loc1_2, Loc1a and Loc1b, Loc1_allele1 and Loc1_allele2), or write both alleles in "
         "one column as 124:146\n"},
    };
    // Written before the loop, for the case whose families header has both a mother and a father
    // column.
    write_file(folder + "/parents.csv", "Seed,Mother,Sire\nF003-s01,F003,F008\n");
    // Each case runs in the same copied example; none writes output, so the order of cases does
    // not matter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = nestprop(folder, c.arguments);
        // Usage errors add the "Try 'nestprop --help'" line; file errors do not.
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_EQ(run.errors, c.errors);
        // Nothing reaches standard output when the program stops on an error.
        EXPECT_EQ(run.output, "");
    }
}

// --families given twice reads both, one table a season: the nests of
// both, in the order given, and --check names each file as it was read.
TEST(LabProgram, EveryFamiliesTableGivenIsRead) {
    const std::string folder = lab_example();
    const std::string families = read_file(folder + "/families.csv");
    // The split falls at the first mention of F008, so season1 keeps the header and the F003 rows
    // before it.
    const size_t split = families.find("F008");
    const std::string header = families.substr(0, families.find('\n') + 1);
    write_file(folder + "/season1.csv", families.substr(0, split));
    // season2 needs its own copy of the header, since the split cut it away.
    write_file(folder + "/season2.csv", header + families.substr(split));
    const std::vector<std::string> study = {"--genotypes", "genotypes.csv", "--seed", "5", "--quiet", "--table", "-"};
    std::vector<std::string> one = study, two = study;
    one.insert(one.end(), {"--families", "families.csv"});
    two.insert(two.end(), {"--families", "season1.csv", "--families", "season2.csv"});
    const ProgramRun whole = nestprop(folder, one), seasons = nestprop(folder, two);
    EXPECT_EQ(seasons.exitStatus, whole.exitStatus) << seasons.errors;
    // Two families tables read in turn give the same output, byte for byte, as the joined table.
    EXPECT_EQ(seasons.output, whole.output);
    const ProgramRun check =
        nestprop(folder, {"--genotypes", "genotypes.csv", "--families", "season1.csv", "--families", "season2.csv", "--check"});
    EXPECT_NE(check.output.find("Read season1.csv: "), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("Read season2.csv: "), std::string::npos) << check.output;
}

TEST(LabProgram, TheClassicRouteWarnsOfAMissingCodeThatIsAnAllele) {
    const std::string folder = make_scratch_folder();
    // The classic files of the examples folder, not the lab's.
    for (const char* name : {"alledata.txt", "genedata.txt", "priordis.txt"}) {
        write_file(folder + "/" + name, read_file(std::string(NESTPROP_SOURCE_DIR) + "/examples/" + name));
    }
    const ProgramRun check = nestprop(folder, {"--missing", "0", "--check"});
    // Status 3: --check ran and found something to warn of.
    EXPECT_EQ(check.exitStatus, 3);
    EXPECT_NE(check.output.find("warning: alledata.txt: the missing code 0 is also an allele code at 10 loci (locus 1 "
                                "first): genotypes carrying allele 0 are taken as untyped there"),
              std::string::npos)
        << check.output;
    const ProgramRun run = nestprop(folder, {"--missing", "0", "--seed", "1", "--quiet"});
    // With no nest folder named, the run reads the working folder and prefixes its warning with
    // ".".
    EXPECT_NE(run.errors.find("warning: .: alledata.txt: the missing code 0 is also an allele code"), std::string::npos)
        << run.errors;
}

}  // namespace

// The R package's tests compare its data frames with tables this program
// wrote; they must stay what the program writes now.
TEST(LabProgram, TheRPackagesExpectedTablesAreTheProgramsOwn) {
    // Runs read from the source tree but write only into the scratch folder.
    const std::string source = NESTPROP_SOURCE_DIR;
    const std::string expected = source + "/r/tests/testthat/expected/";
    const std::string headerless = source + "/r/inst/extdata/headerless";
    const std::string scratch = make_scratch_folder();
    struct Case {
        std::string folder;
        std::vector<std::string> arguments;
        std::string file;
    } cases[] = {
        {source + "/examples/lab",
         {"--genotypes", "genotypes.csv", "--families", "families.csv", "--table", scratch + "/t.csv"},
         "lab-seed-7.csv"},
        {source + "/examples/lab",
         {"--genotypes", "genotypes.csv", "--families", "families.csv", "--posterior", scratch + "/t.csv"},
         "lab-posterior-seed-7.csv"},
        {headerless,
         {"--genotypes", "mothers.txt", "--genotypes", "seeds.txt", "--families", "families.txt", "--frequencies",
          source + "/examples/lab/frequencies.csv", "--sample-sizes", "36", "36", "--missing", "0", "--table",
          scratch + "/t.csv"},
         "headerless-seed-7.csv"},
    };
    for (Case& c : cases) {
        // Every case shares seed 7, matching the expected files' names.
        c.arguments.insert(c.arguments.end(), {"--seed", "7", "--quiet", "--no-wait"});
        // The program runs in the case's own folder, so its input names are relative to it, while
        // t.csv is written in scratch.
        const ProgramRun run = nestprop(c.folder, c.arguments);
        ASSERT_EQ(run.exitStatus, 0) << c.file << ": " << run.errors;
        // t.csv is written over by each case and compared straight after its own run.
        EXPECT_EQ(read_file(scratch + "/t.csv"), read_file(expected + c.file)) << c.file;
    }
}

// Every file of a folder, by name.
std::vector<std::pair<std::string, std::string>> folder_files(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    // Reads each file's name and its whole content.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.emplace_back(entry.path().filename().string(), read_file(entry.path().string()));
    }
    // Sorted by name, so the order directory_iterator yields cannot make two equal folders differ.
    std::sort(files.begin(), files.end());
    return files;
}

// Declared here and defined after the test that calls it.
void shards_match_the_whole(const std::string& folder, const std::vector<std::string>& study,
                            const std::vector<int>& shardCounts);

// A small study drawn for the shards' tests: 7 mothers, 2 to 4 seeds each,
// two loci; M5's nest is refused (an allele the frequencies lack).
std::vector<std::string> drawn_study(const std::string& folder) {
    std::string genotypes = "ID\tHac1\tHac1_2\tHac2\tHac2_2\n", families = "Seed,Mother\r\n";
    const char* alleles[] = {"152", "156", "160"};
    for (int m = 1; m <= 7; ++m) {
        const std::string mother = "M" + std::to_string(m);
        // M5's second Hac1 allele is 170, which q.txt lacks, so that nest is refused; the others
        // take alleles[m % 3].
        genotypes += mother + "\t152\t" + (m == 5 ? "170" : alleles[m % 3]) + "\t88\t90\n";
        // Mother m has 2 + m % 3 seeds: M1 3, M2 4, M3 2, M4 3, M5 4, M6 2, M7 3, 21 in all.
        for (int s = 1; s <= 2 + m % 3; ++s) {
            const std::string seed = mother + "-s" + std::to_string(s);
            // A seed's Hac1 is alleles[(m + s) % 3] with 160; odd seeds are 88/90 at Hac2, even
            // seeds 90/90.
            genotypes += seed + "\t" + alleles[(m + s) % 3] + "\t160\t" + (s % 2 ? "88\t90\n" : "90\t90\n");
            families += seed + "," + mother + "\r\n";
        }
    }
    write_file(folder + "/g.txt", genotypes);
    write_file(folder + "/f.csv", families);
    write_file(folder + "/q.txt", "Hac1 152 156 160\n0.5 0.3 0.2\nHac2 88 90\n0.6 0.4\n");
    // Every caller appends its own outputs and shard options to these arguments.
    return {"--genotypes", "g.txt", "--families", "f.csv", "--frequencies", "q.txt",
            "--sample-sizes", "40", "40", "--seed", "11", "--quiet", "--no-wait"};
}

// A VCF as bcftools writes it from drawn genotypes, PLINK's files as
// plink1.9 writes them from that VCF, and the lab's CSV of the same
// genotypes: the same table, byte for byte. A .vcf.gz is refused with the
// command that decompresses it.
TEST(LabProgram, VcfAndPlinkFilesWrittenByTheirToolsGiveTheCsvsTable) {
    const std::string folder = make_scratch_folder();
    // The test is skipped when bcftools is not found, and also when a bare run of the program
    // returns a negative status.
    if (nestprop(folder, {}).exitStatus < 0 ||
        run_program("/bin/sh", folder, {"-c", "command -v bcftools"}).exitStatus != 0) {
        GTEST_SKIP() << "bcftools is not installed";
    }
    // A seeded generator, so the drawn VCF and its CSV are the same on every run.
    std::mt19937_64 draw(20261214);
    const auto below = [&draw](uint64_t n) { return static_cast<int>(draw() % n); };
    std::vector<std::string> samples, families;
    for (int m = 1; m <= 6; ++m) {
        samples.push_back("M" + std::to_string(m));
        // Six mothers with four offspring each, named O, the mother's digit and the offspring's:
        // O11 to O64.
        for (int o = 1; o <= 4; ++o) families.push_back("O" + std::to_string(m) + std::to_string(o) + ",M" + std::to_string(m));
    }
    for (const std::string& family : families) samples.push_back(family.substr(0, family.find(',')));
    // Twenty reference individuals; 6 + 24 + 20 makes the 50 samples --check reports.
    for (int r = 1; r <= 20; ++r) samples.push_back("R" + std::to_string(r));
    std::string vcf = "##fileformat=VCFv4.2\n##contig=<ID=chr2>\n"
                      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                      "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
                      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    std::string csv = "ID", biallelic = "ID";
    std::vector<std::string> rows, biallelicRows;
    for (const std::string& sample : samples) {
        vcf += "\t" + sample;
        rows.push_back(sample);
        biallelicRows.push_back(sample);
    }
    vcf += "\n";
    for (int l = 1; l <= 30; ++l) {
        // Sites 6, 12, 18, 24 and 30 have three alleles, the other 25 two.
        const int alleles = l % 6 == 0 ? 3 : 2;  // every sixth site multi-allelic
        // Every fifth site has no ID, so its columns are named by position, as chr2:500 for site
        // 5.
        const std::string name = l % 5 == 0 ? "." : "snp" + std::to_string(l);
        const std::string shown = name == "." ? "chr2:" + std::to_string(100 * l) : name;
        csv += "," + shown + "," + shown + "_2";
        if (alleles == 2) biallelic += "," + shown + "," + shown + "_2";
        vcf += "chr2\t" + std::to_string(100 * l) + "\t" + name + "\tA\t" + (alleles == 3 ? "C,G" : "T") +
               "\t40\tPASS\t.\tGT:DP";
        std::vector<std::pair<int, int>> calls(samples.size());
        for (size_t s = 0; s < samples.size(); ++s) {
            calls[s] = {below(static_cast<uint64_t>(alleles)), below(static_cast<uint64_t>(alleles))};
            // An offspring takes one of its mother's alleles, mostly.
            if (samples[s][0] == 'O' && below(4) != 0) calls[s].first = below(2) ? calls[samples[s][1] - '1'].first : calls[samples[s][1] - '1'].second;
            const bool untyped = below(30) == 0;
            vcf += "\t" + (untyped ? std::string("./.") : std::to_string(calls[s].first) + (below(2) ? "/" : "|") +
                                                          std::to_string(calls[s].second)) + ":" + std::to_string(5 + below(30));
            const std::string cells =
                untyped ? ",NA,NA" : "," + std::to_string(calls[s].first + 1) + "," + std::to_string(calls[s].second + 1);
            rows[s] += cells;
            // The biallelic table leaves out the three-allele sites, to be compared with PLINK's
            // files.
            if (alleles == 2) biallelicRows[s] += cells;
        }
        vcf += "\n";
    }
    for (const std::string& row : rows) csv += "\n" + row;
    for (const std::string& row : biallelicRows) biallelic += "\n" + row;
    write_file(folder + "/drawn.vcf", vcf);
    write_file(folder + "/g.csv", csv + "\n");
    write_file(folder + "/biallelic.csv", biallelic + "\n");
    std::string familyText = "offspring,mother\n";
    for (const std::string& family : families) familyText += family + "\n";
    write_file(folder + "/f.csv", familyText);
    ASSERT_EQ(run_program("/bin/sh", folder, {"-c", "bcftools view -Ov -o calls.vcf drawn.vcf && "
                                                    "bcftools view -Oz -o calls.vcf.gz drawn.vcf"}).exitStatus, 0);
    const std::vector<std::string> study = {"--families", "f.csv", "--seed", "9", "--quiet", "--no-wait", "--table"};
    std::vector<std::string> fromVcf = study, fromCsv = study;
    fromVcf.insert(fromVcf.end(), {"v.csv", "--genotypes", "calls.vcf"});
    fromCsv.insert(fromCsv.end(), {"c.csv", "--genotypes", "g.csv"});
    const ProgramRun vcfRun = nestprop(folder, fromVcf);
    ASSERT_EQ(vcfRun.exitStatus, 0) << vcfRun.errors;
    ASSERT_EQ(nestprop(folder, fromCsv).exitStatus, 0);
    // The table read from the VCF equals the CSV's, byte for byte.
    EXPECT_EQ(read_file(folder + "/v.csv"), read_file(folder + "/c.csv"));
    const ProgramRun check = nestprop(folder, {"--check", "--genotypes", "calls.vcf", "--families", "f.csv"});
    EXPECT_NE(check.output.find("Read calls.vcf: VCF, 30 loci, 50 individuals (the samples)"), std::string::npos)
        << check.output;
    // A file checked alone, before any families table exists.
    const ProgramRun alone = nestprop(folder, {"--check", "--genotypes", "calls.vcf"});
    // Checked alone, status 0 or 3 (a warning) both pass.
    EXPECT_TRUE(alone.exitStatus == 0 || alone.exitStatus == 3) << alone.errors;
    EXPECT_NE(alone.output.find("Read calls.vcf: VCF, 30 loci, 50 individuals (the samples)"), std::string::npos);
    EXPECT_NE(alone.output.find("Nests: 0 (no families: give --families FILE to make and check the nests)"),
              std::string::npos)
        << alone.output;
    EXPECT_NE(nestprop(folder, {"--genotypes", "calls.vcf", "--no-wait"}).exitStatus, 0);  // a run needs its families
    // PLINK's files of the same calls, as plink1.9 writes them (multi-allelic
    // sites left out): .raw, .ped with .map, .bed with .bim and .fam.
    if (run_program("/bin/sh", folder, {"-c", "command -v plink1.9"}).exitStatus == 0) {
        ASSERT_EQ(run_program("/bin/sh", folder,
                              {"-c", "for how in 'recode A' recode make-bed; do plink1.9 --vcf calls.vcf --biallelic-only "
                                     "strict --allow-extra-chr --double-id --$how --out plink >/dev/null || exit 1; done"})
                      .exitStatus,
                  0);
        std::vector<std::string> fromBiallelic = study;
        fromBiallelic.insert(fromBiallelic.end(), {"b.csv", "--genotypes", "biallelic.csv"});
        // The reference for PLINK's files is the biallelic CSV, since those files lack the
        // three-allele sites.
        ASSERT_EQ(nestprop(folder, fromBiallelic).exitStatus, 0);
        for (const char* file : {"plink.raw", "plink.ped", "plink.bed"}) {
            SCOPED_TRACE(file);
            std::vector<std::string> fromPlink = study;
            fromPlink.insert(fromPlink.end(), {"p.csv", "--genotypes", file});
            const ProgramRun plink = nestprop(folder, fromPlink);
            ASSERT_EQ(plink.exitStatus, 0) << plink.errors;
            EXPECT_EQ(read_file(folder + "/p.csv"), read_file(folder + "/b.csv"));
        }
    }
    const ProgramRun gz = nestprop(folder, {"--genotypes", "calls.vcf.gz", "--families", "f.csv", "--no-wait"});
    // Status 1: a compressed VCF is refused with the command that decompresses it.
    EXPECT_EQ(gz.exitStatus, 1);
    EXPECT_NE(gz.errors.find("calls.vcf.gz is compressed (gzip or bgzip): give it as text, decompressed with bgzip -dc "
                             "calls.vcf.gz > genotypes.vcf"),
              std::string::npos)
        << gz.errors;
}

// A study's shards, run apart and merged, give the whole study's table,
// posterior and plots byte for byte, for any number of shards, more shards
// than nests included, and a refused nest among them; the files listed as
// a shell glob lists them (t1, t10, t11, t2, ...), not in shard order.
TEST(LabProgram, ShardsMergedAreTheWholeStudy) {
    const std::string folder = make_scratch_folder();
    // Seven nests, one of them (M5) refused.
    const std::vector<std::string> drawn = drawn_study(folder);
    // The example study too: its intervals (0.29, 0.56, ...) are no whole
    // hundredths in binary, which the overview must read back exactly.
    const std::string example = lab_example();
    const std::vector<std::string> lab = {"--genotypes", "genotypes.csv", "--families", "families.csv", "--seed", "7",
                                          "--quiet", "--no-wait"};
    // And a study of one nest, which has no overview, whole or merged.
    const std::string alone = lab_example();
    const std::string exampleFamilies = read_file(alone + "/families.csv");
    // Only the families before the first F008 row remain, so this study has one nest.
    write_file(alone + "/one.csv", exampleFamilies.substr(0, exampleFamilies.find("F008")));
    std::vector<std::string> one = lab;
    // Index 3 is the families table's name in lab.
    one[3] = "one.csv";
    for (const auto& [where, study, shardCounts] :
         {std::make_tuple(folder, drawn, std::vector<int>{1, 2, 5, 9, 20}), std::make_tuple(example, lab, std::vector<int>{12}),
          std::make_tuple(alone, one, std::vector<int>{1, 2})}) {
        shards_match_the_whole(where, study, shardCounts);
    }
}

void shards_match_the_whole(const std::string& folder, const std::vector<std::string>& study,
                            const std::vector<int>& shardCounts) {
    std::vector<std::string> whole = study;
    // The whole study runs with one job, while each shard below runs with two.
    whole.insert(whole.end(), {"--jobs", "1", "--table", "whole.csv", "--posterior", "whole-p.csv", "--plots", "whole"});
    const ProgramRun wholeRun = nestprop(folder, whole);
    // Status 1 is accepted, for a study with a refused nest such as the drawn one.
    ASSERT_TRUE(wholeRun.exitStatus == 0 || wholeRun.exitStatus == 1) << wholeRun.errors;
    for (const int shards : shardCounts) {
        // One plots folder per shard count, shared by all of that count's shards and the merge.
        const std::string plots = "plots" + std::to_string(shards);
        std::vector<std::string> merge = {"--merge", "--table", "m.csv", "--posterior", "m-p.csv", "--plots", plots};
        std::vector<std::string> files;
        for (int k = 1; k <= shards; ++k) {
            std::vector<std::string> shard = study;
            const std::string name = std::to_string(k);
            shard.insert(shard.end(), {"--shard", name + "/" + std::to_string(shards), "--jobs", "2", "--table",
                                       "t" + name + ".csv", "--posterior", "p" + name + ".csv", "--plots", plots});
            const ProgramRun run = nestprop(folder, shard);
            ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.errors;
            files.insert(files.end(), {"t" + name + ".csv", "p" + name + ".csv"});
        }
        // A shard draws no overview of its own block: only the merge draws the study's.
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + plots + "/study.svg")) << shards << " shards";
        // Sorted as strings, as a shell glob would list them: p1, p10, p2, ..., then t1, t10, t2,
        // ...; the merge must not depend on shard order.
        std::sort(files.begin(), files.end());
        merge.insert(merge.end(), files.begin(), files.end());
        const ProgramRun merged = nestprop(folder, merge);
        // The merge succeeds even when a shard's nest was refused.
        ASSERT_EQ(merged.exitStatus, 0) << merged.errors;
        EXPECT_EQ(read_file(folder + "/m.csv"), read_file(folder + "/whole.csv")) << shards << " shards";
        EXPECT_EQ(read_file(folder + "/m-p.csv"), read_file(folder + "/whole-p.csv")) << shards << " shards";
        // Every plot file, by name and content, equals the whole run's.
        EXPECT_EQ(folder_files(folder + "/" + plots), folder_files(folder + "/whole")) << shards << " shards";
    }
}

TEST(LabProgram, MergeRefusesWhatIsNotOneRunsShards) {
    const std::string folder = make_scratch_folder();
    const std::vector<std::string> study = drawn_study(folder);
    // Shards 1..3 of 3, and strangers: another split, seed, option and input.
    const auto shard = [&](const std::string& name, const std::string& which, std::vector<std::string> extra) {
        std::vector<std::string> arguments = study;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"--shard", which, "--table", "t" + name + ".csv", "--posterior", "p" + name + ".csv"});
        const ProgramRun run = nestprop(folder, arguments);
        ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.errors;
    };
    // Shards 1/3, 2/3 and 3/3 of the same run.
    for (const char* k : {"1", "2", "3"}) shard(k, std::string(k) + "/3", {});
    shard("-of-5", "1/5", {});
    shard("-seed", "3/3", {"--seed", "12"});
    shard("-tolerance", "3/3", {"--tolerance", "1"});
    std::vector<std::string> whole = study;
    whole.insert(whole.end(), {"--table", "whole.csv"});
    // Status 1 because M5's nest is refused; whole.csv is still written for the comparisons below.
    ASSERT_EQ(nestprop(folder, whole).exitStatus, 1);  // M5's nest is refused
    // q.txt is rewritten after the shards above ran, so the next shard reads other frequencies
    // than theirs.
    write_file(folder + "/q.txt", "Hac1 152 156 160\n0.4 0.4 0.2\nHac2 88 90\n0.6 0.4\n");
    shard("-frequencies", "3/3", {});
    // Shards of one nest each, one of them with another seed.
    for (int k = 1; k <= 7; ++k) {
        // Shard 4 of 7 gets seed 12, so the seed mismatch falls in the middle of the list.
        shard("-one-" + std::to_string(k), std::to_string(k) + "/7", {"--seed", k == 4 ? "12" : "11"});
    }
    // Shard 1's files edited as a hand, a full disk or a script might: its
    // posterior without its last nest, without a row, with a row twice, and
    // its table with a nest renamed.
    std::vector<std::string> lines;
    const std::string posterior = read_file(folder + "/p1.csv");
    // Each line keeps its CRLF, so the pieces rejoin to the original bytes.
    for (size_t at = 0, end; (end = posterior.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(posterior.substr(at, end - at + 2));
    }
    // One header line and 101 rows per nest, proportions 0.00 to 1.00 in steps of 0.01.
    ASSERT_EQ(lines.size() % 101, 1u);
    ASSERT_GE(lines.size(), 203u);  // two nests at least
    const auto joined = [](std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to) {
        std::string text;
        for (; from != to; ++from) text += *from;
        return text;
    };
    // Drops the last nest's 101 rows.
    write_file(folder + "/p1-cut.csv", joined(lines.begin(), lines.end() - 101));
    write_file(folder + "/p1-gap.csv", joined(lines.begin(), lines.begin() + 39) + joined(lines.begin() + 40, lines.end()));
    write_file(folder + "/p1-twice.csv", joined(lines.begin(), lines.begin() + 40) + joined(lines.begin() + 39, lines.end()));
    // Drops only the last row, leaving 100 of the last nest's 101.
    write_file(folder + "/p1-short.csv", joined(lines.begin(), lines.end() - 1));
    const std::string lastNest = lines.back().substr(0, lines.back().find(','));
    const std::string firstNest = lines[1].substr(0, lines[1].find(','));
    const std::string tableText = read_file(folder + "/t1.csv");
    const size_t firstRow = tableText.find("\r\n") + 2;
    // Puts "X" before the first row's nest name, so the table names a nest the posterior lacks.
    write_file(folder + "/t1-renamed.csv", tableText.substr(0, firstRow) + "X" + tableText.substr(firstRow));
    const std::vector<std::string> both = {"--merge", "--table", "m.csv", "--posterior", "m-p.csv"};
    const std::vector<std::string> table = {"--merge", "--table", "m.csv"};
    // Output options come first, then the shard files in the order given.
    const auto merge = [&](std::vector<std::string> files, const std::vector<std::string>& outputs) {
        std::vector<std::string> arguments = outputs;
        arguments.insert(arguments.end(), files.begin(), files.end());
        return arguments;
    };
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {merge({"t1.csv", "g.txt"}, table), 1, "g.txt is not a table or a posterior of a shard: its first line is \"ID?Hac1?Hac1_2"},
        {merge({"t1.csv", "t2.csv"}, table), 1, "no table was given for shard 3/3 of 3 shards of a study of 7 nests"},
        {merge({"t1.csv", "t3.csv"}, table), 1, "no table was given for shard 2/3 of"},
        {merge({"t1.csv", "t2.csv", "t3.csv", "t2.csv"}, table), 1, "t2.csv and t2.csv are both the table of shard 2/3"},
        {merge({"t1.csv", "t2.csv", "t3.csv", "t-of-5.csv"}, table), 1,
         "t1.csv is shard 1/3 but t-of-5.csv is shard 1/5: they split the study in different numbers of shards"},
        {merge({"t1.csv", "t2.csv", "t-seed.csv"}, table), 1,
         "the shards were run with different seeds, 11 for t1.csv and 12 for t-seed.csv"},
        {merge({"t-one-1.csv", "t-one-2.csv", "t-one-3.csv", "t-one-4.csv", "t-one-5.csv", "t-one-6.csv",
                "t-one-7.csv"}, table), 1, "the shards were run with different seeds, 11 for t-one-1.csv and 12 for t-one-4.csv"},
        {merge({"t1.csv", "t2.csv", "t-tolerance.csv"}, table), 1,
         "t-tolerance.csv is a shard of another run than t1.csv: its input files or options differ"},
        {merge({"t1.csv", "t2.csv", "t-frequencies.csv"}, table), 1,
         "t-frequencies.csv is a shard of another run than t1.csv: its input files or options differ"},
        // The stranger is named whether it comes first or last.
        {merge({"t-tolerance.csv", "t1.csv", "t2.csv"}, table), 1,
         "t-tolerance.csv is a shard of another run than t1.csv: its input files or options differ"},
        {merge({"t1.csv", "t2.csv", "t3.csv", "p1-cut.csv", "p2.csv", "p3.csv"}, both), 1,
         "t1.csv says nest " + lastNest + " ran, but p1-cut.csv has no rows for it"},
        {merge({"t1.csv", "t2.csv", "t3.csv", "p1-gap.csv", "p2.csv", "p3.csv"}, both), 1,
         "p1-gap.csv:40: found nest " + firstNest + " at proportion 0.39 where nest " + firstNest +
             " at proportion 0.38 belongs: a row is missing, repeated or edited"},
        {merge({"t1.csv", "t2.csv", "t3.csv", "p1-twice.csv", "p2.csv", "p3.csv"}, both), 1,
         "p1-twice.csv:41: found nest " + firstNest + " at proportion 0.38 where nest " + firstNest +
             " at proportion 0.39 belongs"},
        {merge({"t1.csv", "t2.csv", "t3.csv", "p1-short.csv", "p2.csv", "p3.csv"}, both), 1,
         "p1-short.csv ends after 100 of the 101 rows of nest " + lastNest + ": the file was cut short"},
        {merge({"t1-renamed.csv", "t2.csv", "t3.csv", "p1.csv", "p2.csv", "p3.csv"}, both), 1,
         "t1-renamed.csv says nest X" + firstNest + " ran, but p1.csv has no rows for it"},
        {merge({"p1.csv", "p2.csv", "p3.csv"}, {"--merge", "--posterior", "m.csv"}), 1,
         "--merge needs the shards' tables beside their posteriors"},
        {merge({"t1.csv", "t2.csv", "t3.csv", "p1.csv", "p3.csv"}, {"--merge", "--posterior", "m.csv"}), 1,
         "no posterior was given for shard 2/3"},
        {merge({"t1.csv", "whole.csv"}, table), 1, "whole.csv is a whole study's table, not a shard's"},
        {merge({"t1.csv"}, {"--merge", "--posterior", "m.csv"}), 1, "no shard's posterior"},
        {merge({"gone.csv"}, table), 1, "cannot open the shard file gone.csv"},
        {{"--merge", "t1.csv"}, 2, "--merge needs --table, --posterior or --plots"},
        {{"--merge", "--table", "m.csv"}, 2, "--merge needs the shards' tables or posteriors"},
        {{"--merge", "--shard", "1/2", "--table", "m.csv", "t1.csv"}, 2, "--shard does not go with --merge"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = nestprop(folder, c.arguments);
        EXPECT_EQ(run.exitStatus, c.status) << c.message;
        // Each refusal must name its cause on standard error, and the exit status must match.
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        // A refused merge writes no table at all, not a partial one.
        EXPECT_FALSE(std::filesystem::exists(folder + "/m.csv")) << c.message;
    }
    // The three, in any order, are the whole run.
    ASSERT_EQ(nestprop(folder, merge({"t3.csv", "t1.csv", "t2.csv"}, table)).exitStatus, 0);
    EXPECT_EQ(read_file(folder + "/m.csv"), read_file(folder + "/whole.csv"));
}
