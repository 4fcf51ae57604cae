// The report's text: fixed-point fields with printf's exact digits on
// every platform (data/real_text), the six lines, the details
// tables, and the shortest form of a number for the CSV files.
#include "app/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/real_text.h"
#include "model/compatibility.h"

namespace {

// Characters of the longest fixed-point double with four decimals: a sign,
// 309 integer digits, the point and the decimals, with room to spare.
constexpr size_t FIXED_TEXT_CAPACITY = 400;
// The shortest round-trip text of a float or double, with room to spare.
constexpr size_t SHORTEST_TEXT_CAPACITY = 32;
// "ngd =%5d  of%5d  (" with two 11-character integers at most.
constexpr size_t COUNTS_CAPACITY = 64;
// One line of the details tables: a locus row, or an offspring row before
// its list of loci.
constexpr size_t DETAILS_LINE_CAPACITY = 1024;

size_t append(char (&report)[REPORT_CAPACITY], size_t length, const char* text) {
    const size_t add = std::strlen(text);
    if (length + add + 1 > REPORT_CAPACITY) return length;
    std::memcpy(report + length, text, add + 1);
    return length + add;
}

// One labelled real: "%<width>.4f", or n/a right-aligned when undefined.
size_t append_real(char (&report)[REPORT_CAPACITY], size_t length, const char* label, double value, int width,
                   const char* after) {
    char field[FIXED_TEXT_CAPACITY];
    format_fixed(value, width, 4, field, sizeof field);
    length = append(report, length, label);
    length = append(report, length, field);
    return append(report, length, after);
}

template <class Real>
std::string shortest(Real value) {
    if (!std::isfinite(value)) return "NA";
    // The shortest text of a double has at most 24 characters ("-2.2250738585072014e-308").
    char text[SHORTEST_TEXT_CAPACITY];
    return std::string(text, shortest_real_text(value, text, sizeof text));
}

// What was allowed and what was missing: "Tolerance 1 excluding locus; 12
// of 200 offspring genotypes untyped; loci left out: 4."
std::string rules_line(const Estimate& estimate) {
    const int tolerance = estimate.rules.tolerance;
    std::string line = "Tolerance " + std::to_string(tolerance) + (tolerance == 1 ? " excluding locus; " : " excluding loci; ");
    line += std::to_string(estimate.untypedOffspringGenotypes) + " of " +
            std::to_string(estimate.offspringCount * estimate.locusCount) + " offspring genotypes untyped; ";
    if (estimate.lociLeftOut == 0) return line + "no loci left out.\n";
    line += "loci left out:";
    for (int i = 0; i < estimate.lociLeftOut; ++i) line += (i == 0 ? " " : ", ") + std::to_string(estimate.leftOut[i] + 1);
    return line + ".\n";
}

}  // namespace

size_t format_fixed(double value, int width, int decimals, char* out, size_t capacity) {
    if (capacity > 0) out[0] = '\0';  // what a caller sees if the field does not fit
    char digits[FIXED_TEXT_CAPACITY];
    size_t length = 3;
    if (std::isnan(value)) {
        std::memcpy(digits, "n/a", 3);
    } else {
        // Infinities come out as "inf" and "-inf", as printf writes them.
        length = fixed_real_text(value, decimals, digits, sizeof digits);
        if (length == 0) return 0;
    }
    const size_t padding = width > 0 && static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
    if (padding + length + 1 > capacity) return 0;
    std::memset(out, ' ', padding);
    std::memcpy(out + padding, digits, length);
    out[padding + length] = '\0';
    return padding + length;
}

size_t format_report(const Estimate& estimate, char (&report)[REPORT_CAPACITY]) {
    report[0] = '\0';
    size_t length = append_real(report, 0, "\n\nNGd =", estimate.NGd, 8, "\n");

    char counts[COUNTS_CAPACITY];
    std::snprintf(counts, sizeof counts, "ngd =%5d  of%5d  (", estimate.ngd, estimate.offspringCount);
    length = append_real(report, length, counts, report_fraction(estimate), 6, ")\n");
    length = append_real(report, length, "MostLike =", report_most_like(estimate), 10, "\n");
    length = append_real(report, length, "Expected =", report_expected(estimate), 10, "\n");
    length = append_real(report, length, "95 CI  L =", report_lower(estimate), 10, "\n");
    length = append_real(report, length, "95 CI  H =", report_upper(estimate), 10, "\n");
    if (estimate.rules.tolerance > 0 || estimate.untypedOffspringGenotypes > 0 || estimate.lociLeftOut > 0) {
        length = append(report, length, rules_line(estimate).c_str());
    }
    if (!estimate.posteriorFormed) {
        length = append(report, length,
                        estimate.priorZero ? "No posterior: every prior weight is 0; give the proportions deemed "
                                             "possible a positive weight in the prior.\n"
                                           : "No simulated nest matched the observed count at any proportion with a "
                                             "positive prior weight.\n");
    }
    return length;
}

