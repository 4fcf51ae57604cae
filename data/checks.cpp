// The data checks: each looks at the DataSet and at where the reader found
// things, and words a warning with the file, the line and the likely fix.
#include "data/checks.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

namespace {

// File names used to open each warning's "file:line" prefix.
constexpr const char* ALLELE_NAME = "alledata.txt";
constexpr const char* GENOTYPE_NAME = "genedata.txt";
constexpr const char* PRIOR_NAME = "priordis.txt";

// The sum of a locus's frequencies is taken as a slip outside these bounds.
constexpr double LOW_FREQUENCY_SUM = 0.9;
// A locus summing to 0.95 passes; one summing to 0.85 or 1.15 is warned of as far from 1.
constexpr double HIGH_FREQUENCY_SUM = 1.1;
// Sums near 100 are percentages.
constexpr double LOW_PERCENT_SUM = 90.0;
// A sum from 90 to 110 is read as percentages. check_frequencies tests this before any other
// reading of the sum.
constexpr double HIGH_PERCENT_SUM = 110.0;
// Codes this far above the allele count look like fragment sizes (in base pairs).
constexpr int32_t FRAGMENT_SIZE_FLOOR = 60;
// Rows out of step are listed one by one up to this many.
constexpr int ROWS_LISTED = 5;

// The format attribute lets GCC and Clang check each call's arguments against its format string.
void add(DataWarnings& warnings, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Stores at most MAX_WARNINGS texts, each cut to WARNING_CAPACITY by vsnprintf. The count keeps
// growing past the cap, so it tells how many warnings arose, not how many are stored; a reader of
// text must stop at MAX_WARNINGS.
void add(DataWarnings& warnings, const char* format, ...) {
    if (warnings.count < MAX_WARNINGS) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(warnings.text[warnings.count], WARNING_CAPACITY, format, arguments);
        va_end(arguments);
    }
    ++warnings.count;
}

// A genotype is untyped only when a missing code was given, and then either allele equal to that
// code marks the whole genotype.
bool untyped(const Genotype& genotype, const CheckSettings& settings) {
    return settings.missingGiven && (genotype.first == settings.missingCode || genotype.second == settings.missingCode);
}

// Reports, for each of the three files, numbers the reader found past what the counts on the first
// lines called for, with the line where they start.
void check_leftovers(const DataSet& data, const ReadLayout& layout, DataWarnings& warnings) {
    if (layout.leftoverNumbers[ALLELE_FILE] > 0) {
        add(warnings,
            "%s:%d: %d number%s after the last frequency of the %d loci: check the number of loci on the first line "
            "and each locus's number of alleles",
            ALLELE_NAME, layout.leftoverLine[ALLELE_FILE], layout.leftoverNumbers[ALLELE_FILE],
            layout.leftoverNumbers[ALLELE_FILE] == 1 ? "" : "s", data.alleles.locusCount);
    }
    if (layout.leftoverNumbers[GENOTYPE_FILE] > 0) {
        const int left = layout.leftoverNumbers[GENOTYPE_FILE];
        const int perOffspring = 2 * data.alleles.locusCount;
        char cause[200];
        // With 3 loci an offspring takes 6 numbers. 12 left over fit exactly 2 more offspring,
        // which points at the offspring count. 7 left over fit no whole offspring, so both counts
        // are named.
        if (perOffspring > 0 && left % perOffspring == 0) {
            std::snprintf(cause, sizeof cause,
                          "as many as %d more offspring would hold: check the number of offspring (%d) on the "
                          "first line",
                          left / perOffspring, data.offspringCount);
        } else {
            std::snprintf(cause, sizeof cause,
                          "check the number of offspring (%d) on the first line and the number of loci (%d) in %s",
                          data.offspringCount, data.alleles.locusCount, ALLELE_NAME);
        }
        add(warnings, "%s:%d: %d number%s after the last allele code read; %s", GENOTYPE_NAME,
            layout.leftoverLine[GENOTYPE_FILE], left, left == 1 ? "" : "s", cause);
    }
    if (layout.leftoverNumbers[PRIOR_FILE] > 0) {
        add(warnings,
            "%s:%d: %d number%s after the %d prior weights, which are read for the proportions 0.00 to 1.00 only",
            PRIOR_NAME, layout.leftoverLine[PRIOR_FILE], layout.leftoverNumbers[PRIOR_FILE],
            layout.leftoverNumbers[PRIOR_FILE] == 1 ? "" : "s", GRID_POINTS);
    }
}

// One genotype row per line is the common layout: the three leading
// numbers on a line of their own, then the candidate and each offspring on
// a line each. Only a file laid out so is checked, row by row.
void check_rows(const DataSet& data, const ReadLayout& layout, DataWarnings& warnings) {
    const int expected = 2 * data.alleles.locusCount;
    // With no loci there is no row length to compare against.
    if (expected == 0) return;
    int lines[LAYOUT_LINES];
    // lines[0] is the line of the three leading numbers. Entries are 1-based line numbers, hence
    // the -1 when indexing the per-line counts.
    const int lineCount = row_lines(layout.genotypeLineNumbers, lines);
    if (lineCount == 0) return;
    // Rows: every line after the first. The layout is taken as one row a
    // line when most rows hold the same count of numbers, above one.
    int sameAsSecond = 0;
    // The count on the candidate's line, the first row, is the one the other rows are matched
    // against.
    const int firstRow = layout.genotypeLineNumbers[lines[1] - 1];
    for (int i = 1; i < lineCount; ++i) sameAsSecond += layout.genotypeLineNumbers[lines[i] - 1] == firstRow;
    // With 21 rows, one row a line is assumed only if at least 11 of them match the first row's
    // count. A first row under 2 means numbers sit one to a line, and nothing is checked.
    if (firstRow < 2 || 2 * sameAsSecond < lineCount - 1) return;

    int outOfStep = 0;
    for (int i = 1; i < lineCount; ++i) outOfStep += layout.genotypeLineNumbers[lines[i] - 1] != expected;
    if (outOfStep == 0) return;
    // Every row agrees with the others, but none holds 2 codes a locus. The locus count is then
    // the likely cause, and one warning replaces a warning per row.
    if (outOfStep == lineCount - 1 && sameAsSecond == lineCount - 1) {
        add(warnings,
            "%s:%d: every row holds %d allele codes, but %s describes %d %s (%d codes a row): the rows are read "
            "out of step; check the number of loci in %s",
            GENOTYPE_NAME, lines[1], firstRow, ALLELE_NAME, data.alleles.locusCount,
            data.alleles.locusCount == 1 ? "locus" : "loci", expected, ALLELE_NAME);
        return;
    }
    int listed = 0;
    for (int i = 1; i < lineCount; ++i) {
        const int found = layout.genotypeLineNumbers[lines[i] - 1];
        if (found == expected) continue;
        // listed counts every row out of step, but only the first ROWS_LISTED rows get a warning
        // of their own.
        if (listed++ < ROWS_LISTED) {
            add(warnings,
                "%s:%d: this row holds %d allele codes where %d are expected (2 for each of the %d loci): a code "
                "missing or one too many shifts every row after it",
                GENOTYPE_NAME, lines[i], found, expected, data.alleles.locusCount);
        }
    }
    // With 8 rows out of step, 5 are listed and one summary says 3 more.
    if (listed > ROWS_LISTED) {
        add(warnings, "%s: %d more rows hold a count of allele codes other than %d", GENOTYPE_NAME,
            listed - ROWS_LISTED, expected);
    }
}

// Allele codes are 0-based positions in a locus's list, so a valid code runs from 0 to the allele
// count minus 1.
void check_offspring_codes(const DataSet& data, const ReadLayout& layout, const CheckSettings& settings,
                           DataWarnings& warnings) {
    // Per locus: how many codes lie outside its list, the first of them,
    // and whether all look like fragment sizes rather than positions.
    int outside[MAX_LOCI] = {};
    int firstChild[MAX_LOCI] = {};
    int32_t firstCode[MAX_LOCI] = {};
    bool large[MAX_LOCI] = {};
    int lociOutside = 0;
    int lociLarge = 0;
    for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
        const int32_t alleles = data.alleles.alleleCount[locus];
        // large starts true for each locus and is cleared by any outside code that does not look
        // like a fragment size. It matters only where outside[locus] is above 0.
        large[locus] = true;
        for (int child = 0; child < data.offspringCount; ++child) {
            const Genotype& genotype = data.offspring[child][locus];
            // Untyped genotypes are skipped, so a missing code such as -1 is not counted as
            // outside the list.
            if (untyped(genotype, settings)) continue;
            for (const int32_t code : {genotype.first, genotype.second}) {
                if (code >= 0 && code < alleles) continue;
                if (outside[locus]++ == 0) {
                    firstChild[locus] = child;
                    firstCode[locus] = code;
                }
                // At 8 alleles, a code of 152 is at least 60 and at least 16, so it looks like a
                // size. At 40 alleles a code of 70 fails the bound of 80.
                large[locus] = large[locus] && code >= FRAGMENT_SIZE_FLOOR && code >= 2 * alleles;
            }
        }
        lociOutside += outside[locus] > 0;
        lociLarge += outside[locus] > 0 && large[locus];
    }
    const char* sizes = "they look like fragment sizes, but codes are positions in the allele list of alledata.txt, "
                        "counted from 0";
    // When more than one locus has outside codes and all of them look like sizes, one file-wide
    // warning replaces the per-locus ones. The scan for the first such locus stops, since
    // lociOutside is above 1.
    if (lociOutside > 1 && lociLarge == lociOutside) {
        int first = 0;
        while (outside[first] == 0) ++first;
        add(warnings,
            "%s:%d: at %d loci, offspring allele codes lie far outside the allele lists of %s (the first %d, of "
            "offspring %d at locus %d): %s",
            GENOTYPE_NAME, layout.offspringLine[firstChild[first]], lociOutside, ALLELE_NAME, firstCode[first],
            firstChild[first] + 1, first + 1, sizes);
        return;
    }
    for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
        if (outside[locus] == 0) continue;
        const int32_t alleles = data.alleles.alleleCount[locus];
        // The line is that of the first offending offspring; the locus and the offspring are given
        // counted from 1.
        add(warnings,
            "%s:%d: locus %d: %d offspring allele code%s outside the %d alleles listed in %s (codes 0 to %d), the "
            "first %d of offspring %d%s%s",
            GENOTYPE_NAME, layout.offspringLine[firstChild[locus]], locus + 1, outside[locus],
            outside[locus] == 1 ? " lies" : "s lie", alleles, ALLELE_NAME, alleles - 1, firstCode[locus],
            firstChild[locus] + 1, large[locus] ? "; " : "", large[locus] ? sizes : "");
    }
}

