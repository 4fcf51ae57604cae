// The frequency files' reader.
#include "data/frequency_files.h"

#include <map>
#include <set>

#include "data/lab_text.h"
#include "data/reader.h"
#include "data/table_cells.h"

namespace lab {
namespace {


bool read_size_cell(const std::string& file, const Cell& cell, int32_t& size, std::string& message) {
    int64_t value = 0;
    if (!whole_number(cell.text, value) || value <= 0 || value > INT32_MAX) {
        message = place(file, cell) + ": allele \"" + cell.text +
                  "\" is not an allele size (a whole number above 0): list each allele by its size";
        return false;
    }
    size = static_cast<int32_t>(value);
    return true;
}

bool read_frequency_cell(const std::string& file, const Cell& cell, float& value, std::string& message) {
    if (parse_real_text(cell.text.data(), cell.text.size(), value)) return true;
    const bool decimalComma = cell.text.find(',') != std::string::npos;
    message = place(file, cell) + ": \"" + cell.text + "\" is not a frequency" +
              (decimalComma ? ": write decimals with a point (0.25), not a comma" : ": write it as a decimal number");
    return false;
}

// Appends one locus to the four parallel vectors, so that index l names the same locus in names,
// sizes, frequency and line. The readers then push that locus's alleles onto back(), so they must
// call this before reading its allele rows. It returns true in every case.
bool add_frequency_locus(FrequencyTable& table, const std::string& name, int line) {
    table.names.push_back(name);
    table.sizes.emplace_back();
    table.frequency.emplace_back();
    table.line.push_back(line);
    return true;
}

// CERVUS-style: a free first line, the number of loci, then for each
// locus its name and allele count, and a line per allele.
bool cervus_layout(const std::vector<CellRow>& rows, int64_t& count) {
    // Needs at least three rows: the second holds a single whole number, and the third holds at
    // least two cells. That number is written to `count` even when the third-row test fails. For
    // example, "title" / "2" / "Loc1 3" gives a count of 2.
    return rows.size() >= 3 && rows[1].cells.size() == 1 && whole_number(rows[1].cells[0].text, count) &&
           rows[2].cells.size() >= 2;
}

// Reads rows from index 2 on. Each locus takes one head row (name, allele count), then that many
// allele rows (size, frequency). Once the announced loci are read, any rows left over are not
// looked at. A count of 0 or below leaves the table empty and still returns true.
bool read_cervus(const std::string& file, const std::vector<CellRow>& rows, int64_t count, FrequencyTable& table,
                 std::string& message) {
    table.named = true;
    table.layout = "the number of loci, then each locus's name and allele count and a line per allele";
    size_t r = 2;
    for (int64_t l = 0; l < count; ++l) {
        if (r >= rows.size()) {
            message = file + ": the file ends after " + std::to_string(l) + " of the " +
                      std::to_string(count) + " loci its second line announces";
            return false;
        }
        const CellRow& head = rows[r];
        int64_t alleles = 0;
        // An allele count of 0 is accepted and gives a locus with no alleles. A count below 0 is
        // refused.
        if (head.cells.size() < 2 || !whole_number(head.cells[1].text, alleles) || alleles < 0) {
            message = place(file, head.line) + ": expected a locus name and its number of alleles";
            return false;
        }
        // The locus is added before its alleles, so that back() in the allele loop is this locus.
        add_frequency_locus(table, head.cells[0].text, head.line);
        ++r;
        for (int64_t a = 0; a < alleles; ++a, ++r) {
            if (r >= rows.size() || rows[r].cells.size() < 2) {
                // When the file runs out mid-locus, `r` is past the end. The message then points
                // at the file's last row.
                message = place(file, r < rows.size() ? rows[r].line : rows.back().line) +
                          ": expected an allele size and its frequency (allele " + std::to_string(a + 1) +
                          " of " + std::to_string(alleles) + " at locus " + head.cells[0].text + ")";
                return false;
            }
            int32_t size = 0;
            float value = 0;
            // The frequency cell is only read once the size cell is valid. Whichever check fails
            // writes the message.
            if (!read_size_cell(file, rows[r].cells[0], size, message) ||
                !read_frequency_cell(file, rows[r].cells[1], value, message)) {
                return false;
            }
            table.sizes.back().push_back(size);
            table.frequency.back().push_back(value);
        }
    }
    return true;
}

// A long table: locus, allele, frequency on each row, a header optional.
bool long_layout(const std::vector<CellRow>& rows) {
    bool longTable = true;
    float ignoredValue = 0;
    // The loop starts at row 1 because row 0 may be a header. Row 0 only has to have three cells.
    // A file of one three-cell row therefore passes.
    for (size_t r = 1; r < rows.size() && longTable; ++r) {
        int64_t size = 0;
        // Every row names its locus: a row led by an empty cell is a row of
        // frequencies under a row of sizes (two alleles a locus, in percent).
        longTable = rows[r].cells.size() == 3 && !rows[r].cells[0].text.empty() &&
                    whole_number(rows[r].cells[1].text, size) &&
                    parse_real_text(rows[r].cells[2].text.data(), rows[r].cells[2].text.size(), ignoredValue);
    }
    return longTable && rows[0].cells.size() == 3;
}

bool read_long_table(const std::string& file, const std::vector<CellRow>& rows, FrequencyTable& table,
                     std::string& message) {
    table.named = true;
    table.layout = "one row per allele: locus, allele, frequency";
    int64_t size = 0;
    // long_layout has already checked that row 0 has three cells. If its second cell is not a
    // whole number, row 0 is taken as a header and skipped.
    const bool header = !whole_number(rows[0].cells[1].text, size);
    std::map<std::string, size_t> locusIndex;
    for (size_t r = header ? 1 : 0; r < rows.size(); ++r) {
        const CellRow& row = rows[r];
        // Locus names are matched without regard to case, so "Loc1" and "LOC1" join one locus. The
        // first spelling and its line are kept. One locus's rows need not be next to each other.
        const std::string key = lower(row.cells[0].text);
        auto found = locusIndex.find(key);
        if (found == locusIndex.end()) {
            // The new index is names.size() before add_frequency_locus, which is exactly where
            // that call puts the locus.
            found = locusIndex.emplace(key, table.names.size()).first;
            add_frequency_locus(table, row.cells[0].text, row.line);
        }
        int32_t allele = 0;
        float value = 0;
        if (!read_size_cell(file, row.cells[1], allele, message) ||
            !read_frequency_cell(file, row.cells[2], value, message)) {
            return false;
        }
        table.sizes[found->second].push_back(allele);
        table.frequency[found->second].push_back(value);
    }
    return true;
}

// Two rows per locus: the sizes, then their frequencies, each row perhaps
// led by the locus's name (or a label) and padded with empty cells.
bool read_two_rows(const std::string& file, const std::vector<CellRow>& rows, FrequencyTable& table,
                   std::string& message) {
    table.layout = "two rows per locus: the allele sizes, then their frequencies";
    size_t r = 0;
    int64_t ignored = 0;
    // If row 0's second cell is not a whole number, row 0 is a header. Size rows hold whole
    // numbers from their second cell on.
    if (!rows.empty() && rows[0].cells.size() >= 2 && !whole_number(rows[0].cells[1].text, ignored)) {
        r = 1;  // a header row
        table.layout += ", after a header row";
    }
    table.named = true;
    // Rows are taken two at a time, size row then frequency row. An odd number of rows after the
    // header therefore leaves a size row with no frequency row.
    for (; r < rows.size(); r += 2) {
        const CellRow& sizeRow = rows[r];
        if (r + 1 >= rows.size()) {
            message = place(file, sizeRow.line) +
                      ": a row of allele sizes with no row of frequencies after it: each locus needs two rows";
            return false;
        }
        const CellRow& valueRow = rows[r + 1];
        size_t first = 0;
        std::string name;
        // A size row whose first cell is not a whole number is led by a name. If any size row has
        // no name, the whole table counts as unnamed.
        if (!whole_number(sizeRow.cells[0].text, ignored)) {
            name = sizeRow.cells[0].text;
            first = 1;
        } else {
            table.named = false;
        }
        // The frequency row may be led by an empty cell or a label, or not.
        float probe = 0;
        const std::string& lead = valueRow.cells[0].text;
        // If the frequency row's first cell parses as a number, frequencies start at column 0;
        // otherwise that cell is a blank or label and is skipped. For example, "Loc1 120 124" over
        // "f 0.4 0.6" gives first 1 and valueFirst 1, so two sizes pair with two frequencies.
        const size_t valueFirst = parse_real_text(lead.data(), lead.size(), probe) ? 0 : 1;
        // Unnamed loci are numbered by position from 1: the third locus read is called "3".
        add_frequency_locus(table, name.empty() ? std::to_string(table.names.size() + 1) : name,
                            sizeRow.line);
        const size_t sizeCount = sizeRow.cells.size() - first;
        const size_t valueCount = valueRow.cells.size() - valueFirst;
        if (sizeCount != valueCount) {
            message = place(file, valueRow.line) + ": " + std::to_string(valueCount) + " frequencies for the " +
                      std::to_string(sizeCount) + " alleles of line " + std::to_string(sizeRow.line) +
                      ": give one frequency under each allele size";
            return false;
        }
        for (size_t i = 0; i < sizeCount; ++i) {
            int32_t size = 0;
            float value = 0;
            if (!read_size_cell(file, sizeRow.cells[first + i], size, message) ||
                !read_frequency_cell(file, valueRow.cells[valueFirst + i], value, message)) {
                return false;
            }
            table.sizes.back().push_back(size);
            table.frequency.back().push_back(value);
        }
    }
    return true;
}

}  // namespace

// Resets the table only after cells_of succeeds. The layouts are tried in order: CERVUS, then the
// long table. The two-row reader takes every file the first two do not claim, so its messages are
// the ones an unrecognised file gets.
bool read_frequency_file(const NamedText& input, FrequencyTable& table, std::string& message) {
    CellTable cells;
    if (!cells_of(input, cells, message)) return false;
    table = FrequencyTable{};
    const std::vector<CellRow>& rows = cells.rows;
    if (rows.empty()) {
        message = input.name + ": the file holds no frequencies";
        return false;
    }
    int64_t count = 0;
    if (cervus_layout(rows, count)) return read_cervus(input.name, rows, count, table, message);
    if (long_layout(rows)) return read_long_table(input.name, rows, table, message);
    return read_two_rows(input.name, rows, table, message);
}

}  // namespace lab

// Any failure message is turned into one line by one_line. `loci` is cleared first. If a duplicate
// allele is found at locus l, `loci` keeps the loci before l.
bool read_lab_frequencies(const NamedText& file, std::vector<LabLocus>& loci, std::string& message) {
    lab::FrequencyTable table;
    loci.clear();
    if (!lab::read_frequency_file(file, table, message)) {
        lab::one_line(message);
        return false;
    }
    for (size_t l = 0; l < table.names.size(); ++l) {
        std::set<int32_t> seen;
        for (const int32_t size : table.sizes[l]) {
            // insert().second is false for a size already in the set. For example, sizes 120, 124,
            // 120 are refused at the second 120. The message gives the locus's first line, not the
            // line of the repeated allele.
            if (seen.insert(size).second) continue;
            message = lab::place(file.name, table.line[l]) + ": allele " + std::to_string(size) + " is listed twice at locus " +
                      table.names[l] + ": list each allele once";
            lab::one_line(message);
            return false;
        }
        loci.push_back(LabLocus{table.names[l], table.sizes[l], table.frequency[l], -1, {}});
    }
    return true;
}
