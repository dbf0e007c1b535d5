// A terminal program for the lv --over tests: draws a known screen (colours,
// characters beyond ASCII, the cursor on a word), then logs every byte it reads
// in raw mode to LOG.
//   termprobe LOG [app|paste]   app: cursor keys in application mode (DECCKM);
//                               paste: bracketed paste
// Keys: Ctrl+T writes "late output" a second later; Ctrl+Q exits with status 7.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

void put(const std::string& s) {
    size_t n = 0;
    while (n < s.size()) {
        ssize_t k = write(1, s.data() + n, s.size() - n);
        if (k <= 0) return;
        n += size_t(k);
    }
}

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    int log = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (log < 0) return 2;
    termios t;
    tcgetattr(0, &t);
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
    std::string screen = "\033[2J\033[H";
    if (argc > 2 && std::strcmp(argv[2], "app") == 0) screen += "\033[?1h";
    if (argc > 2 && std::strcmp(argv[2], "paste") == 0) screen += "\033[?2004h";
    screen +=
        "\033[31mred\033[0m \033[1;34mbright\033[0m \033[7mreverse\033[0m "
        "\033[38;5;196mpalette\033[0m \033[38;2;0;0;255mdirect\033[0m \033[42mgreenbg\033[0m "
        "\033[1;43mboldonbrown\033[0m \033[38;2;128;0;0mmaroon\033[0m\r\n"
        "\xC3\xA9 \xE2\x94\x80 \xE2\x98\xBA \xE6\x97\xA5 \xE2\x9C\x93 \xE2\x80\x9Cq\xE2\x80\x9D\r\n"
        "ready\r\n"
        "\033[6;1Hlookup: customer\033[6;9H";
    put(screen);
    double lateAt = 0;
    for (;;) {
        int wait = -1;
        if (lateAt > 0) {
            wait = int((lateAt - now()) * 1000);
            if (wait < 0) wait = 0;
        }
        pollfd p = {0, POLLIN, 0};
        int n = poll(&p, 1, wait);
        if (n == 0 && lateAt > 0) {
            lateAt = 0;
            put("\0337\033[10;1Hlate output\0338");
            continue;
        }
        if (n < 0) continue;
        char buf[256];
        ssize_t k = read(0, buf, sizeof buf);
        if (k <= 0) return 0;
        if (write(log, buf, size_t(k)) != k) return 3;
        for (ssize_t i = 0; i < k; i++) {
            if (buf[i] == 0x11) return 7;
            if (buf[i] == 0x14) lateAt = now() + 1.0;
        }
    }
}
