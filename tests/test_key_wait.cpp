// The final key wait in a real pseudo-terminal, with real bytes: the codes,
// no echo, nothing left over for the shell, the terminal's mode restored
// (also when a signal ends the wait), and the program itself ending on a key.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

struct PtyChild {
    pid_t pid;
    int master;
};

// Starts `program` in `folder` as the leader of a new session whose
// controlling terminal is a fresh pseudo-terminal; standard input is
// /dev/null, so only a read of the terminal itself can see the key.
PtyChild spawn_in_pty(const std::string& program, const std::string& folder,
                      const std::vector<std::string>& arguments = {}, const char* outputPath = nullptr) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return PtyChild{-1, -1};
    const std::string slaveName = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int slave = open(slaveName.c_str(), O_RDWR);
        ioctl(slave, TIOCSCTTY, 0);
        const int input = open("/dev/null", O_RDONLY);
        dup2(input, 0);
        dup2(outputPath != nullptr ? open(outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0644) : slave, 1);
        dup2(slave, 2);
        close(master);
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return PtyChild{pid, master};
}

// Reads what the child writes until `wanted` appears; false on timeout.
bool read_until(int master, std::string& output, const std::string& wanted, int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output.find(wanted) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd ready = {master, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[512];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return output.find(wanted) != std::string::npos;
        output.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

bool terminal_is_raw(int master) {
    termios mode = {};
    return tcgetattr(master, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == 0;
}

// Waits until the child has switched the terminal to raw mode, so that the
// bytes written next cannot be echoed by the line discipline.
bool wait_for_raw_mode(int master, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!terminal_is_raw(master)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int wait_for_exit(pid_t pid, int& status, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return 0;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void write_all(int master, const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(KeyWait, ReturnsTheKeyCodeWithoutEchoOrLeftovers) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    const Case cases[] = {
        {"a letter", "q", 'q'},
        {"Enter is CR", "\r", 13},
        {"Ctrl+C is a key", "\x03", 3},
        {"up arrow", "\x1b[A", 224},
        {"application-mode left arrow", "\x1bOD", 224},
        {"Ctrl+Right", "\x1b[1;5C", 224},
        {"Delete", "\x1b[3~", 224},
        {"F1", "\x1bOP", 0},
        {"F5", "\x1b[15~", 0},
        {"F12", "\x1b[24~", 224},
        {"lone Escape", "\x1b", 27},
        {"Alt+x", "\x1bx", 'x'},
        {"a two-byte UTF-8 letter", "\xc3\xa9", 0xC3},
    };
    const std::string folder = make_scratch_folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PtyChild child = spawn_in_pty(KEY_WAIT_PROBE, folder);
        ASSERT_GE(child.pid, 0);
        std::string output;
        ASSERT_TRUE(read_until(child.master, output, "ready\r\n")) << output;
        ASSERT_TRUE(wait_for_raw_mode(child.master));
        write_all(child.master, c.bytes);
        // Nothing is echoed and the whole sequence is consumed.
        EXPECT_TRUE(read_until(child.master, output, "left=")) << output;
        read_until(child.master, output, "\r\n", 1000);
        int status = 0;
        ASSERT_EQ(wait_for_exit(child.pid, status), 0);
        EXPECT_EQ(output, "ready\r\nrestored=1 left=0\r\n");
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        close(child.master);
    }
}

TEST(KeyWait, ASignalDuringTheWaitRestoresTheTerminal) {
    const std::string folder = make_scratch_folder();
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        const PtyChild child = spawn_in_pty(KEY_WAIT_PROBE, folder);
        std::string output;
        ASSERT_TRUE(read_until(child.master, output, "ready\r\n"));
        ASSERT_TRUE(wait_for_raw_mode(child.master));
        kill(child.pid, signalNumber);
        int status = 0;
        ASSERT_EQ(wait_for_exit(child.pid, status), 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        termios mode = {};
        ASSERT_EQ(tcgetattr(child.master, &mode), 0);
        EXPECT_NE(mode.c_lflag & ICANON, 0u);
        EXPECT_NE(mode.c_lflag & ECHO, 0u);
        EXPECT_NE(mode.c_lflag & ISIG, 0u);
        close(child.master);
    }
}

TEST(KeyWait, TheProgramEndsOnAKeyAfterItsReport) {
    const std::string folder = make_scratch_folder();
    write_nest(folder, tiny_nest());  // no warnings between its first line and the countdown
    const PtyChild child = spawn_in_pty(NESTPROP_PROGRAM, folder);
    std::string output;
    ASSERT_TRUE(read_until(child.master, output, "95 CI  H =")) << output;
    ASSERT_TRUE(wait_for_raw_mode(child.master));
    EXPECT_EQ(output.find("Data read in.\r\n 100  99  98"), 0u) << output;
    write_all(child.master, "q");
    int status = 0;
    ASSERT_EQ(wait_for_exit(child.pid, status), 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 'q');
    close(child.master);
}

constexpr char PROMPT[] = "Press any key to close.";
constexpr char PROMPT_CLEARED[] = "Press any key to close.\r                       \r";

TEST(KeyWait, ThePromptShowsOnTheTerminalAndIsClearedAfterTheKey) {
    const std::string folder = make_scratch_folder();
    write_nest(folder, NestTexts{"0", "10 12 3", uniform_prior_text()});
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool redirected;  // standard output to a file, the terminal still the console
    };
    const Case cases[] = {
        {"the classic run", {}, false},
        {"the classic run with its output in a file", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string outputPath = folder + "/output";
        const PtyChild child = spawn_in_pty(NESTPROP_PROGRAM, folder, c.arguments, c.redirected ? outputPath.c_str() : nullptr);
        std::string terminal;
        ASSERT_TRUE(read_until(child.master, terminal, PROMPT)) << terminal;
        ASSERT_TRUE(wait_for_raw_mode(child.master));
        write_all(child.master, "k");
        EXPECT_TRUE(read_until(child.master, terminal, PROMPT_CLEARED)) << terminal;
        int status = 0;
        ASSERT_EQ(wait_for_exit(child.pid, status), 0);
        ASSERT_TRUE(WIFEXITED(status));
        // The classic run ends with the key's code; a study run with its own status.
        EXPECT_EQ(WEXITSTATUS(status), c.arguments.empty() ? 'k' : 0);
        // The report comes first, the prompt after it, cleared, and nothing follows.
        const size_t prompt = terminal.find(PROMPT);
        EXPECT_EQ(terminal.substr(prompt), PROMPT_CLEARED);
        if (c.redirected) {
            const std::string output = read_file(outputPath);
            EXPECT_EQ(output.find(PROMPT), std::string::npos);
            EXPECT_EQ(output.substr(output.size() - 21), "95 CI  H =    0.9800\n");
        } else {
            EXPECT_NE(terminal.rfind("95 CI  H =    0.9800\r\n", prompt), std::string::npos) << terminal;
        }
        close(child.master);
    }
}

// A study run on a terminal never waits: the terminal outlives it. (Only a
// Windows console that closes with the program is kept open by a wait.)
TEST(KeyWait, StudyRunsDoNotWaitOnATerminal) {
    const std::string folder = make_scratch_folder();
    write_nest(folder, NestTexts{"0", "10 12 3", uniform_prior_text()});
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--seed", "3", "."}, {"--no-wait", "--seed", "3", "."},
          {"--quiet", "--seed", "3", "."}}) {
        SCOPED_TRACE(arguments[0]);
        const PtyChild child = spawn_in_pty(NESTPROP_PROGRAM, folder, arguments);
        int status = 0;
        ASSERT_EQ(wait_for_exit(child.pid, status), 0);  // no key is ever sent
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::string terminal;
        read_until(child.master, terminal, PROMPT, 200);
        EXPECT_EQ(terminal.find(PROMPT), std::string::npos);
        close(child.master);
    }
}

TEST(KeyWait, SeveralNestsShowTheirProgressOnATerminalOnly) {
    const std::string folder = make_scratch_folder();
    write_nest(folder + "/a", tiny_nest());
    write_nest(folder + "/b", tiny_nest());
    const PtyChild child = spawn_in_pty(NESTPROP_PROGRAM, folder, {"--no-wait", "--quiet", "--seed", "4", "a", "b"});
    int status = 0;
    ASSERT_EQ(wait_for_exit(child.pid, status), 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string terminal;
    const std::string cleared = "\r" + std::string(60, ' ') + "\r";
    read_until(child.master, terminal, cleared, 2000);
    EXPECT_EQ(terminal.find("\r0 of 2 nests done   "), 0u) << terminal;
    // The line is cleared at the end.
    EXPECT_EQ(terminal.substr(terminal.size() - cleared.size()), cleared);
    close(child.master);
    // Detached, with standard error a file: no progress line.
    const ProgramRun run = run_program(NESTPROP_PROGRAM, folder, {"--quiet", "--seed", "4", "a", "b"});
    EXPECT_EQ(run.errors, "");
}

}  // namespace
