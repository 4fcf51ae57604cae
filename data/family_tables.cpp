// The families tables' reader. A table with a header is read by its column
// names, so that a brood table's year, sex or role columns are never taken
// for IDs; a headerless table is read by position: offspring, candidate,
// and optionally the nest.
#include "data/family_tables.h"

#include <algorithm>

#include "data/lab_text.h"
#include "data/table_cells.h"

namespace lab {
namespace {

// Offspring left out for want of a candidate, named in the warning.
constexpr size_t OFFSPRING_NAMED = 5;

enum class ColumnKind { Other, Offspring, Mother, Father, Candidate, Nest, Role, Id };
constexpr int COLUMN_KINDS = 8;

// A header name as compared: lower case, without '.', '_', '-' and blanks,
// so that Offspring.ID, offspring_id and "Offspring ID" are one name.
std::string folded(const std::string& name) {
    std::string out;
    for (const char c : lower(name)) {
        if (c != '.' && c != '_' && c != '-' && c != ' ' && c != '\t') out += c;
    }
    return out;
}

bool one_of(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* known : names) {
        if (name == known) return true;
    }
    return false;
}

// Whether a folded name begins or ends with one of `words`: MotherID and
// IDmother, but not a word inside another ("incubation" is no cub).
bool has_word(const std::string& name, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        const std::string w = word;
        if (name.compare(0, w.size(), w) == 0 || ends_with(name, w)) return true;
    }
    return false;
}

ColumnKind column_kind(const std::string& header) {
    const std::string name = folded(header);
    if (name.empty()) return ColumnKind::Other;
    // Offspring first: a nestling is a chick, not a nest.
    if (has_word(name, {"offspring", "offid", "seed", "chick", "pup", "juvenile", "juv", "child", "progeny", "embryo",
                        "larva", "hatchling", "nestling", "fledgling", "young", "egg", "fawn", "calf", "lamb", "cub"})) {
        return ColumnKind::Offspring;
    }
    // Mother before father: "female" ends with "male".
    if (has_word(name, {"mother", "mom", "mum", "dam", "female", "maternal"})) return ColumnKind::Mother;
    if (has_word(name, {"father", "dad", "sire", "male", "paternal"})) return ColumnKind::Father;
    if (has_word(name, {"candidate", "parent"})) return ColumnKind::Candidate;
    if (has_word(name, {"nest", "brood", "clutch", "litter", "family", "families", "cluster", "sibship"})) {
        return ColumnKind::Nest;
    }
    if (one_of(name, {"type", "role", "status", "stage", "lifestage", "class", "category", "kind", "indtype",
                      "individualtype", "roletype"})) {
        return ColumnKind::Role;
    }
    if (one_of(name, {"id", "ids", "individual", "individualid", "ind", "indiv", "indid", "sample", "sampleid",
                      "samplename", "name", "code", "label", "animal", "bird", "tag"})) {
        return ColumnKind::Id;
    }
    return ColumnKind::Other;
}

constexpr size_t ABSENT = static_cast<size_t>(-1);

// The names of a header's columns, quoted and listed, for messages.
std::string header_names(const CellRow& header) {
    std::string text;
    for (size_t c = 0; c < header.cells.size(); ++c) {
        text += (c > 0 ? ", " : "") + std::string("\"") + header.cells[c].text + "\"";
    }
    return text.empty() ? "no names" : text;
}

struct Columns {
    size_t offspring = ABSENT;
    size_t candidate = ABSENT;
    size_t nest = ABSENT;
    size_t role = ABSENT;  // a role table: offspring and candidates are rows of the ID column
    std::string how;       // for the note
};

