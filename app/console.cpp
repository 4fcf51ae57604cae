// The platform's side of the program: file look-up, terminals, signals and
// the console key wait, for Windows and for POSIX systems.
#include "app/console.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <initializer_list>

#include "app/key_codes.h"

namespace {

constexpr char KEY_PROMPT[] = "Press any key to close.";
// Blanks over the prompt, between two carriage returns.
constexpr char KEY_PROMPT_CLEAR[] = "\r                       \r";
static_assert(sizeof KEY_PROMPT == sizeof KEY_PROMPT_CLEAR - 2, "the clearing covers the prompt");

// Paths of files being written, deleted by the signal handler. Only the
// main thread changes the list, and only outside the simulation.
char unfinishedFiles[MAX_UNFINISHED_FILES][PATH_CAPACITY];
volatile sig_atomic_t unfinishedUsed[MAX_UNFINISHED_FILES];
bool interruptHandlersInstalled = false;

void remove_unfinished_files();

extern "C" void remove_unfinished_and_end(int signalNumber) {
    remove_unfinished_files();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void install_interrupt_handlers();

bool readable_file(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    // A folder opens on POSIX systems but cannot be read.
    std::fgetc(file);
    const bool readable = std::ferror(file) == 0;
    std::fclose(file);
    return readable;
}

}  // namespace

FILE* program_output() { return stdout; }

FILE* program_errors() { return stderr; }

bool stop_requested() { return false; }

const char* find_classic_data_file(DataFile file, char (&buffer)[PATH_CAPACITY]) {
    const char* classic = classic_data_file_name(file);
    if (readable_file(classic)) return classic;
    const char* plain = data_file_name(file);
    if (std::strcmp(plain, classic) != 0 && readable_file(plain)) return plain;
    if (program_folder(buffer) && std::strlen(buffer) + std::strlen(plain) < PATH_CAPACITY) {
        std::strcat(buffer, plain);
        if (readable_file(buffer)) return buffer;
    }
    return classic;
}

void remove_if_interrupted(const char* path) {
    install_interrupt_handlers();
    for (int i = 0; i < MAX_UNFINISHED_FILES; ++i) {
        if (unfinishedUsed[i]) continue;
        std::snprintf(unfinishedFiles[i], PATH_CAPACITY, "%s", path);
        unfinishedUsed[i] = 1;
        return;
    }
}

void keep_when_interrupted(const char* path) {
    for (int i = 0; i < MAX_UNFINISHED_FILES; ++i) {
        if (unfinishedUsed[i] && std::strcmp(unfinishedFiles[i], path) == 0) unfinishedUsed[i] = 0;
    }
}

int wait_for_key_prompting(bool prompt);

int wait_for_key_with_prompt() { return wait_for_key_prompting(true); }

int wait_for_key() { return wait_for_key_prompting(false); }

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

namespace {

void remove_unfinished_files() {
    for (int i = 0; i < MAX_UNFINISHED_FILES; ++i) {
        if (unfinishedUsed[i]) DeleteFileA(unfinishedFiles[i]);
    }
}

void install_interrupt_handlers() {
    if (interruptHandlersInstalled) return;
    interruptHandlersInstalled = true;
    std::signal(SIGINT, remove_unfinished_and_end);
    std::signal(SIGTERM, remove_unfinished_and_end);
    std::signal(SIGBREAK, remove_unfinished_and_end);
}

void write_console(const char* text) {
    const HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteConsoleA(output, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    CloseHandle(output);
}

}  // namespace

bool program_folder(char (&folder)[PATH_CAPACITY]) {
    const DWORD length = GetModuleFileNameA(nullptr, folder, static_cast<DWORD>(PATH_CAPACITY));
    if (length == 0 || length >= PATH_CAPACITY) return false;
    char* slash = std::strrchr(folder, '\\');
    char* forward = std::strrchr(folder, '/');
    if (forward != nullptr && (slash == nullptr || forward > slash)) slash = forward;
    if (slash == nullptr) return false;
    slash[1] = '\0';
    return true;
}

void prepare_standard_output() { _setmode(_fileno(stdout), _O_BINARY); }

bool is_terminal(FILE* stream) { return _isatty(_fileno(stream)) != 0; }

bool console_closes_with_program() {
    // Started by a double click or a drop onto the program, the console is
    // this process's alone and closes with it.
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

namespace {

bool has_wildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

std::string joined(const std::string& base, const std::string& name, char separator) {
    if (base.empty()) return name;
    const char last = base.back();
    return last == '\\' || last == '/' || last == ':' ? base + name : base + separator + name;
}

}  // namespace

std::vector<std::string> expand_wildcards(const std::string& pattern) {
    if (!has_wildcard(pattern)) return {pattern};
    const char separator = pattern.find('/') != std::string::npos && pattern.find('\\') == std::string::npos ? '/' : '\\';
    // The parts between separators; a drive or a leading separator starts the base.
    std::vector<std::string> parts;
    std::string base;
    size_t from = 0;
    if (pattern.size() >= 2 && pattern[1] == ':') {
        base = pattern.substr(0, 2);
        from = 2;
    }
    while (from < pattern.size() && (pattern[from] == '\\' || pattern[from] == '/')) base += pattern[from++];
    for (size_t at = from; at <= pattern.size(); ++at) {
        if (at == pattern.size() || pattern[at] == '\\' || pattern[at] == '/') {
            if (at > from) parts.push_back(pattern.substr(from, at - from));
            from = at + 1;
        }
    }
    std::vector<std::string> current = {base};
    for (const std::string& part : parts) {
        std::vector<std::string> next;
        for (const std::string& folder : current) {
            if (!has_wildcard(part)) {
                next.push_back(joined(folder, part, separator));
                continue;
            }
            std::vector<std::string> found;
            WIN32_FIND_DATAA entry;
            const HANDLE search = FindFirstFileA(joined(folder, part, separator).c_str(), &entry);
            if (search == INVALID_HANDLE_VALUE) continue;
            do {
                const std::string name = entry.cFileName;
                // Nests are folders.
                if (name == "." || name == ".." || !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
                found.push_back(joined(folder, name, separator));
            } while (FindNextFileA(search, &entry));
            FindClose(search);
            std::sort(found.begin(), found.end());
            next.insert(next.end(), found.begin(), found.end());
        }
        current = next;
    }
    // A pattern that matches nothing stays as given, and fails naming itself.
    if (current.empty()) return {pattern};
    return current;
}

int process_id() { return static_cast<int>(GetCurrentProcessId()); }

bool replace_file(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0) return true;
    errno = EACCES;
    return false;
}

int wait_for_key_prompting(bool prompt) {
    const HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return -1;
    DWORD savedMode = 0;
    if (!GetConsoleMode(input, &savedMode)) {
        CloseHandle(input);
        return -1;
    }
    if (prompt) write_console(KEY_PROMPT);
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
    if (prompt) write_console(KEY_PROMPT_CLEAR);
    return code;
}

bool threads_available() { return true; }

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
// Bytes of one escape sequence after the Escape: the longest a terminal
// sends for a key ("[24;5~", F12 with Ctrl) is 6; more are not a key's.
constexpr size_t ESCAPE_SEQUENCE_CAPACITY = 16;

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
        unsigned char sequence[ESCAPE_SEQUENCE_CAPACITY];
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

namespace {

void remove_unfinished_files() {
    for (int i = 0; i < MAX_UNFINISHED_FILES; ++i) {
        if (unfinishedUsed[i]) unlink(unfinishedFiles[i]);  // safe in a signal handler
    }
}

void install_interrupt_handlers() {
    if (interruptHandlersInstalled) return;
    interruptHandlersInstalled = true;
    for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        struct sigaction previous = {};
        sigaction(signalNumber, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;  // keep what nohup and the like asked for
        struct sigaction action = {};
        action.sa_handler = remove_unfinished_and_end;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

void write_all(int descriptor, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(descriptor, text, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace

bool program_folder(char (&folder)[PATH_CAPACITY]) {
    const ssize_t length = readlink("/proc/self/exe", folder, PATH_CAPACITY - 1);
    if (length <= 0) return false;
    folder[length] = '\0';
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr) return false;
    slash[1] = '\0';
    return true;
}

// A closed pipe, or a file past the size limit (ulimit -f), fails the write
// instead of ending the program: the run then says so, exits 1 and removes
// its unfinished files.
void prepare_standard_output() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

#if defined(__EMSCRIPTEN__)
// WebAssembly, under Node or in a page's worker, has no console of its own:
// it behaves as the native program does with none attached.
bool is_terminal(FILE*) { return false; }

// No threads: a page opened from disk cannot have the shared memory they need.
bool threads_available() { return false; }
#else
bool is_terminal(FILE* stream) { return isatty(fileno(stream)) != 0; }

bool threads_available() { return true; }
#endif

// A terminal outlives the program: nothing to keep open.
bool console_closes_with_program() { return false; }

// The shell has expanded the patterns already.
std::vector<std::string> expand_wildcards(const std::string& pattern) { return {pattern}; }

int process_id() { return static_cast<int>(getpid()); }

bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

int wait_for_key_prompting(bool prompt) {
#if defined(__EMSCRIPTEN__)
    (void)prompt;
    return -1;  // as with no terminal to open
#endif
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
    if (prompt) write_all(terminal, KEY_PROMPT);
    if (tcsetattr(terminal, TCSANOW, &mode) == 0) code = read_key(terminal);
    tcsetattr(terminal, TCSANOW, &savedMode);
    if (prompt) write_all(terminal, KEY_PROMPT_CLEAR);
    remove_signal_handlers();
    restoreTerminal = -1;
    close(terminal);
    return code;
}

#endif
