// The lab's own files read into a study: genotype tables of allele sizes,
// the families that make the nests, allele frequencies (read from a file
// or computed from the reference individuals) and the prior; then each
// nest as a DataSet of allele positions, exactly as its three classic
// files would give it. Nothing here prints or touches the file system: the
// texts come in memory, and refusals come back as messages in the user's
// words (file, line, ID, locus, value, and what to change).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/data_set.h"
#include "data/table_cells.h"

// What a genotype table's cells hold: found from the file, or said.
enum class LabLayout {
    Automatic,
    Alleles,  // allele sizes, two columns a locus or both in one
    Dosage,   // one column a SNP: 0, 1 or 2 copies of the alternative allele
    Dart,     // one column a SNP: 0 and 1 the two homozygotes, 2 the heterozygote (DArT, hiphop)
};

// One input table under the name its messages give it: the text of a
// file, or rows of cells already split (a data frame, a page's form), which
// every reader takes exactly as it would take the same cells from a file.
struct NamedText {
    NamedText() = default;
    NamedText(std::string fileName, std::string content) : name(std::move(fileName)), text(std::move(content)) {}
    std::string name;
    std::string text;
    bool asCells = false;  // `cells` holds the table; `text` is not read
    CellTable cells;
    std::vector<NamedText> beside;  // the files read with it: a .ped's .map, a .bed's .bim and .fam
};

struct LabSources {
    std::vector<NamedText> genotypes;  // the genotype tables, in the order given
    std::vector<NamedText> families;   // offspring ID, candidate ID, optional nest name; none: from the genotypes
    std::string familyColumns;         // "OFFSPRING,CANDIDATE[,NEST]" or with candidateRole
                                       // "INDIVIDUAL,ROLE,BROOD": names or numbers; empty: found
    std::string candidateRole;         // in a table of roles, the role of the candidates; empty: none
    std::string offspringRole;         // and the offspring's; empty: the word offspring
    bool frequenciesGiven;
    NamedText frequencies;             // two rows per locus, CERVUS-style, or locus,allele,frequency
    int referenceTable;                // index into `genotypes` whose rows are the reference; -1: none
    bool referenceGiven;
    NamedText reference;               // another table, whose rows are the reference only
    bool sampleSizesGiven;
    int32_t firstSampleSize;
    int32_t secondSampleSize;
    bool priorGiven;
    NamedText prior;                   // 101 weights, as priordis.txt
    bool missingGiven;
    int32_t missingCode;               // an allele written so is untyped
    LabLayout layout;                  // what the genotype cells hold; found from the file by default
    bool tablesAlone = false;          // the tables read with no families (--check of a file first): no nests
};

// A gene copy that is not typed; both copies are, when either is.
constexpr int32_t UNTYPED_SIZE = 0;
// How an untyped genotype stands in a nest's DataSet: the missing code the
// model is run with, as "--missing -1" on the classic files.
constexpr int32_t LAB_MISSING_CODE = -1;

struct LabIndividual {
    std::string id;
    std::vector<int32_t> sizes;  // two per locus, UNTYPED_SIZE where untyped
    std::string where;           // "file:line", for messages
};

struct LabLocus {
    std::string name;               // as the first table names it; "locus N" when unnamed
    std::vector<int32_t> sizes;     // the alleles listed, in list order
    std::vector<float> frequency;   // of each listed allele
    int referenceTyped;             // reference individuals typed at this locus
    std::vector<int32_t> unlistedOffspringSizes;  // offspring alleles not listed, ascending
};

struct LabNest {
    std::string name;
    std::string candidateId;
    int candidate;               // index into the individuals; -1: no genotype
    std::vector<int> offspring;  // indices into the individuals, in family order
    std::vector<std::string> warnings;
    std::string refusal;         // why the nest cannot run; empty when it can
};

struct LabStudy {
    std::vector<LabIndividual> individuals;
    std::vector<LabLocus> loci;
    int32_t firstSampleSize;
    int32_t secondSampleSize;
    bool sampleSizesComputed;
    bool frequenciesComputed;
    int referenceCount;          // reference individuals
    std::string frequencySource; // the frequency file's name, or how the reference was chosen
    PriorGrid prior;
    std::vector<LabNest> nests;
    std::vector<std::string> notes;     // what was recognised in each file, for --check
    std::vector<std::string> warnings;  // about the whole study, "file: what, and the fix"
    // About loci that say little (few typed reference individuals, one
    // allele): the study's, and the last of every nest's warnings too.
    std::vector<std::string> locusWarnings;
};

// Reads every source into `study`; false with `message` when the study
// cannot run at all. Refusals of single nests are kept in their LabNest.
bool read_lab_study(const LabSources& sources, LabStudy& study, std::string& message);

// `nest` as a DataSet: the candidate's and offspring's sizes as positions in
// the locus's allele list, untyped genotypes as LAB_MISSING_CODE, an
// offspring allele not listed as the position after the list (it never
// matches). A locus listing more than MAX_ALLELES alleles lists only the
// candidate's, which are all the model looks up. Returns false with
// `message` when the candidate carries an allele the list lacks. Adds the
// nest's warnings (its own, offspring alleles not listed, then the study's
// locusWarnings) to `warnings`.
bool build_lab_nest(const LabStudy& study, const LabNest& nest, DataSet& data, std::vector<std::string>& warnings,
                    std::string& message);

// Whether a cell's text is an allele size (a whole number above 0), and
// which; false for every untyped spelling and for anything else.
bool parse_allele_size(const std::string& text, int32_t& size);

// A frequency file alone, in any of its layouts: its loci in file order,
// for a study design.
bool read_lab_frequencies(const NamedText& file, std::vector<LabLocus>& loci, std::string& message);

// The frequencies computed from every individual of one genotype table, as
// a study computes them from its reference; `sampleSize` is the fewest of
// them typed at any locus.
bool reference_frequencies(const NamedText& file, const LabSources& sources, std::vector<LabLocus>& loci,
                           int32_t& sampleSize, std::string& message);
