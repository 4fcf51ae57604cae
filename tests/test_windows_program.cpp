// The Windows build, nestprop.exe, run under Wine in a folder under Wine's
// drive C that is the current directory, so that "C:alledata.txt" and the
// other drive-relative names resolve there. Detached from any terminal, so
// that there is no console and the key wait gives -1 (status 255).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// WINEPREFIX is used when set and non-empty. Otherwise the prefix is ~/.wine, and with HOME unset
// the path starts at "/.wine/drive_c".
std::string wine_drive_c() {
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix != nullptr && *prefix != '\0') return std::string(prefix) + "/drive_c";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.wine/drive_c";
}

// A new empty folder under drive C.
std::string windows_folder(const char* name) {
    const std::string folder = wine_drive_c() + "/nestprop-tests/" + name;
    // The folder name is fixed per test, so files left by an earlier run are removed first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Wine gets the exe path as its only argument. The exe itself gets none.
ProgramRun run_exe(const std::string& folder) { return run_detached(NESTPROP_WINE, folder, NESTPROP_WINDOWS_EXE); }

// Files are added in the order the program opens them. Each run stops at the first missing one
// with status 1, so the message moves from allele to genotype to prior data.
TEST(WindowsProgram, MissingFilesEndTheRunWithTheirMessage) {
    const NestTexts nest = tiny_nest();
    const std::string folder = windows_folder("missing");
    ProgramRun run = run_exe(folder);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "Cannot open file! Ensure that allele data is in same directory as program file.");
    write_file(folder + "/alledata.txt", nest.alleles);
    run = run_exe(folder);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "Cannot open file! Ensure that nest genotype data is in same directory as program file.");
    write_file(folder + "/genedata.txt", nest.genotypes);
    run = run_exe(folder);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output,
              "Cannot open file! Ensure that prior distribution data is in same directory as program file.");
}

TEST(WindowsProgram, ARefusedFileNamesItAsOpened) {
    const std::string folder = windows_folder("refused");
    NestTexts nest = tiny_nest();
    nest.alleles = "4\r\n3 0.5 0,3 0.2\r\n";
    write_nest(folder, nest);
    const ProgramRun run = run_exe(folder);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output,
              "C:alledata.txt:2:7: expected the frequency of allele 2 at locus 1 (a decimal number), found \"0,3\"\n");
}

TEST(WindowsProgram, ReportOfANestWithoutOffspring) {
    const std::string folder = windows_folder("no-offspring");
    // Two loci of 3 and 2 alleles. The genotype text gives sample sizes 50 and 50, zero offspring,
    // and then the candidate's genotype at each locus.
    write_nest(folder, NestTexts{"2 3 0.5 0.3 0.2 2 0.6 0.4", "50 50 0 0 0 1 1", uniform_prior_text()});
    const ProgramRun run = run_exe(folder);
    EXPECT_EQ(run.exitStatus, 255);
    // The same bytes as the Linux build, line feeds and all.
    const ProgramRun linux = run_detached(NESTPROP_PROGRAM, folder);
    EXPECT_EQ(run.output, linux.output);
    EXPECT_NE(run.output.find("ngd =    0  of    0  (   n/a)\nMostLike =       n/a\n"), std::string::npos)
        << run.output;
}

TEST(WindowsProgram, TheExampleNestGivesTheLinuxBytesAtItsStartSecond) {
    const std::string folder = windows_folder("example");
    for (const char* name : {"alledata.txt", "genedata.txt", "priordis.txt"}) {
        write_file(folder + "/" + name, read_file(std::string(NESTPROP_EXAMPLES) + "/" + name));
    }
    // The exe seeds from the clock second at its start. Reading the time before and after bounds
    // that second, usually to one or two candidates.
    const std::time_t before = std::time(nullptr);
    const ProgramRun run = run_exe(folder);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(run.exitStatus, 255);
    bool matched = false;
    for (std::time_t second = before; second <= after && !matched; ++second) {
        // Each candidate second is passed in decimal to the seeded build. A match needs exit
        // status 0 and identical output bytes.
        const ProgramRun seeded = run_detached(NESTPROP_AT_SEED, folder, std::to_string(static_cast<uint32_t>(second)));
        matched = seeded.exitStatus == 0 && seeded.output == run.output;
    }
    EXPECT_TRUE(matched) << run.output;
}

ProgramRun run_exe_with(const std::string& folder, std::vector<std::string> arguments) {
    // Wine's first argument is the exe, followed by the program's own arguments. The vector is
    // taken by value, so the caller's copy is unchanged.
    arguments.insert(arguments.begin(), NESTPROP_WINDOWS_EXE);
    return run_program(NESTPROP_WINE, folder, arguments);
}

void copy_example(const std::string& folder) {
    std::filesystem::create_directories(folder);
    for (const char* name : {"alledata.txt", "genedata.txt", "priordis.txt"}) {
        write_file(folder + "/" + name, read_file(std::string(NESTPROP_EXAMPLES) + "/" + name));
    }
}

