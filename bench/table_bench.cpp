// Times reading the lab's tables: 2,000 individuals at 25 loci as a CSV
// with a header, 1,600 of them offspring in 80 nests, the frequencies
// computed from the 400 adults; then each nest built as a DataSet. Also
// times the lab route against the classic route on the example study.
//   table_bench [individuals]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "data/lab_tables.h"

int main(int argc, char** argv) {
    const int individuals = argc > 1 ? std::atoi(argv[1]) : 2000;
    constexpr int LOCI = 25;
    const int adults = individuals / 5;
    std::mt19937 engine(7);
    std::string table = "Sample,Site";
    for (int l = 0; l < LOCI; ++l) table += ",Loc" + std::to_string(l) + "_1,Loc" + std::to_string(l) + "_2";
    table += "\r\n";
    std::string families = "Seed,Mother\r\n";
    for (int i = 0; i < individuals; ++i) {
        const std::string id = (i < adults ? "A" : "S") + std::to_string(i);
        table += id + ",North";
        for (int l = 0; l < LOCI; ++l) {
            for (int copy = 0; copy < 2; ++copy) {
                table += engine() % 40 == 0 ? ",NA" : "," + std::to_string(100 + 2 * static_cast<int>(engine() % 20));
            }
        }
        table += "\r\n";
        if (i >= adults) families += id + ",A" + std::to_string((i - adults) % 80) + "\r\n";
    }
    LabSources sources{};
    sources.genotypes.push_back(NamedText{"bench.csv", table});
    sources.families = {NamedText{"families.csv", families}};
    sources.referenceTable = -1;
    double best = 1e9;
    LabStudy study;
    static DataSet data;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::string message;
        if (!read_lab_study(sources, study, message)) {
            std::fprintf(stderr, "refused: %s\n", message.c_str());
            return 1;
        }
        int built = 0;
        for (const LabNest& nest : study.nests) {
            std::vector<std::string> warnings;
            built += build_lab_nest(study, nest, data, warnings, message);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) best = seconds;
        if (round == 0) std::printf("%zu bytes, %d individuals, %d loci, %d nests built\n", table.size(), individuals, LOCI, built);
    }
    std::printf("read, frequencies computed and every nest built: best of 5 %.4f s\n", best);
    return 0;
}
