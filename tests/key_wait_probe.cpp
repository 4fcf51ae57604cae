// Test helper: waits for one key as the program does and reports, on
// standard output, whether the terminal's mode came back and how many
// bytes of the key were left unread. Exits with the key's code.
#include <termios.h>
#include <unistd.h>
#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "app/console.h"

int main() {
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY);
    termios before = {};
    tcgetattr(terminal, &before);
    std::printf("ready\n");
    std::fflush(stdout);
    const int code = wait_for_key();
    termios after = {};
    tcgetattr(terminal, &after);
    const bool restored = after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                          after.c_cc[VMIN] == before.c_cc[VMIN];
    // Whatever is still queued would have reached the shell.
    termios drain = after;
    drain.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    drain.c_cc[VMIN] = 0;
    drain.c_cc[VTIME] = 3;
    tcsetattr(terminal, TCSANOW, &drain);
    int left = 0;
    char byte = 0;
    while (read(terminal, &byte, 1) == 1) ++left;
    tcsetattr(terminal, TCSANOW, &after);
    std::printf("restored=%d left=%d\n", restored ? 1 : 0, left);
    std::fflush(stdout);
    return code;
}
