// The genotype tables' reader: which columns are loci and how their
// alleles are written (two columns a locus, both in one cell, GenAlEx's
// three header lines, SNP dosages), and each row as an individual.
#pragma once

#include <string>
#include <vector>

#include "data/lab_tables.h"

namespace lab {

// Where one locus stands in a table's rows.
struct LocusColumns {
    std::string name;
    int first;   // column of the first allele, or of both when joined or a dosage
    int second;  // column of the second allele; JOINED or DOSAGE
};
constexpr int JOINED = -1;
constexpr int DOSAGE = -2;

// One genotype table as read: its loci and its rows.
struct GenotypeTable {
    std::string name;
    bool named;  // its loci have names from a header
    std::vector<LocusColumns> loci;
    std::vector<LabIndividual> individuals;
    struct Family {
        std::string offspring, candidate;
        std::string where;
    };
    std::vector<Family> families;  // from ID and OffID columns
    std::string note;
    std::vector<std::string> warnings;  // about the layout, for the study
    std::vector<std::string> header;    // the header row's cells, to name a refused cell's column
    bool columnsAsInFile = true;        // false where the columns were rearranged (STRUCTURE's two rows)
};


bool read_genotype_table(const NamedText& input, const LabSources& sources, GenotypeTable& table,
                         std::string& message);

// Whether `text` is a file read only as text, never as a table of cells:
// a VCF, a Genepop file, PLINK's binary .bed, or a compressed file.
bool text_only_format(const std::string& text);

std::vector<std::string> locus_names(const GenotypeTable& table);

}  // namespace lab
