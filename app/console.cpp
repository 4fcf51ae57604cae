#include "app/console.h"

#include "app/key_codes.h"

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

const char* data_file_name(DataFile file) {
    switch (file) {
    case ALLELE_FILE: return "C:alledata.txt";
    case GENOTYPE_FILE: return "C:genedata.txt";
    default: return "C:priordis.txt";
    }
}

void prepare_standard_output() { _setmode(_fileno(stdout), _O_BINARY); }

int wait_for_key() {
    const HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return -1;
    DWORD savedMode = 0;
    if (!GetConsoleMode(input, &savedMode)) {
        CloseHandle(input);
        return -1;
    }
    // No line input, no echo, and no processed input, so Ctrl+C is the key 3.
    SetConsoleMode(input, savedMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
    int code = KEY_NONE;
    while (code == KEY_NONE) {
        INPUT_RECORD record;
        DWORD events = 0;
        if (!ReadConsoleInputA(input, &record, 1, &events)) {
            code = -1;
            break;
        }
        if (events == 1 && record.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
            code = key_code_from_console_event(key.bKeyDown != FALSE, key.wVirtualKeyCode,
                                               static_cast<unsigned char>(key.uChar.AsciiChar));
        }
    }
    SetConsoleMode(input, savedMode);
    CloseHandle(input);
    return code;
}

#else  // POSIX

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// How long the rest of an escape sequence may take to arrive. A terminal
// sends a key's sequence in one write, so this only tells a lone Escape.
constexpr int SEQUENCE_TIMEOUT_MS = 100;

// The terminal's mode before the wait, restored on the way out, also when a
// terminating signal arrives during the wait.
volatile sig_atomic_t restoreTerminal = -1;
termios savedMode;
const int TERMINATING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int TERMINATING_SIGNAL_COUNT = sizeof TERMINATING_SIGNALS / sizeof TERMINATING_SIGNALS[0];
struct sigaction previousActions[TERMINATING_SIGNAL_COUNT];

extern "C" void restore_terminal_and_end(int signalNumber) {
    if (restoreTerminal >= 0) tcsetattr(restoreTerminal, TCSANOW, &savedMode);
    // The handler was reset to the default on entry; the raised signal is
    // delivered as soon as this returns and ends the process as it would have.
    raise(signalNumber);
}

void install_signal_handlers() {
    for (int i = 0; i < TERMINATING_SIGNAL_COUNT; ++i) {
        sigaction(TERMINATING_SIGNALS[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler == SIG_IGN) continue;  // keep what nohup and the like asked for
        struct sigaction action = {};
        action.sa_handler = restore_terminal_and_end;
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&action.sa_mask);
        sigaction(TERMINATING_SIGNALS[i], &action, nullptr);
    }
}

void remove_signal_handlers() {
    for (int i = 0; i < TERMINATING_SIGNAL_COUNT; ++i) sigaction(TERMINATING_SIGNALS[i], &previousActions[i], nullptr);
}

// One byte, waiting at most `timeoutMs` (forever when negative); -1 if none.
int read_byte(int terminal, int timeoutMs) {
    if (timeoutMs >= 0) {
        pollfd ready = {terminal, POLLIN, 0};
        int result = 0;
        do result = poll(&ready, 1, timeoutMs);
        while (result < 0 && errno == EINTR);
        if (result <= 0) return -1;
    }
    unsigned char byte = 0;
    ssize_t got = 0;
    do got = read(terminal, &byte, 1);
    while (got < 0 && errno == EINTR);
    return got == 1 ? byte : -1;
}

int read_key(int terminal) {
    const int first = read_byte(terminal, -1);
    if (first < 0) return -1;
    if (first == KEY_ESCAPE) {
        // Take the whole sequence, so that none of it reaches the shell.
        unsigned char sequence[16];
        size_t count = 0;
        while (count < sizeof sequence && !escape_sequence_complete(sequence, count)) {
            const int next = read_byte(terminal, SEQUENCE_TIMEOUT_MS);
            if (next < 0) break;
            sequence[count++] = static_cast<unsigned char>(next);
        }
        return key_code_from_escape_sequence(sequence, count);
    }
    if (first >= 0xC0) {
        // A UTF-8 character: its lead byte is the code, its continuation bytes are taken too.
        const int continuation = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
        for (int i = 0; i < continuation && read_byte(terminal, SEQUENCE_TIMEOUT_MS) >= 0; ++i) {
        }
    }
    return first;
}

}  // namespace

const char* data_file_name(DataFile file) {
    switch (file) {
    case ALLELE_FILE: return "alledata.txt";
    case GENOTYPE_FILE: return "genedata.txt";
    default: return "priordis.txt";
    }
}

void prepare_standard_output() { signal(SIGPIPE, SIG_IGN); }

int wait_for_key() {
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return -1;
    termios mode;
    if (tcgetattr(terminal, &mode) != 0) {
        close(terminal);
        return -1;
    }
    savedMode = mode;
    // Raw for one key: no line editing, no echo, no signal keys (Ctrl+C is
    // the byte 3), no CR-to-LF translation (Enter is 13, as on Windows) and
    // no flow control.
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | IXANY | ISTRIP);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    restoreTerminal = terminal;
    install_signal_handlers();
    int code = -1;
    if (tcsetattr(terminal, TCSANOW, &mode) == 0) code = read_key(terminal);
    tcsetattr(terminal, TCSANOW, &savedMode);
    remove_signal_handlers();
    restoreTerminal = -1;
    close(terminal);
    return code;
}

#endif
