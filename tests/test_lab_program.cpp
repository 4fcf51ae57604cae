// The lab's files through the built program: the example study's rows
// against its own --write-nests run by the classic route, --check's
// account, --details by name, a refused nest among good ones, usage errors
// and files that cannot be opened; and the classic route's warning for a
// missing code that is also an allele.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

ProgramRun nestprop(const std::string& folder, const std::vector<std::string>& arguments) {
    return run_program(NESTPROP_PROGRAM, folder, arguments);
}

// The example study copied into a scratch folder.
std::string lab_example() {
    const std::string folder = make_scratch_folder();
    for (const char* name : {"genotypes.csv", "families.csv", "frequencies.csv"}) {
        write_file(folder + "/" + name, read_file(std::string(NESTPROP_SOURCE_DIR) + "/examples/lab/" + name));
    }
    return folder;
}

// The table's rows without the header, each without its first column.
std::vector<std::string> rows_after_name(const std::string& table) {
    std::vector<std::string> rows;
    size_t from = table.find("\r\n") + 2;
    for (size_t at; (at = table.find("\r\n", from)) != std::string::npos; from = at + 2) {
        const std::string row = table.substr(from, at - from);
        rows.push_back(row.substr(row.find(',')));
    }
    return rows;
}

TEST(LabProgram, RowsEqualTheClassicRouteOnTheNestsItWrites) {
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
        std::filesystem::remove_all(folder + "/nests");
        std::vector<std::string> lab = {"--genotypes", "genotypes.csv", "--families", "families.csv", "--seed",
                                        "20261212", "--quiet", "--table", "lab.csv", "--write-nests", "nests"};
        lab.insert(lab.end(), c.options.begin(), c.options.end());
        const ProgramRun labRun = nestprop(folder, lab);
        ASSERT_EQ(labRun.exitStatus, 0) << labRun.errors;
        std::vector<std::string> classic = {"--missing", "-1", "--seed", "20261212", "--quiet", "--table", "classic.csv"};
        for (const std::string& option : c.options) {
            if (option == "--tolerance" || option == "1") classic.push_back(option);
        }
        for (const char* nest : {"nests/F003", "nests/F008", "nests/F015"}) classic.push_back(nest);
        const ProgramRun classicRun = nestprop(folder, classic);
        ASSERT_EQ(classicRun.exitStatus, 0) << classicRun.errors;
        const std::string labTable = read_file(folder + "/lab.csv");
        EXPECT_EQ(labTable.substr(0, labTable.find(',')), "nest");
        EXPECT_NE(labTable.find("\r\nF003,20261212,8,12,"), std::string::npos);
        EXPECT_EQ(rows_after_name(labTable), rows_after_name(read_file(folder + "/classic.csv")));
        EXPECT_EQ(rows_after_name(labTable).size(), 3u);
    }
}

// Past 25 loci: 41 microsatellites (tabs, no header, NA, a trailing tab)
// and 224 SNPs as a dosage matrix; each nest's row equals the classic
// route's on the files the run writes.
TEST(LabProgram, ManyLociAndSnpDosagesEqualTheClassicRoute) {
    const std::string folder = make_scratch_folder();
    Generator generator(41);
    std::string seals, snps = "\"\"";
    for (int l = 1; l <= 224; ++l) snps += ",\"rs" + std::to_string(1000 + l) + "\"";
    snps += "\r\n";
    std::string families = "pup,mother\n";
    for (int i = 0; i < 40; ++i) {
        const bool mother = i < 8;
        const std::string id = (mother ? "F" : "P") + std::to_string(i);
        seals += id;
        snps += "\"" + id + "\"";
        for (int l = 0; l < 41; ++l) {
            for (int copy = 0; copy < 2; ++copy) {
                seals += generator.below(30) == 0 ? "\tNA" : "\t" + std::to_string(100 + 2 * generator.below(8));
            }
        }
        for (int l = 0; l < 224; ++l) snps += generator.below(40) == 0 ? ",NA" : "," + std::to_string(generator.below(3));
        seals += "\t\n";
        snps += "\r\n";
        if (!mother) families += id + ",F" + std::to_string(i % 3) + "\n";
    }
    write_file(folder + "/seals.txt", seals);
    write_file(folder + "/snps.csv", snps);
    write_file(folder + "/families.csv", families);
    for (const char* table : {"seals.txt", "snps.csv"}) {
        SCOPED_TRACE(table);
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
                const size_t count = row.find(",ok,,") + 5;
                row = row.substr(0, count) + row.substr(row.find(',', count), row.find(",nestprop ") - row.find(',', count));
            }
            return rows;
        };
        const std::vector<std::string> rows = without_text(rows_after_name(read_file(folder + "/lab.csv")));
        EXPECT_EQ(rows, without_text(rows_after_name(read_file(folder + "/classic.csv"))));
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].rfind(std::string(",5,") + (table[1] == 'e' ? "41" : "224") + ",", 0), 0u) << rows[0];
    }
}

