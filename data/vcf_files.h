// VCF files (4.0 to 4.3) as the field's callers write them: samples across,
// one record a locus down, each sample's genotype in the GT field of its
// FORMAT. Read as text; compressed files are refused with the command that
// decompresses them.
#pragma once

#include <string>

#include "data/genotype_tables.h"

namespace lab {

// Whether `text` is a VCF: its first line is ##fileformat=VCF..., or its
// first line that is not a ## line is #CHROM's.
bool looks_like_vcf(const std::string& text);

// Whether `text` is compressed (gzip, BGZF) or binary (BCF); with the
// refusal that says how to give it as text.
bool compressed_genotypes(const std::string& name, const std::string& text, std::string& message);

// The VCF in `input` as a genotype table: each record a locus (named by its
// ID, or CHROM:POS where the ID is "."), its REF and every ALT its alleles
// 1, 2, ... in order, each sample an individual. "." and a half-missing
// call (0/.) are untyped; so is a haploid call, counted in a warning.
// Records whose FILTER is neither PASS nor "." are used, and counted in a
// warning. Refused, naming the line: no #CHROM line before the records, a
// sample named twice, a record with another number of columns, a FORMAT
// without GT, a call of three or more alleles, an allele the record lacks.
bool read_vcf(const NamedText& input, GenotypeTable& table, std::string& message);

}  // namespace lab