// A whole number as a real, for telling counts from frequencies.
bool whole(float value) { return value >= 1.0f && std::floor(value) == value; }

void check_frequencies(const DataSet& data, const ReadLayout& layout, DataWarnings& warnings) {
    for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
        const int alleles = data.alleles.alleleCount[locus];
        const float* frequency = data.alleles.frequency[locus];
        const int line = layout.alleleCountLine[locus];
        // A locus with no alleles has no frequencies to judge.
        if (alleles == 0) continue;
        double sum = 0;
        bool counts = true;
        int outside = -1;
        for (int allele = 0; allele < alleles; ++allele) {
            sum += frequency[allele];
            // counts stays true only if every frequency is a whole number of at least 1, so a
            // single 0 or fraction rules out reading them as counts.
            counts = counts && whole(frequency[allele]);
            if (outside < 0 && (frequency[allele] < 0.0f || frequency[allele] > 1.0f)) outside = allele;
        }
        // Only the first matching reading is warned of. Frequencies of 40, 35 and 25 sum to 100
        // and read as percentages, not counts. 12, 7 and 5 sum to 24 and read as counts. 0.5 and
        // 0.3 sum to 0.8, far from 1.
        if (sum >= LOW_PERCENT_SUM && sum <= HIGH_PERCENT_SUM) {
            add(warnings, "%s:%d: locus %d: the frequencies sum to %.4g: they look like percentages; divide them by 100",
                ALLELE_NAME, line, locus + 1, sum);
        } else if (counts && sum > HIGH_FREQUENCY_SUM) {
            add(warnings,
                "%s:%d: locus %d: the frequencies are whole numbers summing to %.4g: they look like allele counts; "
                "divide each by their sum",
                ALLELE_NAME, line, locus + 1, sum);
        } else if (outside >= 0) {
            add(warnings, "%s:%d: locus %d: the frequency of allele %d is %g, outside 0 to 1", ALLELE_NAME, line,
                locus + 1, outside, static_cast<double>(frequency[outside]));
        } else if (sum < LOW_FREQUENCY_SUM || sum > HIGH_FREQUENCY_SUM) {
            add(warnings,
                "%s:%d: locus %d: the frequencies sum to %.4g, far from 1: check for an allele left out or one too "
                "many",
                ALLELE_NAME, line, locus + 1, sum);
        }
    }
}

