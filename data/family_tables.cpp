// The families tables' reader.
#include "data/family_tables.h"

#include "data/lab_text.h"
#include "data/table_cells.h"

namespace lab {
namespace {


bool offspring_word(const std::string& text) {
    return contains_any(text, {"seed", "offspring", "pup", "chick", "juvenile", "child", "progeny", "embryo", "cub",
                               "larva", "hatchling", "egg", "young", "fawn", "calf", "lamb", "nestling", "kid"});
}

bool parent_word(const std::string& text) {
    return contains_any(text, {"mother", "mom", "mum", "dam", "parent", "candidate", "female", "father", "sire"});
}

}  // namespace

bool read_families(const NamedText& input, const std::unordered_map<std::string, int>& known,
                   std::vector<FamilyRow>& families, std::string& thirdHeader, std::string& note,
                   std::string& message) {
    CellTable cells;
    if (!cells_of(input, cells, message)) return false;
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

}  // namespace lab
