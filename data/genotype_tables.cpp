// The genotype tables' reader.
#include "data/genotype_tables.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "data/data_set.h"
#include "data/lab_text.h"
#include "data/dart_files.h"
#include "data/genepop_files.h"
#include "data/plink_files.h"
#include "data/snp_coding.h"
#include "data/structure_files.h"
#include "data/vcf_files.h"
#include "data/table_cells.h"

namespace lab {
namespace {

// A column pair is taken for a locus only when at most this share of its
// filled cells are not alleles: a population and a tissue column side by
// side are not a locus; a locus with a slip in it is, and the slip is refused.
constexpr double WORDY_SHARE = 0.5;

// The spellings of an untyped allele other than numbers.
bool untyped_word(const std::string& text) {
    const std::string word = lower(text);
    return word.empty() || word == "na" || word == "n/a" || word == "?" || word == "-" || word == "." ||
           word == "nan";
}

enum class AlleleText { Size, Untyped, Bad };

// One gene copy as written: a whole number above 0 is a size; an empty
// cell, NA, N/A, ?, -, ., any whole number of 0 or less and the missing
// code are untyped. "0" is a whole value: 120 is a size.
AlleleText parse_allele(const std::string& text, const LabSources& sources, int32_t& size) {
    size = UNTYPED_SIZE;
    if (untyped_word(text)) return AlleleText::Untyped;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return AlleleText::Bad;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return AlleleText::Bad;
        if (magnitude <= INT64_C(1) << 32) magnitude = magnitude * 10 + (text[i] - '0');
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value <= 0) return AlleleText::Untyped;
    if (sources.missingGiven && value == sources.missingCode) return AlleleText::Untyped;
    if (value > INT32_MAX) return AlleleText::Bad;
    size = static_cast<int32_t>(value);
    return AlleleText::Size;
}


// Both alleles in one cell, joined by ':' or '/' with or without blanks
// around it: "124:146", "243 / 247". False when the cell is not so written.
bool split_joined(const std::string& text, std::string& first, std::string& second) {
    if (lower(text) == "n/a") return false;
    const size_t at = text.find_first_of(":/");
    if (at == std::string::npos || text.find_first_of(":/", at + 1) != std::string::npos) return false;
    first = text.substr(0, at);
    second = text.substr(at + 1);
    trim(first);
    trim(second);
    return true;
}

bool joined_alleles(const std::string& text, const LabSources& sources) {
    std::string first, second;
    int32_t size = 0;
    return split_joined(text, first, second) && parse_allele(first, sources, size) != AlleleText::Bad &&
           parse_allele(second, sources, size) != AlleleText::Bad;
}

bool allele_like(const std::string& text, const LabSources& sources) {
    int32_t size = 0;
    return parse_allele(text, sources, size) != AlleleText::Bad || joined_alleles(text, sources);
}



// A SNP dosage cell: 0, 1 or 2 copies of the alternative allele, or
// untyped (-9, NA, empty, the missing code). 0 is a genotype here.
enum class DosageText { Copies, Untyped, Bad };

DosageText parse_dosage(const std::string& text, const LabSources& sources, int& copies) {
    if (text == "0" || text == "1" || text == "2") {
        copies = text[0] - '0';
        return DosageText::Copies;
    }
    int64_t value = 0;
    if (untyped_word(text) || text == "-9" ||
        (sources.missingGiven && whole_number(text, value) && value == sources.missingCode)) {
        return DosageText::Untyped;
    }
    return DosageText::Bad;
}

// How a SNP table's cells are read, for --check's account.
const char* snp_coding(const LabSources& sources) {
    return sources.layout == LabLayout::Dart ? "in DArT's coding (0 and 1 the homozygotes, 2 the heterozygote)"
                                             : "as a dosage (0, 1 or 2 copies)";
}

// Whether every cell after the ID, from `firstRow` on, is a dosage, and
// at least one is typed.
bool dosage_cells(const CellTable& cells, size_t firstRow, size_t width, const LabSources& sources) {
    bool typed = false;
    for (size_t r = firstRow; r < cells.rows.size(); ++r) {
        for (size_t c = 1; c < width; ++c) {
            int copies = 0;
            const DosageText kind = parse_dosage(cell_at(cells.rows[r], c).text, sources, copies);
            if (kind == DosageText::Bad) return false;
            typed = typed || kind == DosageText::Copies;
        }
    }
    return typed;
}

// The suffixes that tell a locus's two columns apart, in pairs.
struct SuffixPair {
    const char* first;
    const char* second;
};
constexpr SuffixPair SUFFIX_PAIRS[] = {
    {"_allele1", "_allele2"}, {".allele1", ".allele2"}, {"-allele1", "-allele2"}, {"allele1", "allele2"},
    {"_1", "_2"},             {".1", ".2"},             {"-1", "-2"},             {"_a", "_b"},
    {".a", ".b"},             {"-a", "-b"},             {" a", " b"},             {" 1", " 2"},
    {"_a1", "_a2"},           {".a1", ".a2"},           {"a", "b"},               {"", "_1"},
    {"", ".1"},               {"", "-1"},               {"", "_2"},               {"", ".2"},
};


// Whether two header names are one locus's two columns; `base` is its name.
bool pair_names(const std::string& a, const std::string& b, std::string& base) {
    if (a.empty()) return false;
    if (b.empty() || lower(a) == lower(b)) {
        base = a;
        return true;
    }
    const std::string la = lower(a), lb = lower(b);
    for (const SuffixPair& pair : SUFFIX_PAIRS) {
        const std::string s1 = pair.first, s2 = pair.second;
        if (!ends_with(la, s1) || !ends_with(lb, s2)) continue;
        const std::string stem1 = la.substr(0, la.size() - s1.size());
        const std::string stem2 = lb.substr(0, lb.size() - s2.size());
        if (stem1.empty() || stem1 != stem2) continue;
        base = a.substr(0, a.size() - s1.size());
        return true;
    }
    return false;
}

// A table's column as a spreadsheet shows it: its number from 1, and its
// header's name where it has one. (The place before a message counts
// characters along the line, which no spreadsheet shows.)
std::string column_named(const GenotypeTable& table, int column) {
    if (!table.columnsAsInFile) return "";
    const size_t at = static_cast<size_t>(column);
    const std::string name = at < table.header.size() ? table.header[at] : std::string();
    return " (column " + std::to_string(column + 1) + (name.empty() ? std::string() : ", " + name) + ")";
}

std::string refuse_allele(const GenotypeTable& table, const Cell& cell, int column, const std::string& id,
                          const std::string& locus, const char* what) {
    return place(table.name, cell) + ": allele \"" + cell.text + "\" of " + id + " at locus " + locus +
           column_named(table, column) + " " + what +
           ": write allele sizes as whole numbers, and an untyped allele as 0, NA or an empty cell";
}

// One locus of one row into two sizes; both untyped when either is.
bool read_locus(const GenotypeTable& table, const CellRow& row, const LocusColumns& locus, const std::string& id,
                const LabSources& sources, int32_t& first, int32_t& second, std::string& message) {
    first = second = UNTYPED_SIZE;
    if (locus.second == DOSAGE) {
        // Alleles 1 (reference) and 2 (alternative). As dosages 0 -> 1/1,
        // 1 -> 1/2, 2 -> 2/2; in DArT's coding 0 -> 1/1, 1 -> 2/2, 2 -> 1/2.
        const Cell cell = cell_at(row, static_cast<size_t>(locus.first));
        const bool dart = sources.layout == LabLayout::Dart;
        int code = 0;
        const DosageText kind = parse_dosage(cell.text, sources, code);
        if (kind == DosageText::Bad) {
            message = place(table.name, cell) + ": \"" + cell.text + "\" of " + id + " at locus " + locus.name +
                      column_named(table, locus.first) +
                      (dart ? " is not a genotype code: write 0 and 1 for the two homozygotes, 2 for the heterozygote"
                            : " is not a dosage: write 0, 1 or 2 copies of the alternative allele") +
                      ", and -9 or NA where untyped";
            return false;
        }
        if (kind == DosageText::Copies) {
            const int copies = dart ? (code == 1 ? 2 : code == 2 ? 1 : 0) : code;
            first = copies == 2 ? 2 : 1;
            second = copies == 0 ? 1 : 2;
        }
        return true;
    }
    if (locus.second == JOINED) {
        const Cell cell = cell_at(row, static_cast<size_t>(locus.first));
        if (parse_allele(cell.text, sources, first) == AlleleText::Untyped) return true;
        std::string a, b;
        if (!split_joined(cell.text, a, b)) {
            message = refuse_allele(table, cell, locus.first, id, locus.name,
                                    "is not two alleles joined by ':' or '/' (as 124:146)");
            return false;
        }
        const AlleleText ta = parse_allele(a, sources, first);
        const AlleleText tb = parse_allele(b, sources, second);
        if (ta == AlleleText::Bad || tb == AlleleText::Bad) {
            message = refuse_allele(table, cell, locus.first, id, locus.name, "is not two whole numbers");
            return false;
        }
    } else {
        const Cell a = cell_at(row, static_cast<size_t>(locus.first));
        const Cell b = cell_at(row, static_cast<size_t>(locus.second));
        for (const Cell* cell : {&a, &b}) {
            int32_t& size = cell == &a ? first : second;
            if (parse_allele(cell->text, sources, size) != AlleleText::Bad) continue;
            // A column with empty cells saved as decimals (152.0) by some programs.
            const bool pointZero = ends_with(cell->text, ".0") &&
                                   parse_allele(cell->text.substr(0, cell->text.size() - 2), sources, size) ==
                                       AlleleText::Size;
            message = refuse_allele(table, *cell, cell == &a ? locus.first : locus.second, id, locus.name,
                                    pointZero ? "is written as a decimal (save the column as whole numbers)"
                                              : "is not a whole number");
            return false;
        }
    }
    if (first == UNTYPED_SIZE || second == UNTYPED_SIZE) first = second = UNTYPED_SIZE;
    return true;
}

// GenAlEx's three header lines: the counts (loci, samples, populations and
// their sizes), the title with the population names, then the column
// names with each locus's name over the first of its two columns.
bool genalex_layout(const CellTable& cells, int64_t& loci) {
    if (cells.rows.size() < 4) return false;
    const CellRow& counts = cells.rows[0];
    if (counts.cells.size() < 3) return false;
    for (const Cell& cell : counts.cells) {
        int64_t value = 0;
        if (!whole_number(cell.text, value) || value < 0) return false;
    }
    whole_number(counts.cells[0].text, loci);
    int64_t ignored = 0;
    return loci >= 1 && !whole_number(cells.rows[2].cells[0].text, ignored);
}

// Columns that hold joined alleles: some filled cell is two alleles joined,
// and none is a lone number.
std::vector<bool> joined_columns(const CellTable& cells, size_t firstRow, size_t width, const LabSources& sources) {
    std::vector<bool> joined(width, false), plain(width, false);
    for (size_t r = firstRow; r < cells.rows.size(); ++r) {
        const CellRow& row = cells.rows[r];
        for (size_t c = 1; c < row.cells.size() && c < width; ++c) {
            const std::string& text = row.cells[c].text;
            int32_t size = 0;
            const AlleleText kind = parse_allele(text, sources, size);
            if (kind == AlleleText::Size) {
                plain[c] = true;
            } else if (kind == AlleleText::Bad && joined_alleles(text, sources)) {
                joined[c] = true;
            }
        }
    }
    for (size_t c = 0; c < width; ++c) joined[c] = joined[c] && !plain[c];
    return joined;
}

// Names a first column of IDs is given in headers.
bool id_column_name(const std::string& text) {
    static const char* const NAMES[] = {"id",     "ids",      "sample", "samples", "sample.name", "sample_name",
                                        "sampleid", "sample_id", "sample id", "individual", "ind", "indiv",
                                        "name",   "code",     "label"};
    const std::string name = lower(text);
    for (const char* known : NAMES) {
        if (name == known) return true;
    }
    return false;
}

// Whether every cell after the ID, in every row from `firstRow`, is an allele.
bool all_alleles(const CellTable& cells, size_t firstRow, size_t width, const LabSources& sources) {
    for (size_t r = firstRow; r < cells.rows.size(); ++r) {
        for (size_t c = 1; c < width; ++c) {
            if (!allele_like(cell_at(cells.rows[r], c).text, sources)) return false;
        }
    }
    return firstRow < cells.rows.size();
}

// Whether most filled cells of a column are words rather than alleles.
bool wordy_column(const CellTable& cells, size_t firstRow, size_t column, const LabSources& sources) {
    size_t filled = 0, words = 0;
    for (size_t r = firstRow; r < cells.rows.size(); ++r) {
        const Cell cell = cell_at(cells.rows[r], column);
        if (cell.text.empty()) continue;
        ++filled;
        // Words, not numbers: a decimal where an allele belongs is a slip
        // to refuse, not a sign of another kind of column.
        const bool letters = std::any_of(cell.text.begin(), cell.text.end(),
                                         [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
        words += letters && !allele_like(cell.text, sources);
    }
    return filled > 0 && static_cast<double>(words) > WORDY_SHARE * static_cast<double>(filled);
}

// How a table's rows are laid out, as found from its top.
struct Layout {
    size_t width = 0;            // cells in the widest row
    size_t firstRow = 0;         // the first row of individuals
    int offIdColumn = -1;        // gstudio's OffID column, or -1
    int64_t genalexLoci = 0;     // the loci GenAlEx's first line announces, or 0
    std::string headerKind;  // for the note
};

// GenAlEx's layout: the second column is the population, and nothing past
// the loci is read.
void genalex_loci(const CellTable& cells, Layout& layout, GenotypeTable& table) {
    const CellRow& names = cells.rows[2];
    for (int64_t l = 0; l < layout.genalexLoci; ++l) {
        const int column = 2 + 2 * static_cast<int>(l);
        std::string name = cell_at(names, static_cast<size_t>(column)).text;
        if (name.empty()) name = std::to_string(l + 1);
        table.loci.push_back(LocusColumns{name, column, column + 1});
        if (l >= MAX_LOCI) break;
    }
    table.named = true;
    layout.firstRow = 3;
    layout.headerKind = "GenAlEx's three header lines";
}

// Whether the first row is a header: a name where the rows have alleles;
// or, with numbers for locus names, a first cell that names the ID column.
bool header_row(const CellRow& top, const LabSources& sources) {
    bool header = id_column_name(top.cells[0].text);
    for (size_t c = 1; c < top.cells.size(); ++c) header = header || !allele_like(top.cells[c].text, sources);
    return header;
}

// A SNP dosage matrix under a header: one column a SNP, every cell 0, 1, 2
// or untyped, and no two names that pair as one locus's alleles.
bool dosage_header(const CellTable& cells, const Layout& layout, const LabSources& sources) {
    if (sources.layout != LabLayout::Automatic) return sources.layout == LabLayout::Dosage || sources.layout == LabLayout::Dart;
    const CellRow& top = cells.rows[0];
    for (size_t c = 1; c + 1 < layout.width; ++c) {
        std::string base;
        const std::string second = cell_at(top, c + 1).text;
        if (!second.empty() && pair_names(cell_at(top, c).text, second, base)) return false;
    }
    return dosage_cells(cells, layout.firstRow, layout.width, sources);
}

// The locus columns a header names: joined alleles, or pairs of columns
// whose names pair up; other columns (population, tissue, ...) are skipped.
void named_pairs(const CellTable& cells, const Layout& layout, const LabSources& sources, GenotypeTable& table) {
    const CellRow& top = cells.rows[0];
    const size_t width = layout.width;
    const std::vector<bool> joined = joined_columns(cells, layout.firstRow, width, sources);
    for (size_t c = 1; c < width;) {
        if (static_cast<int>(c) == layout.offIdColumn) {
            ++c;
            continue;
        }
        const std::string name = cell_at(top, c).text;
        if (joined[c] && !name.empty()) {
            table.loci.push_back(LocusColumns{name, static_cast<int>(c), JOINED});
            ++c;
            continue;
        }
        std::string base;
        if (c + 1 < width && !joined[c + 1] && static_cast<int>(c + 1) != layout.offIdColumn &&
            pair_names(name, cell_at(top, c + 1).text, base) && !wordy_column(cells, layout.firstRow, c, sources) &&
            !wordy_column(cells, layout.firstRow, c + 1, sources)) {
            table.loci.push_back(LocusColumns{base, static_cast<int>(c), static_cast<int>(c + 1)});
            c += 2;
            continue;
        }
        ++c;  // not a locus: population, coordinates, tissue, ...
    }
}

bool header_loci(const CellTable& cells, const LabSources& sources, Layout& layout, GenotypeTable& table,
                 std::string& message) {
    const CellRow& top = cells.rows[0];
    const size_t width = layout.width;
    layout.firstRow = 1;
    table.named = true;
    layout.headerKind = "a header row";
    // A table with both ID and OffID columns holds families: OffID 0
    // is the adult named ID, any other its offspring ID/OffID.
    const bool idFirst = lower(top.cells[0].text) == "id";
    for (size_t c = 1; c < top.cells.size(); ++c) {
        if (idFirst && lower(top.cells[c].text) == "offid") layout.offIdColumn = static_cast<int>(c);
    }
    if (dosage_header(cells, layout, sources)) {
        for (size_t c = 1; c < width; ++c) {
            const std::string name = cell_at(top, c).text;
            table.loci.push_back(LocusColumns{name.empty() ? std::to_string(c) : name, static_cast<int>(c), DOSAGE});
        }
        layout.headerKind = std::string("a header row, one column per SNP ") + snp_coding(sources);
    } else {
        named_pairs(cells, layout, sources, table);
    }
    if (table.loci.empty() && (width - 1) % 2 == 0 && width > 1 && sources.layout != LabLayout::Dosage &&
        all_alleles(cells, layout.firstRow, width, sources)) {
        // Names that pair in no known way over columns that all hold
        // alleles: two by two, and say so.
        for (size_t c = 1; c + 1 < width; c += 2) {
            const std::string name = cell_at(top, c).text;
            table.loci.push_back(LocusColumns{name.empty() ? std::to_string(c / 2 + 1) : name, static_cast<int>(c),
                                              static_cast<int>(c + 1)});
        }
        table.warnings.push_back(table.name + ":" + std::to_string(top.line) +
                                 ": no two column names pair up as one locus's alleles, so the columns after "
                                 "the ID are taken two by two as loci; name them as Loc1_1 and Loc1_2 to be "
                                 "sure");
    }
    if (table.loci.empty()) {
        message = table.name + ":" + std::to_string(top.line) +
                  ": no locus columns in the header: name each locus's two columns as a pair (Loc1 and an "
                  "empty name, Loc1_1 and Loc1_2, Loc1a and Loc1b, Loc1_allele1 and Loc1_allele2), or write "
                  "both alleles in one column as 124:146";
        return false;
    }
    return true;
}

// Without a header: the ID, then every locus written alike, two columns or
// one joined; a dosage matrix only when said.
bool headerless_loci(const CellTable& cells, const LabSources& sources, Layout& layout, GenotypeTable& table,
                     std::string& message) {
    const size_t width = layout.width;
    if (sources.layout == LabLayout::Dosage || sources.layout == LabLayout::Dart) {
        layout.headerKind = std::string("no header, one column per SNP ") + snp_coding(sources);
        for (size_t c = 1; c < width; ++c) table.loci.push_back(LocusColumns{std::to_string(c), static_cast<int>(c), DOSAGE});
        return true;
    }
    if (sources.layout == LabLayout::Automatic && dosage_cells(cells, 0, width, sources)) {
        message = table.name + ": every cell after the ID is 0, 1, 2 or untyped, and there is no header: for a "
                               "SNP dosage matrix give --layout dosage (or a header naming one column per SNP), "
                               "for DArT's coding (2 the heterozygote) --layout dart, for alleles coded 1 and 2 "
                               "--layout alleles";
        return false;
    }
    layout.headerKind = "no header";
    const std::vector<bool> joined = joined_columns(cells, 0, width, sources);
    size_t joinedCount = 0;
    for (size_t c = 1; c < width; ++c) joinedCount += joined[c];
    if (joinedCount > 0 && joinedCount + 1 < width) {
        size_t c = 1;
        while (!joined[c]) ++c;
        message = table.name + ": some columns hold both alleles joined (column " + std::to_string(c + 1) +
                  ") and others one allele each: write every locus the same way, or add a header row naming "
                  "the loci";
        return false;
    }
    if (joinedCount > 0) {
        for (size_t c = 1; c < width; ++c) table.loci.push_back(LocusColumns{std::to_string(c), static_cast<int>(c), JOINED});
        return true;
    }
    if ((width - 1) % 2 != 0) {
        for (const CellRow& row : cells.rows) {
            if (row.cells.size() != width) continue;
            message = table.name + ":" + std::to_string(row.line) + ": " + std::to_string(width - 1) +
                      " allele columns after the ID, an odd number: each locus needs two columns (an "
                      "untyped allele as 0 or NA, not left out), or add a header row naming the loci";
            return false;
        }
    }
    for (size_t c = 1; c + 1 < width; c += 2) {
        table.loci.push_back(LocusColumns{std::to_string(c / 2 + 1), static_cast<int>(c), static_cast<int>(c + 1)});
    }
    return true;
}

// Where the row's cells stop short of what the layout reads, a refusal.
bool short_row(const CellTable& cells, const CellRow& row, const Layout& layout, int lastColumn,
               const GenotypeTable& table, std::string& message) {
    // A table separated by blanks cannot leave a cell empty: a short row
    // has lost a cell somewhere, and every allele after it would shift.
    if (cells.separator == Separator::Blanks && static_cast<int>(row.cells.size()) <= lastColumn) {
        message = place(table.name, row.line) + ": " + std::to_string(row.cells.size()) + " cells where " +
                  std::to_string(lastColumn + 1) +
                  " are expected: in a table separated by blanks every allele needs a value; write an untyped "
                  "allele as 0 or NA";
        return true;
    }
    // Without a header nothing names the columns: a row that stops short
    // would read its last loci as untyped, or shift them.
    if (!table.named && static_cast<size_t>(row.written) < layout.width) {
        message = place(table.name, row.line) + ": " + std::to_string(row.written) + " cells where the widest row has " +
                  std::to_string(layout.width) +
                  ": in a table without a header every row needs every column; write an untyped allele as 0 or "
                  "NA, or add a header row naming the loci";
        return true;
    }
    return false;
}

bool read_individuals(const CellTable& cells, const Layout& layout, const LabSources& sources, GenotypeTable& table,
                      std::string& message) {
    int lastColumn = 0;
    for (const LocusColumns& locus : table.loci) lastColumn = std::max({lastColumn, locus.first, locus.second});
    for (size_t r = layout.firstRow; r < cells.rows.size(); ++r) {
        const CellRow& row = cells.rows[r];
        const Cell idCell = row.cells[0];
        if (short_row(cells, row, layout, lastColumn, table, message)) return false;
        if (idCell.text.empty()) {
            message = place(table.name, row.line) + ": the row has no ID in its first column: give every individual "
                                                    "an ID";
            return false;
        }
        LabIndividual individual;
        individual.id = idCell.text;
        individual.where = place(table.name, row.line);
        if (layout.offIdColumn >= 0) {
            const std::string offId = cell_at(row, static_cast<size_t>(layout.offIdColumn)).text;
            if (!offId.empty() && offId != "0") {
                individual.id = idCell.text + "/" + offId;
                table.families.push_back(GenotypeTable::Family{individual.id, idCell.text, individual.where});
            }
        }
        for (const LocusColumns& locus : table.loci) {
            int32_t first = 0, second = 0;
            if (!read_locus(table, row, locus, individual.id, sources, first, second, message)) return false;
            individual.sizes.push_back(first);
            individual.sizes.push_back(second);
        }
        table.individuals.push_back(std::move(individual));
    }
    return true;
}

std::string table_note(const CellTable& cells, const Layout& layout, const GenotypeTable& table) {
    const bool joinedLoci = !table.loci.empty() && table.loci[0].second == JOINED;
    const bool dosageLoci = !table.loci.empty() && table.loci[0].second == DOSAGE;
    return table.name + ": " + separator_description(cells.separator) + ", " + layout.headerKind +
           (dosageLoci   ? ""
            : joinedLoci ? ", both alleles of a locus in one column"
                         : ", two columns per locus") +
           "; " + std::to_string(table.loci.size()) + " loci, " + std::to_string(table.individuals.size()) +
           " individuals" + (layout.offIdColumn >= 0 ? ", families from the ID and OffID columns" : "");
}

}  // namespace

// A table of 0/1/2 whose genotype classes fit Hardy-Weinberg proportions
// far better in the other coding (2 the heterozygote where 1 was read as
// it, or the reverse) has every heterozygote and one homozygote swapped.
// Found without a word, that reading would give wrong numbers: refused
// when the coding was guessed, warned when the user named it.
bool coding_fits(GenotypeTable& table, const LabSources& sources, std::string& message) {
    std::vector<SnpClassCounts> counts;
    for (size_t l = 0; l < table.loci.size(); ++l) {
        if (table.loci[l].second != DOSAGE) return true;
        SnpClassCounts locus{};
        for (const LabIndividual& individual : table.individuals) {
            const int32_t a = individual.sizes[2 * l], b = individual.sizes[2 * l + 1];
            if (a == UNTYPED_SIZE) continue;
            // Back to the cell's code: 0 the first homozygote, then the
            // code of the heterozygote or of the other homozygote.
            const bool het = a != b;
            const bool dart = sources.layout == LabLayout::Dart;
            ++locus[a == 1 && b == 1 ? 0 : het == dart ? 2 : 1];
        }
        counts.push_back(locus);
    }
    const bool dart = sources.layout == LabLayout::Dart;
    if (!other_coding_fits_better(counts, dart)) return true;
    const std::string read = dart ? "in DArT's coding (2 the heterozygote)" : "as dosages (1 the heterozygote)";
    const std::string other = dart ? "as dosages, 0, 1 or 2 copies of one allele (--layout dosage)"
                                   : "in DArT's and hiphop's coding, 0 and 1 the two homozygotes and 2 the heterozygote "
                                     "(--layout dart)";
    const std::string text = table.name + ": the 0/1/2 cells were read " + read +
                             ", but their genotype counts fit Hardy-Weinberg proportions far better " + other +
                             ": read the wrong way, every heterozygote and one homozygote are swapped";
    if (sources.layout == LabLayout::Automatic) {
        message = text + "; say which coding the table has with --layout dart or --layout dosage";
        return false;
    }
    table.warnings.push_back(text + " (kept as given: a selfing or clonal population can look so)");
    return true;
}

// The loci a table may hold, said of the file.
bool within_loci(const std::string& name, size_t loci, int64_t announced, std::string& message) {
    if (loci <= static_cast<size_t>(MAX_LOCI)) return true;
    message = name + ": " + std::to_string(announced > 0 ? static_cast<size_t>(announced) : loci) + " loci, but at most " +
              std::to_string(MAX_LOCI) + " are read: leave out the least informative loci and run again";
    return false;
}

bool read_genotype_table(const NamedText& input, const LabSources& sources, GenotypeTable& table,
                         std::string& message) {
    if (!input.asCells) {
        if (plink_bed_magic(input.text)) {
            return read_plink_bed(input, table, message) && within_loci(input.name, table.loci.size(), 0, message);
        }
        if (compressed_genotypes(input.name, input.text, message)) return false;
        if (looks_like_genepop(input.text)) {
            return read_genepop(input, table, message) && within_loci(input.name, table.loci.size(), 0, message);
        }
        if (looks_like_vcf(input.text)) {
            return read_vcf(input, table, message) && within_loci(input.name, table.loci.size(), 0, message);
        }
    }
    CellTable cells;
    if (!cells_of(input, cells, message)) return false;
    // DArT's "*" rows mark its metadata columns: read before comments go.
    if (dart_report(cells)) {
        return read_dart(input.name, cells, table, message) && within_loci(input.name, table.loci.size(), 0, message);
    }
    const size_t comments = drop_comment_rows(cells);
    table = GenotypeTable{};
    table.name = input.name;
    if (cells.rows.empty()) {
        message = input.name + ": the file holds no rows";
        return false;
    }
    if (plink_raw_header(cells)) {
        return read_plink_raw(input.name, cells, table, message) && within_loci(input.name, table.loci.size(), 0, message);
    }
    if (plink_ped_name(input.name)) {
        return read_plink_ped(input, cells, table, message) && within_loci(input.name, table.loci.size(), 0, message);
    }
    std::string structure;
    const StructureFile structureFile = read_structure_layout(input.name, cells, structure, message);
    if (structureFile == StructureFile::Refused) return false;
    Layout layout;
    for (const CellRow& row : cells.rows) layout.width = std::max(layout.width, row.cells.size());
    if (genalex_layout(cells, layout.genalexLoci)) {
        genalex_loci(cells, layout, table);
    } else if (header_row(cells.rows[0], sources)) {
        if (!header_loci(cells, sources, layout, table, message)) return false;
    } else if (!headerless_loci(cells, sources, layout, table, message)) {
        return false;
    }
    if (!within_loci(input.name, table.loci.size(), layout.genalexLoci, message)) return false;
    table.columnsAsInFile = structureFile != StructureFile::Read;
    if (table.named && layout.firstRow > 0) {
        for (const Cell& cell : cells.rows[layout.firstRow - 1].cells) table.header.push_back(cell.text);
    }
    if (!read_individuals(cells, layout, sources, table, message)) return false;
    if (!coding_fits(table, sources, message)) return false;
    table.note = table_note(cells, layout, table);
    if (structureFile == StructureFile::Read) table.note += "; " + structure;
    if (comments > 0) table.note += "; " + std::to_string(comments) + " comment line" + (comments == 1 ? "" : "s") + " skipped";
    return true;
}

bool text_only_format(const std::string& text) {
    std::string ignored;
    return plink_bed_magic(text) || compressed_genotypes("", text, ignored) || looks_like_genepop(text) ||
           looks_like_vcf(text);
}

std::vector<std::string> locus_names(const GenotypeTable& table) {
    std::vector<std::string> names;
    for (const LocusColumns& locus : table.loci) names.push_back(locus.name);
    return names;
}


}  // namespace lab

bool parse_allele_size(const std::string& text, int32_t& size) {
    LabSources none{};
    return lab::parse_allele(text, none, size) == lab::AlleleText::Size;
}