// --family-columns OFFSPRING,CANDIDATE[,NEST]: header names, or column
// numbers from 1 for a table without a header.
bool named_columns(const std::string& file, const CellRow* header, const std::string& list, Columns& columns,
                   std::string& message) {
    std::vector<std::string> names;
    size_t from = 0;
    for (size_t at; (at = list.find(',', from)) != std::string::npos; from = at + 1) names.push_back(list.substr(from, at - from));
    names.push_back(list.substr(from));
    for (std::string& name : names) trim(name);
    size_t* const targets[] = {&columns.offspring, &columns.candidate, &columns.nest};
    for (size_t i = 0; i < names.size() && i < 3; ++i) {
        int64_t number = 0;
        size_t found = ABSENT;
        if (header != nullptr) {
            for (size_t c = 0; c < header->cells.size() && found == ABSENT; ++c) {
                if (folded(header->cells[c].text) == folded(names[i])) found = c;
            }
        }
        if (found == ABSENT && whole_number(names[i], number) && number >= 1 && number <= 10000) {
            found = static_cast<size_t>(number - 1);
        }
        if (found == ABSENT) {
            message = file + (header != nullptr ? ":" + std::to_string(header->line) : std::string()) +
                      ": --family-columns names the column \"" + names[i] + "\", which " +
                      (header != nullptr ? "the header lacks: its columns are " + header_names(*header)
                                         : std::string("a table without a header cannot have: give column numbers, "
                                                       "as --family-columns 1,2,3"));
            return false;
        }
        *targets[i] = found;
    }
    columns.how = "the columns named by --family-columns";
    return true;
}

std::string column_list(const CellRow& header, const std::vector<size_t>& columns) {
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == columns.size() ? " and " : ", ") + std::string("\"") +
                header.cells[columns[i]].text + "\"";
    }
    return text;
}

const char* const FAMILY_COLUMNS_HINT = "give --family-columns OFFSPRING,CANDIDATE[,NEST] naming the columns to use";

// Columns found by their names.
bool found_columns(const std::string& file, const CellRow& header, const LabSources& sources, Columns& columns,
                   std::string& message) {
    std::vector<size_t> of[COLUMN_KINDS];  // the columns of each kind
    for (size_t c = 0; c < header.cells.size(); ++c) {
        of[static_cast<int>(column_kind(header.cells[c].text))].push_back(c);
    }
    const auto& offspring = of[static_cast<int>(ColumnKind::Offspring)];
    const auto& mothers = of[static_cast<int>(ColumnKind::Mother)];
    const auto& fathers = of[static_cast<int>(ColumnKind::Father)];
    const auto& candidates = of[static_cast<int>(ColumnKind::Candidate)];
    const auto& nests = of[static_cast<int>(ColumnKind::Nest)];
    const auto& roles = of[static_cast<int>(ColumnKind::Role)];
    const auto& ids = of[static_cast<int>(ColumnKind::Id)];
    const std::string at = file + ":" + std::to_string(header.line) + ": ";
    if (!mothers.empty() && !fathers.empty()) {
        message = at + "the header has a mother column (" + column_list(header, mothers) + ") and a father column (" +
                  column_list(header, fathers) + "): " + FAMILY_COLUMNS_HINT + ", as --family-columns " +
                  header.cells[offspring.empty() ? (ids.empty() ? 0 : ids[0]) : offspring[0]].text + "," +
                  header.cells[mothers[0]].text +
                  (nests.empty() ? std::string() : "," + header.cells[nests[0]].text);
        return false;
    }
    std::vector<size_t> candidate = mothers;
    candidate.insert(candidate.end(), fathers.begin(), fathers.end());
    candidate.insert(candidate.end(), candidates.begin(), candidates.end());
    std::sort(candidate.begin(), candidate.end());
    if (candidate.empty() && !roles.empty()) {
        // A table of individuals by role: brood, individual, type.
        const std::vector<size_t>& idColumns = ids.empty() ? offspring : ids;
        if (idColumns.size() != 1 || nests.size() != 1 || roles.size() != 1) {
            message = at + "a table of individuals by role (" + column_list(header, roles) +
                      ") needs one ID column (individual, ID) and one brood column (brood, nest); the header names " +
                      header_names(header);
            return false;
        }
        columns.offspring = idColumns[0];
        columns.nest = nests[0];
        columns.role = roles[0];
        columns.how = "individuals by role: brood in \"" + header.cells[nests[0]].text + "\", ID in \"" +
                      header.cells[idColumns[0]].text + "\", role in \"" + header.cells[roles[0]].text + "\"";
        return true;
    }
    if (!sources.candidateRole.empty() && roles.empty()) {
        message = at + "--candidate-role " + sources.candidateRole +
                  " needs a role column (type, role) in the families table; the header names " + header_names(header);
        return false;
    }
    const std::vector<size_t>& child = offspring.empty() ? ids : offspring;
    const struct {
        const char* what;
        const std::vector<size_t>& found;
        const char* names;
    } needed[] = {
        {"offspring", child, "offspring, seed, chick, pup, juvenile, OffspringID"},
        {"candidate", candidate, "mother, dam, father, sire, candidate, parent, MotherID"},
    };
    for (const auto& need : needed) {
        if (need.found.size() == 1) continue;
        message = at + (need.found.empty() ? "no " + std::string(need.what) + " column among " + header_names(header) +
                                                 ": name it as one of " + need.names + ", or "
                                           : std::string("several columns may be the ") + need.what + " (" +
                                                 column_list(header, need.found) + "): ") +
                  FAMILY_COLUMNS_HINT;
        return false;
    }
    if (nests.size() > 1) {
        message = at + "several columns may be the nest (" + column_list(header, nests) + "): " + FAMILY_COLUMNS_HINT;
        return false;
    }
    columns.offspring = child[0];
    columns.candidate = candidate[0];
    columns.nest = nests.empty() ? ABSENT : nests[0];
    columns.how = "offspring in \"" + header.cells[columns.offspring].text + "\", candidate in \"" +
                  header.cells[columns.candidate].text + "\"" +
                  (columns.nest == ABSENT ? std::string() : ", nest in \"" + header.cells[columns.nest].text + "\"");
    return true;
}

