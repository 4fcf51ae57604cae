// PLINK's genotype files: the .raw of --recode A (a dosage of one named
// allele a SNP), the .ped of --recode (two allele columns a SNP, with the
// .map beside it) and the binary .bed (with its .bim and .fam). Each
// individual is its IID.
#pragma once

#include <string>

#include "data/genotype_tables.h"
#include "data/table_cells.h"

namespace lab {

// A .raw: its header begins FID IID PAT MAT SEX PHENOTYPE.
bool plink_raw_header(const CellTable& cells);
// Each SNP column, named SNP_ALLELE, counts ALLELE: 0 the other homozygote
// (alleles 1/1), 1 the heterozygote (1/2), 2 ALLELE's homozygote (2/2), NA
// untyped. A locus is named SNP, or by its column where SNP is ".".
bool read_plink_raw(const std::string& name, const CellTable& cells, GenotypeTable& table, std::string& message);

// A .ped: six columns (FID IID PAT MAT SEX PHENOTYPE), then two alleles a
// SNP, as letters (A C G T, N) or 1 to 4, 0 untyped; the loci named by the
// .map beside it (its second column), or by number without one.
bool plink_ped_name(const std::string& name);
bool read_plink_ped(const NamedText& input, const CellTable& cells, GenotypeTable& table, std::string& message);

// A .bed: PLINK's magic bytes, SNP-major. Its .bim (the SNPs and their two
// alleles) and .fam (the individuals) are in `input.beside`.
bool plink_bed_magic(const std::string& text);
bool read_plink_bed(const NamedText& input, GenotypeTable& table, std::string& message);

}  // namespace lab
