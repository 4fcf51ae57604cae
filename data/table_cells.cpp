// Bytes into rows of cells: one splitting pass per candidate separator, and
// the choice between them by how many rows share one width.
#include "data/table_cells.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "data/reader.h"

namespace {

// Rows looked at when choosing the separator: far more than any header.
constexpr size_t SNIFFED_ROWS = 400;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void trim_blanks(std::string& text) {
    size_t end = text.size();
    while (end > 0 && is_blank(text[end - 1])) --end;
    size_t start = 0;
    while (start < end && is_blank(text[start])) ++start;
    text = text.substr(start, end - start);
}

struct Splitter {
    const std::string& text;
    Separator separator;
    size_t rowLimit;  // stop after this many rows with text
    CellTable& table;
    std::string& message;
};

void end_row(CellRow& row, CellTable& table) {
    row.written = static_cast<int>(row.cells.size());
    while (!row.cells.empty() && row.cells.back().text.empty()) row.cells.pop_back();
    if (!row.cells.empty()) table.rows.push_back(std::move(row));
    row = CellRow{{}, 0, 0};
}

bool split(Splitter s) {
    const std::string& text = s.text;
    const char separator = s.separator == Separator::Tab         ? '\t'
                           : s.separator == Separator::Comma     ? ','
                           : s.separator == Separator::Semicolon ? ';'
                                                                 : ' ';
    const bool blanks = s.separator == Separator::Blanks;
    size_t i = text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int line = 1;
    int column = 1;
    CellRow row{{}, line, 0};
    Cell cell{"", line, column};
    bool inCell = false;    // a cell has begun on this row since the last separator
    bool quoted = false;    // the cell began with a quote
    bool inQuotes = false;  // inside its quotes
    int quoteLine = 0;
    int quoteColumn = 0;
    const auto finish_cell = [&]() {
        if (!quoted) trim_blanks(cell.text);
        row.cells.push_back(std::move(cell));
        cell = Cell{"", line, column};
        inCell = false;
        quoted = false;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell.text += '"';
                    i += 2;
                    column += 2;
                    continue;
                }
                inQuotes = false;
            } else if (c == '\n' || c == '\r') {
                cell.text += '\n';
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                ++line;
                column = 0;
            } else {
                cell.text += c;
            }
            ++i;
            ++column;
            continue;
        }
        if (c == '\n' || c == '\r') {
            if (inCell || !blanks) finish_cell();
            end_row(row, s.table);
            if (s.table.rows.size() >= s.rowLimit) return true;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++i;
            ++line;
            column = 1;
            row.line = line;
            cell = Cell{"", line, column};
            continue;
        }
        if (blanks ? is_blank(c) : c == separator) {
            if (inCell || !blanks) finish_cell();
            ++i;
            ++column;
            cell = Cell{"", line, column};
            continue;
        }
        if (c == '"' && !quoted && std::all_of(cell.text.begin(), cell.text.end(), is_blank)) {
            cell.text.clear();
            cell.line = line;
            cell.column = column;
            quoted = true;
            inQuotes = true;
            inCell = true;
            quoteLine = line;
            quoteColumn = column;
            ++i;
            ++column;
            continue;
        }
        if (!inCell) {
            cell.line = line;
            cell.column = column;
        }
        inCell = true;
        cell.text += c;
        ++i;
        ++column;
    }
    if (inQuotes) {
        s.message = s.table.name + ":" + std::to_string(quoteLine) + ":" + std::to_string(quoteColumn) +
                    ": a quote opens a cell here and is never closed: close it, or remove it";
        return false;
    }
    if (inCell || (!blanks && !row.cells.empty())) finish_cell();
    end_row(row, s.table);
    return true;
}

// How many sniffed rows share the commonest width of two cells or more.
size_t consistency(const CellTable& table) {
    std::map<size_t, size_t> widths;
    for (const CellRow& row : table.rows) ++widths[row.cells.size()];
    size_t best = 0;
    for (const auto& [width, count] : widths) {
        if (width >= 2) best = std::max(best, count);
    }
    return best;
}

