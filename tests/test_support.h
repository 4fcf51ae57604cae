// Shared helpers of the test programs: data sets from inline texts, scratch
// folders, and (on POSIX systems) running a built program detached from any
// terminal.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "data/reader.h"

// The three file contents of a nest, as they would stand in the files.
struct NestTexts {
    std::string alleles;
    std::string genotypes;
    std::string prior;
};

// A prior file of 101 equal weights.
std::string uniform_prior_text();

// Reads `texts` with the status-returning reader.
ReadStatus read_texts(const NestTexts& texts, DataSet& data, const int32_t* missingCode = nullptr);

// Reads `texts`, failing the test if they are refused.
DataSet data_from_texts(const NestTexts& texts, const int32_t* missingCode = nullptr);

// A new empty folder under the system's temporary folder.
std::string make_scratch_folder();
void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
void write_nest(const std::string& folder, const NestTexts& texts);

// Random nests of a given shape, for comparing implementations.
struct Shape {
    const char* what;
    int locusCount;      // -1: random
    int offspringCount;  // -1: random
    int32_t firstSampleSize;   // INT32_MIN: random
    int32_t secondSampleSize;
    int nests;
    int replicates;
};

constexpr int32_t RANDOM_SIZE = INT32_MIN;
// Shape.locusCount: -1 draws 0 to 25 loci (a microsatellite panel);
// MANY_LOCI draws 26 to MAX_LOCI (a large panel or SNPs).
constexpr int MANY_LOCI = -2;
constexpr int CLASSIC_PANEL_LOCI = 25;

class Generator {
  public:
    explicit Generator(uint64_t seed) : engine_(seed) {}
    int below(int bound) { return static_cast<int>(engine_() % static_cast<uint64_t>(bound)); }
    float unit() { return static_cast<float>(static_cast<double>(engine_() >> 11) * 0x1.0p-53); }

    int32_t sample_size() {
        switch (below(10)) {
        case 0: return -below(3);           // 0, -1, -2: no draws
        case 1: return 1;
        case 2: return 2000 + below(1000);  // past one jump block of draws
        default: return 1 + below(120);
        }
    }

    // Mostly frequencies of a real locus, sometimes 0, 1, or outside 0 .. 1.
    float frequency() {
        switch (below(12)) {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return 1.0f + unit();
        case 3: return -unit();
        default: return unit() * 0.6f;
        }
    }

    void fill(const Shape& shape, DataSet& data) {
        const int loci = shape.locusCount >= 0           ? shape.locusCount
                         : shape.locusCount == MANY_LOCI ? CLASSIC_PANEL_LOCI + 1 + below(MAX_LOCI - CLASSIC_PANEL_LOCI)
                                                         : below(CLASSIC_PANEL_LOCI + 1);
        clear_data_set(data, loci);
        data.alleles.locusCount = loci;
        data.firstSampleSize = shape.firstSampleSize != RANDOM_SIZE ? shape.firstSampleSize : sample_size();
        data.secondSampleSize = shape.secondSampleSize != RANDOM_SIZE ? shape.secondSampleSize : sample_size();
        data.offspringCount = shape.offspringCount >= 0 ? shape.offspringCount : below(DEFAULT_OFFSPRING_ROWS + 1);
        make_offspring_rows(data, data.offspringCount);
        for (int l = 0; l < loci; ++l) {
            const int alleles = 1 + below(MAX_ALLELES);
            data.alleles.alleleCount[l] = alleles;
            for (int a = 0; a < alleles; ++a) data.alleles.frequency[l][a] = frequency();
            const int first = below(alleles);
            const int second = below(3) == 0 ? first : below(alleles);  // homozygous a third of the time
            data.parent[l] = Genotype{first, second};
            for (int i = 0; i < data.offspringCount; ++i) {
                data.offspring[i][l] = Genotype{below(alleles), below(alleles)};
            }
        }
        for (float& weight : data.prior.weight) weight = 1.0f;
    }

    // Marks about `share` of the offspring genotypes untyped with `code`
    // (each copy of some of them, or both), and the candidate's at about
    // `candidateShare` of the loci.
    void mark_untyped(DataSet& data, int32_t code, double share, double candidateShare) {
        for (int l = 0; l < data.alleles.locusCount; ++l) {
            if (unit() < candidateShare) data.parent[l] = below(2) == 0 ? Genotype{code, code} : Genotype{code, 0};
            for (int i = 0; i < data.offspringCount; ++i) {
                if (unit() >= share) continue;
                const int which = below(3);
                if (which != 1) data.offspring[i][l].first = code;
                if (which != 0) data.offspring[i][l].second = code;
            }
        }
    }

  private:
    std::mt19937_64 engine_;
};


// A small realistic nest: 4 loci, sample sizes 10 and 12, 6 offspring.
NestTexts tiny_nest();

#ifndef _WIN32
struct ProgramRun {
    int exitStatus;  // -1 if the program did not exit normally
    std::string output;
    std::string errors;  // standard error
};

// Runs `program` with `arguments` in `folder` as run_detached does, with the
// "NAME=VALUE" settings of `environment` added, and standard error kept.
ProgramRun run_program(const std::string& program, const std::string& folder,
                       const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                       const char* outputPath = nullptr);

// Runs `program` with `arguments` in `folder`, in a new session with no
// controlling terminal, standard input from /dev/null and standard output
// captured (or sent to `outputPath` when given).
ProgramRun run_detached(const std::string& program, const std::string& folder,
                        const std::string& argument = std::string(), const char* outputPath = nullptr);
#endif
