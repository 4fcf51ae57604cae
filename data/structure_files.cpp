// STRUCTURE's genotype files, turned into the lab's table of two columns a
// locus: the reader of genotype tables takes them from there.
#include "data/structure_files.h"

#include <algorithm>

#include "data/lab_text.h"

namespace lab {

namespace {

// POPDATA, POPFLAG, LOCDATA and PHENOTYPE: the optional columns after the ID.
constexpr size_t MOST_OPTIONAL_COLUMNS = 4;

// Every row after `first` pairs with the next under one ID: two rows an
// individual.
bool rows_in_pairs(const CellTable& cells, size_t first) {
    const size_t count = cells.rows.size() - first;
    if (count < 2 || count % 2 != 0) return false;
    for (size_t r = first; r < cells.rows.size(); r += 2) {
        if (cell_at(cells.rows[r], 0).text.empty() || cell_at(cells.rows[r], 0).text != cell_at(cells.rows[r + 1], 0).text) {
            return false;
        }
    }
    return true;
}

// A header of locus names only: no cell is empty, none is a number.
bool names_only(const CellRow& top) {
    if (top.cells.empty()) return false;
    for (const Cell& cell : top.cells) {
        int64_t number = 0;
        if (cell.text.empty() || whole_number(cell.text, number)) return false;
    }
    return true;
}

}  // namespace

StructureFile read_structure_layout(const std::string& name, CellTable& cells, std::string& how, std::string& message) {
    if (cells.rows.size() < 2) return StructureFile::No;
    const CellRow& top = cells.rows[0];
    size_t width = 0;
    for (size_t r = 1; r < cells.rows.size(); ++r) width = std::max(width, cells.rows[r].cells.size());
    // A header of K names over rows of an ID and at least K alleles (two
    // rows an individual) or 2K (one row): no name stands over the ID or
    // over an allele's second column, which the lab's own tables name.
    const size_t names = top.cells.size();
    const bool pairedRows = rows_in_pairs(cells, 1);
    const bool header = names_only(top) && (pairedRows ? names + 1 : 2 * names + 1) <= width;
    const bool pairs = header ? pairedRows : rows_in_pairs(cells, 0);
    if (!header) {
        if (!names_only(top) && pairs) {
            message = name + ": every individual has two rows, as STRUCTURE writes them, but no header names the loci: "
                             "add a first row with the locus names (one a locus), so that the optional columns after "
                             "the ID can be told from the loci";
            return StructureFile::Refused;
        }
        return StructureFile::No;
    }
    const size_t loci = names;
    const size_t alleleColumns = pairs ? loci : 2 * loci;
    if (width - 1 - alleleColumns > MOST_OPTIONAL_COLUMNS) {
        message = place(name, top.line) + ": the header names " + std::to_string(loci) + " loci, but the rows hold " +
                  std::to_string(width) + " cells, which is no STRUCTURE layout of them (the ID, up to " +
                  std::to_string(MOST_OPTIONAL_COLUMNS) + " optional columns, then " +
                  (pairs ? "one allele a locus on each of an individual's two rows" : "two alleles a locus") +
                  "): check that the header names every locus once";
        return StructureFile::Refused;
    }
    const size_t optional = width - 1 - alleleColumns;
    CellTable table;
    table.name = cells.name;
    table.separator = cells.separator;
    CellRow named{{Cell{"ID", top.line, 0}}, top.line, static_cast<int>(1 + 2 * loci)};
    for (const Cell& locus : top.cells) {
        named.cells.push_back(locus);
        named.cells.push_back(Cell{"", locus.line, 0});
    }
    table.rows.push_back(named);
    for (size_t r = 1; r < cells.rows.size(); ++r) {
        if (static_cast<size_t>(cells.rows[r].written) >= width) continue;
        message = place(name, cells.rows[r].line) + ": the row has " + std::to_string(cells.rows[r].written) +
                  " cells where the widest has " + std::to_string(width) +
                  ": give every individual all its columns (an untyped allele as -9)";
        return StructureFile::Refused;
    }
    for (size_t r = 1; r < cells.rows.size(); r += pairs ? 2 : 1) {
        const CellRow& row = cells.rows[r];
        CellRow individual{{cell_at(row, 0)}, row.line, static_cast<int>(1 + 2 * loci)};
        for (size_t l = 0; l < loci; ++l) {
            const size_t at = 1 + optional + (pairs ? l : 2 * l);
            individual.cells.push_back(cell_at(row, at));
            individual.cells.push_back(cell_at(pairs ? cells.rows[r + 1] : row, pairs ? at : at + 1));
        }
        table.rows.push_back(individual);
    }
    cells = table;
    how = "STRUCTURE's layout, " + std::string(pairs ? "two rows" : "one row") + " an individual" +
          (optional > 0 ? ", " + std::to_string(optional) + " optional column" + (optional == 1 ? "" : "s") +
                              " after the ID left out"
                        : std::string());
    return StructureFile::Read;
}

}  // namespace lab
