// The meaning of the lab's cells: which columns are loci and how their
// alleles are written, who is whose offspring, the allele lists and their
// frequencies; and each nest turned into allele positions.
#include "data/lab_tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "data/check.h"
#include "data/family_tables.h"
#include "data/frequency_files.h"
#include "data/genotype_tables.h"
#include "data/lab_text.h"
#include "data/reader.h"

using namespace lab;

namespace {

// Frequencies of a locus read from a file that sum outside these bounds are
// a slip worth a warning.
constexpr double LOW_FREQUENCY_SUM = 0.9;
constexpr double HIGH_FREQUENCY_SUM = 1.1;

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

namespace {

// A locus whose frequencies rest on fewer typed reference individuals than
// this is worth a warning: with 2 individuals every frequency is a multiple
// of 1/4, and an allele of 5% is missed more often than not.
constexpr int FEW_REFERENCE_TYPED = 10;
// Conflicting duplicated IDs named in one refusal before the rest are
// counted: a table typed twice over names a score or two, and all of
// them should be fixed in one pass.
constexpr size_t DUPLICATES_NAMED = 25;

// What the genotype tables give the rest of the reading.
struct TablesRead {
    std::unordered_map<std::string, int> byId;
    std::vector<GenotypeTable::Family> families;  // from ID and OffID columns
    std::vector<std::string> names;                // the study's loci, as the first table names them
    bool named = false;
    std::string file;                               // the first table
    std::vector<std::pair<size_t, size_t>> range;   // individuals each table added
};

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

// IDs given to rows with different genotypes, each with its places, in the
// order they were found; all are named in one refusal.
struct Conflicts {
    std::vector<std::string> ids;
    std::unordered_map<std::string, std::string> places;
};

// Adds the individuals of `table` to the study, their loci reordered to the
// study's. An ID seen before with the same genotype is left out with a
// warning; with another genotype it is a conflict.
void add_individuals(GenotypeTable& table, const std::vector<int>& order, LabStudy& study, TablesRead& read,
                     Conflicts& conflicts) {
    for (LabIndividual& individual : table.individuals) {
        reorder_loci(individual, order);
        const auto found = read.byId.find(individual.id);
        if (found != read.byId.end()) {
            const LabIndividual& earlier = study.individuals[static_cast<size_t>(found->second)];
            if (earlier.sizes != individual.sizes) {
                const auto place = conflicts.places.emplace(individual.id, earlier.where);
                if (place.second) conflicts.ids.push_back(individual.id);
                place.first->second += " and " + individual.where;
            } else {
                study.warnings.push_back(individual.where + ": ID " + shown_id(individual.id) + " is also at " + earlier.where +
                                         " with the same genotype: the second row is left out");
            }
            continue;
        }
        read.byId.emplace(individual.id, static_cast<int>(study.individuals.size()));
        study.individuals.push_back(std::move(individual));
    }
}

std::string duplicates_refusal(const Conflicts& conflicts) {
    const std::string fix = ": give each individual one row, or distinct IDs";
    if (conflicts.ids.size() == 1) {
        const std::string& id = conflicts.ids[0];
        return "ID " + shown_id(id) + " has different genotypes at " + conflicts.places.at(id) + fix;
    }
    // One ID a line under a short first line: a table typed twice over
    // names dozens, which on one line no one reads.
    std::string text = std::to_string(conflicts.ids.size()) + " IDs have rows with different genotypes" + fix + ":";
    for (size_t i = 0; i < conflicts.ids.size() && i < DUPLICATES_NAMED; ++i) {
        text += "\n  " + shown_id(conflicts.ids[i]) + " at " + conflicts.places.at(conflicts.ids[i]);
    }
    if (conflicts.ids.size() > DUPLICATES_NAMED) {
        text += "\n  and " + std::to_string(conflicts.ids.size() - DUPLICATES_NAMED) + " more";
    }
    return text;
}

// A table all of whose IDs an earlier table holds is the same individuals
// over again (two tissues, a retyping), where a row a pair of duplicates
// would bury the cause: said once, with the two ways to join them.
bool every_id_new_or_some(const GenotypeTable& table, const TablesRead& read, const LabSources& sources, size_t t,
                          std::string& message) {
    // One row again is a duplicate like any other, named as one.
    if (table.individuals.size() < 2) return true;
    for (const LabIndividual& individual : table.individuals) {
        if (read.byId.count(individual.id) == 0) return true;
    }
    std::string earlier;
    for (size_t e = 0; e < t; ++e) earlier += (e == 0 ? "" : " or ") + sources.genotypes[e].name;
    message = "every ID of " + table.name + " (" + std::to_string(table.individuals.size()) + ") is also in " + earlier +
              ": an individual has one row. If the two tables type the same individuals at other loci, join them "
              "into one table with a row per individual; if they are the same typings again, give one of them";
    return false;
}

// The same table given twice under two names (a path and a link, ./a.csv
// and a.csv, one data frame twice) would read every row twice.
bool each_text_once(const std::vector<NamedText>& files, const char* option, std::string& message) {
    for (size_t i = 0; i < files.size(); ++i) {
        for (size_t j = i + 1; j < files.size(); ++j) {
            if (!same_content(files[i], files[j])) continue;
            message = files[i].name + " and " + files[j].name + " are the same table given twice to " + option +
                      ": give it once";
            return false;
        }
    }
    return true;
}

bool read_genotype_tables(const LabSources& sources, LabStudy& study, TablesRead& read, std::string& message) {
    if (!each_text_once(sources.genotypes, "--genotypes", message)) return false;
    Conflicts conflicts;
    for (size_t t = 0; t < sources.genotypes.size(); ++t) {
        GenotypeTable table;
        if (!read_genotype_table(sources.genotypes[t], sources, table, message)) return false;
        for (const std::string& warning : table.warnings) study.warnings.push_back(warning);
        std::vector<int> order;
        if (t == 0) {
            read.names = locus_names(table);
            read.named = table.named;
            read.file = table.name;
            for (const std::string& name : read.names) study.loci.push_back(LabLocus{name, {}, {}, 0, {}});
            for (size_t i = 0; i < read.names.size(); ++i) order.push_back(static_cast<int>(i));
        } else if (!match_loci(read.names, read.named, locus_names(table), table.named, table.name, read.file, order,
                               study.warnings, message)) {
            return false;
        }
        study.notes.push_back(table.note);
        if (t > 0 && !every_id_new_or_some(table, read, sources, t, message)) return false;
        const size_t before = study.individuals.size();
        add_individuals(table, order, study, read, conflicts);
        read.range.emplace_back(before, study.individuals.size());
        for (const GenotypeTable::Family& family : table.families) read.families.push_back(family);
    }
    if (!conflicts.ids.empty()) {
        message = duplicates_refusal(conflicts);
        return false;
    }
    return true;
}

// The families: from their own file, else from ID and OffID columns.
// `offspringIds` gets every ID named as an offspring, with a candidate or not.
bool read_study_families(const LabSources& sources, const TablesRead& read, LabStudy& study,
                         std::vector<FamilyRow>& families, std::unordered_set<std::string>& offspringIds,
                         std::string& message) {
    if (!each_text_once(sources.families, "--families", message)) return false;
    for (const NamedText& file : sources.families) {
        FamilyTable table;
        if (!read_families(file, sources, read.byId, table, message)) return false;
        if (table.rows.empty() && table.offspringIds.empty()) {
            // A header and nothing under it: said of this file, not of the genotypes.
            message = file.name + ": the families table has no rows under its header: give a table with an offspring "
                                  "ID and its candidate's ID on each row";
            return false;
        }
        study.notes.push_back(table.note);
        for (const std::string& warning : table.warnings) study.warnings.push_back(warning);
        offspringIds.insert(table.offspringIds.begin(), table.offspringIds.end());
        for (FamilyRow& row : table.rows) families.push_back(std::move(row));
    }
    if (sources.families.empty()) {
        for (const GenotypeTable::Family& family : read.families) {
            families.push_back(FamilyRow{family.offspring, family.candidate, "", family.where});
        }
    }
    for (const FamilyRow& family : families) offspringIds.insert(family.offspring);
    if (families.empty() && !offspringIds.empty()) {
        // Every row was left out: a run of no nest would look like success.
        std::string files;
        for (const NamedText& file : sources.families) files += (files.empty() ? "" : " and ") + file.name;
        message = files +
                  ": no offspring has a candidate (every one is NA, UNK, unknown, ?, -, 0 or empty, or of no "
                  "candidate role): name the candidates, or give --family-columns for the right column";
        return false;
    }
    if (families.empty() && sources.tablesAlone) return true;
    if (families.empty()) {
        message = (sources.genotypes.empty() ? std::string("the genotype tables") : sources.genotypes[0].name) +
                  ": no families: give --families FILE with an offspring ID and its candidate's ID on each row";
        return false;
    }
    return true;
}

bool untyped_everywhere(const LabIndividual& individual) {
    for (size_t i = 0; i < individual.sizes.size(); i += 2) {
        if (individual.sizes[i] != UNTYPED_SIZE) return false;
    }
    return !individual.sizes.empty();
}

// Why a candidate with no genotype cannot run its nest.
std::string missing_candidate(const FamilyRow& family) {
    const char lead = family.candidate[0];
    if (lead == '*' || lead == '#') {
        return family.where + ": candidate " + shown_id(family.candidate) +
               " is a parent that COLONY inferred but nobody sampled (its ID starts with " + std::string(1, lead) +
               "), so it has no genotype: this nest cannot be run; leave such rows out, or name a sampled candidate";
    }
    return family.where + ": candidate " + shown_id(family.candidate) +
           " has no genotype in any table: add its row, or correct its ID";
}

// The nests: a nest column's value names the offspring listed in it with one
// candidate; a value listed with several candidates names each pair
// NEST/CANDIDATE; without a nest column, each candidate's offspring form
// its nest. Offspring listed twice in a nest are counted once, and
// offspring untyped at every locus are left out, each with a warning.
void make_nests(const std::vector<FamilyRow>& families, const TablesRead& read, LabStudy& study) {
    std::unordered_map<std::string, std::string> candidateOf;  // a nest value's first candidate
    std::unordered_set<std::string> shared;                    // nest values with several candidates
    for (const FamilyRow& family : families) {
        if (family.nest.empty()) continue;
        const auto found = candidateOf.emplace(family.nest, family.candidate).first;
        if (found->second != family.candidate) shared.insert(family.nest);
    }
    std::map<std::pair<std::string, std::string>, size_t> nestIndex;
    std::vector<std::unordered_map<int, std::string>> listedAt;  // per nest: offspring index -> first place
    std::vector<std::map<std::string, int>> rowsFrom;            // per nest: families file -> its rows
    for (const FamilyRow& family : families) {
        const auto key = std::make_pair(family.nest, family.candidate);
        auto found = nestIndex.find(key);
        if (found == nestIndex.end()) {
            found = nestIndex.emplace(key, study.nests.size()).first;
            LabNest nest;
            nest.name = family.nest.empty() ? family.candidate
                        : shared.count(family.nest) > 0 ? family.nest + "/" + family.candidate
                                                         : family.nest;
            nest.candidateId = family.candidate;
            const auto candidate = read.byId.find(family.candidate);
            nest.candidate = candidate == read.byId.end() ? -1 : candidate->second;
            if (nest.candidate < 0) nest.refusal = missing_candidate(family);
            study.nests.push_back(nest);
            listedAt.emplace_back();
            rowsFrom.emplace_back();
        }
        ++rowsFrom[found->second][family.where.substr(0, family.where.rfind(':'))];
        LabNest& nest = study.nests[found->second];
        const auto child = read.byId.find(family.offspring);
        if (child == read.byId.end()) {
            nest.warnings.push_back(family.where + ": offspring " + shown_id(family.offspring) +
                                    " has no genotype in any table: the nest runs without it");
            continue;
        }
        const auto first = listedAt[found->second].emplace(child->second, family.where);
        if (!first.second) {
            nest.warnings.push_back(family.where + ": offspring " + shown_id(family.offspring) + " is listed again in nest " +
                                    nest.name + " (first at " + first.first->second + "): it is counted once");
            continue;
        }
        if (untyped_everywhere(study.individuals[static_cast<size_t>(child->second)])) {
            nest.warnings.push_back(family.where + ": offspring " + shown_id(family.offspring) +
                                    " is untyped at every locus: it is left out of the nest");
            continue;
        }
        nest.offspring.push_back(child->second);
    }
    for (size_t n = 0; n < study.nests.size(); ++n) {
        if (rowsFrom[n].size() < 2) continue;
        // Two tables naming one brood are joined into one nest: said, as
        // it may be two broods that happen to share a name.
        std::string files;
        for (const auto& [file, rows] : rowsFrom[n]) {
            files += (files.empty() ? "" : " and ") + file + " (" + std::to_string(rows) + (rows == 1 ? " row)" : " rows)");
        }
        study.warnings.push_back("nest " + study.nests[n].name + " takes its rows from " + files +
                                 ": they are run as one nest; if they are two broods, give them different nest names");
    }
    for (LabNest& nest : study.nests) {
        // With no offspring the posterior would be the prior, reported as
        // if it were an estimate: a nest of no typed offspring has none.
        if (nest.refusal.empty() && nest.offspring.empty()) {
            nest.refusal = "nest " + nest.name + " has no typed offspring, so it has no estimate" +
                           (nest.warnings.empty() ? std::string() : ": " + nest.warnings[0]) +
                           (nest.warnings.size() > 1 ? " (and " + std::to_string(nest.warnings.size() - 1) + " more)" : "");
        }
        if (nest.refusal.empty() && nest.offspring.size() > static_cast<size_t>(MAX_OFFSPRING)) {
            nest.refusal = "nest " + nest.name + " has " + std::to_string(nest.offspring.size()) +
                           " offspring, but at most " + std::to_string(MAX_OFFSPRING) +
                           " are read: split it into smaller nests in the families' nest column";
        }
    }
}

// The genotype tables' names, as a message lists them.
std::string table_names(const LabSources& sources) {
    std::string tables;
    for (const NamedText& table : sources.genotypes) tables += (tables.empty() ? "" : ", ") + table.name;
    return tables.empty() ? std::string("the genotype tables") : tables;
}

// A study none of whose candidates has a genotype is one whose candidates'
// table was not given, or whose candidate column holds something else:
// said once, with the likelier cause. A column of a few distinct codes of
// one letter or two digits (1 and 2, M and F) holds roles rather than IDs.
bool any_candidate_typed(const LabSources& sources, const std::vector<FamilyRow>& families, const TablesRead& read,
                         std::string& message) {
    std::set<std::string> candidates;
    for (const FamilyRow& family : families) {
        if (read.byId.count(family.candidate) > 0) return true;
        candidates.insert(family.candidate);
    }
    if (families.empty()) return true;
    const auto code = [](const std::string& id) {
        return id.size() == 1 || (id.size() == 2 && std::isdigit(static_cast<unsigned char>(id[0])) &&
                                  std::isdigit(static_cast<unsigned char>(id[1])));
    };
    const bool codes = candidates.size() <= 3 && families.size() > candidates.size() &&
                       std::all_of(candidates.begin(), candidates.end(), code);
    if (codes) {
        std::string values;
        for (const std::string& value : candidates) values += (values.empty() ? "" : ", ") + value;
        message = families[0].where + ": the candidate column holds only " + values +
                  ", which look like role codes, not IDs: if the table gives each individual's role, name the codes "
                  "with --candidate-role CODE and --offspring-role CODE";
        return false;
    }
    message = "no candidate named in the families has a genotype: none of the " + std::to_string(candidates.size()) +
              " candidates (the first, " + shown_id(families[0].candidate) + " at " + families[0].where + ") is in " +
              table_names(sources) +
              ": give the candidates' genotype table too (--genotypes may be given once for each table), or correct "
              "the IDs";
    return false;
}

// A study none of whose offspring has a genotype is one whose offspring's
// table was not given: said once, rather than as a refusal of every nest.
bool any_offspring_typed(const LabSources& sources, const std::vector<FamilyRow>& families, const TablesRead& read,
                         std::string& message) {
    const FamilyRow* first = nullptr;
    for (const FamilyRow& family : families) {
        if (read.byId.count(family.offspring) > 0) return true;
        if (first == nullptr) first = &family;
    }
    if (first == nullptr) return true;
    message = "no offspring named in the families has a genotype: none of the " + std::to_string(families.size()) +
              " offspring rows (the first, " + shown_id(first->offspring) + " at " + first->where + ") is in " +
              table_names(sources) +
              ": give the offspring's genotype table too (--genotypes may be given once for each table), or correct "
              "the IDs";
    return false;
}

// The reference individuals, for the frequencies and the sample sizes;
// `referenceOnly` holds those of a table read for the reference alone.
bool choose_reference(const LabSources& sources, const TablesRead& read,
                      const std::unordered_set<std::string>& offspringIds, LabStudy& study,
                      std::vector<LabIndividual>& referenceOnly, std::vector<const LabIndividual*>& reference,
                      std::string& message) {
    if (sources.referenceTable >= 0) {
        const auto range = read.range[static_cast<size_t>(sources.referenceTable)];
        for (size_t i = range.first; i < range.second; ++i) reference.push_back(&study.individuals[i]);
        study.frequencySource = "the individuals of " + sources.genotypes[static_cast<size_t>(sources.referenceTable)].name;
    } else if (sources.referenceGiven) {
        GenotypeTable table;
        if (!read_genotype_table(sources.reference, sources, table, message)) return false;
        std::vector<int> order;
        if (!match_loci(read.names, read.named, locus_names(table), table.named, table.name, read.file, order,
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
    return true;
}

bool set_frequencies(const LabSources& sources, const TablesRead& read,
                     const std::vector<const LabIndividual*>& reference, LabStudy& study, std::string& message) {
    if (sources.frequenciesGiven) {
        count_reference_typed(reference, study);
        if (!apply_frequency_file(sources, read.names, read.named, read.file, study, message)) return false;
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
        return true;
    }
    // Both sample sizes: the fewest reference individuals typed at any locus.
    int fewest = study.loci.empty() ? 0 : study.loci[0].referenceTyped;
    for (const LabLocus& locus : study.loci) fewest = std::min(fewest, locus.referenceTyped);
    study.firstSampleSize = study.secondSampleSize = fewest;
    study.sampleSizesComputed = true;
    if (fewest == 0 && !study.loci.empty()) {
        study.warnings.push_back(study.frequencySource + ": some locus has no typed reference individual, so "
                                                         "both sample sizes are 0: give --sample-sizes N1 N2");
    }
    return true;
}

bool read_study_prior(const LabSources& sources, LabStudy& study, std::string& message) {
    if (!sources.priorGiven) {
        for (float& weight : study.prior.weight) weight = 1.0f;
        return true;
    }
    const std::string text = prior_text(sources.prior);
    const TextInput input{sources.prior.name.c_str(), reinterpret_cast<const unsigned char*>(text.data()), text.size()};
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
                                 "proportions deemed possible a positive weight (101 weights of 1 make a flat prior)");
    }
    return true;
}

// Offspring alleles that the lists lack, over every nest.
void find_unlisted_sizes(LabStudy& study) {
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
}

// Loci that say little: frequencies from few typed reference individuals,
// and a locus with one allele, which excludes no one. One line for all
// loci when every locus has the same few.
void warn_weak_loci(LabStudy& study) {
    if (study.frequenciesComputed && !study.loci.empty()) {
        std::vector<const LabLocus*> few;
        for (const LabLocus& locus : study.loci) {
            if (locus.referenceTyped > 0 && locus.referenceTyped < FEW_REFERENCE_TYPED) few.push_back(&locus);
        }
        const bool allSame = few.size() == study.loci.size() && few.size() > 1 &&
                             std::all_of(few.begin(), few.end(), [&](const LabLocus* locus) {
                                 return locus->referenceTyped == few[0]->referenceTyped;
                             });
        const auto individuals = [](int typed) {
            return std::to_string(typed) + " typed reference individual" + (typed == 1 ? "" : "s");
        };
        if (allSame) {
            study.locusWarnings.push_back("every locus: frequencies from only " + individuals(few[0]->referenceTyped) +
                                          " (" + study.frequencySource +
                                          "): give --frequencies from a larger sample, or --frequencies-from TABLE");
        } else if (few.size() <= NAMES_LISTED) {
            for (const LabLocus* locus : few) {
                study.locusWarnings.push_back("locus " + locus->name + ": frequencies from only " +
                                              individuals(locus->referenceTyped));
            }
        } else {
            // Many loci: one line, the fewest first.
            std::stable_sort(few.begin(), few.end(), [](const LabLocus* a, const LabLocus* b) {
                return a->referenceTyped < b->referenceTyped;
            });
            std::string named;
            for (size_t i = 0; i < NAMES_LISTED; ++i) {
                named += (i > 0 ? ", " : "") + few[i]->name + " " + std::to_string(few[i]->referenceTyped);
            }
            study.locusWarnings.push_back(std::to_string(few.size()) + " loci: frequencies from fewer than " +
                                          std::to_string(FEW_REFERENCE_TYPED) + " typed reference individuals (" +
                                          named + " and " + std::to_string(few.size() - NAMES_LISTED) + " more)");
        }
    }
    for (const LabLocus& locus : study.loci) {
        int present = 0;
        int32_t only = 0;
        for (size_t a = 0; a < locus.sizes.size(); ++a) {
            if (!(locus.frequency[a] > 0.0f)) continue;
            ++present;
            only = locus.sizes[a];
        }
        if (present != 1) continue;
        study.locusWarnings.push_back("locus " + locus.name + ": monomorphic (allele " + std::to_string(only) +
                                      " only), so it cannot exclude any offspring");
    }
}

// Computed sample sizes come from the locus typed in the fewest reference
// individuals. One poorly typed locus (a SNP typed in 43 of 2,665) then
// sets them for every locus, which the user is told: per-locus sizes
// would be the model's own answer.
void warn_uneven_typing(LabStudy& study) {
    if (!study.sampleSizesComputed || study.loci.size() < 2) return;
    std::vector<int> typed;
    for (const LabLocus& locus : study.loci) typed.push_back(locus.referenceTyped);
    std::sort(typed.begin(), typed.end());
    const size_t middle = typed.size() / 2;
    const double median = typed.size() % 2 == 1 ? typed[middle] : (typed[middle - 1] + typed[middle]) / 2.0;
    const int fewest = typed[0];
    if (!(2.0 * fewest < median) || fewest == 0) return;
    std::vector<const LabLocus*> poor;
    for (const LabLocus& locus : study.loci) {
        if (2.0 * locus.referenceTyped < median) poor.push_back(&locus);
    }
    std::stable_sort(poor.begin(), poor.end(),
                     [](const LabLocus* a, const LabLocus* b) { return a->referenceTyped < b->referenceTyped; });
    std::string named;
    for (size_t i = 0; i < poor.size() && i < NAMES_LISTED; ++i) {
        named += (i > 0 ? ", " : "") + poor[i]->name + " " + std::to_string(poor[i]->referenceTyped);
    }
    if (poor.size() > NAMES_LISTED) named += " and " + std::to_string(poor.size() - NAMES_LISTED) + " more";
    char medianText[32];
    std::snprintf(medianText, sizeof medianText, "%g", median);
    study.locusWarnings.push_back(
        (poor.size() == 1 ? "locus " + poor[0]->name + " is typed in " + std::to_string(fewest) + " reference individuals"
                          : std::to_string(poor.size()) + " loci are typed in fewer than half as many reference "
                                                          "individuals as the median (" + named + ")") +
        ", against a median of " + medianText + " over loci: both sample sizes are " + std::to_string(fewest) +
        ", from " + poor[0]->name + " alone; give --sample-sizes N1 N2, or leave out the poorly typed loci");
}

bool read_study(const LabSources& sources, LabStudy& study, std::string& message) {
    study = LabStudy{};
    message.clear();
    TablesRead read;
    std::vector<FamilyRow> families;
    std::unordered_set<std::string> offspringIds;
    std::vector<LabIndividual> referenceOnly;
    std::vector<const LabIndividual*> reference;
    if (!read_genotype_tables(sources, study, read, message) ||
        !read_study_families(sources, read, study, families, offspringIds, message)) {
        return false;
    }
    make_nests(families, read, study);
    if (!any_candidate_typed(sources, families, read, message) || !any_offspring_typed(sources, families, read, message)) {
        return false;
    }
    if (!choose_reference(sources, read, offspringIds, study, referenceOnly, reference, message) ||
        !set_frequencies(sources, read, reference, study, message) || !read_study_prior(sources, study, message)) {
        return false;
    }
    find_unlisted_sizes(study);
    warn_uneven_typing(study);
    warn_weak_loci(study);
    return true;
}

}  // namespace

bool read_lab_study(const LabSources& sources, LabStudy& study, std::string& message) {
    const bool read = read_study(sources, study, message);
    one_line_but_items(message);
    for (std::string& warning : study.warnings) one_line(warning);
    for (std::string& warning : study.locusWarnings) one_line(warning);
    for (LabNest& nest : study.nests) {
        one_line(nest.refusal);
        for (std::string& warning : nest.warnings) one_line(warning);
    }
    return read;
}

namespace {

// One locus of a nest: the alleles it lists, as sizes in list order, and a
// size's position among them (-1 where it is not listed).
struct NestLocus {
    std::vector<int32_t> listed;
    int32_t position(int32_t size) const {
        const auto at = std::find(listed.begin(), listed.end(), size);
        return at == listed.end() ? -1 : static_cast<int32_t>(at - listed.begin());
    }
};

// The locus's list and frequencies in `data`. A locus listing more than
// MAX_ALLELES alleles lists only the candidate's, all the model looks up.
NestLocus list_locus(const LabLocus& locus, int l, int32_t a, int32_t b, DataSet& data) {
    NestLocus nest;
    if (locus.sizes.size() <= static_cast<size_t>(MAX_ALLELES)) {
        nest.listed = locus.sizes;
    } else if (a != UNTYPED_SIZE) {
        for (const int32_t size : locus.sizes) {
            if (size == a || size == b) nest.listed.push_back(size);
        }
    }
    data.alleles.alleleCount[l] = static_cast<int32_t>(nest.listed.size());
    for (size_t i = 0; i < nest.listed.size(); ++i) {
        const size_t full = static_cast<size_t>(std::find(locus.sizes.begin(), locus.sizes.end(), nest.listed[i]) -
                                                locus.sizes.begin());
        data.alleles.frequency[l][i] = locus.frequency[full];
    }
    return nest;
}

// The candidate's genotype at locus l as positions; false with `message`
// when the list lacks one of its alleles.
bool candidate_codes(const LabStudy& study, const LabIndividual& candidate, int l, const NestLocus& nestLocus,
                     DataSet& data, std::string& message) {
    const LabLocus& locus = study.loci[static_cast<size_t>(l)];
    const int32_t a = candidate.sizes[2 * static_cast<size_t>(l)];
    const int32_t b = candidate.sizes[2 * static_cast<size_t>(l) + 1];
    if (a == UNTYPED_SIZE) {
        data.parent[l] = Genotype{LAB_MISSING_CODE, LAB_MISSING_CODE};
        return true;
    }
    for (const int32_t size : {a, b}) {
        if (nestLocus.position(size) >= 0) continue;
        message = candidate.where + ": allele " + std::to_string(size) + " of candidate " + shown_id(candidate.id) +
                  " at locus " + locus.name + " is not in " + study.frequencySource +
                  (study.frequenciesComputed ? ": check the allele, or compute the frequencies from a "
                                               "reference that includes it"
                                             : ": add it, or compute the frequencies from the adults");
        return false;
    }
    data.parent[l] = Genotype{nestLocus.position(a), nestLocus.position(b)};
    return true;
}

// The offspring's genotypes at locus l as positions. An allele the list
// lacks takes the position after the list, which no candidate allele can
// hold: it never matches, and a warning counts those that no list has.
void offspring_codes(const LabStudy& study, const LabNest& nest, int l, const NestLocus& nestLocus, DataSet& data,
                     std::vector<std::string>& warnings) {
    const LabLocus& locus = study.loci[static_cast<size_t>(l)];
    const int32_t unlisted = static_cast<int32_t>(nestLocus.listed.size());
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
        Genotype genotype{nestLocus.position(x), nestLocus.position(y)};
        for (int32_t* code : {&genotype.first, &genotype.second}) {
            if (*code >= 0) continue;
            *code = unlisted;
            const int32_t size = code == &genotype.first ? x : y;
            const bool listedAnywhere = std::find(locus.sizes.begin(), locus.sizes.end(), size) != locus.sizes.end();
            if (listedAnywhere) continue;  // listed, but left out of a long list: not the candidate's
            if (unlistedCount++ == 0) first = std::to_string(size) + " of " + child.id;
        }
        data.offspring[static_cast<int>(i)][l] = genotype;
    }
    if (unlistedCount > 0) {
        warnings.push_back("locus " + locus.name + ": " + std::to_string(unlistedCount) + " offspring allele" +
                           (unlistedCount == 1 ? " is" : "s are") + " not in " + study.frequencySource +
                           " (the first, " + first + "); they never match the candidate");
    }
}

// A nest that can say nothing of the proportion: a candidate untyped
// everywhere, or one whose alleles are the whole population. (A nest of no
// offspring was refused when the nests were made.)
void warn_silent_nest(const LabIndividual& candidate, const DataSet& data,
                      std::vector<std::string>& warnings) {
    const int loci = data.alleles.locusCount;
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
        warnings.push_back(candidate.where + ": candidate " + shown_id(candidate.id) +
                           " is untyped at every locus: the nest says nothing of the proportion");
    } else if (typed > 0 && !excludes) {
        warnings.push_back("candidate " + shown_id(candidate.id) +
                           ": its alleles make up the whole population at every locus (NGd is 1): no offspring can "
                           "be told from an unrelated one");
    }
}

bool build_nest(const LabStudy& study, const LabNest& nest, DataSet& data, std::vector<std::string>& warnings,
                std::string& message) {
    const int loci = static_cast<int>(study.loci.size());
    NESTPROP_CHECK(loci <= MAX_LOCI);
    clear_data_set(data, loci);
    if (!nest.refusal.empty()) {
        message = nest.refusal;
        return false;
    }
    // Refused when read; a refusal here too, never an abort, whoever made the nest.
    if (nest.offspring.size() > static_cast<size_t>(MAX_OFFSPRING)) {
        message = "nest " + nest.name + " has " + std::to_string(nest.offspring.size()) + " offspring, but at most " +
                  std::to_string(MAX_OFFSPRING) + " are read";
        return false;
    }
    make_offspring_rows(data, static_cast<int>(nest.offspring.size()));
    for (const std::string& warning : nest.warnings) warnings.push_back(warning);
    const LabIndividual& candidate = study.individuals[static_cast<size_t>(nest.candidate)];
    data.alleles.locusCount = loci;
    data.firstSampleSize = study.firstSampleSize;
    data.secondSampleSize = study.secondSampleSize;
    data.offspringCount = static_cast<int32_t>(nest.offspring.size());
    data.prior = study.prior;
    for (int l = 0; l < loci; ++l) {
        const int32_t a = candidate.sizes[2 * static_cast<size_t>(l)];
        const int32_t b = candidate.sizes[2 * static_cast<size_t>(l) + 1];
        const NestLocus nestLocus = list_locus(study.loci[static_cast<size_t>(l)], l, a, b, data);
        if (!candidate_codes(study, candidate, l, nestLocus, data, message)) return false;
        offspring_codes(study, nest, l, nestLocus, data, warnings);
        if (a == UNTYPED_SIZE) continue;
        for (const int32_t size : {a, b}) {
            if (data.alleles.frequency[l][nestLocus.position(size)] != 0.0f) continue;
            warnings.push_back("locus " + study.loci[static_cast<size_t>(l)].name + ": the candidate's allele " +
                               std::to_string(size) +
                               " has frequency 0: the locus then excludes every unrelated offspring, and one "
                               "typing error excludes a true one");
            break;
        }
    }
    warn_silent_nest(candidate, data, warnings);
    warnings.insert(warnings.end(), study.locusWarnings.begin(), study.locusWarnings.end());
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
