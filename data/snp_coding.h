// Which of the two codings of a 0/1/2 SNP table its genotype counts fit:
// dosages (1 the heterozygote) or DArT's and hiphop's (2 the heterozygote).
#pragma once

#include <array>
#include <vector>

namespace lab {

// A SNP's typed individuals by the code in their cell: 0, 1 and 2.
using SnpClassCounts = std::array<long, 3>;

// The log-likelihood of the counts with `heterozygote` (1 or 2) as the
// heterozygote's code and the other nonzero code as the second homozygote,
// under Hardy-Weinberg proportions with one inbreeding coefficient F for
// every SNP (the best of F = -0.20, -0.19, ..., 0.99), each SNP at its own
// allele frequency. A common F lets an inbred or selfing population fit
// its true coding; the wrong coding fits no common F, as its apparent
// deficit of heterozygotes varies with each SNP's frequency.
double coding_log_likelihood(const std::vector<SnpClassCounts>& counts, int heterozygote);

// Whether the coding not read (DArT's when `readAsDart` is false) fits
// the counts far better: by at least 10 log-likelihood units, and 0.1 a
// polymorphic SNP. In simulations of 20 to 50 individuals at 30 to 300
// SNPs, F from 0 to 0.95, the true coding led by 1 to 10 units a SNP,
// except for the weakest case (20 individuals, 30 SNPs, F 0.8), where
// neither is flagged.
bool other_coding_fits_better(const std::vector<SnpClassCounts>& counts, bool readAsDart);

}  // namespace lab
