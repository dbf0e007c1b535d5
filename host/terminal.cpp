#include "terminal.h"

#define NCURSES_WIDECHAR 1
#include <locale.h>
#include <ncursesw/curses.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bridge.h"
#include "cp437.h"
#include "pc/keymap.h"
#include "pc/script.h"
#include "repaint.h"
#include "session.h"

namespace lvhost {

namespace {

using pc::sim::Machine;

// lv's own quit key (Ctrl+]): every other key goes to the engine, Ctrl+C included.
constexpr int QUIT_CHAR = 0x1D;
constexpr double TICK_SECONDS = 65536.0 / 1193182.0;  // ~18.2 a second

const char MOUSE_ON[] = "\033[?1003h";
const char MOUSE_OFF[] = "\033[?1003l";

struct QuitRequested {};

struct Press {
    uint8_t scan = 0;
    bool e0 = false;
    uint8_t mods = 0;
};


struct Term {
    Machine* m = nullptr;
    TerminalOptions opt;
    bool active = false;       // curses is on
    bool colours16 = false;    // 16 foreground and background colours
    bool colours = false;
    // the screen is drawn by lv's own escape output; curses reads the keys and
    // draws only the too-small notice
    Painter painter;
    bool tooSmall = false;
    double lastTick = 0;
    double lastRender = 0;
    int mouseX = -1, mouseY = -1;
    uint16_t buttons = 0;
    size_t tonesHeard = 0;       // the PC's speaker tones the terminal rang for
    // lv --over
    Bridge* bridge = nullptr;
    // a key with modifiers on its way (see press): 1 its make is due, 2 it is held
    int heldStage = 0;
    Press heldKey;
    bool prefix = false;         // Ctrl+] was pressed: the next key is lv's
};

volatile sig_atomic_t continued = 0;  // lv was stopped and goes on: draw it all again

Term term;

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void restoreTerminal() {
    if (!term.active) return;
    term.active = false;
    std::string out = term.painter.finish();
    ssize_t w = write(STDOUT_FILENO, out.data(), out.size());
    (void)w;
    if (term.opt.mouse) {
        ssize_t n = write(STDOUT_FILENO, MOUSE_OFF, sizeof MOUSE_OFF - 1);
        (void)n;
    }
    endwin();
}

void onContinue(int) { continued = 1; }

void onSignal(int sig) {
    restoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

bool monochrome() {
    return !term.colours || term.m->mem()[0x449] == 7;
}

ColourMode colourMode() {
    if (monochrome()) return ColourMode::Mono;
    return term.colours16 ? ColourMode::Colour16 : ColourMode::Colour8;
}

void writeAll(const std::string& s) {
    const char* p = s.data();
    size_t n = s.size();
    while (n > 0) {
        ssize_t k = write(STDOUT_FILENO, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return;
        p += k;
        n -= size_t(k);
    }
}

// Curses draws the screen as it believes it to be: make it clear the terminal
// first, and draw everything again after it.
void cursesRefresh() {
    clearok(curscr, TRUE);
    refresh();
    term.painter.invalidate();
}

void showTooSmall(int rows) {
    erase();
    char line[160];
    std::snprintf(line, sizeof line, "Lorvane needs a terminal of at least 80x%d characters;", rows);
    mvaddstr(0, 0, line);
    std::snprintf(line, sizeof line, "this one is %dx%d. Enlarge it, or press %s to quit.", COLS, LINES,
                  term.bridge ? "Ctrl+] q" : "Ctrl+]");
    mvaddstr(1, 0, line);
    curs_set(0);
    cursesRefresh();
}

// What the program under --over asked for its cells (its default colours,
// underline, italic), when it matches the screen.
const CellLook* programLooks(int rows, int cols) {
    if (!term.bridge) return nullptr;
    const std::vector<CellLook>& looks = term.bridge->looks();
    return looks.size() == size_t(rows * cols) ? looks.data() : nullptr;
}

void render() {
    Machine& m = *term.m;
    int rows = m.rows(), cols = m.columns();
    bool small = LINES < rows || COLS < cols;
    if (small) {
        showTooSmall(rows);
        term.tooSmall = true;
        return;
    }
    term.tooSmall = false;
    int cursor = 0;
    if (m.cursorVisible()) {
        uint16_t shape = m.cursorShape();
        int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
        cursor = end - start >= 3 ? 2 : 1;
    }
    std::string out;
    term.painter.frame(out, m.screenCells(), rows, cols, COLS, colourMode(), m.blinkEnabled(), cursor,
                       m.cursorCell(), programLooks(rows, cols));
    // the PC's beeps since the last frame ring the terminal's bell once
    if (m.tones.size() > term.tonesHeard) {
        term.tonesHeard = m.tones.size();
        out += '\a';
    }
    writeAll(out);
}

// Terminal key to PC key. Returns false for keys the PC has no key for.
bool fromKeyCode(int k, Press& p) {
    struct Map {
        int key;
        uint8_t scan;
        bool e0;
        uint8_t mods;
    };
    static const Map map[] = {
        {KEY_UP, 0x48, true, 0},      {KEY_DOWN, 0x50, true, 0},
        {KEY_LEFT, 0x4B, true, 0},    {KEY_RIGHT, 0x4D, true, 0},
        {KEY_HOME, 0x47, true, 0},    {KEY_END, 0x4F, true, 0},
        {KEY_PPAGE, 0x49, true, 0},   {KEY_NPAGE, 0x51, true, 0},
        {KEY_IC, 0x52, true, 0},      {KEY_DC, 0x53, true, 0},
        {KEY_SR, 0x48, true, script::LSHIFT},     {KEY_SF, 0x50, true, script::LSHIFT},
        {KEY_SLEFT, 0x4B, true, script::LSHIFT},  {KEY_SRIGHT, 0x4D, true, script::LSHIFT},
        {KEY_SHOME, 0x47, true, script::LSHIFT},  {KEY_SEND, 0x4F, true, script::LSHIFT},
        {KEY_SPREVIOUS, 0x49, true, script::LSHIFT}, {KEY_SNEXT, 0x51, true, script::LSHIFT},
        {KEY_SIC, 0x52, true, script::LSHIFT},    {KEY_SDC, 0x53, true, script::LSHIFT},
        {KEY_BTAB, 0x0F, false, script::LSHIFT},  {KEY_ENTER, 0x1C, true, 0},
        {KEY_BACKSPACE, 0x0E, false, 0},          {KEY_B2, 0x4C, false, 0},
        {KEY_A1, 0x47, false, 0},     {KEY_A3, 0x49, false, 0},
        {KEY_C1, 0x4F, false, 0},     {KEY_C3, 0x51, false, 0},
    };
    for (const Map& e : map)
        if (e.key == k) {
            p = Press{e.scan, e.e0, e.mods};
            return true;
        }
    if (k >= KEY_F(1) && k <= KEY_F(60)) {
        // xterm numbering: 12 keys each plain, Shift, Ctrl, Ctrl+Shift, Alt
        int n = k - KEY_F(1);
        static const uint8_t modsOf[5] = {0, script::LSHIFT, script::LCTRL,
                                          script::LCTRL | script::LSHIFT, script::LALT};
        int f = n % 12;
        p = Press{uint8_t(f < 10 ? 0x3B + f : 0x57 + f - 10), false, modsOf[n / 12]};
        return true;
    }
    // extended names of modified cursor keys: kUP5 is Ctrl+Up (modifier digit - 1:
    // 1 Shift, 2 Alt, 4 Ctrl)
    const char* name = keyname(k);
    if (!name || name[0] != 'k') return false;
    struct Ext {
        const char* base;
        uint8_t scan;
    };
    static const Ext ext[] = {{"UP", 0x48},  {"DN", 0x50},  {"LFT", 0x4B}, {"RIT", 0x4D},
                              {"HOM", 0x47}, {"END", 0x4F}, {"PRV", 0x49}, {"NXT", 0x51},
                              {"IC", 0x52},  {"DC", 0x53}};
    for (const Ext& e : ext) {
        size_t n = std::strlen(e.base);
        if (std::strncmp(name + 1, e.base, n) == 0 && name[n + 1] >= '2' && name[n + 1] <= '8' &&
            name[n + 2] == 0) {
            int bits = name[n + 1] - '1';
            uint8_t mods = 0;
            if (bits & 1) mods |= script::LSHIFT;
            if (bits & 2) mods |= script::LALT;
            if (bits & 4) mods |= script::LCTRL;
            p = Press{e.scan, true, mods};
            return true;
        }
    }
    return false;
}

bool fromChar(wint_t c, Press& p) {
    switch (c) {
    case 9: p = Press{0x0F}; return true;
    case 10:
    case 13: p = Press{0x1C}; return true;
    case 8:
    case 127: p = Press{0x0E}; return true;
    case 27: p = Press{0x01}; return true;
    case 0: p = Press{0x03, false, script::LCTRL}; return true;   // Ctrl+@ is Ctrl+2
    case 28: p = Press{0x2B, false, script::LCTRL}; return true;  // Ctrl+'\'
    case 30: p = Press{0x07, false, script::LCTRL}; return true;  // Ctrl+^ is Ctrl+6
    case 31: p = Press{0x0C, false, script::LCTRL}; return true;  // Ctrl+_ is Ctrl+-
    }
    if (c >= 1 && c <= 26) {
        uint8_t scan;
        bool shift;
        keymap::charToKey(char('a' + c - 1), &scan, &shift);
        p = Press{scan, false, script::LCTRL};
        return true;
    }
    if (c >= 0x20 && c < 0x7F) {
        uint8_t scan;
        bool shift;
        if (!keymap::charToKey(char(c), &scan, &shift)) return false;
        p = Press{scan, false, uint8_t(shift ? script::LSHIFT : 0)};
        return true;
    }
    return false;
}

// The engine's mouse always moves; the program under --over hears of it too
// while it runs (only what it asked for).
void mouseEvent(bool armed) {
    MEVENT ev;
    if (getmouse(&ev) != OK) return;
    Machine& m = *term.m;
    if (term.mouseX >= 0) {
        // a text cell is 8 mickeys wide and 16 high at the driver's default ratio
        int dx = (ev.x - term.mouseX) * 8, dy = (ev.y - term.mouseY) * 16;
        if (dx || dy) m.addMouseMotion(dx, dy);
    }
    term.mouseX = ev.x;
    term.mouseY = ev.y;
    struct Btn {
        mmask_t press, release;
        uint16_t bit;
    };
    static const Btn btns[] = {{BUTTON1_PRESSED, BUTTON1_RELEASED, 1},
                               {BUTTON3_PRESSED, BUTTON3_RELEASED, 2},
                               {BUTTON2_PRESSED, BUTTON2_RELEASED, 4}};
    for (const Btn& b : btns) {
        if (ev.bstate & b.press) term.buttons |= b.bit;
        if (ev.bstate & b.release) term.buttons &= uint16_t(~b.bit);
    }
    // the wheel moves by lines, as vertical motion
    if (ev.bstate & BUTTON4_PRESSED) m.addMouseMotion(0, -48);
    if (ev.bstate & BUTTON5_PRESSED) m.addMouseMotion(0, 48);
    m.setMouseButtons(term.buttons);
    if (armed) {
        int wheel = ev.bstate & BUTTON4_PRESSED ? -1 : ev.bstate & BUTTON5_PRESSED ? 1 : 0;
        term.bridge->mouse(ev.y, ev.x, term.buttons, wheel);
    }
}

// A key with modifiers as a person presses it, over three idle calls: the
// modifiers made now, the key's make at the next call, both broken at the one
// after, before the next key is read. So whoever waits sees the shift state
// before the key arrives (the Set Hot-Key dialog names the modifiers it sees
// then) and beside it while it is read (a program under --over asks it for Shift
// with the cursor keys).
void press(const Press& p) {
    Machine& m = *term.m;
    if (!p.mods) {
        pressKey(m, p.scan, p.e0, 0);
        return;
    }
    pressModifiers(m, p.mods);
    term.heldKey = p;
    term.heldStage = 1;
}

bool pendingOutput() {
    pollfd p = {term.bridge->masterFd(), POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// The terminal hung up (or went away) without a SIGHUP reaching lv, as when the
// session leader ignores it: reads fail at once from now on.
bool terminalGone() {
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Ends lv as a hangup does (see onSignal): the program's terminal hangs up too.
[[noreturn]] void hangUp() {
    onSignal(SIGHUP);
    _exit(128 + SIGHUP);
}

// Keys the PC has no key for go to the program unchanged, but only while the
// program runs: the viewer would not know them.
void passThrough(bool armed, const std::string& bytes) {
    if (armed) term.bridge->passThrough(bytes);
}

// Reads and sends terminal input until something reached the machine, or a tick
// is due (under --over also: the program wrote).
void idle() {
    Machine& m = *term.m;
    if (term.heldStage == 1) {
        // marked first: the hot key may pop the viewer up inside the key event,
        // and its first key wait lets the key go
        term.heldStage = 2;
        m.keyEvent(term.heldKey.scan, true, term.heldKey.e0);
        return;
    }
    if (term.heldStage == 2) {
        // its own call too: the next key comes after the engine saw the release
        term.heldStage = 0;
        releaseKey(m, term.heldKey.scan, term.heldKey.e0, term.heldKey.mods);
        return;
    }
    // the program (lv --over) waits for its output or keys beside the PC's
    bool armed = m.idleReleasesSlice && term.bridge && term.bridge->watching();
    // while the engine is busy the screen is drawn a few times a second only;
    // while the program writes, some 25 times a second
    double sinceRender = now() - term.lastRender;
    bool flooding = armed && sinceRender < 0.04 && pendingOutput();
    if (continued) {
        continued = 0;
        cursesRefresh();
    }
    if (!flooding && (m.idleMayBlock || sinceRender > 0.05)) {
        render();
        term.lastRender = now();
    }
    for (;;) {
        double t = now();
        int due = int((t - term.lastTick) / TICK_SECONDS);
        if (due > 0) {
            if (due > 18) {  // after a stop (suspended terminal): no burst of ticks
                due = 1;
                term.lastTick = t;
            } else {
                term.lastTick += due * TICK_SECONDS;
            }
            m.tick(due);
            return;
        }
        // a busy engine (a search walk, printing) only looks for input
        // time passing inside a long operation waits for the tick in real time
        bool mayWait = m.idleMayBlock || m.idleTimePasses;
        int wait = mayWait ? int((term.lastTick + TICK_SECONDS - t) * 1000) + 1 : 0;
        wint_t ch;
        int kind;
        if (armed) {
            // curses may hold input read already; else wait for the terminal,
            // the program or the next tick
            timeout(0);
            kind = get_wch(&ch);
            if (kind == ERR) {
                if (!mayWait) return;
                pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {term.bridge->masterFd(), POLLIN, 0}};
                if (poll(fds, 2, wait) <= 0) continue;
                if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) hangUp();
                if (fds[1].revents) return;
                continue;
            }
        } else {
            timeout(wait);
            kind = get_wch(&ch);
        }
        if (kind == ERR) {
            if (!mayWait) return;
            // a wait that ends at once, every time, is a terminal gone
            if (terminalGone()) hangUp();
            continue;
        }
        Press p;
        if (kind == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                if (term.bridge && term.opt.followSize) term.bridge->resizeTo(fittingRows(LINES));
                erase();
                cursesRefresh();
                render();
                if (term.bridge) return;  // the program's turn: it takes the new size
                continue;
            }
            if (ch == KEY_MOUSE) {
                mouseEvent(armed);
                return;
            }
            term.prefix = false;
            // under --over the keys still work (F10 closes the viewer, and the
            // screen may fit again)
            if ((term.tooSmall && !term.bridge) || !fromKeyCode(int(ch), p)) continue;
        } else {
            if (term.bridge && term.prefix) {
                // lv's own key after Ctrl+]: q quits, Ctrl+] sends itself
                term.prefix = false;
                if (ch == 'q' || ch == 'Q') throw QuitRequested{};
                if (ch == QUIT_CHAR) passThrough(armed, std::string(1, char(QUIT_CHAR)));
                continue;
            }
            if (ch == QUIT_CHAR && term.bridge) {
                term.prefix = true;
                continue;
            }
            if (ch == QUIT_CHAR) throw QuitRequested{};
            if (term.tooSmall && !term.bridge) {
                if (ch == 'q' || ch == 'Q') throw QuitRequested{};
                continue;
            }
            if (ch == 27) {
                // Esc then a key at once: the terminal's way of sending Alt+key
                timeout(0);
                wint_t next;
                int k2 = get_wch(&next);
                Press alt;
                if (k2 == OK && (next == '[' || next == 'O')) {
                    // a sequence the terminal description does not know: the
                    // application keypad's keys, else dropped up to its final byte
                    // rather than typed as Alt+[ and more
                    bool ss3 = next == 'O';
                    std::string seq = std::string("\033") + char(next);
                    for (int n = 0; n < 16 && get_wch(&next) == OK; n++) {
                        appendUtf8(seq, char32_t(next));
                        if (ss3 && n == 0) {
                            static const char pad[] = "MkmjopqrstuvwxynM";
                            static const Press padKey[] = {
                                {0x1C, true}, {0x4E}, {0x4A}, {0x37}, {0x35, true},
                                {0x52}, {0x4F}, {0x50}, {0x51}, {0x4B}, {0x4C},
                                {0x4D}, {0x47}, {0x48}, {0x49}, {0x53}};
                            for (int j = 0; j < 16; j++)
                                if (wint_t(pad[j]) == next) {
                                    pressKey(m, padKey[j].scan, padKey[j].e0, 0);
                                    return;
                                }
                        }
                        if (next >= 0x40 && next <= 0x7E && (n > 0 || ss3)) break;
                    }
                    passThrough(armed, seq);
                    continue;
                }
                if (k2 == OK && next != 27 && fromChar(next, alt)) {
                    alt.mods |= script::LALT;
                    // Alt with a capital is Alt with the letter for the engine;
                    // a program under --over is told Shift too
                    if (next >= 'A' && next <= 'Z' && !term.bridge) alt.mods &= uint8_t(~script::LSHIFT);
                    press(alt);
                    return;
                }
                if (k2 == OK && next >= 0x80) {
                    std::string seq = "\033";
                    appendUtf8(seq, char32_t(next));
                    passThrough(armed, seq);
                    continue;
                }
                if (k2 == KEY_CODE_YES && fromKeyCode(int(next), alt)) {
                    alt.mods |= script::LALT;
                    press(alt);
                    return;
                }
                if (k2 != ERR) unget_wch(next);
            }
            if (!fromChar(ch, p)) {
                if (ch >= 0x80) {
                    std::string text;
                    appendUtf8(text, char32_t(ch));
                    passThrough(armed, text);
                }
                continue;
            }
        }
        press(p);
        return;
    }
}

void startCurses() {
    setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    term.colours = has_colors();
    if (term.colours) {
        start_color();
        term.colours16 = COLORS >= 16;
    }
    auto code = [](const char* name, const char* fallback) {
        char* s = tigetstr(name);
        return std::string(s && s != (char*)-1 ? s : fallback);
    };
    term.painter.codes = CursorCodes{code("civis", "\033[?25l"), code("cnorm", "\033[?25h"),
                                     code("cvvis", "\033[?25h")};
    auto has = [](const char* name) {
        char* s = tigetstr(name);
        return s && s != (char*)-1;
    };
    term.painter.caps = TerminalCaps{has("ech"), has("el"), has("rep"), tigetflag("bce") > 0};
    // curses clears the terminal now, not at the first key read
    refresh();
    term.painter.invalidate();
    if (term.opt.mouse) {
        mouseinterval(0);
        mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
        std::fputs(MOUSE_ON, stdout);
        std::fflush(stdout);
    }
    term.active = true;
}

// The last screen as text with SGR colours, as DOS leaves a program's screen.
void printLastScreen() {
    Machine& m = *term.m;
    Screen s = snapshot(m);
    auto plain = [&](int r, int c) {
        uint8_t ch = s.ch(r, c), a = s.attr(r, c);
        return (ch == ' ' || ch == 0 || ch == 0xFF) && (a == 0x07 || a == 0x00);
    };
    int lastRow = s.cursorRow < s.rows ? s.cursorRow : s.rows - 1;
    for (int r = 0; r < s.rows; r++)
        for (int c = 0; c < 80; c++)
            if (!plain(r, c) && r > lastRow) lastRow = r;
    ColourMode mode = colourMode();
    bool blink = m.blinkEnabled();
    int cols = m.columns();
    const CellLook* looks = programLooks(m.rows(), cols);
    std::string out;
    for (int r = 0; r <= lastRow; r++) {
        int end = 80;
        while (end > 0 && plain(r, end - 1)) end--;
        Pen pen;
        for (int c = 0; c < end; c++) {
            Pen want = cellPen(s.ch(r, c), s.attr(r, c), looks && c < cols ? looks + r * cols + c : nullptr,
                               mode, blink);
            out += sgrChange(pen, want);
            pen = want;
            appendUtf8(out, cp437Display(s.ch(r, c)));
        }
        out += sgrChange(pen, Pen{}) + "\n";
    }
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

// lv --over: the engine goes resident, then the program runs under it until it
// ends; lv ends with its exit status.
int runOver(const TerminalOptions& options) {
    Machine& m = *term.m;
    int code = 0;
    std::string error;
    Bridge bridge;
    try {
        code = m.runProgram();
        if (!m.resident()) {
            // the engine's message (its usage, an error) stays on the screen
            m.idle = nullptr;
            restoreTerminal();
            printLastScreen();
            std::fprintf(stderr, "lv: Lorvane did not stay resident; %s was not started\n",
                         options.over.c_str());
            return code ? code : 1;
        }
        if (!bridge.start(options.shell, options.over, m.rows(), m.columns(), error)) {
            m.idle = nullptr;
            restoreTerminal();
            std::fprintf(stderr, "lv: %s\n", error.c_str());
            return 1;
        }
        term.bridge = &bridge;
        m.startApplication("LVTERM", [&bridge](Machine& pcm) { bridge.run(pcm); });
        while (m.runApplication() != pc::sim::AppState::Ended) {
        }
        code = bridge.exitStatus();
    } catch (QuitRequested&) {
        code = 130;
    } catch (...) {
        m.idle = nullptr;
        term.bridge = nullptr;
        restoreTerminal();
        throw;
    }
    bool failed = bridge.ended() && code != 0;
    m.idle = nullptr;
    term.bridge = nullptr;
    restoreTerminal();
    if (failed) {
        // what it said before it failed (a command not found, say) stays readable
        printLastScreen();
        std::fprintf(stderr, "lv: %s ended with status %d\n", options.over.c_str(), code);
    }
    return code;
}

}  // namespace

int fittingRows(int terminalRows) { return terminalRows >= 50 ? 50 : terminalRows >= 43 ? 43 : 25; }

int runInTerminal(const pc::sim::Config& config, const TerminalOptions& options) {
    term = Term{};
    term.opt = options;
    Machine& m = Machine::current();
    m.reset(config);
    term.m = &m;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE})
        signal(sig, onSignal);
    signal(SIGCONT, onContinue);
    startCurses();
    term.lastTick = now();
    m.idle = idle;
    int code = 0;
    if (!options.over.empty()) return runOver(options);
    try {
        if (options.keyTest) runKeyTest(m);
        code = m.runProgram();
        if (m.resident() || options.prompt) {
            // the prompt runs until EXIT; the hot key pops the engine up over it
            render();
            m.startApplication(pc::sim::App::Prompt);
            m.runApplication();
        }
    } catch (QuitRequested&) {
        code = 130;
    } catch (...) {
        m.idle = nullptr;
        restoreTerminal();
        throw;
    }
    m.idle = nullptr;
    restoreTerminal();
    printLastScreen();
    return code;
}

}  // namespace lvhost