TEST(WindowsProgram, ASeededStudyRunGivesTheGoldenBytesAndTheLinuxTable) {
    const std::string folder = windows_folder("study");
    copy_example(folder + "/a");
    write_nest(folder + "/b", tiny_nest());
    // --no-wait gives status 0 instead of the 255 from the key wait, and the output must equal the
    // golden file byte for byte.
    const ProgramRun one = run_exe_with(folder, {"--seed", "20261212", "--no-wait", "a"});
    EXPECT_EQ(one.exitStatus, 0);
    EXPECT_EQ(one.output, read_file(std::string(NESTPROP_EXAMPLES) + "/../tests/golden/example-seed-20261212.txt"));
    // The Windows run uses two jobs and the Linux run the default. The test expects the table for
    // seed 8 not to depend on that choice.
    const ProgramRun windows = run_exe_with(folder, {"--quiet", "--seed", "8", "--jobs", "2", "--table", "w.csv", "a", "b"});
    EXPECT_EQ(windows.exitStatus, 0) << windows.errors;
    const ProgramRun linux = run_program(NESTPROP_PROGRAM, folder, {"--quiet", "--seed", "8", "--table", "l.csv", "a", "b"});
    EXPECT_EQ(linux.exitStatus, 0);
    EXPECT_EQ(read_file(folder + "/w.csv"), read_file(folder + "/l.csv"));
}

TEST(WindowsProgram, ClassicFilesOutsideDriveCAreFoundByTheirPlainNames) {
    // The current folder is on drive Z, so "C:alledata.txt" names another
    // folder; the plain names in the current folder are tried next.
    const std::string folder = make_scratch_folder();
    write_nest(folder, tiny_nest());
    const ProgramRun run = run_exe(folder);
    EXPECT_EQ(run.exitStatus, 255);
    // The report must start with "Data read in.", showing all three files were found.
    EXPECT_EQ(run.output.find("Data read in.\n"), 0u) << run.output;
}

TEST(WindowsProgram, WildcardsInNestArgumentsAreExpanded) {
    const std::string folder = windows_folder("wildcards");
    for (const char* nest : {"site1/nestA", "site1/nestB", "site2/nestC", "other"}) write_nest(folder + "/" + nest, tiny_nest());
    write_file(folder + "/site1/notes.txt", "not a nest\n");
    // "site?\\*" uses the Windows separator. It matches every entry under site1 and site2, and the
    // table must not list notes.txt, which is a file. Nothing at the top level matches "nest*".
    const ProgramRun run = run_exe_with(folder, {"--quiet", "--seed", "3", "--table", "t.csv", "site?\\*", "nest*"});
    EXPECT_EQ(run.exitStatus, 1);  // nest* matches no folder: given as it stands
    EXPECT_NE(run.errors.find("nestprop: nest*: cannot open the nest folder nest*"), std::string::npos) << run.errors;
    const std::string table = read_file(folder + "/t.csv");
    // Rows start after a CRLF and name each nest with a backslash. The unmatched pattern still
    // gets its own row.
    for (const char* row : {"\r\nsite1\\nestA,3,4,6,", "\r\nsite1\\nestB,3,", "\r\nsite2\\nestC,3,", "\r\nnest*,3,"}) {
        EXPECT_NE(table.find(row), std::string::npos) << row << "\n" << table;
    }
    EXPECT_EQ(table.find("notes.txt"), std::string::npos);
}

// libgcc, libstdc++ and winpthread are linked in: the exe runs from a ZIP
// on any Windows with none of MinGW's DLLs beside it.
TEST(WindowsProgram, TheExeNeedsNoDllBeyondWindowsOwn) {
    // A missing objdump skips the test rather than failing it.
    if (std::string(NESTPROP_OBJDUMP).empty()) GTEST_SKIP() << "no objdump for PE files";
    const std::string listing = make_scratch_folder() + "/imports.txt";
    // objdump -p prints the PE headers, including the import table. Paths are single-quoted for
    // the shell.
    ASSERT_EQ(std::system((std::string(NESTPROP_OBJDUMP) + " -p '" + NESTPROP_WINDOWS_EXE + "' > '" + listing + "'").c_str()), 0);
    const std::string text = read_file(listing);
    int dlls = 0;
    for (size_t at = text.find("DLL Name: "); at != std::string::npos; at = text.find("DLL Name: ", at + 1)) {
        // The DLL name runs from just past "DLL Name: " (10 characters) to the end of its line. It
        // is lowercased because the case of import names varies.
        std::string name = text.substr(at + 10, text.find('\n', at) - at - 10);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ++dlls;
        const bool windows = name == "kernel32.dll" || name == "msvcrt.dll" || name == "advapi32.dll" ||
                             name == "user32.dll" || name == "shell32.dll" || name == "ws2_32.dll" ||
                             name == "bcrypt.dll" || name == "ucrtbase.dll" || name.rfind("api-ms-win-", 0) == 0;
        EXPECT_TRUE(windows) << name;
    }
    // At least one import must be found, so an empty or unreadable listing cannot pass.
    EXPECT_GT(dlls, 0);
}

}  // namespace
