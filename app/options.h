// The command line of a study run: options in the GNU style and the nest
// folders. Parsed by hand; nothing is allocated, the nests point into argv.
#pragma once

#include <cstddef>
#include <cstdint>

// Nests run at once, at most: one worker's tables each, kept static.
constexpr int MAX_JOBS = 64;

constexpr size_t OPTION_MESSAGE_CAPACITY = 512;
// Genotype tables in one run: far more than a study keeps apart.
constexpr int MAX_GENOTYPE_TABLES = 64;
// Families tables in one run: one a season or a site, and many more.
constexpr int MAX_FAMILY_TABLES = 64;

struct Options {
    bool help;
    bool version;
    bool seedGiven;
    uint32_t seed;            // with seedGiven, instead of the clock
    const char* table;        // CSV of one row per nest; "-" for standard output; null: none
    const char* posterior;    // CSV of 101 rows per nest; null: none
    const char* plots;        // folder for one SVG per nest; null: none
    bool details;             // per-locus and per-offspring tables after each report
    int jobs;                 // nests at once, 1 .. MAX_JOBS; 0: the number of processors
    bool quiet;               // no countdown or report on standard output
    bool noWait;              // never wait for a key
    bool check;               // read and check each nest, report, simulate nothing
    bool missingGiven;
    int32_t missingCode;      // with missingGiven: a genotype with this code is untyped
    int tolerance;            // excluding loci an offspring may have and still be compatible
    char* const* nests;       // the NEST arguments, in order
    int nestCount;
    // The lab's own files, instead of nest folders.
    const char* genotypes[MAX_GENOTYPE_TABLES];  // --genotypes, in order
    int genotypeCount;
    const char* families[MAX_FAMILY_TABLES];  // --families, in order
    int familiesCount;
    const char* familyColumns;   // "OFFSPRING,CANDIDATE[,NEST]"; null: found by their names
    const char* candidateRole;   // in a table of roles, the candidates' role; null: none
    const char* offspringRole;   // and the offspring's; null: the word offspring
    const char* frequencies;     // null: computed
    const char* frequenciesFrom; // null: the individuals no family names as offspring
    bool sampleSizesGiven;
    int32_t firstSampleSize;
    int32_t secondSampleSize;
    const char* prior;           // null: flat
    const char* writeNests;      // folder for each nest's three classic files; null: none
    int layout;                  // genotype cells: 0 found from the file, 1 alleles, 2 dosages
    // Study design: simulated nests of known truth.
    bool design;
    bool summarise;              // the NEST arguments are runs files to summarise
    const char* offspringList;   // "5,10,20,40"; null: the default
    const char* lociList;        // "5,10,all"; null: all
    const char* proportionsList; // "0.1,0.5" or "prior"; null: prior
    int replicates;              // per setting; 0: the default
    double untypedRate;          // chance that a genotype is untyped
    double typingErrorRate;      // chance that a typed allele is replaced
    const char* designRuns;      // CSV of one row per replicate; null: none
    int shardIndex;              // with shardCount: the design's replicates r with r mod N = K mod N,
                                 // or the K-th of N blocks of a study's nests
    int shardCount;              // 0: no shards
    bool merge;                  // the NEST arguments are shards' tables and posteriors
    bool partial;                // --summarise: some shards are missing, as the user knows
};

enum class ParseOutcome { Run, Help, Version, UsageError };

// Parses argv[1 ..]. On a usage error, `message` names the option and what
// was wrong, without a line break.
ParseOutcome parse_options(int argc, char* const* argv, Options& options, char (&message)[OPTION_MESSAGE_CAPACITY]);

// The --help text.
extern const char USAGE_TEXT[];
