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

// --family-columns OFFSPRING,CANDIDATE[,NEST], or with --candidate-role
// INDIVIDUAL,ROLE,BROOD: header names, or column numbers from 1 (the only
// way to name an empty header cell, or a column of a table without one).
bool named_columns(const std::string& file, const CellRow* header, const LabSources& sources, Columns& columns,
                   std::string& message) {
    const std::string& list = sources.familyColumns;
    const bool roles = !sources.candidateRole.empty();
    std::vector<std::string> names;
    size_t from = 0;
    for (size_t at; (at = list.find(',', from)) != std::string::npos; from = at + 1) names.push_back(list.substr(from, at - from));
    names.push_back(list.substr(from));
    for (std::string& name : names) trim(name);
    const std::string at = file + (header != nullptr ? ":" + std::to_string(header->line) : std::string()) + ": ";
    if (roles && names.size() != 3) {
        message = at + "with --candidate-role, --family-columns names a table of individuals by role: "
                       "INDIVIDUAL,ROLE,BROOD, three columns, not \"" + list + "\"";
        return false;
    }
    size_t found[3] = {ABSENT, ABSENT, ABSENT};
    for (size_t i = 0; i < names.size() && i < 3; ++i) {
        int64_t number = 0;
        if (header != nullptr) {
            for (size_t c = 0; c < header->cells.size() && found[i] == ABSENT; ++c) {
                if (!names[i].empty() && folded(header->cells[c].text) == folded(names[i])) found[i] = c;
            }
        }
        if (found[i] == ABSENT && whole_number(names[i], number) && number >= 1 && number <= 10000) {
            found[i] = static_cast<size_t>(number - 1);
        }
        if (found[i] == ABSENT && (names[i].empty() || names[i] == "\"\"" || names[i] == "''")) {
            // An empty header cell has no name to give: only its number.
            std::string empty;
            if (header != nullptr) {
                const auto cell = std::find_if(header->cells.begin(), header->cells.end(),
                                               [](const Cell& one) { return one.text.empty(); });
                if (cell != header->cells.end()) empty = std::to_string(cell - header->cells.begin() + 1);
            }
            message = at + "--family-columns cannot name an empty header cell by its name: name that column by its number" +
                      (empty.empty() ? std::string() : " (column " + empty + " here)") + ", as --family-columns " +
                      (empty.empty() ? "1,2,3" : empty + ",...");
            return false;
        }
        if (found[i] == ABSENT) {
            message = at + "--family-columns names the column \"" + names[i] + "\", which " +
                      (header != nullptr ? "the header lacks: its columns are " + header_names(*header)
                                         : std::string("a table without a header cannot have: give column numbers, "
                                                       "as --family-columns 1,2,3"));
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (found[j] != found[i]) continue;
            // One column as two roles would pair each offspring with itself.
            message = at + "--family-columns names column " + std::to_string(found[i] + 1) + " twice (as \"" + names[j] +
                      "\" and \"" + names[i] + "\"): give each of " +
                      (roles ? "the individual, the role and the brood" : "the offspring, the candidate and the nest") +
                      " a column of its own";
            return false;
        }
    }
    const auto header_name = [&](size_t c) {
        return header != nullptr && c < header->cells.size() ? "\"" + header->cells[c].text + "\""
                                                              : "column " + std::to_string(c + 1);
    };
    if (roles) {
        columns.offspring = found[0];
        columns.role = found[1];
        columns.nest = found[2];
        columns.how = "individuals by role (--family-columns): ID in " + header_name(found[0]) + ", role in " +
                      header_name(found[1]) + ", brood in " + header_name(found[2]);
        return true;
    }
    columns.offspring = found[0];
    columns.candidate = found[1];
    columns.nest = found[2];
    columns.how = "the columns named by --family-columns: offspring in " + header_name(found[0]) + ", candidate in " +
                  header_name(found[1]) + (found[2] == ABSENT ? std::string() : ", nest in " + header_name(found[2]));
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

// The offspring's role in a table of individuals by role.
std::string offspring_role(const LabSources& sources) {
    return sources.offspringRole.empty() ? "offspring" : sources.offspringRole;
}

// Whether any row below the header holds the offspring's role in `column`.
bool holds_offspring_role(const CellTable& cells, size_t column, const LabSources& sources) {
    const std::string role = lower(offspring_role(sources));
    for (size_t r = 1; r < cells.rows.size(); ++r) {
        if (lower(cell_at(cells.rows[r], column).text) == role) return true;
    }
    return false;
}

// A role table's columns: one ID column (or else one offspring column), one
// brood column and the one role column of `roles`; refused with `hint`
// after the names the header has, when there are not one of each.
bool role_table(const std::string& at, const CellRow& header, const std::vector<size_t> (&of)[COLUMN_KINDS],
                const std::vector<size_t>& roles, const std::string& hint, Columns& columns, std::string& message) {
    const auto& ids = of[static_cast<int>(ColumnKind::Id)];
    const auto& nests = of[static_cast<int>(ColumnKind::Nest)];
    const std::vector<size_t>& idColumns = ids.empty() ? of[static_cast<int>(ColumnKind::Offspring)] : ids;
    if (idColumns.size() != 1 || nests.size() != 1 || roles.size() != 1) {
        message = at + "a table of individuals by role (" + column_list(header, roles) +
                  ") needs one ID column (individual, ID) and one brood column (brood, nest); the header names " +
                  header_names(header) + hint;
        return false;
    }
    columns.offspring = idColumns[0];
    columns.nest = nests[0];
    columns.role = roles[0];
    columns.how = "individuals by role: brood in \"" + header.cells[nests[0]].text + "\", ID in \"" +
                  header.cells[idColumns[0]].text + "\", role in \"" + header.cells[roles[0]].text + "\"";
    return true;
}

// A table of individuals by role is known by its role column, whose values
// include the offspring's role: its columns then are an ID, that role and
// a brood, whatever else the header names (a social parent, a year).
// Returns false with `message` when it is one but its columns are not
// clear; `found` says whether it is one.
bool role_columns(const std::string& at, const CellTable& cells, const LabSources& sources,
                  const std::vector<size_t> (&of)[COLUMN_KINDS], bool& found, Columns& columns, std::string& message) {
    const CellRow& header = cells.rows[0];
    std::vector<size_t> roleColumns;
    for (size_t c = 0; c < header.cells.size(); ++c) {
        const ColumnKind kind = column_kind(header.cells[c].text);
        // With numeric codes only a column named as a role can hold them; the
        // word offspring marks its column whatever the header calls it.
        const bool named = kind == ColumnKind::Role;
        if ((named || (sources.offspringRole.empty() && kind != ColumnKind::Id && kind != ColumnKind::Nest)) &&
            holds_offspring_role(cells, c, sources)) {
            roleColumns.push_back(c);
        }
    }
    found = !roleColumns.empty();
    if (!found) return true;
    const std::string hint = "; or give --candidate-role with --family-columns INDIVIDUAL,ROLE,BROOD";
    if (roleColumns.size() > 1) {
        message = at + "several columns hold the role " + offspring_role(sources) + " (" + column_list(header, roleColumns) +
                  "): name the table's columns" + hint;
        return false;
    }
    return role_table(at, header, of, roleColumns, hint, columns, message);
}

// Columns found by their names, or by a role column's values.
bool found_columns(const std::string& file, const CellTable& cells, const LabSources& sources, Columns& columns,
                   std::string& message) {
    const CellRow& header = cells.rows[0];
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
    bool roleTable = false;
    if (!role_columns(at, cells, sources, of, roleTable, columns, message)) return false;
    if (roleTable) return true;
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
        return role_table(at, header, of, roles, "", columns, message);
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
        // A table of individuals with a role column of codes (1, 2, M, F)
        // is known only when its roles are named: say so.
        message = at + (need.found.empty() ? "no " + std::string(need.what) + " column among " + header_names(header) +
                                                 ": name it as one of " + need.names + ", or "
                                           : std::string("several columns may be the ") + need.what + " (" +
                                                 column_list(header, need.found) + "): ") +
                  FAMILY_COLUMNS_HINT +
                  (need.found.empty() ? "; or, for a table of individuals each with a role, give --candidate-role CODE "
                                        "and --offspring-role CODE with --family-columns INDIVIDUAL,ROLE,BROOD"
                                      : "");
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
        const bool offspring = lower(role) == lower(offspring_role(sources));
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
    if (!std::any_of(rolesSeen.begin(), rolesSeen.end(),
                     [&](const std::string& role) { return lower(role) == lower(offspring_role(sources)); })) {
        message = file + ": no individual has the offspring's role \"" + offspring_role(sources) + "\" (roles " + roles +
                  "): give --offspring-role as one of these";
        return false;
    }
    for (const Brood& brood : broods) {
        for (const CellRow* candidate : brood.candidates) {
            const std::string id = cell_at(*candidate, columns.offspring).text;
            for (const CellRow* child : brood.offspring) {
                if (cell_at(*child, columns.offspring).text == id) {
                    message = place(file, child->line) + ": " + shown_id(id) + " is both an offspring and a candidate (" +
                              sources.candidateRole + ") of brood " + shown_id(brood.name) + " (line " +
                              std::to_string(candidate->line) + "): give each individual one role in its brood";
                    return false;
                }
                table.rows.push_back(FamilyRow{cell_at(*child, columns.offspring).text, id, brood.name + "/" + id,
                                               place(file, child->line)});
            }
        }
    }
    table.note += "; roles " + roles + ", candidates of role " + sources.candidateRole + ", offspring of role " +
                  offspring_role(sources) + "; " +
                  std::to_string(table.rows.size()) + " offspring and candidate pairs";
    return true;
}

// A candidate's offspring with a nest named and with none: a brood split
// by an NA in the nest column runs as two nests, which the user is told.
struct SplitBrood {
    std::string candidate;
    std::string firstNest;
    bool severalNests = false;
    int named = 0;
    int unnamed = 0;
};

void count_brood(std::vector<SplitBrood>& broods, const std::string& candidate, const std::string& nest) {
    auto at = std::find_if(broods.begin(), broods.end(), [&](const SplitBrood& b) { return b.candidate == candidate; });
    if (at == broods.end()) at = broods.insert(broods.end(), SplitBrood{candidate, "", 0, 0});
    if (nest.empty()) {
        ++at->unnamed;
    } else {
        if (at->named++ == 0) at->firstNest = nest;
        at->severalNests = at->severalNests || nest != at->firstNest;
    }
}

}  // namespace