TEST(LabProgram, CheckTellsWhatWasReadAndSummarisesEachLocus) {
    const std::string folder = lab_example();
    const ProgramRun run =
        nestprop(folder, {"--genotypes", "genotypes.csv", "--families", "families.csv", "--check"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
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
    EXPECT_EQ(run.output.find("Data read in."), std::string::npos);
}

TEST(LabProgram, DetailsNameOffspringAndLoci) {
    const std::string folder = lab_example();
    const ProgramRun run = nestprop(folder, {"--genotypes", "genotypes.csv", "--families", "families.csv", "--seed",
                                             "3", "--details", "--no-wait", "--jobs", "1"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.output.find("== F003 (seed 3)\nData read in.\n"), std::string::npos);
    EXPECT_NE(run.output.find("Pa18   -          left out: the candidate is untyped\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" F003-s02  no                 7  Pa22   <- one locus only"), std::string::npos);
}

TEST(LabProgram, ARefusedNestIsARowAndTheOthersRun) {
    const std::string folder = make_scratch_folder();
    write_file(folder + "/g.txt",
               "ID\tHac1\tHac1_2\tHac2\tHac2_2\nM1\t152\t156\t88\t90\nM2\t152\t170\t88\t88\n"
               "S1\t152\t160\t90\t90\nS2\t160\t160\t88\t88\nS3\t156\t152\t90\t88\n");
    write_file(folder + "/f.csv", "Seed,Mother\r\nS1,M1\r\nS9,M1\r\nS2,M2\r\nS3,M1\r\n");
    write_file(folder + "/q.txt", "Hac1 152 156 160\n0.5 0.3 0.2\nHac2 88 90\n0.6 0.4\n");
    const ProgramRun run = nestprop(folder, {"--genotypes", "g.txt", "--families", "f.csv", "--frequencies", "q.txt",
                                             "--sample-sizes=40,40", "--seed", "9", "--table", "-", "--quiet"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors,
              "warning: M1: f.csv:3: offspring S9 has no genotype in any table: the nest runs without it\n"
              "nestprop: M2: g.txt:3: allele 170 of candidate M2 at locus Hac1 is not in q.txt: add it, or compute "
              "the frequencies from the adults\n");
    EXPECT_NE(run.output.find("\r\nM1,9,2,2,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\r\nM2,9,,,,,,,,,,refused,\"g.txt:3: allele 170"), std::string::npos) << run.output;
}

TEST(LabProgram, UsageErrorsAndUnreadableFiles) {
    const std::string folder = lab_example();
    const struct {
        const char* what;
        std::vector<std::string> arguments;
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
        {"a refused table", {"--genotypes", "families.csv"}, 1,
         "nestprop: families.csv:1: no locus columns in the header: name each locus's two columns as a pair (Loc1 and "
         "an empty name, Loc1_1 and Loc1_2, Loc1a and Loc1b, Loc1_allele1 and Loc1_allele2), or write both alleles in "
         "one column as 124:146\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = nestprop(folder, c.arguments);
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.output, "");
    }
}

TEST(LabProgram, TheClassicRouteWarnsOfAMissingCodeThatIsAnAllele) {
    const std::string folder = make_scratch_folder();
    for (const char* name : {"alledata.txt", "genedata.txt", "priordis.txt"}) {
        write_file(folder + "/" + name, read_file(std::string(NESTPROP_SOURCE_DIR) + "/examples/" + name));
    }
    const ProgramRun check = nestprop(folder, {"--missing", "0", "--check"});
    EXPECT_EQ(check.exitStatus, 3);
    EXPECT_NE(check.output.find("warning: alledata.txt: the missing code 0 is also an allele code at 10 loci (locus 1 "
                                "first): genotypes carrying allele 0 are taken as untyped there"),
              std::string::npos)
        << check.output;
    const ProgramRun run = nestprop(folder, {"--missing", "0", "--seed", "1", "--quiet"});
    EXPECT_NE(run.errors.find("warning: .: alledata.txt: the missing code 0 is also an allele code"), std::string::npos)
        << run.errors;
}

}  // namespace
