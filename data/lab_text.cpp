// Small steps of text shared by the readers of the lab's tables.
#include "data/lab_text.h"

#include <algorithm>
#include <cctype>

#include "data/real_text.h"

namespace lab {

std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void one_line(std::string& text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
}

void one_line_but_items(std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // A line end survives only when the next two characters are blanks, as in "refused:\n
        // ID1\n  ID2". compare at the string's end reads an empty text, so a final '\n' still
        // becomes '?'.
        const bool item = text[i] == '\n' && text.compare(i + 1, 2, "  ") == 0;
        if (static_cast<unsigned char>(text[i]) < 0x20 && !item) text[i] = '?';
    }
}

std::string place(const std::string& file, int line, int column) {
    std::string text = file + ":" + std::to_string(line);
    // A column of 0, the default, is left out: place("a.txt", 4) gives "a.txt:4" and
    // place("a.txt", 4, 2) gives "a.txt:4:2".
    if (column > 0) text += ":" + std::to_string(column);
    return text;
}

std::string place(const std::string& file, const Cell& cell) { return place(file, cell.line, cell.column); }

bool whole_number(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    // A lone sign is refused on the next line. "+7" reads as 7 and "-7" as -7.
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        // Once the magnitude passes 2^40, later digits are still checked but no longer added, so
        // the sum cannot overflow int64. The value then stays at what it had reached.
        if (magnitude <= INT64_C(1) << 40) magnitude = magnitude * 10 + (text[i] - '0');
    }
    value = text[0] == '-' ? -magnitude : magnitude;
    return true;
}

void trim(std::string& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    size_t start = 0;
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    // Only blanks and tabs are dropped. Carriage returns and other white space stay in the text.
    text = text.substr(start, end - start);
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool cells_of(const NamedText& input, CellTable& cells, std::string& message) {
    // A file's text is split by read_cell_table. Cells given already are copied and take the
    // input's name, so messages about them name it as they would name a file.
    if (!input.asCells) return read_cell_table(input.name, input.text, cells, message);
    cells = input.cells;
    cells.name = input.name;
    return true;
}

bool same_content(const NamedText& a, const NamedText& b) {
    // Text and cells never count as the same, even for one table. Cells compare on their texts row
    // by row, ignoring the line and column each stood at, and tables with different row counts
    // differ.
    if (a.asCells != b.asCells) return false;
    if (!a.asCells) return a.text == b.text;
    const auto texts = [](const CellRow& row) {
        std::vector<std::string> cells;
        for (const Cell& cell : row.cells) cells.push_back(cell.text);
        return cells;
    };
    return std::equal(a.cells.rows.begin(), a.cells.rows.end(), b.cells.rows.begin(), b.cells.rows.end(),
                      [&](const CellRow& x, const CellRow& y) { return texts(x) == texts(y); });
}

std::string prior_text(const NamedText& input) {
    if (!input.asCells) return input.text;
    const std::vector<CellRow>& rows = input.cells.rows;
    const auto last_cell = [](const CellRow& row) { return cell_at(row, row.written > 0 ? static_cast<size_t>(row.written) - 1 : 0).text; };
    size_t first = 0;
    if (!rows.empty()) {
        const std::string top = last_cell(rows[0]);
        float weight = 0;
        bool outOfRange = false;
        // A first row whose last cell does not parse as a number is taken for a header and
        // skipped.
        if (!parse_real(top.data(), top.data() + top.size(), weight, outOfRange)) first = 1;
    }
    // With exactly one data row, the weights run across that row rather than down a column.
    const bool oneRow = rows.size() == first + 1;
    std::string text;
    int line = 1;
    for (size_t r = first; r < rows.size(); ++r) {
        // Line ends are written up to the row's own line, so the prior reader's messages give the
        // line the weight stood on.
        for (; line < rows[r].line; ++line) text += '\n';
        if (oneRow) {
            for (const Cell& cell : rows[r].cells) text += (cell.text.empty() ? "NA" : cell.text) + " ";
        } else {
            const std::string weight = last_cell(rows[r]);
            text += weight.empty() ? "NA" : weight;
        }
    }
    return text + "\n";
}

size_t drop_comment_rows(CellTable& cells) {
    // First pass: leading rows whose first cell starts with '*' or '#'. It stops at the first row
    // that does not, or whose first cell is empty.
    size_t leading = 0;
    while (leading < cells.rows.size()) {
        const std::string first = cell_at(cells.rows[leading], 0).text;
        if (first.empty() || (first[0] != '*' && first[0] != '#')) break;
        ++leading;
    }
    cells.rows.erase(cells.rows.begin(), cells.rows.begin() + static_cast<std::ptrdiff_t>(leading));
    const size_t before = cells.rows.size();
    // Second pass over the rest: a row is dropped only when its first cell is '*' alone or starts
    // with '#', so an ID such as "*F12" stays.
    cells.rows.erase(std::remove_if(cells.rows.begin(), cells.rows.end(),
                                    [](const CellRow& row) {
                                        const std::string first = cell_at(row, 0).text;
                                        return first == "*" || (!first.empty() && first[0] == '#');
                                    }),
                     cells.rows.end());
    // `leading` counts the first pass, and `before` minus the final size counts the second.
    return leading + before - cells.rows.size();
}

std::string shown_id(const std::string& id) {
    // An empty ID, or one with a blank or tab at either end, is quoted: " A7" shows as "\" A7\"".
    const bool hidden = id.empty() || id.front() == ' ' || id.front() == '\t' || id.back() == ' ' || id.back() == '\t';
    return hidden ? "\"" + id + "\"" : id;
}

}  // namespace lab
