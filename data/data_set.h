// The one record that holds a nest: allele frequencies, sample sizes,
// genotypes and the prior, as read from the three input files.
// Filled once by the reader, then only read by the model and the driver.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Loci held by the frequency table and by every genotype: SNP panels of a
// few hundred loci, counted in one byte where a locus is numbered.
constexpr int MAX_LOCI = 255;
// Allele frequencies held per locus.
constexpr int MAX_ALLELES = 50;
// Offspring held per nest: the broods of colonial birds, fish and plants
// with many seeds run to several hundred.
constexpr int MAX_OFFSPRING = 1000;
// Offspring rows every DataSet has once cleared; a larger brood grows them
// (make_offspring_rows), so a worker holds the storage its nests need.
constexpr int DEFAULT_OFFSPRING_ROWS = 200;
static_assert(DEFAULT_OFFSPRING_ROWS <= MAX_OFFSPRING, "the default rows hold a nest the program accepts");
// Grid proportions 0.00, 0.01, ..., 1.00; prior, likelihood and posterior share it.
constexpr int GRID_POINTS = 101;

static_assert(GRID_POINTS == 101, "the grid index k stands for the proportion k/100");

struct Genotype {
    int32_t first;   // allele code of the first gene copy
    int32_t second;  // allele code of the second gene copy
};

// A two-dimensional array whose shape is set at run time, zero-filled when
// made: `rows[r][c]` as with a built-in array. Storage sized for 255 loci
// on every nest would be 0.4 MB a nest, mostly never touched; this is made
// for the loci a nest has, and kept when the next nest fits it.
template <typename T>
class Rows {
public:
    T* operator[](int row) { return cells_.data() + static_cast<size_t>(row) * static_cast<size_t>(width_); }
    const T* operator[](int row) const {
        return cells_.data() + static_cast<size_t>(row) * static_cast<size_t>(width_);
    }
    int rows() const { return rowCount_; }
    // Every cell zero, at least `rows` x `width` of them. The storage is
    // made again only when it has fewer rows or narrower ones.
    void clear(int rows, int width) {
        if (rows > rowCount_ || width > width_) {
            rowCount_ = std::max(rows, rowCount_);
            width_ = std::max(width, width_);
            std::vector<T>(static_cast<size_t>(rowCount_) * static_cast<size_t>(width_)).swap(cells_);
        } else {
            std::fill(cells_.begin(), cells_.end(), T{});
        }
    }

private:
    std::vector<T> cells_;
    int rowCount_ = 0;
    int width_ = 0;
};

struct AlleleFrequencyTable {
    int32_t locusCount;                 // loci in use, 0 .. MAX_LOCI
    std::vector<int32_t> alleleCount;   // frequencies listed per locus
    Rows<float> frequency;              // [locus][allele code], file order; MAX_ALLELES a row
};

struct PriorGrid {
    float weight[GRID_POINTS];  // weight[k] belongs to the proportion k/100; not normalised
};

struct DataSet {
    AlleleFrequencyTable alleles;
    int32_t firstSampleSize;   // reference individuals behind an offspring's first gene copy
    int32_t secondSampleSize;  // the same for the second gene copy
    int32_t offspringCount;    // offspring in the nest, 0 .. MAX_OFFSPRING
    std::vector<Genotype> parent;   // the candidate parent, by locus
    Rows<Genotype> offspring;       // [child][locus], offspring in file order; see make_offspring_rows
    PriorGrid prior;
};

// Empties `data` as a reader starts from it: every number zero, and
// storage for at least `loci` loci. The per-locus storage is made when it
// is smaller, so a worker that reads nest after nest makes it once for the
// largest; a DataSet that was never cleared holds no locus at all.
void clear_data_set(DataSet& data, int loci);

// Rows for `offspring` offspring (at most MAX_OFFSPRING), made before any
// offspring genotype is written: a brood past the rows the DataSet has
// makes them again, zeroed.
void make_offspring_rows(DataSet& data, int offspring);

// The loci `data` has storage for.
int locus_capacity(const DataSet& data);

// The same nest, bit for bit: every number, frequencies and prior
// compared as stored bits, and storage past the loci in use compared too
// (as zero where one of the two has none), so a stray write shows.
bool same_data_set(const DataSet& a, const DataSet& b);
