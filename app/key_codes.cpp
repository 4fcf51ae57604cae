// Key codes from console events and terminal escape sequences.
#include "app/key_codes.h"

int key_code_from_console_event(bool keyDown, uint16_t virtualKey, unsigned char character) {
    if (!keyDown) return KEY_NONE;
    if (character != 0) return character;
    switch (virtualKey) {
    case VK_CODE_PRIOR:
    case VK_CODE_NEXT:
    case VK_CODE_END:
    case VK_CODE_HOME:
    case VK_CODE_LEFT:
    case VK_CODE_UP:
    case VK_CODE_RIGHT:
    case VK_CODE_DOWN:
    case VK_CODE_INSERT:
    case VK_CODE_DELETE:
    case VK_CODE_F11:
    case VK_CODE_F12:
        return KEY_EXTENDED_LEAD;
    default:
        break;
    }
    if (virtualKey >= VK_CODE_F1 && virtualKey <= VK_CODE_F10) return KEY_FUNCTION_LEAD;
    return KEY_NONE;  // Shift, Ctrl, Alt, Caps Lock, Windows keys and the like
}

namespace {

bool is_final_byte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// The first numeric parameter of a CSI sequence, or 0.
int first_parameter(const unsigned char* bytes, size_t count) {
    int value = 0;
    for (size_t i = 1; i < count && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        if (value < 1000) value = value * 10 + (bytes[i] - '0');
    }
    return value;
}

int code_of_tilde_key(int parameter) {
    switch (parameter) {
    case 1: case 7:  // Home
    case 4: case 8:  // End
    case 2:          // Insert
    case 3:          // Delete
    case 5:          // Page Up
    case 6:          // Page Down
    case 23:         // F11
    case 24:         // F12
        return KEY_EXTENDED_LEAD;
    default:
        return KEY_FUNCTION_LEAD;  // F1 .. F10 (11 .. 21) and any other function key
    }
}

int code_of_letter_key(unsigned char final) {
    switch (final) {
    case 'A': case 'B': case 'C': case 'D':  // arrows
    case 'H': case 'F':                      // Home, End
    case 'E':                                // keypad centre
        return KEY_EXTENDED_LEAD;
    default:
        return KEY_FUNCTION_LEAD;  // P .. S are F1 .. F4; Z is Shift+Tab
    }
}

}  // namespace

bool escape_sequence_complete(const unsigned char* bytes, size_t count) {
    if (count == 0) return false;
    if (bytes[0] == '[') {
        if (count >= 2 && bytes[1] == '[') return count >= 3;  // Linux console F1 .. F5: ESC [ [ A
        return count >= 2 && is_final_byte(bytes[count - 1]);
    }
    if (bytes[0] == 'O') return count >= 2;
    return true;  // Alt with a key: ESC and one byte
}

int key_code_from_escape_sequence(const unsigned char* bytes, size_t count) {
    if (count == 0) return KEY_ESCAPE;
    if (bytes[0] == '[' && count >= 2) {
        if (bytes[1] == '[') return KEY_FUNCTION_LEAD;
        const unsigned char final = bytes[count - 1];
        if (final == '~') return code_of_tilde_key(first_parameter(bytes, count));
        return code_of_letter_key(final);
    }
    if (bytes[0] == 'O' && count >= 2) return code_of_letter_key(bytes[1]);
    return bytes[0];  // Alt with a key: the key's own character, as the Windows console gives it
}
