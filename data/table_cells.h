// The first layer of reading a lab's tables: bytes into rows of cells, each
// with its line and column. The separator (tab, comma, semicolon or runs of
// blanks) is found from the text itself; quotes follow RFC 4180.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class Separator { Tab, Comma, Semicolon, Blanks };

struct Cell {
    std::string text;  // unquoted; blanks around an unquoted cell dropped
    int line;          // from 1
    int column;        // of the cell's first byte, from 1
};

struct CellRow {
    std::vector<Cell> cells;  // trailing empty cells dropped
    int line;
    int written;  // cells written on the line, trailing empty ones too
};

struct CellTable {
    std::string name;  // as messages name the file
    Separator separator;
    std::vector<CellRow> rows;  // rows with no text at all are left out
};

// How the separator is named to the user: "tab-separated" and so on.
const char* separator_description(Separator separator);

// Splits `text` into rows of cells with the separator that gives the most
// rows of one width. A UTF-8 byte-order mark is skipped; CR LF, LF and a
// lone CR end a row. Returns false with `message` ("name:line:column: ...")
// for UTF-16 text or a quote left open.
bool read_cell_table(const std::string& name, const std::string& text, CellTable& table, std::string& message);

// The cell at `index` of `row`, or an empty one on the row's line (column
// 0) where the row stops short of it.
Cell cell_at(const CellRow& row, size_t index);
