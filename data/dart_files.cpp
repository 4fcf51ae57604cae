// DArT's SNP reports turned into the lab's genotype table.
#include "data/dart_files.h"

#include <algorithm>
#include <iterator>

#include "data/lab_text.h"

namespace lab {

namespace {

// The metadata columns DArT writes before the samples, for reports whose
// "*" rows were cut off.
bool metadata_name(const std::string& name) {
    // Every entry is lower case and is compared with the lowered header text, so "AlleleID" and
    // "ALLELEID" both match. The first header cell that matches neither this list nor the
    // chrom/aln prefixes ends the metadata run that read_dart counts.
    static const char* const NAMES[] = {
        "alleleid",   "cloneid",     "allelesequence", "trimmedsequence", "snp",          "snpposition",
        "callrate",   "oneratioref", "oneratiosnp",    "freqhomref",      "freqhomsnp",   "freqhets",
        "picref",     "picsnp",      "avgpic",         "avgcountref",     "avgcountsnp",  "repavg",
        "trimmedseq", "strand",      "rdepth",         "qpmr",            "alleleseqdist", "snpcount"};
    const std::string lowered = lower(name);
    // The alignment columns: Chrom_..., ChromPos_..., AlnCnt_..., AlnEvalue_...
    if (lowered.compare(0, 5, "chrom") == 0 || lowered.compare(0, 3, "aln") == 0) return true;
    return std::find(std::begin(NAMES), std::end(NAMES), lowered) != std::end(NAMES);
}

// Returns rows.size() when the table is empty or every row begins with a "*" cell, so the result
// must be tested before it indexes rows, as dart_report does.
size_t first_table_row(const CellTable& cells) {
    size_t r = 0;
    while (r < cells.rows.size() && cell_at(cells.rows[r], 0).text == "*") ++r;
    return r;
}

// A locus's name: the CloneID, or the AlleleID up to its first "|".
std::string locus_name(const CellRow& row, size_t cloneColumn, size_t alleleColumn) {
    // An empty CloneID cell also falls back on the AlleleID. With no "|" in the AlleleID, find
    // gives npos and substr keeps the whole text; "123|F|0" gives "123".
    if (cloneColumn != std::string::npos && !cell_at(row, cloneColumn).text.empty()) return cell_at(row, cloneColumn).text;
    const std::string allele = cell_at(row, alleleColumn).text;
    return allele.substr(0, allele.find('|'));
}

}  // namespace

// Only the first four header cells are looked at, so an AlleleID or CloneID column further right
// does not count. A table with no row past its "*" rows is no report.
bool dart_report(const CellTable& cells) {
    const size_t r = first_table_row(cells);
    if (r >= cells.rows.size()) return false;
    const CellRow& header = cells.rows[r];
    for (size_t c = 0; c < header.cells.size() && c < 4; ++c) {
        const std::string name = lower(header.cells[c].text);
        if (name == "alleleid" || name == "cloneid") return true;
    }
    return false;
}

bool read_dart(const std::string& name, const CellTable& cells, GenotypeTable& table, std::string& message) {
    table = GenotypeTable{};
    table.name = name;
    table.named = true;
    const size_t headerRow = first_table_row(cells);
    const CellRow& header = cells.rows[headerRow];
    size_t metadata = 0;
    // With "*" rows, the run of "*" cells at the start of the first row counts the metadata
    // columns; without them, the run of header names that metadata_name accepts does.
    if (headerRow > 0) {
        const CellRow& stars = cells.rows[0];
        while (metadata < stars.cells.size() && stars.cells[metadata].text == "*") ++metadata;
    } else {
        while (metadata < header.cells.size() && metadata_name(header.cells[metadata].text)) ++metadata;
    }
    // A count of zero leaves no locus-name column, and a count that reaches the header's width
    // leaves no sample column; both are refused before any sample is added.
    if (metadata == 0 || metadata >= header.cells.size()) {
        message = place(name, header.line) + ": the DArT report's samples cannot be told from its metadata columns: "
                                             "keep the \"*\" rows above the table, which mark the metadata columns";
        return false;
    }
    // Without an AlleleID header among the metadata columns, alleleColumn stays 0, so locus_name
    // falls back on the first column's text.
    size_t cloneColumn = std::string::npos, alleleColumn = 0;
    for (size_t c = 0; c < metadata; ++c) {
        const std::string column = lower(header.cells[c].text);
        if (column == "cloneid") cloneColumn = c;
        if (column == "alleleid") alleleColumn = c;
    }
    // Each header cell past the metadata is one sample, in column order.
    for (size_t c = metadata; c < header.cells.size(); ++c) {
        table.individuals.push_back(LabIndividual{header.cells[c].text, {}, place(name, header.line)});
    }
    // One-row or two-row: a 2 anywhere is a one-row report's heterozygote.
    bool two = false;
    for (size_t r = headerRow + 1; r < cells.rows.size() && !two; ++r) {
        for (size_t c = metadata; c < cells.rows[r].cells.size(); ++c) two = two || cells.rows[r].cells[c].text == "2";
    }
    // The report is one-row when any cell is 2, when the data rows are odd in number, or when some
    // pair (first and second data row, third and fourth, ...) names two loci. Rows named A, A, B,
    // B without a 2 read as two-row; A, A, B, C read as one-row.
    const bool oneRow = two || (cells.rows.size() - headerRow - 1) % 2 != 0 ||
                        [&] {
                            for (size_t r = headerRow + 1; r + 1 < cells.rows.size(); r += 2) {
                                if (locus_name(cells.rows[r], cloneColumn, alleleColumn) !=
                                    locus_name(cells.rows[r + 1], cloneColumn, alleleColumn)) {
                                    return true;
                                }
                            }
                            return false;
                        }();
    const size_t step = oneRow ? 1 : 2;
    // In a two-row report the bound r + 1 < size keeps the SNP row inside the table.
    for (size_t r = headerRow + 1; r + step - 1 < cells.rows.size(); r += step) {
        const CellRow& row = cells.rows[r];
        table.loci.push_back(LocusColumns{locus_name(row, cloneColumn, alleleColumn), 0, 0});
        for (size_t s = 0; s < table.individuals.size(); ++s) {
            const Cell first = cell_at(row, metadata + s);
            const Cell second = oneRow ? first : cell_at(cells.rows[r + 1], metadata + s);
            std::vector<int32_t>& sizes = table.individuals[s].sizes;
            // bad writes the message and yields false, so return bad(...) ends read_dart with the
            // table holding the loci and sizes read so far.
            const auto bad = [&](const Cell& cell) {
                message = place(name, cell.line) + ": \"" + cell.text + "\" of " + shown_id(table.individuals[s].id) +
                          " at locus " + table.loci.back().name + " is no code of DArT's " +
                          (oneRow ? "one-row report (0, 1, 2 or -)" : "two-row report (1, 0 or -)");
                return false;
            };
            if (oneRow) {
                // Traced: "0" gives sizes 1,1, "1" gives 2,2 and "2" gives 1,2. A "-" or an empty
                // cell gives two UNTYPED_SIZE entries, so every sample keeps two sizes per locus.
                const std::string& code = first.text;
                if (code == "-" || code.empty()) {
                    sizes.insert(sizes.end(), {UNTYPED_SIZE, UNTYPED_SIZE});
                } else if (code == "0" || code == "1" || code == "2") {
                    // 0 the reference homozygote, 1 the SNP's, 2 the heterozygote.
                    sizes.push_back(code == "1" ? 2 : 1);
                    sizes.push_back(code == "0" ? 1 : 2);
                } else {
                    return bad(first);
                }
                continue;
            }
            const auto present = [](const std::string& code) { return code == "1"; };
            for (const Cell* cell : {&first, &second}) {
                // Both rows are checked before either is decoded, so a bad code in the SNP row is
                // refused even when the reference row's code is good.
                if (cell->text != "0" && cell->text != "1" && cell->text != "-" && !cell->text.empty()) return bad(*cell);
            }
            // Only "1" counts as present; "0", "-" and an empty cell all count as absent.
            const bool reference = present(first.text), snp = present(second.text);
            if (!reference && !snp) {
                // "-" or 0 in both rows: no allele seen.
                sizes.insert(sizes.end(), {UNTYPED_SIZE, UNTYPED_SIZE});
                continue;
            }
            sizes.push_back(reference ? 1 : 2);
            sizes.push_back(snp ? 2 : 1);
        }
    }
    table.note = name + ": DArT's " + (oneRow ? "one-row" : "two-row") + " SNP report, " + std::to_string(metadata) +
                 " metadata columns, " + std::to_string(table.loci.size()) + " loci, " +
                 std::to_string(table.individuals.size()) + " samples";
    return true;
}

}  // namespace lab