void check_candidate(const DataSet& data, const ReadLayout& layout, const CheckSettings& settings,
                     DataWarnings& warnings) {
    for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
        const Genotype& parent = data.parent[locus];
        if (untyped(parent, settings)) continue;
        for (const int32_t code : {parent.first, parent.second}) {
            // Codes outside the list are skipped here, so the frequency row is never read past the
            // locus's alleles.
            if (code < 0 || code >= data.alleles.alleleCount[locus]) continue;
            if (data.alleles.frequency[locus][code] != 0.0f) continue;
            add(warnings,
                "%s:%d: locus %d: the candidate's allele %d has frequency 0 in %s: the locus then excludes every "
                "unrelated offspring, and one typing error excludes a true one",
                GENOTYPE_NAME, layout.parentLine, locus + 1, code, ALLELE_NAME);
            // At most one warning a locus, even when both of the candidate's alleles have
            // frequency 0.
            break;
        }
    }
}

void check_informative(const DataSet& data, const ReadLayout& layout, const CheckSettings& settings,
                       DataWarnings& warnings) {
    // This warning and the no-offspring one below can both be added for the same data.
    if (data.alleles.locusCount == 0) {
        add(warnings,
            "%s:1: no loci: every offspring counts as compatible, and the nest says nothing of the proportion",
            ALLELE_NAME);
    }
    if (data.offspringCount == 0) {
        add(warnings, "%s:1: no offspring: the posterior is the prior", GENOTYPE_NAME);
    }
    if (data.alleles.locusCount == 0) return;
    int typed = 0;
    for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
        const Genotype& parent = data.parent[locus];
        if (untyped(parent, settings)) continue;
        ++typed;
        const float* frequency = data.alleles.frequency[locus];
        // a is the summed frequency of the candidate's alleles, with a homozygote's allele counted
        // once. The check returns at the first typed locus where a(2 - a) stays below 1, for
        // instance a = 0.3 giving 0.51. The warning below thus needs every typed locus to have a
        // at 1 or rounding to 1.
        const double a = parent.first == parent.second
                             ? frequency[parent.first]
                             : static_cast<double>(frequency[parent.first]) + frequency[parent.second];
        // a(2 - a) rounds to 1 in single precision: the locus excludes no one.
        if (static_cast<float>((2.0 - a) * a) != 1.0f) return;
    }
    // With no typed locus the loop never judges a, so the warning says the candidate is untyped
    // instead.
    if (typed == 0) {
        add(warnings, "%s:%d: the candidate is untyped at every locus: the nest says nothing of the proportion",
            GENOTYPE_NAME, layout.parentLine);
        return;
    }
    add(warnings,
        "%s: the candidate's alleles make up the whole population at every locus (NGd is 1): no offspring can be "
        "told from an unrelated one",
        ALLELE_NAME);
}

