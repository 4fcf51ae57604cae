// The codes the final key wait returns, decoded from what the platform
// delivers: a Windows console key event, or the bytes a terminal sends.
// Pure functions, so both mappings are tested on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int KEY_NONE = -2;            // not a key press that ends the wait
constexpr int KEY_FUNCTION_LEAD = 0;    // F1 .. F10
constexpr int KEY_EXTENDED_LEAD = 224;  // cursor and editing keys, F11, F12
constexpr int KEY_ESCAPE = 27;

// Virtual-key codes of the Windows console, as winuser.h numbers them.
enum VirtualKey : uint16_t {
    VK_CODE_SHIFT = 0x10,
    VK_CODE_CONTROL = 0x11,
    VK_CODE_MENU = 0x12,  // Alt
    VK_CODE_PAUSE = 0x13,
    VK_CODE_CAPITAL = 0x14,
    VK_CODE_PRIOR = 0x21,  // Page Up
    VK_CODE_NEXT = 0x22,   // Page Down
    VK_CODE_END = 0x23,
    VK_CODE_HOME = 0x24,
    VK_CODE_LEFT = 0x25,
    VK_CODE_UP = 0x26,
    VK_CODE_RIGHT = 0x27,
    VK_CODE_DOWN = 0x28,
    VK_CODE_INSERT = 0x2D,
    VK_CODE_DELETE = 0x2E,
    VK_CODE_LWIN = 0x5B,
    VK_CODE_RWIN = 0x5C,
    VK_CODE_APPS = 0x5D,
    VK_CODE_F1 = 0x70,
    VK_CODE_F10 = 0x79,
    VK_CODE_F11 = 0x7A,
    VK_CODE_F12 = 0x7B,
    VK_CODE_NUMLOCK = 0x90,
    VK_CODE_SCROLL = 0x91,
};

// One console key event: the code it yields, or KEY_NONE for a key-up,
// a modifier alone or any other key that produces nothing.
int key_code_from_console_event(bool keyDown, uint16_t virtualKey, unsigned char character);

// The code of a terminal escape sequence; `bytes` are those after the
// Escape itself ("[A" for the up arrow, "OP" for F1, "[24~" for F12).
int key_code_from_escape_sequence(const unsigned char* bytes, size_t count);

// Whether `bytes` (after the Escape) already form a whole sequence, so that
// the reader stops there and leaves nothing for the shell.
bool escape_sequence_complete(const unsigned char* bytes, size_t count);
