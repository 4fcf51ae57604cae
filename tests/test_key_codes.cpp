// The key codes of the final wait, from Windows console key events and from
// terminal escape sequences. Pure mappings, run on every platform: in the
// Windows test program under Wine as well as here.
#include <gtest/gtest.h>

#include <cstring>

#include "app/key_codes.h"

namespace {

// Each row feeds one console key event and the expected code: a pressed key with a character gives
// that character, navigation and editing keys plus F11 and F12 give 224, F1 to F10 give 0, and
// released keys and lone modifier or lock keys give KEY_NONE.
TEST(KeyCodes, ConsoleKeyEvents) {
    struct Case {
        const char* what;
        bool keyDown;
        uint16_t virtualKey;
        // Unsigned, so a code-page byte such as 0xE9 reaches the function as 233 rather than as a
        // negative char.
        unsigned char character;
        int code;
    };
    const Case cases[] = {
        {"a letter", true, 0x41, 'a', 'a'},
        {"Enter", true, 0x0D, 13, 13},
        {"Ctrl+C with processed input off", true, 0x43, 3, 3},
        {"Escape", true, 0x1B, 27, 27},
        {"a code-page letter above 127", true, 0xDE, 0xE9, 0xE9},
        {"key up", false, 0x41, 'a', KEY_NONE},
        {"left arrow", true, VK_CODE_LEFT, 0, 224},
        {"up arrow", true, VK_CODE_UP, 0, 224},
        {"right arrow", true, VK_CODE_RIGHT, 0, 224},
        {"down arrow", true, VK_CODE_DOWN, 0, 224},
        {"Home", true, VK_CODE_HOME, 0, 224},
        {"End", true, VK_CODE_END, 0, 224},
        {"Page Up", true, VK_CODE_PRIOR, 0, 224},
        {"Page Down", true, VK_CODE_NEXT, 0, 224},
        {"Insert", true, VK_CODE_INSERT, 0, 224},
        {"Delete", true, VK_CODE_DELETE, 0, 224},
        {"F1", true, VK_CODE_F1, 0, 0},
        {"F5", true, VK_CODE_F1 + 4, 0, 0},
        {"F10", true, VK_CODE_F10, 0, 0},
        {"F11", true, VK_CODE_F11, 0, 224},
        {"F12", true, VK_CODE_F12, 0, 224},
        {"Shift alone", true, VK_CODE_SHIFT, 0, KEY_NONE},
        {"Ctrl alone", true, VK_CODE_CONTROL, 0, KEY_NONE},
        {"Alt alone", true, VK_CODE_MENU, 0, KEY_NONE},
        {"Caps Lock", true, VK_CODE_CAPITAL, 0, KEY_NONE},
        {"Num Lock", true, VK_CODE_NUMLOCK, 0, KEY_NONE},
        {"Windows key", true, VK_CODE_LWIN, 0, KEY_NONE},
        {"F1 released", false, VK_CODE_F1, 0, KEY_NONE},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ lets every row run after a failure, and the trace names the row that failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(key_code_from_console_event(c.keyDown, c.virtualKey, c.character), c.code);
    }
}

// Only the bytes after the Escape byte are passed, so an empty string means Escape on its own and
// gives 27. A single byte that starts no known sequence, such as "x", is read as Alt with that key
// and gives the byte itself.
TEST(KeyCodes, TerminalEscapeSequences) {
    struct Case {
        const char* afterEscape;
        int code;
    };
    const Case cases[] = {
        {"", 27},          // a lone Escape
        {"[A", 224},       {"[B", 224},     {"[C", 224},      {"[D", 224},    // arrows
        {"OA", 224},       {"OD", 224},                                       // application-mode arrows
        {"[H", 224},       {"[F", 224},     {"OH", 224},      {"OF", 224},    // Home, End
        {"[1~", 224},      {"[4~", 224},    {"[7~", 224},     {"[8~", 224},   // Home, End, rxvt style
        {"[2~", 224},      {"[3~", 224},    {"[5~", 224},     {"[6~", 224},   // Insert, Delete, Page Up, Down
        {"[1;5C", 224},    {"[3;2~", 224},                                    // with modifiers
        {"OP", 0},         {"OQ", 0},       {"OR", 0},        {"OS", 0},      // F1 .. F4
        {"[11~", 0},       {"[15~", 0},     {"[17~", 0},      {"[21~", 0},    // F1, F5, F6, F10
        {"[[A", 0},        {"[[E", 0},                                        // Linux console F1, F5
        {"[23~", 224},     {"[24~", 224},                                     // F11, F12
        {"x", 'x'},        {"O", 'O'},      {"[", '['},                       // Alt with a key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.afterEscape);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.afterEscape);
        // strlen gives the count, so the empty case passes zero bytes.
        const size_t count = std::strlen(c.afterEscape);
        EXPECT_EQ(key_code_from_escape_sequence(bytes, count), c.code);
    }
}

// A sequence counts as complete only once its final byte has arrived. For example, "[24" is still
// incomplete and "[24~" is complete. The bare prefixes "[", "O" and "[[" wait for more bytes,
// while "x" is complete at once.
TEST(KeyCodes, SequencesEndWhereTheTerminalEndsThem) {
    struct Case {
        const char* bytes;
        bool complete;
    };
    const Case cases[] = {
        {"", false},  {"[", false},   {"[1", false},  {"[1;", false}, {"[1;5", false}, {"[1;5C", true},
        {"[A", true}, {"[24", false}, {"[24~", true}, {"O", false},   {"OP", true},    {"[[", false},
        {"[[A", true}, {"x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The function takes raw bytes, so the literal is reinterpreted as unsigned char and its
        // length excludes the terminating zero.
        EXPECT_EQ(escape_sequence_complete(reinterpret_cast<const unsigned char*>(c.bytes), std::strlen(c.bytes)),
                  c.complete);
    }
}

}  // namespace