// The rows of a role table as families: each individual of the candidate
// role in a brood is a candidate for every offspring of that brood, in a
// nest named BROOD/ID.
bool role_families(const std::string& file, const CellTable& cells, size_t first, const Columns& columns,
                   const LabSources& sources, FamilyTable& table, std::string& message) {
    struct Brood {
        std::string name;
        std::vector<const CellRow*> offspring, candidates;
    };
    std::vector<Brood> broods;
    std::vector<std::string> rolesSeen;
    for (size_t r = first; r < cells.rows.size(); ++r) {
        const CellRow& row = cells.rows[r];
        const std::string role = cell_at(row, columns.role).text;
        if (std::find(rolesSeen.begin(), rolesSeen.end(), role) == rolesSeen.end()) rolesSeen.push_back(role);
        const bool offspring = lower(role) == "offspring";
        const bool candidate = !sources.candidateRole.empty() && lower(role) == lower(sources.candidateRole);
        if (!offspring && !candidate) continue;
        if (cell_at(row, columns.offspring).text.empty()) continue;
        if (offspring) table.offspringIds.push_back(cell_at(row, columns.offspring).text);
        const std::string brood = cell_at(row, columns.nest).text;
        auto at = std::find_if(broods.begin(), broods.end(), [&](const Brood& b) { return b.name == brood; });
        if (at == broods.end()) at = broods.insert(broods.end(), Brood{brood, {}, {}});
        (offspring ? at->offspring : at->candidates).push_back(&row);
    }
    std::string roles;
    for (size_t i = 0; i < rolesSeen.size(); ++i) roles += (i > 0 ? ", " : "") + rolesSeen[i];
    const bool knownRole = std::any_of(rolesSeen.begin(), rolesSeen.end(),
                                       [&](const std::string& role) { return lower(role) == lower(sources.candidateRole); });
    if (sources.candidateRole.empty() || !knownRole) {
        message = file + ": a table of individuals by role (roles " + roles + "): " +
                  (sources.candidateRole.empty() ? std::string("give --candidate-role VALUE")
                                                 : "no individual has the role \"" + sources.candidateRole +
                                                       "\": give --candidate-role as one of these") +
                  " to make each individual of that role a candidate for the offspring of its brood";
        return false;
    }
    for (const Brood& brood : broods) {
        for (const CellRow* candidate : brood.candidates) {
            const std::string id = cell_at(*candidate, columns.offspring).text;
            for (const CellRow* child : brood.offspring) {
                table.rows.push_back(FamilyRow{cell_at(*child, columns.offspring).text, id, brood.name + "/" + id,
                                               place(file, child->line)});
            }
        }
    }
    table.note += "; roles " + roles + ", candidates of role " + sources.candidateRole + "; " +
                  std::to_string(table.rows.size()) + " offspring and candidate pairs";
    return true;
}

}  // namespace

