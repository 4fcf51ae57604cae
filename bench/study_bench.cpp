// Times a study run of 40 copies of the example nest with --jobs 1 and
// --jobs 2, through the built program, and checks that both write the same
// table.
//   study_bench [copies]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads the whole file as bytes. If the file cannot be opened, nothing is copied and the result is
// empty.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    const int copies = argc > 1 ? std::atoi(argv[1]) : 40;
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "nestprop-study-bench";
    // Clears anything left from an earlier run. copy_file throws when the target already exists,
    // so stale copies would end the benchmark.
    std::filesystem::remove_all(root);
    std::string nests;
    // Makes nest1 to nestN, each a copy of the three example files. Their names are collected into
    // one space-led list that ends the command.
    for (int i = 1; i <= copies; ++i) {
        const std::string name = "nest" + std::to_string(i);
        std::filesystem::create_directories(root / name);
        for (const char* file : {"alledata.txt", "genedata.txt", "priordis.txt"}) {
            std::filesystem::copy_file(std::filesystem::path(NESTPROP_EXAMPLES) / file, root / name / file);
        }
        nests += " " + name;
    }
    std::string tables[2];
    for (int jobs = 1; jobs <= 2; ++jobs) {
        const std::string table = "table" + std::to_string(jobs) + ".csv";
        // The command first changes to the root, so the table name and the nest names are relative
        // to it.
        const std::string command = "cd '" + root.string() + "' && '" + NESTPROP_PROGRAM + "' --quiet --seed 1 --jobs " +
                                    std::to_string(jobs) + " --table " + table + nests;
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The table is read even after a failed run; a table that was never written reads as
        // empty.
        tables[jobs - 1] = read_all((root / table).string());
        std::printf("%d copies of the example nest, --jobs %d: %.2f s (%.3f s a nest)%s\n", copies, jobs, seconds,
                    seconds / copies, status == 0 ? "" : "   FAILED");
    }
    // An empty first table counts as a difference, so two runs that both wrote nothing do not pass
    // as identical.
    const bool same = !tables[0].empty() && tables[0] == tables[1];
    std::printf("tables %s\n", same ? "identical" : "DIFFER");
    std::filesystem::remove_all(root);
    return same ? 0 : 1;
}