bool placeholder_candidate(const std::string& id, const std::unordered_map<std::string, int>& known) {
    const std::string word = lower(id);
    if (word == "0") return known.count(id) == 0;
    return word.empty() || word == "na" || word == "n/a" || word == "unk" || word == "unknown" || word == "?" ||
           word == "-";
}

// PLINK's .fam (and a .ped's first six columns): FID IID PAT MAT SEX
// PHENOTYPE. The offspring is the IID; the candidate its mother (MAT) or
// its father (PAT), as --candidate-role says; 0 is no parent.
bool plink_columns(const std::string& file, const LabSources& sources, Columns& columns, std::string& message) {
    const std::string role = lower(sources.candidateRole);
    const bool mother = role == "mother" || role == "mat" || role == "dam" || role == "female";
    const bool father = role == "father" || role == "pat" || role == "sire" || role == "male";
    if (!mother && !father) {
        message = file + ": a PLINK .fam names both parents of each individual (PAT and MAT): choose the candidates with "
                         "--candidate-role mother or --candidate-role father";
        return false;
    }
    columns.offspring = 1;
    columns.candidate = mother ? 3 : 2;
    columns.how = std::string("PLINK's FID IID PAT MAT columns: offspring by IID, the ") +
                  (mother ? "mother (MAT)" : "father (PAT)") + " as candidate";
    return true;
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
    // A header names no genotyped individual in its first two cells; a
    // PLINK .fam or .ped has none.
    const CellRow& top = cells.rows[0];
    const bool plink = ends_with(lower(input.name), ".fam") || ends_with(lower(input.name), ".ped");
    const bool header = !plink && known.count(cell_at(top, 0).text) == 0 && known.count(cell_at(top, 1).text) == 0;
    Columns columns;
    if (plink) {
        if (!plink_columns(input.name, sources, columns, message)) return false;
    } else if (!sources.familyColumns.empty()) {
        if (!named_columns(input.name, header ? &top : nullptr, sources, columns, message)) return false;
    } else if (header) {
        if (!found_columns(input.name, cells, sources, columns, message)) return false;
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
    // A role option on a table of pairs would change nothing, silently.
    if (!plink && (!sources.candidateRole.empty() || !sources.offspringRole.empty())) {
        message = input.name + ": " + (sources.candidateRole.empty() ? "--offspring-role" : "--candidate-role") +
                  " is for a table of individuals by role, but this table was read as " + columns.how +
                  ": leave the role options out, or give --family-columns INDIVIDUAL,ROLE,BROOD";
        return false;
    }
    std::vector<std::string> leftOut;
    std::vector<SplitBrood> broods;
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
        // In a .fam every individual has a row: one with neither parent
        // (0 and 0) is a founder, not an offspring.
        if (plink && cell_at(row, 2).text == "0" && cell_at(row, 3).text == "0") continue;
        table.offspringIds.push_back(offspring);
        if (placeholder_candidate(candidate, known)) {
            leftOut.push_back(offspring);
            continue;
        }
        if (offspring == candidate) {
            message = place(input.name, row.line) + ": offspring " + shown_id(offspring) +
                      " is named as its own candidate: give its candidate parent's ID" +
                      (header ? " in column \"" + cell_at(top, columns.candidate).text + "\"" : std::string()) +
                      ", or NA if it has none";
            return false;
        }
        std::string nest = columns.nest == ABSENT ? std::string() : cell_at(row, columns.nest).text;
        // A nest written as unknown is none: the candidate's offspring then form its nest.
        if (nest != "0" && placeholder_candidate(nest, known)) nest.clear();
        if (columns.nest != ABSENT) count_brood(broods, candidate, nest);
        table.rows.push_back(FamilyRow{offspring, candidate, nest, place(input.name, row.line)});
    }
    for (const SplitBrood& brood : broods) {
        if (brood.unnamed == 0 || brood.named == 0) continue;
        table.warnings.push_back(input.name + ": candidate " + shown_id(brood.candidate) + " has " +
                                 std::to_string(brood.named) + " offspring in nest " + shown_id(brood.firstNest) +
                                 (brood.severalNests ? " and others" : "") +
                                 " and " + std::to_string(brood.unnamed) + " with no nest (NA or empty), which form a nest "
                                 "of their own named " + shown_id(brood.candidate) +
                                 ": give them their nest if they are one brood");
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
