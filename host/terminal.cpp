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
#include "keydecoder.h"
#include "pc/memory.h"
#include "repaint.h"
#include "session.h"

namespace lvhost {

namespace {

using pc::sim::Machine;

constexpr double TICK_SECONDS = 65536.0 / 1193182.0;  // ~18.2 a second

const char MOUSE_ON[] = "\033[?1003h";
const char MOUSE_OFF[] = "\033[?1003l";

struct QuitRequested {};

struct Term {
    Machine* m = nullptr;
    TerminalOptions opt;
    bool active = false;       // curses is on
    bool colours16 = false;    // 16 foreground and background colours
    bool colours = false;
    // the screen is drawn by lv's own escape output; curses reads the keys and
    // draws only the too-small notice
    Painter painter;
    double lastTick = 0;
    double lastRender = 0;
    int mouseX = -1, mouseY = -1;
    uint16_t buttons = 0;
    size_t tonesHeard = 0;       // the PC's speaker tones the terminal rang for
    // lv --over
    Bridge* bridge = nullptr;
    // the terminal's input decoded, and a key with modifiers on its way
    KeyDecoder decoder;
    HeldKey held;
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
    return !term.colours || term.m->mem()[pc::sim::Machine::linear(bda::SEG, BDA(videoMode))] == 7;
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
    term.decoder.tooSmall = small;
    if (small) {
        showTooSmall(rows);
        return;
    }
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

// One get_wch's result as the decoder takes it.
KeyInput toInput(int kind, wint_t ch) {
    KeyInput in;
    if (kind == ERR) return in;
    in.value = uint32_t(ch);
    in.kind = kind == KEY_CODE_YES ? KeyInput::KEY : KeyInput::CHAR;
    if (in.kind == KeyInput::KEY) {
        const char* name = keyname(int(ch));
        in.name = name ? name : "";
    }
    return in;
}

enum class Wait { INPUT, AGAIN, BACK };  // BACK: to the machine (the program wrote, or no wait)

// One read of the terminal, waiting up to `wait` ms when the engine may wait
// (under --over also for the program's output).
Wait readTerminal(bool armed, bool mayWait, int wait, KeyInput& in) {
    wint_t ch;
    int kind;
    if (armed) {
        // curses may hold input read already; else wait for the terminal,
        // the program or the next tick
        timeout(0);
        kind = get_wch(&ch);
        if (kind == ERR) {
            if (!mayWait) return Wait::BACK;
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {term.bridge->masterFd(), POLLIN, 0}};
            if (poll(fds, 2, wait) <= 0) return Wait::AGAIN;
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) hangUp();
            return fds[1].revents ? Wait::BACK : Wait::AGAIN;
        }
    } else {
        timeout(wait);
        kind = get_wch(&ch);
    }
    if (kind == ERR) {
        if (!mayWait) return Wait::BACK;
        // a wait that ends at once, every time, is a terminal gone
        if (terminalGone()) hangUp();
        return Wait::AGAIN;
    }
    in = toInput(kind, ch);
    return Wait::INPUT;
}

// What waits in the terminal now, for the rest of an Esc sequence.
KeyInput readNow() {
    timeout(0);
    wint_t ch;
    int kind = get_wch(&ch);
    return toInput(kind, ch);
}

// Carries out one decoded action; true when it reached the machine.
bool dispatch(const KeyAction& a, bool armed) {
    switch (a.kind) {
    case KeyAction::PRESS: term.held.begin(a.key, sinkTo(*term.m)); return true;
    case KeyAction::PASS: passThrough(armed, a.bytes); return false;
    case KeyAction::QUIT: throw QuitRequested{};
    case KeyAction::MOUSE: mouseEvent(armed); return true;
    case KeyAction::RESIZE:
        if (term.bridge && term.opt.followSize) term.bridge->resizeTo(fittingRows(LINES));
        erase();
        cursesRefresh();
        render();
        return term.bridge != nullptr;  // the program's turn: it takes the new size
    }
    return false;
}

// Reads and sends terminal input until something reached the machine, or a tick
// is due (under --over also: the program wrote).
void idle() {
    Machine& m = *term.m;
    if (term.held.step(sinkTo(m))) return;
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
        KeyAction a;
        while (term.decoder.next(a))
            if (dispatch(a, armed)) return;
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
        KeyInput in;
        Wait w = readTerminal(armed, mayWait, wait, in);
        if (w == Wait::BACK) return;
        if (w == Wait::AGAIN) continue;
        term.decoder.feed(in);
        // Esc and what came at once with it: Alt with a key, or a sequence
        while (term.decoder.wantsMore()) term.decoder.feed(readNow());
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
        term.decoder.over = true;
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
