// The meaning of the lab's cells: which columns are loci and how their
// alleles are written, who is whose offspring, the allele lists and their
// frequencies; and each nest turned into allele positions.
#include "data/lab_tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "data/check.h"
#include "data/reader.h"
#include "data/table_cells.h"

namespace {

// A column pair is taken for a locus only when at most this share of its
// filled cells are not alleles: a population and a tissue column side by
// side are not a locus; a locus with a slip in it is, and the slip is refused.
constexpr double WORDY_SHARE = 0.5;
// Frequencies of a locus read from a file that sum outside these bounds are
// a slip worth a warning.
constexpr double LOW_FREQUENCY_SUM = 0.9;
constexpr double HIGH_FREQUENCY_SUM = 1.1;
// Names listed in one warning before the rest are counted.
constexpr size_t NAMES_LISTED = 5;

std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A message stays one line whatever a quoted cell held.
void one_line(std::string& text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
}

std::string place(const std::string& file, int line, int column = 0) {
    std::string text = file + ":" + std::to_string(line);
    if (column > 0) text += ":" + std::to_string(column);
    return text;
}

std::string place(const std::string& file, const Cell& cell) { return place(file, cell.line, cell.column); }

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

void trim(std::string& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    size_t start = 0;
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    text = text.substr(start, end - start);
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

bool whole_number(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        if (magnitude <= INT64_C(1) << 40) magnitude = magnitude * 10 + (text[i] - '0');
    }
    value = text[0] == '-' ? -magnitude : magnitude;
    return true;
}

// Where one locus stands in a table's rows.
struct LocusColumns {
    std::string name;
    int first;   // column of the first allele, or of both when joined or a dosage
    int second;  // column of the second allele; JOINED or DOSAGE
};
constexpr int JOINED = -1;
constexpr int DOSAGE = -2;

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

// One genotype table as read: its loci and its rows.
struct GenotypeTable {
    std::string name;
    bool named;  // its loci have names from a header
    std::vector<LocusColumns> loci;
    std::vector<LabIndividual> individuals;
    struct Family {
        std::string offspring, candidate;
        std::string where;
    };
    std::vector<Family> families;  // from ID and OffID columns
    std::string note;
    std::vector<std::string> warnings;  // about the layout, for the study
};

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

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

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

std::string refuse_allele(const std::string& file, const Cell& cell, const std::string& id, const std::string& locus,
                          const char* what) {
    return place(file, cell) + ": allele \"" + cell.text + "\" of " + id + " at locus " + locus + " " + what +
           ": write allele sizes as whole numbers, and an untyped allele as 0, NA or an empty cell";
}

// One locus of one row into two sizes; both untyped when either is.
bool read_locus(const GenotypeTable& table, const CellRow& row, const LocusColumns& locus, const std::string& id,
                const LabSources& sources, int32_t& first, int32_t& second, std::string& message) {
    first = second = UNTYPED_SIZE;
    if (locus.second == DOSAGE) {
        // Alleles 1 (reference) and 2 (alternative): 0 -> 1/1, 1 -> 1/2, 2 -> 2/2.
        const Cell cell = cell_at(row, static_cast<size_t>(locus.first));
        int copies = 0;
        const DosageText kind = parse_dosage(cell.text, sources, copies);
        if (kind == DosageText::Bad) {
            message = place(table.name, cell) + ": \"" + cell.text + "\" of " + id + " at locus " + locus.name +
                      " is not a dosage: write 0, 1 or 2 copies of the alternative allele, and -9 or NA where untyped";
            return false;
        }
        if (kind == DosageText::Copies) {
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
            message = refuse_allele(table.name, cell, id, locus.name,
                                    "is not two alleles joined by ':' or '/' (as 124:146)");
            return false;
        }
        const AlleleText ta = parse_allele(a, sources, first);
        const AlleleText tb = parse_allele(b, sources, second);
        if (ta == AlleleText::Bad || tb == AlleleText::Bad) {
            message = refuse_allele(table.name, cell, id, locus.name, "is not two whole numbers");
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
            message = refuse_allele(table.name, *cell, id, locus.name,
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

bool read_genotype_table(const NamedText& input, const LabSources& sources, GenotypeTable& table,
                         std::string& message) {
    CellTable cells;
    if (!read_cell_table(input.name, input.text, cells, message)) return false;
    table = GenotypeTable{};
    table.name = input.name;
    if (cells.rows.empty()) {
        message = input.name + ": the file holds no rows";
        return false;
    }
    size_t width = 0;
    for (const CellRow& row : cells.rows) width = std::max(width, row.cells.size());
    int64_t genalexLoci = 0;
    size_t firstRow = 0;
    int offIdColumn = -1;
    const char* headerKind = "";
    if (genalex_layout(cells, genalexLoci)) {
        // The second column is the population; nothing past the loci is read.
        const CellRow& names = cells.rows[2];
        for (int64_t l = 0; l < genalexLoci; ++l) {
            const int column = 2 + 2 * static_cast<int>(l);
            std::string name = cell_at(names, static_cast<size_t>(column)).text;
            if (name.empty()) name = std::to_string(l + 1);
            table.loci.push_back(LocusColumns{name, column, column + 1});
            if (l >= MAX_LOCI) break;
        }
        table.named = true;
        firstRow = 3;
        headerKind = "GenAlEx's three header lines";
    } else {
        const CellRow& top = cells.rows[0];
        // A header has a name where the rows have alleles; or, with numbers
        // for locus names, a first cell that names the ID column.
        bool header = id_column_name(top.cells[0].text);
        for (size_t c = 1; c < top.cells.size(); ++c) header = header || !allele_like(top.cells[c].text, sources);
        if (header) {
            firstRow = 1;
            table.named = true;
            headerKind = "a header row";
            // A table with both ID and OffID columns holds families: OffID 0
            // is the adult named ID, any other its offspring ID/OffID.
            bool idFirst = lower(top.cells[0].text) == "id";
            for (size_t c = 1; c < top.cells.size(); ++c) {
                if (idFirst && lower(top.cells[c].text) == "offid") offIdColumn = static_cast<int>(c);
            }
            // A SNP dosage matrix: one column a SNP, every cell 0, 1, 2 or
            // untyped, and no two names that pair as one locus's alleles.
            bool namesPair = false;
            for (size_t c = 1; c + 1 < width; ++c) {
                std::string base;
                const std::string second = cell_at(top, c + 1).text;
                namesPair = namesPair || (!second.empty() && pair_names(cell_at(top, c).text, second, base));
            }
            const bool dosage = sources.layout == LabLayout::Dosage ||
                                (sources.layout == LabLayout::Automatic && !namesPair &&
                                 dosage_cells(cells, firstRow, width, sources));
            if (dosage) {
                for (size_t c = 1; c < width; ++c) {
                    const std::string name = cell_at(top, c).text;
                    table.loci.push_back(LocusColumns{name.empty() ? std::to_string(c) : name,
                                                      static_cast<int>(c), DOSAGE});
                }
                headerKind = "a header row, one column per SNP as a dosage (0, 1 or 2 copies)";
            }
            const std::vector<bool> joined = joined_columns(cells, firstRow, width, sources);
            for (size_t c = dosage ? width : 1; c < width;) {
                if (static_cast<int>(c) == offIdColumn) {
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
                if (c + 1 < width && !joined[c + 1] && static_cast<int>(c + 1) != offIdColumn &&
                    pair_names(name, cell_at(top, c + 1).text, base) && !wordy_column(cells, firstRow, c, sources) &&
                    !wordy_column(cells, firstRow, c + 1, sources)) {
                    table.loci.push_back(LocusColumns{base, static_cast<int>(c), static_cast<int>(c + 1)});
                    c += 2;
                    continue;
                }
                ++c;  // not a locus: population, coordinates, tissue, ...
            }
            if (table.loci.empty() && (width - 1) % 2 == 0 && width > 1 && sources.layout != LabLayout::Dosage &&
                all_alleles(cells, firstRow, width, sources)) {
                // Names that pair in no known way over columns that all hold
                // alleles: two by two, and say so.
                for (size_t c = 1; c + 1 < width; c += 2) {
                    const std::string name = cell_at(top, c).text;
                    table.loci.push_back(LocusColumns{name.empty() ? std::to_string(c / 2 + 1) : name,
                                                      static_cast<int>(c), static_cast<int>(c + 1)});
                }
                table.warnings.push_back(input.name + ":" + std::to_string(top.line) +
                                         ": no two column names pair up as one locus's alleles, so the columns after "
                                         "the ID are taken two by two as loci; name them as Loc1_1 and Loc1_2 to be "
                                         "sure");
            }
            if (table.loci.empty()) {
                message = input.name + ":" + std::to_string(top.line) +
                          ": no locus columns in the header: name each locus's two columns as a pair (Loc1 and an "
                          "empty name, Loc1_1 and Loc1_2, Loc1a and Loc1b, Loc1_allele1 and Loc1_allele2), or write "
                          "both alleles in one column as 124:146";
                return false;
            }
        } else if (sources.layout == LabLayout::Dosage) {
            headerKind = "no header, one column per SNP as a dosage (0, 1 or 2 copies)";
            for (size_t c = 1; c < width; ++c) {
                table.loci.push_back(LocusColumns{std::to_string(c), static_cast<int>(c), DOSAGE});
            }
        } else if (sources.layout == LabLayout::Automatic && dosage_cells(cells, 0, width, sources)) {
            message = input.name + ": every cell after the ID is 0, 1, 2 or untyped, and there is no header: for a "
                                   "SNP dosage matrix give --layout dosage (or a header naming one column per SNP), "
                                   "for alleles coded 1 and 2 give --layout alleles";
            return false;
        } else {
            headerKind = "no header";
            const std::vector<bool> joined = joined_columns(cells, 0, width, sources);
            size_t joinedCount = 0;
            for (size_t c = 1; c < width; ++c) joinedCount += joined[c];
            if (joinedCount > 0 && joinedCount + 1 < width) {
                size_t c = 1;
                while (!joined[c]) ++c;
                message = input.name + ": some columns hold both alleles joined (column " + std::to_string(c + 1) +
                          ") and others one allele each: write every locus the same way, or add a header row naming "
                          "the loci";
                return false;
            }
            if (joinedCount > 0) {
                for (size_t c = 1; c < width; ++c) {
                    table.loci.push_back(LocusColumns{std::to_string(c), static_cast<int>(c), JOINED});
                }
            } else {
                if ((width - 1) % 2 != 0) {
                    for (const CellRow& row : cells.rows) {
                        if (row.cells.size() != width) continue;
                        message = input.name + ":" + std::to_string(row.line) + ": " + std::to_string(width - 1) +
                                  " allele columns after the ID, an odd number: each locus needs two columns (an "
                                  "untyped allele as 0 or NA, not left out), or add a header row naming the loci";
                        return false;
                    }
                }
                for (size_t c = 1; c + 1 < width; c += 2) {
                    table.loci.push_back(LocusColumns{std::to_string(c / 2 + 1), static_cast<int>(c),
                                                      static_cast<int>(c + 1)});
                }
            }
        }
    }
    if (table.loci.size() > static_cast<size_t>(MAX_LOCI)) {
        message = input.name + ": " +
                  (genalexLoci > 0 ? std::to_string(genalexLoci) : std::to_string(table.loci.size())) +
                  " loci, but at most " + std::to_string(MAX_LOCI) +
                  " are read: leave out the least informative loci and run again";
        return false;
    }
    // A table separated by blanks cannot leave a cell empty: a short row
    // has lost a cell somewhere, and every allele after it would shift.
    int lastColumn = 0;
    for (const LocusColumns& locus : table.loci) lastColumn = std::max({lastColumn, locus.first, locus.second});
    for (size_t r = firstRow; r < cells.rows.size(); ++r) {
        const CellRow& row = cells.rows[r];
        const Cell idCell = row.cells[0];
        if (cells.separator == Separator::Blanks && static_cast<int>(row.cells.size()) <= lastColumn) {
            message = place(input.name, row.line) + ": " + std::to_string(row.cells.size()) + " cells where " +
                      std::to_string(lastColumn + 1) +
                      " are expected: in a table separated by blanks every allele needs a value; write an untyped "
                      "allele as 0 or NA";
            return false;
        }
        if (idCell.text.empty()) {
            message = place(input.name, row.line) + ": the row has no ID in its first column: give every individual "
                                                    "an ID";
            return false;
        }
        LabIndividual individual;
        individual.id = idCell.text;
        individual.where = place(input.name, row.line);
        if (offIdColumn >= 0) {
            const std::string offId = cell_at(row, static_cast<size_t>(offIdColumn)).text;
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
    const bool joinedLoci = !table.loci.empty() && table.loci[0].second == JOINED;
    const bool dosageLoci = !table.loci.empty() && table.loci[0].second == DOSAGE;
    table.note = input.name + ": " + separator_description(cells.separator) + ", " + headerKind +
                 (dosageLoci   ? ""
                  : joinedLoci ? ", both alleles of a locus in one column"
                               : ", two columns per locus") +
                 "; " +
                 std::to_string(table.loci.size()) + " loci, " + std::to_string(table.individuals.size()) +
                 " individuals" + (offIdColumn >= 0 ? ", families from the ID and OffID columns" : "");
    return true;
}

// The loci of `names` matched to `reference`: by name when both name them
// and the names agree as a set (case aside), else by position with a
// warning. `order[i]` is the reference locus of locus i.
bool match_loci(const std::vector<std::string>& reference, bool referenceNamed, const std::vector<std::string>& names,
                bool named, const std::string& file, const std::string& referenceFile, std::vector<int>& order,
                std::vector<std::string>& warnings, std::string& message) {
    if (names.size() != reference.size()) {
        message = file + ": " + std::to_string(names.size()) + " loci where " + referenceFile + " has " +
                  std::to_string(reference.size()) + ": every file must hold the same loci";
        return false;
    }
    order.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) order[i] = static_cast<int>(i);
    if (!referenceNamed || !named) return true;
    std::map<std::string, int> position;
    for (size_t i = 0; i < reference.size(); ++i) position[lower(reference[i])] = static_cast<int>(i);
    std::set<std::string> seen;
    bool same = position.size() == reference.size();
    for (const std::string& name : names) {
        same = same && position.count(lower(name)) > 0 && seen.insert(lower(name)).second;
    }
    if (same) {
        for (size_t i = 0; i < names.size(); ++i) order[i] = position[lower(names[i])];
        return true;
    }
    std::string differing;
    size_t listed = 0, count = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (lower(names[i]) == lower(reference[i])) continue;
        if (listed++ < NAMES_LISTED) differing += (listed > 1 ? ", " : "") + names[i] + " for " + reference[i];
        ++count;
    }
    if (count > NAMES_LISTED) differing += " and " + std::to_string(count - NAMES_LISTED) + " more";
    if (count > 0) {
        warnings.push_back(file + ": the locus names differ from " + referenceFile + " (" + differing +
                           "): the loci are matched by position; rename them alike if that is wrong");
    }
    return true;
}

struct FrequencyTable {
    bool named;
    std::vector<std::string> names;
    std::vector<std::vector<int32_t>> sizes;
    std::vector<std::vector<float>> frequency;
    std::vector<int> line;  // where each locus starts
    std::string layout;
};

bool read_size_cell(const std::string& file, const Cell& cell, int32_t& size, std::string& message) {
    int64_t value = 0;
    if (!whole_number(cell.text, value) || value <= 0 || value > INT32_MAX) {
        message = place(file, cell) + ": allele \"" + cell.text +
                  "\" is not an allele size (a whole number above 0): list each allele by its size";
        return false;
    }
    size = static_cast<int32_t>(value);
    return true;
}

bool read_frequency_cell(const std::string& file, const Cell& cell, float& value, std::string& message) {
    if (parse_real_text(cell.text.data(), cell.text.size(), value)) return true;
    const bool decimalComma = cell.text.find(',') != std::string::npos;
    message = place(file, cell) + ": \"" + cell.text + "\" is not a frequency" +
              (decimalComma ? ": write decimals with a point (0.25), not a comma" : ": write it as a decimal number");
    return false;
}

bool add_frequency_locus(FrequencyTable& table, const std::string& name, int line) {
    table.names.push_back(name);
    table.sizes.emplace_back();
    table.frequency.emplace_back();
    table.line.push_back(line);
    return true;
}

bool read_frequency_file(const NamedText& input, FrequencyTable& table, std::string& message) {
    CellTable cells;
    if (!read_cell_table(input.name, input.text, cells, message)) return false;
    table = FrequencyTable{};
    const std::vector<CellRow>& rows = cells.rows;
    if (rows.empty()) {
        message = input.name + ": the file holds no frequencies";
        return false;
    }
    int64_t count = 0;
    // CERVUS-style: a free first line, the number of loci, then for each
    // locus its name and allele count, and a line per allele.
    if (rows.size() >= 3 && rows[1].cells.size() == 1 && whole_number(rows[1].cells[0].text, count) &&
        rows[2].cells.size() >= 2) {
        table.named = true;
        table.layout = "the number of loci, then each locus's name and allele count and a line per allele";
        size_t r = 2;
        for (int64_t l = 0; l < count; ++l) {
            if (r >= rows.size()) {
                message = input.name + ": the file ends after " + std::to_string(l) + " of the " +
                          std::to_string(count) + " loci its second line announces";
                return false;
            }
            const CellRow& head = rows[r];
            int64_t alleles = 0;
            if (head.cells.size() < 2 || !whole_number(head.cells[1].text, alleles) || alleles < 0) {
                message = place(input.name, head.line) + ": expected a locus name and its number of alleles";
                return false;
            }
            add_frequency_locus(table, head.cells[0].text, head.line);
            ++r;
            for (int64_t a = 0; a < alleles; ++a, ++r) {
                if (r >= rows.size() || rows[r].cells.size() < 2) {
                    message = place(input.name, r < rows.size() ? rows[r].line : rows.back().line) +
                              ": expected an allele size and its frequency (allele " + std::to_string(a + 1) +
                              " of " + std::to_string(alleles) + " at locus " + head.cells[0].text + ")";
                    return false;
                }
                int32_t size = 0;
                float value = 0;
                if (!read_size_cell(input.name, rows[r].cells[0], size, message) ||
                    !read_frequency_cell(input.name, rows[r].cells[1], value, message)) {
                    return false;
                }
                table.sizes.back().push_back(size);
                table.frequency.back().push_back(value);
            }
        }
        return true;
    }
    // A long table: locus, allele, frequency on each row, a header optional.
    bool longTable = true;
    float ignoredValue = 0;
    for (size_t r = 1; r < rows.size() && longTable; ++r) {
        int64_t size = 0;
        longTable = rows[r].cells.size() == 3 && whole_number(rows[r].cells[1].text, size) &&
                    parse_real_text(rows[r].cells[2].text.data(), rows[r].cells[2].text.size(), ignoredValue);
    }
    if (longTable && rows[0].cells.size() == 3) {
        table.named = true;
        table.layout = "one row per allele: locus, allele, frequency";
        int64_t size = 0;
        const bool header = !whole_number(rows[0].cells[1].text, size);
        std::map<std::string, size_t> locusIndex;
        for (size_t r = header ? 1 : 0; r < rows.size(); ++r) {
            const CellRow& row = rows[r];
            const std::string key = lower(row.cells[0].text);
            auto found = locusIndex.find(key);
            if (found == locusIndex.end()) {
                found = locusIndex.emplace(key, table.names.size()).first;
                add_frequency_locus(table, row.cells[0].text, row.line);
            }
            int32_t allele = 0;
            float value = 0;
            if (!read_size_cell(input.name, row.cells[1], allele, message) ||
                !read_frequency_cell(input.name, row.cells[2], value, message)) {
                return false;
            }
            table.sizes[found->second].push_back(allele);
            table.frequency[found->second].push_back(value);
        }
        return true;
    }
    // Two rows per locus: the sizes, then their frequencies, each row
    // perhaps led by the locus's name (or a label) and padded with empty cells.
    table.layout = "two rows per locus: the allele sizes, then their frequencies";
    size_t r = 0;
    int64_t ignored = 0;
    if (!rows.empty() && rows[0].cells.size() >= 2 && !whole_number(rows[0].cells[1].text, ignored)) {
        r = 1;  // a header row
        table.layout += ", after a header row";
    }
    table.named = true;
    for (; r < rows.size(); r += 2) {
        const CellRow& sizeRow = rows[r];
        if (r + 1 >= rows.size()) {
            message = place(input.name, sizeRow.line) +
                      ": a row of allele sizes with no row of frequencies after it: each locus needs two rows";
            return false;
        }
        const CellRow& valueRow = rows[r + 1];
        size_t first = 0;
        std::string name;
        if (!whole_number(sizeRow.cells[0].text, ignored)) {
            name = sizeRow.cells[0].text;
            first = 1;
        } else {
            table.named = false;
        }
        // The frequency row may be led by an empty cell or a label, or not.
        float probe = 0;
        const std::string& lead = valueRow.cells[0].text;
        const size_t valueFirst = parse_real_text(lead.data(), lead.size(), probe) ? 0 : 1;
        add_frequency_locus(table, name.empty() ? std::to_string(table.names.size() + 1) : name,
                            sizeRow.line);
        const size_t sizeCount = sizeRow.cells.size() - first;
        const size_t valueCount = valueRow.cells.size() - valueFirst;
        if (sizeCount != valueCount) {
            message = place(input.name, valueRow.line) + ": " + std::to_string(valueCount) + " frequencies for the " +
                      std::to_string(sizeCount) + " alleles of line " + std::to_string(sizeRow.line) +
                      ": give one frequency under each allele size";
            return false;
        }
        for (size_t i = 0; i < sizeCount; ++i) {
            int32_t size = 0;
            float value = 0;
            if (!read_size_cell(input.name, sizeRow.cells[first + i], size, message) ||
                !read_frequency_cell(input.name, valueRow.cells[valueFirst + i], value, message)) {
                return false;
            }
            table.sizes.back().push_back(size);
            table.frequency.back().push_back(value);
        }
    }
    return true;
}

struct FamilyRow {
    std::string offspring, candidate, nest;
    std::string where;
};

bool contains_any(const std::string& text, std::initializer_list<const char*> words) {
    const std::string name = lower(text);
    for (const char* word : words) {
        if (name.find(word) != std::string::npos) return true;
    }
    return false;
}

bool offspring_word(const std::string& text) {
    return contains_any(text, {"seed", "offspring", "pup", "chick", "juvenile", "child", "progeny", "embryo", "cub",
                               "larva", "hatchling", "egg", "young", "fawn", "calf", "lamb", "nestling", "kid"});
}

bool parent_word(const std::string& text) {
    return contains_any(text, {"mother", "mom", "mum", "dam", "parent", "candidate", "female", "father", "sire"});
}

bool read_families(const NamedText& input, const std::unordered_map<std::string, int>& known,
                   std::vector<FamilyRow>& families, std::string& thirdHeader, std::string& note,
                   std::string& message) {
    CellTable cells;
    if (!read_cell_table(input.name, input.text, cells, message)) return false;
    size_t first = 0;
    // Offspring first, then the candidate; a header that names them the
    // other way round (Mother, Seed) is followed.
    size_t offspringColumn = 0, candidateColumn = 1;
    thirdHeader.clear();
    if (!cells.rows.empty()) {
        const CellRow& top = cells.rows[0];
        const bool names = known.count(cell_at(top, 0).text) > 0 || known.count(cell_at(top, 1).text) > 0;
        if (!names) {
            first = 1;  // a header: it names no known individual
            thirdHeader = cell_at(top, 2).text;
            if (parent_word(cell_at(top, 0).text) && offspring_word(cell_at(top, 1).text) &&
                !offspring_word(cell_at(top, 0).text)) {
                std::swap(offspringColumn, candidateColumn);
            }
        }
    }
    for (size_t r = first; r < cells.rows.size(); ++r) {
        const CellRow& row = cells.rows[r];
        const std::string offspring = cell_at(row, offspringColumn).text;
        const std::string candidate = cell_at(row, candidateColumn).text;
        if (offspring.empty() || candidate.empty()) {
            message = place(input.name, row.line) +
                      ": a family row needs an offspring ID, then its candidate parent's ID (and optionally a nest "
                      "name)";
            return false;
        }
        const std::string nest = cell_at(row, 2).text;
        families.push_back(FamilyRow{offspring, candidate, nest.empty() ? candidate : nest, place(input.name, row.line)});
    }
    note = input.name + ": " + separator_description(cells.separator) + ", " + (first ? "a header row" : "no header") +
           (offspringColumn == 1 ? ", the candidate first" : "") + ", " + std::to_string(families.size()) +
           " offspring";
    return true;
}

// An individual's two sizes a locus moved to the study's order of loci:
// its locus i is the study's order[i].
void reorder_loci(LabIndividual& individual, const std::vector<int>& order) {
    std::vector<int32_t> sizes(individual.sizes.size());
    for (size_t l = 0; l < order.size(); ++l) {
        sizes[2 * static_cast<size_t>(order[l])] = individual.sizes[2 * l];
        sizes[2 * static_cast<size_t>(order[l]) + 1] = individual.sizes[2 * l + 1];
    }
    individual.sizes = sizes;
}

// Adds the individuals of `table` to the study, their loci reordered to the
// study's; IDs must be unique across tables.
bool add_individuals(GenotypeTable& table, const std::vector<int>& order, LabStudy& study,
                     std::unordered_map<std::string, int>& byId, std::vector<std::string>& warnings,
                     std::string& message) {
    for (LabIndividual& individual : table.individuals) {
        reorder_loci(individual, order);
        const auto found = byId.find(individual.id);
        if (found != byId.end()) {
            const LabIndividual& earlier = study.individuals[static_cast<size_t>(found->second)];
            if (earlier.sizes != individual.sizes) {
                message = individual.where + ": ID " + individual.id + " is also at " + earlier.where +
                          " with a different genotype: give each individual one row, or distinct IDs";
                return false;
            }
            warnings.push_back(individual.where + ": ID " + individual.id + " is also at " + earlier.where +
                               " with the same genotype: the second row is left out");
            continue;
        }
        byId.emplace(individual.id, static_cast<int>(study.individuals.size()));
        study.individuals.push_back(std::move(individual));
    }
    return true;
}

std::vector<std::string> locus_names(const GenotypeTable& table) {
    std::vector<std::string> names;
    for (const LocusColumns& locus : table.loci) names.push_back(locus.name);
    return names;
}

// Frequencies counted among the typed gene copies of the reference
// individuals: count / (2 x typed), in double precision, rounded once.
void compute_frequencies(const std::vector<const LabIndividual*>& reference, LabStudy& study) {
    for (size_t l = 0; l < study.loci.size(); ++l) {
        LabLocus& locus = study.loci[l];
        std::map<int32_t, int64_t> counts;
        int typed = 0;
        for (const LabIndividual* individual : reference) {
            const int32_t a = individual->sizes[2 * l], b = individual->sizes[2 * l + 1];
            if (a == UNTYPED_SIZE) continue;
            ++typed;
            ++counts[a];
            ++counts[b];
        }
        locus.referenceTyped = typed;
        locus.sizes.clear();
        locus.frequency.clear();
        for (const auto& [size, count] : counts) {
            locus.sizes.push_back(size);
            locus.frequency.push_back(static_cast<float>(static_cast<double>(count) / (2.0 * typed)));
        }
    }
}

void count_reference_typed(const std::vector<const LabIndividual*>& reference, LabStudy& study) {
    for (size_t l = 0; l < study.loci.size(); ++l) {
        int typed = 0;
        for (const LabIndividual* individual : reference) typed += individual->sizes[2 * l] != UNTYPED_SIZE;
        study.loci[l].referenceTyped = typed;
    }
}

bool apply_frequency_file(const LabSources& sources, const std::vector<std::string>& studyNames, bool studyNamed,
                          const std::string& studyFile, LabStudy& study, std::string& message) {
    FrequencyTable frequencies;
    if (!read_frequency_file(sources.frequencies, frequencies, message)) return false;
    std::vector<int> order;
    if (!match_loci(studyNames, studyNamed, frequencies.names, frequencies.named, sources.frequencies.name, studyFile,
                    order, study.warnings, message)) {
        return false;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        LabLocus& locus = study.loci[static_cast<size_t>(order[i])];
        std::set<int32_t> seen;
        double sum = 0;
        for (size_t a = 0; a < frequencies.sizes[i].size(); ++a) {
            if (!seen.insert(frequencies.sizes[i][a]).second) {
                message = place(sources.frequencies.name, frequencies.line[i]) + ": allele " +
                          std::to_string(frequencies.sizes[i][a]) + " is listed twice at locus " + frequencies.names[i] +
                          ": list each allele once";
                return false;
            }
            sum += frequencies.frequency[i][a];
        }
        locus.sizes = frequencies.sizes[i];
        locus.frequency = frequencies.frequency[i];
        if (!locus.sizes.empty() && (sum < LOW_FREQUENCY_SUM || sum > HIGH_FREQUENCY_SUM)) {
            char text[64];
            std::snprintf(text, sizeof text, "%.4g", sum);
            study.warnings.push_back(place(sources.frequencies.name, frequencies.line[i]) + ": locus " + locus.name +
                                     ": the frequencies sum to " + text +
                                     ", far from 1: check for an allele left out, or percentages");
        }
    }
    study.frequencySource = sources.frequencies.name;
    study.notes.push_back(sources.frequencies.name + ": " + frequencies.layout + "; " +
                          std::to_string(frequencies.names.size()) + " loci");
    return true;
}

}  // namespace

bool parse_allele_size(const std::string& text, int32_t& size) {
    LabSources none{};
    return parse_allele(text, none, size) == AlleleText::Size;
}

namespace {

bool read_study(const LabSources& sources, LabStudy& study, std::string& message) {
    study = LabStudy{};
    message.clear();
    std::unordered_map<std::string, int> byId;
    std::vector<GenotypeTable::Family> tableFamilies;
    std::vector<std::string> studyNames;
    bool studyNamed = false;
    std::string studyFile;
    std::vector<std::pair<size_t, size_t>> tableRange;  // individuals each table added
    for (size_t t = 0; t < sources.genotypes.size(); ++t) {
        GenotypeTable table;
        if (!read_genotype_table(sources.genotypes[t], sources, table, message)) return false;
        for (const std::string& warning : table.warnings) study.warnings.push_back(warning);
        std::vector<int> order;
        if (t == 0) {
            studyNames = locus_names(table);
            studyNamed = table.named;
            studyFile = table.name;
            for (const std::string& name : studyNames) study.loci.push_back(LabLocus{name, {}, {}, 0, {}});
            for (size_t i = 0; i < studyNames.size(); ++i) order.push_back(static_cast<int>(i));
        } else if (!match_loci(studyNames, studyNamed, locus_names(table), table.named, table.name, studyFile, order,
                               study.warnings, message)) {
            return false;
        }
        study.notes.push_back(table.note);
        const size_t before = study.individuals.size();
        if (!add_individuals(table, order, study, byId, study.warnings, message)) return false;
        tableRange.emplace_back(before, study.individuals.size());
        for (const GenotypeTable::Family& family : table.families) tableFamilies.push_back(family);
    }

    // The families: from their own file, else from ID and OffID columns.
    std::vector<FamilyRow> families;
    if (sources.familiesGiven) {
        std::string note, thirdHeader;
        if (!read_families(sources.families, byId, families, thirdHeader, note, message)) return false;
        study.notes.push_back(note);
        // A third column headed as something else than nests (a site, a
        // year) that gives two candidates one name is a note, not a nest.
        std::unordered_map<std::string, std::string> candidateOf;
        bool shared = false;
        for (const FamilyRow& family : families) {
            const auto found = candidateOf.emplace(family.nest, family.candidate).first;
            shared = shared || found->second != family.candidate;
        }
        if (shared && !thirdHeader.empty() &&
            !contains_any(thirdHeader, {"nest", "famil", "brood", "clutch", "litter", "group", "batch"})) {
            for (FamilyRow& family : families) family.nest = family.candidate;
            study.warnings.push_back(sources.families.name + ": the third column (" + thirdHeader +
                                     ") gives several candidates' offspring one name, so it is not read as the "
                                     "nest: each candidate's offspring form its nest");
        }
    } else {
        for (const GenotypeTable::Family& family : tableFamilies) {
            families.push_back(FamilyRow{family.offspring, family.candidate, family.candidate, family.where});
        }
    }
    if (families.empty()) {
        message = (sources.genotypes.empty() ? std::string("the genotype tables") : sources.genotypes[0].name) +
                  ": no families: give --families FILE with an offspring ID and its candidate's ID on each row";
        return false;
    }
    std::unordered_map<std::string, size_t> nestIndex;
    std::unordered_set<std::string> offspringIds;
    std::vector<std::string> nestWhere;
    for (const FamilyRow& family : families) {
        auto found = nestIndex.find(family.nest);
        if (found == nestIndex.end()) {
            found = nestIndex.emplace(family.nest, study.nests.size()).first;
            LabNest nest;
            nest.name = family.nest;
            nest.candidateId = family.candidate;
            const auto candidate = byId.find(family.candidate);
            nest.candidate = candidate == byId.end() ? -1 : candidate->second;
            if (nest.candidate < 0) {
                nest.refusal = family.where + ": candidate " + family.candidate +
                               " has no genotype in any table: add its row, or correct its ID";
            }
            study.nests.push_back(nest);
            nestWhere.push_back(family.where);
        }
        LabNest& nest = study.nests[found->second];
        if (family.candidate != nest.candidateId) {
            message = family.where + ": nest " + nest.name + " has candidate " + family.candidate + " here but " +
                      nest.candidateId + " at " + nestWhere[found->second] +
                      ": a nest has one candidate; name the nests apart in the third column";
            return false;
        }
        offspringIds.insert(family.offspring);
        const auto child = byId.find(family.offspring);
        if (child == byId.end()) {
            nest.warnings.push_back(family.where + ": offspring " + family.offspring +
                                    " has no genotype in any table: the nest runs without it");
            continue;
        }
        nest.offspring.push_back(child->second);
    }
    for (LabNest& nest : study.nests) {
        if (nest.refusal.empty() && nest.offspring.size() > static_cast<size_t>(MAX_OFFSPRING)) {
            nest.refusal = "nest " + nest.name + " has " + std::to_string(nest.offspring.size()) +
                           " offspring, but at most " + std::to_string(MAX_OFFSPRING) +
                           " are read: split it into nests of its own in the families' third column";
        }
    }

    // The reference individuals, for the frequencies and the sample sizes.
    std::vector<const LabIndividual*> reference;
    std::vector<LabIndividual> referenceOnly;
    if (sources.referenceTable >= 0) {
        const auto range = tableRange[static_cast<size_t>(sources.referenceTable)];
        for (size_t i = range.first; i < range.second; ++i) reference.push_back(&study.individuals[i]);
        study.frequencySource = "the individuals of " + sources.genotypes[static_cast<size_t>(sources.referenceTable)].name;
    } else if (sources.referenceGiven) {
        GenotypeTable table;
        if (!read_genotype_table(sources.reference, sources, table, message)) return false;
        std::vector<int> order;
        if (!match_loci(studyNames, studyNamed, locus_names(table), table.named, table.name, studyFile, order,
                        study.warnings, message)) {
            return false;
        }
        study.notes.push_back(table.note + ", the reference only");
        referenceOnly = table.individuals;
        for (LabIndividual& individual : referenceOnly) reorder_loci(individual, order);
        for (const LabIndividual& individual : referenceOnly) reference.push_back(&individual);
        study.frequencySource = "the individuals of " + sources.reference.name;
    } else {
        for (const LabIndividual& individual : study.individuals) {
            if (offspringIds.count(individual.id) == 0) reference.push_back(&individual);
        }
        study.frequencySource = "the individuals that no family names as an offspring";
    }
    study.referenceCount = static_cast<int>(reference.size());

    if (sources.frequenciesGiven) {
        count_reference_typed(reference, study);
        if (!apply_frequency_file(sources, studyNames, studyNamed, studyFile, study, message)) return false;
    } else {
        if (reference.empty()) {
            message = "no reference individuals to compute the allele frequencies from: every individual is named "
                      "as an offspring; give --frequencies FILE or --frequencies-from TABLE";
            return false;
        }
        compute_frequencies(reference, study);
        study.frequenciesComputed = true;
    }
    if (sources.sampleSizesGiven) {
        study.firstSampleSize = sources.firstSampleSize;
        study.secondSampleSize = sources.secondSampleSize;
    } else {
        // Both sample sizes: the fewest reference individuals typed at any locus.
        int fewest = study.loci.empty() ? 0 : study.loci[0].referenceTyped;
        for (const LabLocus& locus : study.loci) fewest = std::min(fewest, locus.referenceTyped);
        study.firstSampleSize = study.secondSampleSize = fewest;
        study.sampleSizesComputed = true;
        if (fewest == 0 && !study.loci.empty()) {
            study.warnings.push_back(study.frequencySource + ": some locus has no typed reference individual, so "
                                                             "both sample sizes are 0: give --sample-sizes N1 N2");
        }
    }

    if (sources.priorGiven) {
        const TextInput input{sources.prior.name.c_str(),
                              reinterpret_cast<const unsigned char*>(sources.prior.text.data()),
                              sources.prior.text.size()};
        const ReadStatus status = read_prior_text(study.prior, input);
        if (status.outcome != ReadOutcome::Accepted) {
            message = status.message;
            return false;
        }
        bool anyWeight = false;
        for (const float weight : study.prior.weight) anyWeight = anyWeight || weight != 0.0f;
        if (!anyWeight) {
            study.warnings.push_back(sources.prior.name +
                                     ": every prior weight is 0, so no proportion can have a posterior: give the "
                                     "proportions deemed possible a positive weight (101 weights of 1 make a flat "
                                     "prior)");
        }
    } else {
        for (float& weight : study.prior.weight) weight = 1.0f;
    }

    // Offspring alleles that the lists lack, over every nest.
    for (size_t l = 0; l < study.loci.size(); ++l) {
        LabLocus& locus = study.loci[l];
        const std::set<int32_t> listed(locus.sizes.begin(), locus.sizes.end());
        std::set<int32_t> unlisted;
        for (const LabNest& nest : study.nests) {
            for (const int child : nest.offspring) {
                const LabIndividual& individual = study.individuals[static_cast<size_t>(child)];
                for (int copy = 0; copy < 2; ++copy) {
                    const int32_t size = individual.sizes[2 * l + static_cast<size_t>(copy)];
                    if (size != UNTYPED_SIZE && listed.count(size) == 0) unlisted.insert(size);
                }
            }
        }
        locus.unlistedOffspringSizes.assign(unlisted.begin(), unlisted.end());
    }
    return true;
}

}  // namespace

bool read_lab_study(const LabSources& sources, LabStudy& study, std::string& message) {
    const bool read = read_study(sources, study, message);
    one_line(message);
    for (std::string& warning : study.warnings) one_line(warning);
    for (LabNest& nest : study.nests) {
        one_line(nest.refusal);
        for (std::string& warning : nest.warnings) one_line(warning);
    }
    return read;
}

namespace {

bool build_nest(const LabStudy& study, const LabNest& nest, DataSet& data, std::vector<std::string>& warnings,
                std::string& message) {
    const int loci = static_cast<int>(study.loci.size());
    NESTPROP_CHECK(loci <= MAX_LOCI && nest.offspring.size() <= static_cast<size_t>(MAX_OFFSPRING));
    clear_data_set(data, loci);
    if (!nest.refusal.empty()) {
        message = nest.refusal;
        return false;
    }
    for (const std::string& warning : nest.warnings) warnings.push_back(warning);
    const LabIndividual& candidate = study.individuals[static_cast<size_t>(nest.candidate)];
    data.alleles.locusCount = loci;
    data.firstSampleSize = study.firstSampleSize;
    data.secondSampleSize = study.secondSampleSize;
    data.offspringCount = static_cast<int32_t>(nest.offspring.size());
    data.prior = study.prior;
    for (int l = 0; l < loci; ++l) {
        const LabLocus& locus = study.loci[static_cast<size_t>(l)];
        const int32_t a = candidate.sizes[2 * static_cast<size_t>(l)];
        const int32_t b = candidate.sizes[2 * static_cast<size_t>(l) + 1];
        // The alleles this nest lists at the locus, as sizes in list order.
        std::vector<int32_t> listed;
        if (locus.sizes.size() <= static_cast<size_t>(MAX_ALLELES)) {
            listed = locus.sizes;
        } else if (a != UNTYPED_SIZE) {
            for (const int32_t size : locus.sizes) {
                if (size == a || size == b) listed.push_back(size);
            }
        }
        const auto position = [&listed](int32_t size) {
            const auto at = std::find(listed.begin(), listed.end(), size);
            return at == listed.end() ? -1 : static_cast<int32_t>(at - listed.begin());
        };
        data.alleles.alleleCount[l] = static_cast<int32_t>(listed.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            const size_t full = static_cast<size_t>(
                std::find(locus.sizes.begin(), locus.sizes.end(), listed[i]) - locus.sizes.begin());
            data.alleles.frequency[l][i] = locus.frequency[full];
        }
        if (a == UNTYPED_SIZE) {
            data.parent[l] = Genotype{LAB_MISSING_CODE, LAB_MISSING_CODE};
        } else {
            for (const int32_t size : {a, b}) {
                if (position(size) >= 0) continue;
                message = candidate.where + ": allele " + std::to_string(size) + " of candidate " + candidate.id +
                          " at locus " + locus.name + " is not in " + study.frequencySource +
                          (study.frequenciesComputed ? ": check the allele, or compute the frequencies from a "
                                                       "reference that includes it"
                                                     : ": add it, or compute the frequencies from the adults");
                return false;
            }
            data.parent[l] = Genotype{position(a), position(b)};
        }
        // An allele the list lacks takes the position after the list, which
        // no candidate allele can hold: it never matches.
        const int32_t unlisted = static_cast<int32_t>(listed.size());
        int unlistedCount = 0;
        std::string first;
        for (size_t i = 0; i < nest.offspring.size(); ++i) {
            const LabIndividual& child = study.individuals[static_cast<size_t>(nest.offspring[i])];
            const int32_t x = child.sizes[2 * static_cast<size_t>(l)];
            const int32_t y = child.sizes[2 * static_cast<size_t>(l) + 1];
            if (x == UNTYPED_SIZE) {
                data.offspring[static_cast<int>(i)][l] = Genotype{LAB_MISSING_CODE, LAB_MISSING_CODE};
                continue;
            }
            Genotype genotype{position(x), position(y)};
            for (int32_t* code : {&genotype.first, &genotype.second}) {
                if (*code >= 0) continue;
                *code = unlisted;
                const bool listedAnywhere =
                    std::find(locus.sizes.begin(), locus.sizes.end(), code == &genotype.first ? x : y) !=
                    locus.sizes.end();
                if (listedAnywhere) continue;  // listed, but left out of a long list: not the candidate's
                if (unlistedCount++ == 0) {
                    first = std::to_string(code == &genotype.first ? x : y) + " of " + child.id;
                }
            }
            data.offspring[static_cast<int>(i)][l] = genotype;
        }
        if (unlistedCount > 0) {
            warnings.push_back("locus " + locus.name + ": " + std::to_string(unlistedCount) + " offspring allele" +
                               (unlistedCount == 1 ? " is" : "s are") + " not in " + study.frequencySource +
                               " (the first, " + first + "); they never match the candidate");
        }
        if (a != UNTYPED_SIZE) {
            for (const int32_t size : {a, b}) {
                if (data.alleles.frequency[l][position(size)] != 0.0f) continue;
                warnings.push_back("locus " + locus.name + ": the candidate's allele " + std::to_string(size) +
                                   " has frequency 0: the locus then excludes every unrelated offspring, and one "
                                   "typing error excludes a true one");
                break;
            }
        }
    }
    // A nest that can say nothing of the proportion.
    if (data.offspringCount == 0) warnings.push_back("nest " + nest.name + ": no offspring: the posterior is the prior");
    int typed = 0;
    bool excludes = false;
    for (int l = 0; l < loci; ++l) {
        const Genotype& parent = data.parent[l];
        if (parent.first == LAB_MISSING_CODE) continue;
        ++typed;
        const float* frequency = data.alleles.frequency[l];
        const double a = parent.first == parent.second
                             ? frequency[parent.first]
                             : static_cast<double>(frequency[parent.first]) + frequency[parent.second];
        // a(2 - a) rounds to 1 in single precision: the locus excludes no one.
        excludes = excludes || static_cast<float>((2.0 - a) * a) != 1.0f;
    }
    if (loci > 0 && typed == 0) {
        warnings.push_back(candidate.where + ": candidate " + candidate.id +
                           " is untyped at every locus: the nest says nothing of the proportion");
    } else if (typed > 0 && !excludes) {
        warnings.push_back("candidate " + candidate.id +
                           ": its alleles make up the whole population at every locus (NGd is 1): no offspring can "
                           "be told from an unrelated one");
    }
    return true;
}

}  // namespace

bool build_lab_nest(const LabStudy& study, const LabNest& nest, DataSet& data, std::vector<std::string>& warnings,
                    std::string& message) {
    const size_t before = warnings.size();
    const bool built = build_nest(study, nest, data, warnings, message);
    one_line(message);
    for (size_t i = before; i < warnings.size(); ++i) one_line(warnings[i]);
    return built;
}

bool read_lab_frequencies(const NamedText& file, std::vector<LabLocus>& loci, std::string& message) {
    FrequencyTable table;
    loci.clear();
    if (!read_frequency_file(file, table, message)) {
        one_line(message);
        return false;
    }
    for (size_t l = 0; l < table.names.size(); ++l) {
        std::set<int32_t> seen;
        for (const int32_t size : table.sizes[l]) {
            if (seen.insert(size).second) continue;
            message = place(file.name, table.line[l]) + ": allele " + std::to_string(size) + " is listed twice at locus " +
                      table.names[l] + ": list each allele once";
            one_line(message);
            return false;
        }
        loci.push_back(LabLocus{table.names[l], table.sizes[l], table.frequency[l], -1, {}});
    }
    return true;
}

bool reference_frequencies(const NamedText& file, const LabSources& sources, std::vector<LabLocus>& loci,
                           int32_t& sampleSize, std::string& message) {
    GenotypeTable table;
    loci.clear();
    if (!read_genotype_table(file, sources, table, message)) {
        one_line(message);
        return false;
    }
    LabStudy study;
    for (const LocusColumns& locus : table.loci) study.loci.push_back(LabLocus{locus.name, {}, {}, 0, {}});
    std::vector<const LabIndividual*> reference;
    for (const LabIndividual& individual : table.individuals) reference.push_back(&individual);
    compute_frequencies(reference, study);
    sampleSize = study.loci.empty() ? 0 : study.loci[0].referenceTyped;
    for (const LabLocus& locus : study.loci) sampleSize = std::min(sampleSize, locus.referenceTyped);
    loci = study.loci;
    return true;
}