// What a file that is not text is, by its first bytes: the files a user
// may pick by mistake for a table. Null for text. A NUL byte in the first
// 4 KB marks any other binary file.
const char* binary_kind(const std::string& text) {
    static const struct {
        const char* magic;
        size_t length;
        const char* kind;
    } KINDS[] = {
        {"PK\x03\x04", 4, "a spreadsheet or another zip archive (.xlsx, .ods)"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8, "an old Excel spreadsheet (.xls)"},
        {"\x89PNG", 4, "a picture (PNG)"},
        {"\xFF\xD8\xFF", 3, "a picture (JPEG)"},
        {"GIF8", 4, "a picture (GIF)"},
        {"%PDF", 4, "a PDF document"},
    };
    for (const auto& kind : KINDS) {
        if (text.compare(0, kind.length, kind.magic, kind.length) == 0) return kind.kind;
    }
    const size_t sniffed = text.size() < 4096 ? text.size() : 4096;
    if (std::memchr(text.data(), '\0', sniffed) != nullptr) return "a binary file";
    return nullptr;
}

}  // namespace

const char* separator_description(Separator separator) {
    switch (separator) {
    case Separator::Tab: return "tab-separated";
    case Separator::Comma: return "comma-separated";
    case Separator::Semicolon: return "semicolon-separated";
    default: return "separated by blanks";
    }
}

Cell cell_at(const CellRow& row, size_t index) {
    if (index < row.cells.size()) return row.cells[index];
    return Cell{"", row.line, 0};
}

bool read_cell_table(const std::string& name, const std::string& text, CellTable& table, std::string& message) {
    table = CellTable{name, Separator::Blanks, {}};
    if (looks_like_utf16(reinterpret_cast<const unsigned char*>(text.data()), text.size())) {
        message = name +
                  ":1:1: the file is UTF-16 text (Notepad's \"Unicode\" or Excel's \"Unicode text\"), which is not "
                  "read; save it as CSV (UTF-8) or as tab-delimited text and run again";
        return false;
    }
    const char* binary = binary_kind(text);
    if (binary != nullptr) {
        message = name + ":1:1: the file is not text but " + binary +
                  "; save the table as CSV (UTF-8) or as tab-delimited text and give that file";
        return false;
    }
    // Excel may name the separator on a first line of its own, "sep=;".
    const size_t bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (text.compare(bom, 4, "sep=") == 0 && text.size() > bom + 5 &&
        (text[bom + 5] == '\r' || text[bom + 5] == '\n')) {
        const char named = text[bom + 4];
        const Separator said = named == '\t' ? Separator::Tab
                               : named == ',' ? Separator::Comma
                               : named == ';' ? Separator::Semicolon
                                              : Separator::Blanks;
        if (said != Separator::Blanks) {
            // The line stays in the text, blanked, so that lines keep their numbers.
            std::string rest = text;
            for (size_t i = bom; i < bom + 5; ++i) rest[i] = ' ';
            table.separator = said;
            return split(Splitter{rest, said, static_cast<size_t>(-1), table, message});
        }
    }
    // In order of preference: a later candidate must do strictly better, so
    // that "243 / 247" in a comma-separated file stays one cell.
    const Separator candidates[] = {Separator::Tab, Separator::Comma, Separator::Semicolon, Separator::Blanks};
    Separator chosen = Separator::Blanks;
    size_t bestScore = 0;
    for (const Separator candidate : candidates) {
        CellTable sample{name, candidate, {}};
        std::string ignored;
        // A split that fails (a quote left open) still scores the rows
        // before it: the winner's failure is then the user's message.
        split(Splitter{text, candidate, SNIFFED_ROWS, sample, ignored});
        const size_t score = consistency(sample);
        if (score > bestScore) {
            bestScore = score;
            chosen = candidate;
        }
    }
    table.separator = chosen;
    return split(Splitter{text, chosen, static_cast<size_t>(-1), table, message});
}