bool placeholder_candidate(const std::string& id, const std::unordered_map<std::string, int>& known) {
    const std::string word = lower(id);
    if (word == "0") return known.count(id) == 0;
    return word.empty() || word == "na" || word == "n/a" || word == "unk" || word == "unknown" || word == "?" ||
           word == "-";
}

bool read_families(const NamedText& input, const LabSources& sources, const std::unordered_map<std::string, int>& known,
                   FamilyTable& table, std::string& message) {
    table = FamilyTable{};
    CellTable cells;
    if (!cells_of(input, cells, message)) return false;
    drop_comment_rows(cells);
    if (cells.rows.empty()) {
        message = input.name + ": the file holds no families";
        return false;
    }
    // A header names no genotyped individual in its first two cells.
    const CellRow& top = cells.rows[0];
    const bool header = known.count(cell_at(top, 0).text) == 0 && known.count(cell_at(top, 1).text) == 0;
    Columns columns;
    if (!sources.familyColumns.empty()) {
        if (!named_columns(input.name, header ? &top : nullptr, sources.familyColumns, columns, message)) return false;
    } else if (header) {
        if (!found_columns(input.name, top, sources, columns, message)) return false;
    } else {
        columns.offspring = 0;
        columns.candidate = 1;
        columns.nest = 2;
        columns.how = "the offspring first, then the candidate";
    }
    table.note = input.name + ": " + separator_description(cells.separator) + ", " +
                 (header ? "a header row" : "no header") + ", " + columns.how;
    const size_t first = header ? 1 : 0;
    if (columns.role != ABSENT) return role_families(input.name, cells, first, columns, sources, table, message);
    std::vector<std::string> leftOut;
    for (size_t r = first; r < cells.rows.size(); ++r) {
        const CellRow& row = cells.rows[r];
        const std::string offspring = cell_at(row, columns.offspring).text;
        const std::string candidate = cell_at(row, columns.candidate).text;
        if (offspring.empty()) {
            message = place(input.name, row.line) + ": the row has no offspring ID" +
                      (header ? " in column \"" + cell_at(top, columns.offspring).text + "\"" : std::string()) +
                      ": give every family row its offspring";
            return false;
        }
        table.offspringIds.push_back(offspring);
        if (placeholder_candidate(candidate, known)) {
            leftOut.push_back(offspring);
            continue;
        }
        std::string nest = columns.nest == ABSENT ? std::string() : cell_at(row, columns.nest).text;
        // A nest written as unknown is none: the candidate's offspring then form its nest.
        if (nest != "0" && placeholder_candidate(nest, known)) nest.clear();
        table.rows.push_back(FamilyRow{offspring, candidate, nest, place(input.name, row.line)});
    }
    if (!leftOut.empty()) {
        std::string named;
        for (size_t i = 0; i < leftOut.size() && i < OFFSPRING_NAMED; ++i) named += (i > 0 ? ", " : "") + leftOut[i];
        if (leftOut.size() > OFFSPRING_NAMED) named += " and " + std::to_string(leftOut.size() - OFFSPRING_NAMED) + " more";
        table.warnings.push_back(input.name + ": " + std::to_string(leftOut.size()) + " offspring " +
                                 (leftOut.size() == 1 ? "has" : "have") +
                                 " no candidate (NA, UNK, unknown, ?, -, 0 or an empty cell) and " +
                                 (leftOut.size() == 1 ? "is" : "are") + " left out: " + named);
    }
    table.note += "; " + std::to_string(table.rows.size()) + " offspring";
    return true;
}

}  // namespace lab
