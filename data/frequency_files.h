// The frequency files' reader: two rows a locus, CERVUS-style, or one row
// an allele (locus, allele, frequency).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/lab_tables.h"

namespace lab {

struct FrequencyTable {
    bool named;
    std::vector<std::string> names;
    std::vector<std::vector<int32_t>> sizes;
    std::vector<std::vector<float>> frequency;
    std::vector<int> line;  // where each locus starts
    std::string layout;
};

bool read_frequency_file(const NamedText& input, FrequencyTable& table, std::string& message);

}  // namespace lab
