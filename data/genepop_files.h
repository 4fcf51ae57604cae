// Genepop files: a title line, the locus names (one a line, or on one line
// separated by commas), then populations each opened by a "Pop" line, an
// individual a line as "ID , 0101 0202 ...": each genotype two codes of two
// digits or of three, 00 or 000 untyped.
#pragma once

#include <string>

#include "data/genotype_tables.h"

namespace lab {

// Whether `text` is a Genepop file: a "Pop" line after the title, and the
// first line after it an individual ("ID , genotypes").
bool looks_like_genepop(const std::string& text);

// The file as a genotype table: the codes as allele sizes, each locus
// named as the file names it. Refused, naming the line: an individual with
// another number of genotypes than the loci named, a genotype that is not
// 4 or 6 digits, a file that mixes codes of two digits and of three.
bool read_genepop(const NamedText& input, GenotypeTable& table, std::string& message);

}  // namespace lab
