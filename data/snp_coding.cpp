// Which coding of a 0/1/2 SNP table its genotype counts fit.
#include "data/snp_coding.h"

#include <algorithm>
#include <cmath>

namespace lab {

namespace {

// A class's probability is never taken as zero: one miscalled genotype
// would otherwise rule a coding out.
constexpr double SMALLEST_PROBABILITY = 1e-9;
// Both thresholds must hold: at 50 polymorphic SNPs the lead needed is 10 (0.1 × 50 is only 5), at
// 300 it is 30.
constexpr double LEAD_NEEDED = 10.0;
constexpr double LEAD_NEEDED_PER_SNP = 0.1;

}  // namespace

double coding_log_likelihood(const std::vector<SnpClassCounts>& counts, int heterozygote) {
    const int homozygote = 3 - heterozygote;
    double best = -INFINITY;
    // 120 grid points, F from -0.20 to 0.99 in steps of 0.01, each scored over all SNPs at once;
    // the best total is returned.
    for (int step = -20; step <= 99; ++step) {
        const double F = step / 100.0;
        double total = 0;
        for (const SnpClassCounts& locus : counts) {
            const long n = locus[0] + locus[1] + locus[2];
            if (n == 0) continue;
            // q is the frequency of the allele behind the nonzero homozygote code: counts {10, 5,
            // 3} with heterozygote 1 give q = (5 + 2·3) / 36 ≈ 0.306.
            const double q = static_cast<double>(locus[static_cast<size_t>(heterozygote)] +
                                                 2 * locus[static_cast<size_t>(homozygote)]) / (2.0 * static_cast<double>(n));
            const double p = 1.0 - q;
            double probability[3];
            probability[0] = p * p + F * p * q;
            probability[heterozygote] = 2 * p * q * (1 - F);
            probability[homozygote] = q * q + F * p * q;
            // Absent codes add nothing; the floor also catches probabilities that a negative F
            // drives to zero or below.
            for (size_t k = 0; k < 3; ++k) {
                if (locus[k] > 0) total += static_cast<double>(locus[k]) * std::log(std::max(probability[k], SMALLEST_PROBABILITY));
            }
        }
        best = std::max(best, total);
    }
    return best;
}

bool other_coding_fits_better(const std::vector<SnpClassCounts>& counts, bool readAsDart) {
    long polymorphic = 0;
    for (const SnpClassCounts& locus : counts) {
        // A SNP counts as polymorphic when at least two of its three codes occur.
        polymorphic += (locus[0] > 0) + (locus[1] > 0) + (locus[2] > 0) > 1;
    }
    if (polymorphic == 0) return false;
    const double asRead = coding_log_likelihood(counts, readAsDart ? 2 : 1);
    const double other = coding_log_likelihood(counts, readAsDart ? 1 : 2);
    const double lead = other - asRead;
    return lead >= LEAD_NEEDED && lead >= LEAD_NEEDED_PER_SNP * static_cast<double>(polymorphic);
}

}  // namespace lab
