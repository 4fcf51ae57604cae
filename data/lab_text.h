// Small steps of text shared by the readers of the lab's tables: case,
// places for messages, whole numbers, and a table's cells whether they come
// as the text of a file or already split (a data frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "data/lab_tables.h"
#include "data/table_cells.h"

namespace lab {

// Names listed in one warning before the rest are counted.
constexpr size_t NAMES_LISTED = 5;

std::string lower(const std::string& text);
// A message stays one line whatever a quoted cell held.
void one_line(std::string& text);
// The same, but for a list's items, each on a line of its own after a line
// end and two blanks, as a refusal that names many lists them.
void one_line_but_items(std::string& text);
// "file:line" or "file:line:column".
std::string place(const std::string& file, int line, int column = 0);
std::string place(const std::string& file, const Cell& cell);
// A whole number, signed or not; false for anything else.
bool whole_number(const std::string& text, int64_t& value);
// Blanks and tabs around `text` dropped.
void trim(std::string& text);
bool ends_with(const std::string& text, const std::string& suffix);

// Comment rows, dropped: before the data, every row whose first cell
// starts with '*' or '#'; anywhere, a row whose first cell is '*' alone or
// starts with '#' (a Kingroup export's block after the data, of "*," lines).
// An ID such as *F12 further down stays an ID. Returns the rows dropped.
size_t drop_comment_rows(CellTable& cells);

// An ID as messages show it: quoted where a blank at either end, or no
// text at all, would not be seen.
std::string shown_id(const std::string& id);

// The rows of cells of one input: split from its text, or as given.
bool cells_of(const NamedText& input, CellTable& cells, std::string& message);

// Whether two inputs hold the same table: the same text, or the same cells.
bool same_content(const NamedText& a, const NamedText& b);

// A prior's text for the prior reader. A file's is its text; a table given
// as cells (a data frame) gives its weights, each on its row's line so that
// messages place them: a header row (its last cell no number) is passed
// over, and each row gives its last cell (a column of weights, or the
// proportion and its weight), or a single row all its cells. An empty last
// cell is written NA, which the reader refuses where it stands.
std::string prior_text(const NamedText& input);

}  // namespace lab
