// DArT's SNP reports: rows of "*" above the table, metadata columns
// (AlleleID, CloneID, AlleleSequence, ...) before the samples, loci down
// the rows and samples across, the transpose of a genotype table. In the
// one-row report each locus is a row of 0 (the reference homozygote), 1
// (the SNP homozygote), 2 (the heterozygote) or "-"; in the two-row report
// each locus is two rows, the reference allele's and the SNP allele's, of
// 1 (present), 0 (absent) or "-".
#pragma once

#include <string>

#include "data/genotype_tables.h"
#include "data/table_cells.h"

namespace lab {

// Whether `cells` is a DArT report: its header (the first row that is not
// a "*" row) names AlleleID or CloneID among its first columns.
bool dart_report(const CellTable& cells);

// The report as a genotype table, each locus named by its CloneID, its
// reference allele 1 and its SNP allele 2. The metadata columns are those
// the "*" rows mark with a "*" (or, without them, every column before the
// first that is no DArT metadata name). One-row or two-row is told from the
// cells: a 2 anywhere is a one-row report; rows in pairs of one CloneID of
// only 0, 1 and "-" are a two-row report. Refused, naming the place: a
// cell that is no code of its report, two rows of a locus that do not pair.
bool read_dart(const std::string& name, const CellTable& cells, GenotypeTable& table, std::string& message);

}  // namespace lab
