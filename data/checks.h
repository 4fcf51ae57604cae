// Checks of a nest as read, for the slips that the free format lets
// through without a word: numbers left over, rows out of step, codes
// beyond the allele list, frequencies that are not frequencies, a
// candidate allele of frequency 0, and a nest that can say nothing. They
// return warnings; nothing is refused here and nothing is printed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/data_set.h"
#include "data/reader.h"

// Warnings kept in full; more are counted only.
constexpr int MAX_WARNINGS = 48;
constexpr size_t WARNING_CAPACITY = 400;

struct DataWarnings {
    int count;  // warnings found, which may exceed MAX_WARNINGS
    char text[MAX_WARNINGS][WARNING_CAPACITY];  // "file:line: what, and the likely fix"
};

struct CheckSettings {
    bool missingGiven;      // a missing-genotype code is in force
    int32_t missingCode;
};

void check_data_set(const DataSet& data, const ReadLayout& layout, const CheckSettings& settings,
                    DataWarnings& warnings);