// With allele positions, a missing code of 0 or more can also be an allele:
// "--missing 0" would then take every genotype that carries allele 0 for
// untyped, and drop loci without a word.
void check_missing_code(const DataSet& data, const CheckSettings& settings, DataWarnings& warnings) {
    // A negative missing code cannot collide with 0-based allele positions.
    if (!settings.missingGiven || settings.missingCode < 0) return;
    int loci = 0;
    int first = -1;
    for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
        // The code collides wherever it is below the allele count. "--missing 0" collides at every
        // locus that has alleles; "--missing 10" collides only at loci with 11 or more alleles.
        if (settings.missingCode >= data.alleles.alleleCount[locus]) continue;
        if (loci++ == 0) first = locus;
    }
    if (loci == 0) return;
    add(warnings,
        "%s: the missing code %d is also an allele code at %d %s (locus %d first): genotypes carrying allele %d "
        "are taken as untyped there; mark untyped genotypes with a code that no allele list holds, such as -1",
        ALLELE_NAME, settings.missingCode, loci, loci == 1 ? "locus" : "loci", first + 1, settings.missingCode);
}

// A prior of zeros leaves no proportion a posterior; the run would then
// blame the simulation.
void check_prior(const DataSet& data, DataWarnings& warnings) {
    // Any weight other than 0, even a negative one, ends this check without a warning.
    for (const float weight : data.prior.weight) {
        if (weight != 0.0f) return;
    }
    add(warnings,
        "%s: every prior weight is 0, so no proportion can have a posterior: give the proportions deemed possible a "
        "positive weight (101 weights of 1 make a flat prior)",
        PRIOR_NAME);
}

}  // namespace

// Resets the count, so one DataWarnings can be reused across data sets. The checks run in a fixed
// order, and warnings past MAX_WARNINGS are counted but not stored, so this order decides which
// texts are kept.
void check_data_set(const DataSet& data, const ReadLayout& layout, const CheckSettings& settings,
                    DataWarnings& warnings) {
    warnings.count = 0;
    check_leftovers(data, layout, warnings);
    check_rows(data, layout, warnings);
    check_offspring_codes(data, layout, settings, warnings);
    check_frequencies(data, layout, warnings);
    check_candidate(data, layout, settings, warnings);
    check_informative(data, layout, settings, warnings);
    check_missing_code(data, settings, warnings);
    check_prior(data, warnings);
}