std::string shortest_text(float value) { return shortest(value); }
std::string shortest_text(double value) { return shortest(value); }

std::string format_details(const DataSet& data, uint32_t seed, const TypingRules& rules, const DetailLabels* labels) {
    const bool classic = rules_are_classic(rules);
    std::string text;
    char line[DETAILS_LINE_CAPACITY];
    // Named loci and offspring widen their columns to the longest name.
    int locusWidth = 5;
    int childWidth = 9;
    int candidateWidth = 9;
    if (labels != nullptr) {
        for (const std::string& name : labels->loci) locusWidth = std::max(locusWidth, static_cast<int>(name.size()));
        for (const std::string& id : labels->offspring) childWidth = std::max(childWidth, static_cast<int>(id.size()));
        for (const std::string& g : labels->candidate) candidateWidth = std::max(candidateWidth, static_cast<int>(g.size()));
    }
    const auto locus_label = [&](int locus) {
        return labels != nullptr ? labels->loci[static_cast<size_t>(locus)] : std::to_string(locus + 1);
    };
    std::snprintf(line, sizeof line, "\nSeed: %u\n\n", seed);
    text += line;
    if (labels == nullptr) {
        text += "Locus  Candidate        a   a(2-a)  1-a(2-a)\n";
    } else {
        std::snprintf(line, sizeof line, "%-*s  %-*s        a   a(2-a)  1-a(2-a)\n", locusWidth, "Locus", candidateWidth,
                      "Candidate");
        text += line;
    }
    for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
        const std::string name = locus_label(locus);
        if (genotype_untyped(data.parent[locus], rules)) {
            if (labels == nullptr) {
                std::snprintf(line, sizeof line, "%5d     -    -  left out: the candidate is untyped\n", locus + 1);
            } else {
                std::snprintf(line, sizeof line, "%-*s  %-*s  left out: the candidate is untyped\n", locusWidth,
                              name.c_str(), candidateWidth, "-");
            }
            text += line;
            continue;
        }
        const double a = parent_allele_frequency(data, locus);
        const float compatible = static_cast<float>((2.0 - a) * a);
        if (labels == nullptr) {
            std::snprintf(line, sizeof line, "%5d  %4d %4d  %7.4f  %7.4f  %8.4f\n", locus + 1, data.parent[locus].first,
                          data.parent[locus].second, a, static_cast<double>(compatible), 1.0 - compatible);
        } else {
            std::snprintf(line, sizeof line, "%-*s  %-*s  %7.4f  %7.4f  %8.4f\n", locusWidth, name.c_str(),
                          candidateWidth, labels->candidate[static_cast<size_t>(locus)].c_str(), a,
                          static_cast<double>(compatible), 1.0 - compatible);
        }
        text += line;
    }
    if (labels == nullptr) {
        text += classic ? "\nOffspring  Compatible  Excluding loci\n" : "\nOffspring  Compatible  Examined  Excluding loci\n";
    } else {
        std::snprintf(line, sizeof line, "\n%-*s  Compatible  %sExcluding loci\n", childWidth, "Offspring",
                      classic ? "" : "Examined  ");
        text += line;
    }
    for (int child = 0; child < data.offspringCount; ++child) {
        std::string excluding;
        std::string untyped;
        int count = 0;
        int examined = 0;
        for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
            if (genotype_untyped(data.parent[locus], rules)) continue;
            if (genotype_untyped(data.offspring[child][locus], rules)) {
                untyped += (untyped.empty() ? "" : ", ") + locus_label(locus);
                continue;
            }
            ++examined;
            if (locus_compatible(data, child, locus)) continue;
            if (count++ > 0) excluding += ", ";
            excluding += locus_label(locus);
        }
        const bool compatible = count <= rules.tolerance;
        const std::string id =
            labels != nullptr ? labels->offspring[static_cast<size_t>(child)] : std::to_string(child + 1);
        if (classic) {
            std::snprintf(line, sizeof line, "%*s  %-10s  ", childWidth, id.c_str(), compatible ? "yes" : "no");
        } else {
            std::snprintf(line, sizeof line, "%*s  %-10s  %8d  ", childWidth, id.c_str(), compatible ? "yes" : "no",
                          examined);
        }
        std::string row = line + excluding;
        // Untyped loci, shown as "-": examined by no one, neither for nor against.
        if (!untyped.empty()) row += (excluding.empty() ? "" : "; ") + std::string("- at ") + untyped;
        // One excluding locus is what a typing error or a mutation leaves
        // in a true offspring: these are the ones to check by hand first.
        if (count == 1) row += "   <- one locus only: check for a typing error or mutation";
        while (!row.empty() && row.back() == ' ') row.pop_back();
        text += row + "\n";
    }
    return text;
}
