// The families tables' reader: who is whose offspring, and in which nest.
// Columns are found by their names where the table has a header (offspring,
// candidate, nest, or a role column with --candidate-role), by position
// where it has none; rows without a candidate are left out and counted.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "data/lab_tables.h"

namespace lab {

struct FamilyRow {
    std::string offspring, candidate;
    std::string nest;  // the nest column's value; empty where there is none
    std::string where;
};

struct FamilyTable {
    std::vector<FamilyRow> rows;
    std::string note;                   // what was found, for --check
    std::vector<std::string> warnings;  // rows left out, and why
    std::vector<std::string> offspringIds;  // every ID named as an offspring, with a candidate or without
};

// The families of `input`; `known` holds the IDs of every genotyped
// individual, which tells a header from a first family and an individual
// named 0 from a placeholder.
bool read_families(const NamedText& input, const LabSources& sources, const std::unordered_map<std::string, int>& known,
                   FamilyTable& table, std::string& message);

// Whether a candidate ID is a placeholder for an unknown parent (NA, UNK,
// unknown, ?, -, an empty cell; 0 unless an individual is named 0).
bool placeholder_candidate(const std::string& id, const std::unordered_map<std::string, int>& known);

}  // namespace lab
