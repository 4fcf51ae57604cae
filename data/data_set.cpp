/*
 * Clears, grows and compares DataSet records, keeping their storage from nest to nest.
 * clear_data_set zeroes every number and sizes the per-locus storage to the larger of the loci
 * asked for and what is already held, so it never shrinks. The parent vector's size is the
 * capacity that locus_capacity reports, and make_offspring_rows uses it as its row width, so
 * clear_data_set must run first. same_data_set walks the whole storage of both records, not only
 * the loci in use.
 */
#include "data/data_set.h"

#include <cstring>

#include "data/check.h"

void clear_data_set(DataSet& data, int loci) {
    NESTPROP_CHECK(loci >= 0 && loci <= MAX_LOCI);
    // Capacity never falls below what the record already holds: clearing for 30 loci after a
    // 100-locus nest keeps room for 100.
    const int capacity = std::max(loci, locus_capacity(data));
    data.alleles.locusCount = 0;
    data.alleles.alleleCount.assign(static_cast<size_t>(capacity), 0);
    data.alleles.frequency.clear(capacity, MAX_ALLELES);
    data.firstSampleSize = 0;
    data.secondSampleSize = 0;
    data.offspringCount = 0;
    // This assignment sets the size that locus_capacity reads, so the offspring clear below and
    // later calls see the new capacity.
    data.parent.assign(static_cast<size_t>(capacity), Genotype{0, 0});
    data.offspring.clear(std::max(DEFAULT_OFFSPRING_ROWS, data.offspring.rows()), capacity);
    std::memset(&data.prior, 0, sizeof data.prior);
}

void make_offspring_rows(DataSet& data, int offspring) {
    NESTPROP_CHECK(offspring >= 0 && offspring <= MAX_OFFSPRING);
    if (offspring > data.offspring.rows()) data.offspring.clear(offspring, locus_capacity(data));
}

int locus_capacity(const DataSet& data) {
    return static_cast<int>(data.parent.size());
}

namespace {

// Two stored values compared as bits: a float's -0 and +0 differ, as they
// would in a byte comparison of the whole record.
template <typename T>
bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

bool same_data_set(const DataSet& a, const DataSet& b) {
    if (a.alleles.locusCount != b.alleles.locusCount || a.firstSampleSize != b.firstSampleSize ||
        a.secondSampleSize != b.secondSampleSize || a.offspringCount != b.offspringCount ||
        !same_bits(a.prior, b.prior)) {
        return false;
    }
    const int capacityA = locus_capacity(a);
    const int capacityB = locus_capacity(b);
    // A locus past one record's capacity compares as a zero count, a zero genotype and zero
    // frequencies, so a larger store that holds only zeros there still matches.
    const int loci = std::max(capacityA, capacityB);
    for (int l = 0; l < loci; ++l) {
        const bool inA = l < capacityA;
        const bool inB = l < capacityB;
        const int32_t countA = inA ? a.alleles.alleleCount[static_cast<size_t>(l)] : 0;
        const int32_t countB = inB ? b.alleles.alleleCount[static_cast<size_t>(l)] : 0;
        const Genotype none{0, 0};
        if (countA != countB ||
            !same_bits(inA ? a.parent[static_cast<size_t>(l)] : none, inB ? b.parent[static_cast<size_t>(l)] : none)) {
            return false;
        }
        for (int allele = 0; allele < MAX_ALLELES; ++allele) {
            if (!same_bits(inA ? a.alleles.frequency[l][allele] : 0.0f, inB ? b.alleles.frequency[l][allele] : 0.0f)) {
                return false;
            }
        }
        // A row past one record's row count compares as a zero genotype, the same way.
        for (int child = 0; child < std::max(a.offspring.rows(), b.offspring.rows()); ++child) {
            const bool rowA = inA && child < a.offspring.rows();
            const bool rowB = inB && child < b.offspring.rows();
            if (!same_bits(rowA ? a.offspring[child][l] : none, rowB ? b.offspring[child][l] : none)) return false;
        }
    }
    return true;
}
