// The bytes lv's terminal writer (host/repaint.cpp) and ncurses' screen
// optimiser write for the same sequence of PC screens (.SCR snapshots), step by
// step, for one terminal type.
//   repaint-vs-ncurses TERM COLUMNS LINES NAME=FILE.SCR...
#define NCURSES_WIDECHAR 1
#include <fcntl.h>
#include <locale.h>
#include <ncursesw/curses.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cp437.h"
#include "repaint.h"
#include "screenfile.h"

using namespace lvhost;

namespace {

// PC attributes have blue in bit 0 and red in bit 2, terminal colours the reverse, so the table
// swaps those two bits: PC 1 (blue) becomes 4, while 2 and 5 stay.
const int pcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Flushed first, because lseek sees only what has reached the descriptor; the difference of two
// calls is the bytes written between them.
off_t position(FILE* f) {
    std::fflush(f);
    return lseek(fileno(f), 0, SEEK_CUR);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s TERM COLUMNS LINES NAME=FILE.SCR...\n", argv[0]);
        return 2;
    }
    const char* termName = argv[1];
    int termCols = std::atoi(argv[2]);
    // ncurses takes these two variables over the size in the terminal description, so they must be
    // set before newterm.
    setenv("COLUMNS", argv[2], 1);
    setenv("LINES", argv[3], 1);
    setlocale(LC_ALL, "C.UTF-8");
    std::vector<std::pair<std::string, Screen>> steps;
    for (int i = 4; i < argc; i++) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        Screen s;
        std::string error;
        // The npos test comes first: npos + 1 wraps to 0, and the whole argument would be taken as
        // the file name.
        if (eq == std::string::npos || !readScr(arg.substr(eq + 1), s, error)) {
            std::fprintf(stderr, "%s: %s\n", arg.c_str(), error.c_str());
            return 1;
        }
        steps.emplace_back(arg.substr(0, eq), s);
    }

    char outName[] = "/tmp/lvncurses.XXXXXX";
    int fd = mkstemp(outName);
    // The open descriptor keeps the unlinked file alive, so no return path has to remove it.
    unlink(outName);
    FILE* out = fdopen(fd, "w+");
    FILE* in = std::fopen("/dev/null", "r");
    SCREEN* scr = newterm(termName, out, in);
    if (!scr) {
        std::fprintf(stderr, "no terminal description for %s\n", termName);
        return 1;
    }
    start_color();
    if (COLORS < 16) {
        endwin();
        std::fprintf(stderr, "%s has %d colours: 16 are needed\n", termName, COLORS);
        return 1;
    }
    // Pair 0 is reserved for the default colours, hence the 1: pairs run from 1 to 256. Bit 3, the
    // intensity, passes unchanged beside the mapped three.
    for (int fg = 0; fg < 16; fg++)
        for (int bg = 0; bg < 16; bg++)
            init_pair(short(1 + fg * 16 + bg), short((fg & 8) | pcToAnsi[fg & 7]),
                      short((bg & 8) | pcToAnsi[bg & 7]));
    curs_set(0);
    refresh();

    Painter painter;
    // what lv takes from the terminal description (host/terminal.cpp)
    auto has = [](const char* name) {
        // tigetstr gives null for a capability the terminal lacks and -1 for a name that is no
        // string capability; it needs the terminal newterm set up.
        char* s = tigetstr(name);
        return s && s != (char*)-1;
    };
    painter.caps = TerminalCaps{has("ech"), has("el"), has("rep"), tigetflag("bce") > 0};
    std::string lvOut;
    long lvTotal = 0, ncTotal = 0;
    std::printf("%-14s %8s %8s %7s\n", "step", "lv", "ncurses", "lv/nc");
    for (size_t k = 0; k < steps.size(); k++) {
        const Screen& s = steps[k].second;
        lvOut.clear();
        painter.frame(lvOut, s.cells, s.rows, 80, termCols, ColourMode::Colour16, true, 0,
                      s.cursorRow * 80 + s.cursorColumn);
        off_t before = position(out);
        for (int r = 0; r < s.rows; r++)
            for (int c = 0; c < 80; c++) {
                uint8_t a = s.attr(r, c);
                // Bit 7 is blink here, so backgrounds are 0 to 7: attribute 9Eh gives foreground
                // 14, background 1, A_BLINK and pair 226.
                int fg = a & 15, bg = (a >> 4) & 7;
                wchar_t text[2] = {wchar_t(cp437Display(s.ch(r, c))), 0};
                cchar_t cc;
                setcchar(&cc, text, (a & 0x80) ? A_BLINK : A_NORMAL, short(1 + fg * 16 + bg), nullptr);
                mvadd_wch(r, c, &cc);
            }
        // The loop above only fills ncurses' window in memory; the differences from the previous
        // step are sent here.
        refresh();
        long nc = long(position(out) - before);
        long lv = long(lvOut.size());
        if (k > 0) {  // the first screen is the start, from a cleared terminal
            lvTotal += lv;
            ncTotal += nc;
        }
        std::printf("%-14s %8ld %8ld %7.2f\n", steps[k].first.c_str(), lv, nc, nc ? double(lv) / nc : 0.0);
    }
    endwin();
    delscreen(scr);
    // A ratio of the sums, not a mean of the steps' ratios, so large repaints weigh more.
    std::printf("%-14s %8ld %8ld %7.2f\n", "steps' total", lvTotal, ncTotal,
                ncTotal ? double(lvTotal) / ncTotal : 0.0);
    return 0;
}
