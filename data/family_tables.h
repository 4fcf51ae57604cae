// The families tables' reader: who is whose offspring, and in which nest.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "data/lab_tables.h"

namespace lab {

struct FamilyRow {
    std::string offspring, candidate, nest;
    std::string where;
};


bool read_families(const NamedText& input, const std::unordered_map<std::string, int>& known,
                   std::vector<FamilyRow>& families, std::string& thirdHeader, std::string& note,
                   std::string& message);

}  // namespace lab
