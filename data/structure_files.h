// STRUCTURE's genotype files: a header of locus names (no name over the
// ID), an ID, up to four optional columns (POPDATA, POPFLAG, LOCDATA,
// PHENOTYPE), then the alleles, two a locus on one row, or one a locus on
// each of two rows with the same ID; -9 untyped.
#pragma once

#include <string>

#include "data/table_cells.h"

namespace lab {

enum class StructureFile { No, Read, Refused };

// Whether `cells` is a STRUCTURE file; if so, rewritten in place as the
// lab's table of two columns a locus under a header (ID, then each locus's
// name over its first allele), the optional columns left out, every cell
// keeping its place in the file for messages; `how` says what was found.
// Refused, with `message`, where a header does not fit the rows, or two
// rows an individual come without a header (their optional columns cannot
// be told from loci).
StructureFile read_structure_layout(const std::string& name, CellTable& cells, std::string& how, std::string& message);

}  // namespace lab
