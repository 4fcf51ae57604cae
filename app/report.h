// The text a run shows: the six-line report with its fixed-point fields,
// the per-locus and per-offspring account, and numbers in their shortest
// exact form for the CSV files. Used by the run driver and the study runs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/run_driver.h"

// A fixed-point field as printf's "%<width>.<decimals>f" writes it in the C
// locale (round-half-even on the exact binary value), with "n/a" for a NaN.
// Returns the length written, or 0 when `capacity` (which includes the
// terminating NUL) is too small.
size_t format_fixed(double value, int width, int decimals, char* out, size_t capacity);

constexpr size_t REPORT_CAPACITY = 1024;

// The six report lines, starting with the two line breaks that end the
// countdown line. Returns the length.
size_t format_report(const Estimate& estimate, char (&report)[REPORT_CAPACITY]);

// The shortest decimal text that reads back to the same value, "NA" when it
// is not finite.
std::string shortest_text(float value);
std::string shortest_text(double value);

// The seed, then a table of the loci (the candidate's codes, its allele
// frequency a, a(2 - a) and 1 - a(2 - a)), then a table of the offspring
// with the loci that exclude each, those excluded at one locus marked.
// Under a missing code or a tolerance, untyped genotypes show as "-" and
// each offspring's count of examined loci is given.
// With `labels`, loci and offspring are named as the lab names them and the
// candidate's alleles shown as the lab wrote them.
struct DetailLabels {
    std::vector<std::string> loci;       // one name per locus
    std::vector<std::string> offspring;  // one ID per offspring
    std::vector<std::string> candidate;  // the candidate's genotype at each locus, e.g. "152/156"
};
std::string format_details(const DataSet& data, uint32_t seed, const TypingRules& rules = CLASSIC_RULES,
                           const DetailLabels* labels = nullptr);
