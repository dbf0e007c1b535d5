#include "bridge.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "console/keyboard.h"
#include "cp437.h"
#include "pc/keymap.h"
#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/services.h"

namespace lvhost {

namespace {

// Bytes read from the program before the bridge lets the PC's clock and keys in.
constexpr size_t READ_ROUND = 64 * 1024;

std::string realPath(const std::string& p) {
    char buf[PATH_MAX];
    if (!::realpath(p.c_str(), buf)) return "";
    return buf;
}

// Extended BIOS key words (AL 00h or E0h) by scan code: the terminal key and the
// modifiers the code itself says.
struct ExtKey {
    uint8_t scan;
    int key;  // a VTermKey, or -c for a character
    uint8_t mod;
};
constexpr uint8_t S = VTERM_MOD_SHIFT, C = VTERM_MOD_CTRL, A = VTERM_MOD_ALT;

const ExtKey extKeys[] = {
    // cursor and editing keys: plain, Ctrl, Alt
    {0x48, VTERM_KEY_UP, 0},     {0x50, VTERM_KEY_DOWN, 0},     {0x4B, VTERM_KEY_LEFT, 0},
    {0x4D, VTERM_KEY_RIGHT, 0},  {0x47, VTERM_KEY_HOME, 0},     {0x4F, VTERM_KEY_END, 0},
    {0x49, VTERM_KEY_PAGEUP, 0}, {0x51, VTERM_KEY_PAGEDOWN, 0}, {0x52, VTERM_KEY_INS, 0},
    {0x53, VTERM_KEY_DEL, 0},
    {0x8D, VTERM_KEY_UP, C},     {0x91, VTERM_KEY_DOWN, C},     {0x73, VTERM_KEY_LEFT, C},
    {0x74, VTERM_KEY_RIGHT, C},  {0x77, VTERM_KEY_HOME, C},     {0x75, VTERM_KEY_END, C},
    {0x84, VTERM_KEY_PAGEUP, C}, {0x76, VTERM_KEY_PAGEDOWN, C}, {0x92, VTERM_KEY_INS, C},
    {0x93, VTERM_KEY_DEL, C},
    {0x98, VTERM_KEY_UP, A},     {0xA0, VTERM_KEY_DOWN, A},     {0x9B, VTERM_KEY_LEFT, A},
    {0x9D, VTERM_KEY_RIGHT, A},  {0x97, VTERM_KEY_HOME, A},     {0x9F, VTERM_KEY_END, A},
    {0x99, VTERM_KEY_PAGEUP, A}, {0xA1, VTERM_KEY_PAGEDOWN, A}, {0xA2, VTERM_KEY_INS, A},
    {0xA3, VTERM_KEY_DEL, A},
    // keys with Alt (and Shift+Tab, Ctrl+Tab) the BIOS reports without a character
    {0x0F, VTERM_KEY_TAB, S},    {0x94, VTERM_KEY_TAB, C},      {0xA5, VTERM_KEY_TAB, A},
    {0x0E, VTERM_KEY_BACKSPACE, A}, {0x1C, VTERM_KEY_ENTER, A}, {0x01, VTERM_KEY_ESCAPE, A},
    {0xA6, VTERM_KEY_KP_ENTER, A},  {0x4A, VTERM_KEY_KP_MINUS, A}, {0x4E, VTERM_KEY_KP_PLUS, A},
    {0x37, VTERM_KEY_KP_MULT, A},   {0xA4, VTERM_KEY_KP_DIVIDE, A},
    {0x8E, VTERM_KEY_KP_MINUS, C},  {0x90, VTERM_KEY_KP_PLUS, C}, {0x96, VTERM_KEY_KP_MULT, C},
    {0x95, VTERM_KEY_KP_DIVIDE, C},
    {0x78, -'1', A}, {0x79, -'2', A}, {0x7A, -'3', A}, {0x7B, -'4', A}, {0x7C, -'5', A},
    {0x7D, -'6', A}, {0x7E, -'7', A}, {0x7F, -'8', A}, {0x80, -'9', A}, {0x81, -'0', A},
    {0x82, -'-', A}, {0x83, -'=', A},
};

// Function keys: F1-F10 from the scan code ranges, F11/F12 from their own.
bool functionKey(uint8_t scan, int& n, uint8_t& mod) {
    struct Range {
        uint8_t first, f11;
        uint8_t mod;
    };
    static const Range ranges[] = {{0x3B, 0x85, 0}, {0x54, 0x87, S}, {0x5E, 0x89, C}, {0x68, 0x8B, A}};
    for (const Range& r : ranges) {
        if (scan >= r.first && scan < r.first + 10) {
            n = scan - r.first + 1;
            mod = r.mod;
            return true;
        }
        if (scan == r.f11 || scan == r.f11 + 1) {
            n = 11 + scan - r.f11;
            mod = r.mod;
            return true;
        }
    }
    return false;
}

// The character Shift with the key of ASCII character c types ('1' -> '!').
int shiftedChar(uint8_t c) {
    uint8_t scan;
    bool shift;
    if (!keymap::charToKey(char(c), &scan, &shift) || shift) return c;
    uint8_t up = uint8_t(keymap::keyWord(scan, false, keymap::LSHIFT));
    return up >= 0x20 && up < 0x7F ? up : c;
}

uint8_t liveMods(uint16_t flags) {
    uint8_t m = 0;
    if (flags & (keymap::LSHIFT | keymap::RSHIFT)) m |= S;
    if (flags & keymap::CTRL) m |= C;
    if (flags & keymap::ALT) m |= A;
    return m;
}

void writeAllFd(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return;
        p += k;
        n -= size_t(k);
    }
}

}  // namespace

// libvterm's output (the keys' bytes), with the bridge as its user data.
struct BridgeCallbacks {
    static void output(const char* s, size_t len, void* user) {
        Bridge& b = *static_cast<Bridge*>(user);
        if (b.capture_) b.capture_->append(s, len);
        else b.outbox_.append(s, len);
    }
};

namespace {
// The program's BEL: the PC's beep, through the video BIOS as a DOS program
// sounds it.
void bell(void*) { bios::teletype(0x07); }
}  // namespace

Bridge::Bridge() {
    const char* shell = std::getenv("SHELL");
    std::ifstream list("/etc/shells");
    std::string line;
    while (std::getline(list, line))
        if (!line.empty() && line[0] == '/') {
            std::string p = realPath(line);
            if (!p.empty()) shells_.insert(p);
        }
    if (shell && *shell) {
        std::string p = realPath(shell);
        if (!p.empty()) shells_.insert(p);
    }
}

Bridge::~Bridge() {
    pid_t foreground = master_ >= 0 ? ::tcgetpgrp(master_) : -1;
    if (master_ >= 0) ::close(master_);  // the program's terminal hangs up
    if (pid_ > 0) {
        if (!ended_) ::kill(pid_, SIGHUP);
        // The shell's group (forkpty made it a session leader) and the terminal's
        // foreground group: a program that ignores the hang-up is ended after a
        // short grace, first asked to, then killed.
        pid_t groups[2] = {pid_, foreground > 0 && foreground != pid_ ? foreground : 0};
        auto alive = [&] {
            int st;
            if (!ended_ && ::waitpid(pid_, &st, WNOHANG) == pid_) ended_ = true;
            for (pid_t g : groups)
                if (g > 0 && ::kill(-g, 0) == 0) return true;
            return !ended_;
        };
        for (int sig : {0, SIGTERM, SIGKILL}) {
            if (sig)
                for (pid_t g : groups)
                    if (g > 0) ::kill(-g, sig);
            for (int i = 0; i < 50 && alive(); i++) ::usleep(10000);
        }
        if (!ended_) ::waitpid(pid_, nullptr, 0);
    }
    if (vt_) vterm_free(vt_);
}

bool Bridge::start(const std::string& shell, const std::string& command, int rows, int columns,
                   std::string& error) {
    rows_ = rows;
    columns_ = columns;
    std::string p = realPath(shell);
    if (!p.empty()) shells_.insert(p);
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, BridgeCallbacks::output, this);
    screen_.attach(vt_, bell, this);
    looks_.assign(size_t(rows * columns), CellLook{});

    winsize ws = {};
    ws.ws_row = uint16_t(rows);
    ws.ws_col = uint16_t(columns);
    int fd = -1;
    pid_t pid = ::forkpty(&fd, nullptr, nullptr, &ws);
    if (pid < 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // what the program sees: an xterm of the PC screen's size
        ::setenv("TERM", "xterm-256color", 1);
        ::unsetenv("LINES");
        ::unsetenv("COLUMNS");
        ::setenv("LORVANE", "1", 1);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU})
            ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execl(shell.c_str(), shell.c_str(), "-c", command.c_str(), static_cast<char*>(nullptr));
        std::string why = "lv: cannot run " + shell + ": " + std::strerror(errno) + "\r\n";
        writeAllFd(2, why.data(), why.size());
        ::_exit(127);
    }
    master_ = fd;
    pid_ = pid;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    return true;
}

void Bridge::writeRows() {
    if (!video_) return;
    int rows = std::min(rows_, screen_.rows()), cols = std::min(columns_, screen_.columns());
    for (int r = 0; r < rows; r++) {
        if (!screen_.dirty(r)) continue;
        const VtScreen::Cell* cells = screen_.row(r);
        uint8_t* p = video_ + 2 * r * columns_;
        CellLook* look = &looks_[size_t(r * columns_)];
        for (int c = 0; c < cols; c++, p += 2, look++) {
            const VtScreen::Cell& cell = cells[c];
            bool defaultFg = cell.fg == VtScreen::DEFAULT, defaultBg = cell.bg == VtScreen::DEFAULT;
            int fg = defaultFg ? 7 : cell.fg, bg = defaultBg ? 0 : cell.bg;
            bool bold = cell.looks & VtScreen::BOLD;
            bool reverse = ((cell.looks & VtScreen::REVERSE) != 0) != screen_.reversed();
            if (bold && fg < 8) fg |= 8;
            if (reverse) std::swap(fg, bg);
            uint8_t attr = uint8_t((bg << 4) | fg);
            uint8_t looks = 0;
            if (mono_) {
                // the monochrome attributes: normal, bright, reverse, underline
                if (reverse || (!defaultBg && bg != 0 && fg == 0)) attr = 0x70;
                else if (cell.looks & VtScreen::UNDERLINE) attr = uint8_t(0x01 | (bold ? 8 : 0));
                else attr = uint8_t(bold ? 0x0F : 0x07);
            } else {
                // the terminal's own colours where the program left them
                if (defaultFg) looks |= LOOK_DEFAULT_FG | (bold ? LOOK_BOLD : 0);
                if (defaultBg) looks |= LOOK_DEFAULT_BG;
                if (looks && reverse) looks |= LOOK_REVERSE;
            }
            if (cell.looks & VtScreen::UNDERLINE) looks |= LOOK_UNDERLINE;
            if (cell.looks & VtScreen::ITALIC) looks |= LOOK_ITALIC;
            if (cell.looks & VtScreen::STRIKE) looks |= LOOK_STRIKE;
            p[0] = cell.glyph;
            p[1] = attr;
            *look = CellLook{p[0], attr, looks};
        }
    }
    screen_.clean();
}

void Bridge::placeCursor() {
    bool block = screen_.cursorShape == VTERM_PROP_CURSORSHAPE_BLOCK;
    uint16_t shape = !screen_.cursorVisible ? 0x2000 : block ? 0x0007 : 0x0607;
    if (mono_ && screen_.cursorVisible) shape = block ? 0x000D : 0x0B0C;
    uint8_t page = pc::peekb(bda::SEG, BDA(activePage));
    if (shape != placedShape_) {
        bios::setCursorShape(shape);
        placedShape_ = shape;
    }
    int row = screen_.cursorRow, column = screen_.cursorColumn;
    if (row != placedRow_ || column != placedColumn_) {
        bios::setCursorPos(page, uint8_t(column < columns_ ? column : columns_ - 1), uint8_t(row));
        placedRow_ = row;
        placedColumn_ = column;
    }
}

void Bridge::readOutput(bool& busy) {
    char buf[16384];
    size_t total = 0;
    while (!hungUp_ && total < READ_ROUND) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            vterm_input_write(vt_, buf, size_t(n));
            total += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        hungUp_ = true;  // EIO: every holder of the program's side closed it
    }
    if (total > 0) {
        wroteSinceCheck_ = true;
        writeRows();
        busy = true;
    }
    placeCursor();
}

std::string Bridge::keyBytes(uint16_t word, uint16_t flags) {
    std::string out;
    capture_ = &out;
    uint8_t ascii = uint8_t(word), scan = uint8_t(word >> 8);
    VTermModifier live = VTermModifier(liveMods(flags));
    auto key = [&](int k, uint8_t mod) {
        if (k < 0) vterm_keyboard_unichar(vt_, uint32_t(-k), VTermModifier(mod));
        else vterm_keyboard_key(vt_, VTermKey(k), VTermModifier(mod));
    };
    if (scan == 0xE0 && ascii) {
        // keypad Enter and / (E0h prefix keys with a character)
        if (ascii == 0x0D) key(VTERM_KEY_KP_ENTER, 0);
        else if (ascii == 0x0A) key(VTERM_KEY_KP_ENTER, C);
        else key(-ascii, 0);
    } else if (ascii == 0 || (ascii == 0xE0 && scan != 0)) {  // (00E0h: an alpha typed on the keypad)
        int n;
        uint8_t mod;
        if (functionKey(scan, n, mod)) {
            key(VTERM_KEY_FUNCTION(n), mod);
        } else if (scan == 0x03) {
            out.push_back('\0');  // Ctrl+2: NUL
        } else {
            bool found = false;
            for (const ExtKey& e : extKeys)
                if (e.scan == scan) {
                    uint8_t m = e.mod;
                    // the BIOS does not tell Shift beside these keys: the shift
                    // state at the read does, as a DOS editor asks it
                    if (e.key >= VTERM_KEY_UP && e.key <= VTERM_KEY_PAGEDOWN) m |= live & S;
                    // Alt with a digit row key: the BIOS word is Shift's too
                    if (e.key < 0 && (live & S)) key(-shiftedChar(uint8_t(-e.key)), m);
                    else key(e.key, m);
                    found = true;
                    break;
                }
            if (!found && ascii == 0) {
                // Alt with a letter or punctuation key: the key's own character,
                // shifted when Shift is down (Esc then ':' is Alt+Shift+;)
                uint16_t plain = keymap::keyWord(scan, false, (live & S) ? keymap::LSHIFT : 0);
                uint8_t c = uint8_t(plain);
                if (c >= 0x20 && c < 0x7F) key(-c, A);
            }
        }
    } else if (ascii == 0x0D && scan == 0x1C) {
        key(VTERM_KEY_ENTER, 0);
    } else if (ascii == 0x0A && scan == 0x1C) {
        out.push_back('\n');  // Ctrl+Enter
    } else if (ascii == 0x08 && scan == 0x0E) {
        key(VTERM_KEY_BACKSPACE, 0);
    } else if (ascii == 0x7F && scan == 0x0E) {
        out.push_back('\b');  // Ctrl+Backspace, as xterm sends it
    } else if (ascii == 0x09 && scan == 0x0F) {
        key(VTERM_KEY_TAB, 0);
    } else if (ascii == 0x1B && scan == 0x01) {
        key(VTERM_KEY_ESCAPE, 0);
    } else if (ascii < 0x20 || ascii == 0x7F) {
        out.push_back(char(ascii));  // Ctrl with a letter or [ \ ] ^ _
    } else {
        // a character: code page 437 beyond ASCII as its Unicode character
        key(-int(ascii < 0x80 ? char32_t(ascii) : cp437ToUnicode(ascii)), 0);
    }
    capture_ = nullptr;
    return out;
}

namespace {
// Ticks without a pasted key after which a paste has ended: more than the
// slowest pace of the engine's paste (-P9, a step every 9 ticks).
constexpr uint16_t PASTE_QUIET_TICKS = 11;
uint16_t ticksNow() { return bda::peekLow(BDA(ticks)); }
}  // namespace

void Bridge::endPaste() {
    vterm_keyboard_end_paste(vt_);
    pasting_ = false;
    afterPastedEnter_ = false;
}

void Bridge::endPasteAfterQuiet() {
    if (pasting_ && uint16_t(ticksNow() - pasteTick_) >= PASTE_QUIET_TICKS) endPaste();
}

void Bridge::sendKeys(pc::sim::Machine& m, bool& busy) {
    for (;;) {
        // An empty buffer is seen in the BIOS data area, not with INT 16h: a BIOS
        // poll with nothing done since the last one is where the simulated PC
        // waits for the terminal until the next tick (with the key's bytes not
        // yet sent, and keys no PC key types dropped as typed into the viewer);
        // the bridge waits only in its time-slice release, where lv also watches
        // the program. Keys another program's INT 16h hook makes up without the
        // buffer are therefore not seen.
        if (!keyboard::keyInBuffer()) return;
        uint16_t waiting;
        if (!bios::keyWaiting(true, &waiting)) return;
        uint16_t word = bios::readKey(true);
        uint16_t flags = bios::shiftFlags();
        busy = true;
        if (!m.lastKeyTyped()) {
            // A word a program put into the buffer, not a key: the engine's Mark &
            // Paste. It goes to the program as a terminal's paste: one bracketed
            // paste when the program asked for them (vterm sends \e[200~ only
            // then), each line ended with Enter alone (the engine adds Home for
            // DOS editors that indent).
            if (!pasting_) {
                pasting_ = true;
                vterm_keyboard_start_paste(vt_);
            }
            pasteTick_ = ticksNow();
            bool home = (word >> 8) == 0x47 && (uint8_t(word) == 0 || uint8_t(word) == 0xE0);
            if (home && afterPastedEnter_) {
                afterPastedEnter_ = false;
                continue;
            }
            afterPastedEnter_ = word == 0x1C0D;
        } else if (pasting_) {
            endPaste();
        }
        outbox_ += keyBytes(word, flags);
    }
}

void Bridge::passThrough(const std::string& bytes) { outbox_ += bytes; }

void Bridge::mouse(int row, int column, uint16_t buttons, int wheel) {
    if (!vt_ || row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
    vterm_mouse_move(vt_, row, column, VTERM_MOD_NONE);
    static const uint16_t bits[3] = {1, 4, 2};  // libvterm's buttons 1 left, 2 middle, 3 right
    for (int i = 0; i < 3; i++)
        if ((buttons ^ lastButtons_) & bits[i]) vterm_mouse_button(vt_, i + 1, (buttons & bits[i]) != 0, VTERM_MOD_NONE);
    lastButtons_ = buttons;
    if (wheel) {
        vterm_mouse_button(vt_, wheel < 0 ? 4 : 5, true, VTERM_MOD_NONE);
        vterm_mouse_button(vt_, wheel < 0 ? 4 : 5, false, VTERM_MOD_NONE);
    }
}

void Bridge::flushOutbox() {
    while (!outbox_.empty() && !hungUp_) {
        ssize_t k = ::write(master_, outbox_.data(), outbox_.size());
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return;  // the program does not read now: the rest waits
        outbox_.erase(0, size_t(k));
    }
}

void Bridge::reap(bool wait) {
    if (ended_ || pid_ <= 0) return;
    int st;
    pid_t r = ::waitpid(pid_, &st, wait ? 0 : WNOHANG);
    if (r != pid_) return;
    ended_ = true;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 1;
}

namespace {

// A file of /proc, "" when it cannot be read: its process may end while it is
// read (a read then fails with ESRCH, which a stream would throw for).
std::string readProc(const std::string& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[1024];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(fd);
    return text;
}

std::string childrenFile(pid_t pid) {
    return "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
}

// Field 5 of /proc/PID/stat: the process group; -1 when the process is gone.
pid_t processGroup(pid_t pid) {
    std::string stat = readProc("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');  // the name may hold blanks and parentheses
    if (close == std::string::npos) return -1;
    char state;
    int ppid, pgrp;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) return -1;
    return pgrp;
}

}  // namespace

bool Bridge::shellInForeground() const {
    if (master_ < 0 || pid_ <= 0 || ended_) return false;
    pid_t group = ::tcgetpgrp(master_);
    if (group <= 0) return false;
    // Every process of the foreground group must be a shell: a shell that runs a
    // program without job control (sh -c "vi; ...") shares its group with it.
    std::vector<pid_t> todo{pid_};
    int shells = 0;
    for (size_t i = 0; i < todo.size() && i < 4096; i++) {
        pid_t p = todo[i];
        if (processGroup(p) == group) {
            std::string exe = realPath("/proc/" + std::to_string(p) + "/exe");
            if (exe.empty() || !shells_.count(exe)) return false;
            shells++;
        }
        std::istringstream children(readProc(childrenFile(p)));
        for (pid_t c; children >> c;) todo.push_back(c);
    }
    return shells > 0;
}

namespace {
std::string exeOf(pid_t pid) {
    char exe[PATH_MAX];
    ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe);
    return std::string(exe, n > 0 ? size_t(n) : 0);
}
}  // namespace

// With the program of each of the shell's children: a shell that forks (dash)
// runs the program in a child that is a copy of the shell until its exec.
std::string Bridge::foregroundLeader(pid_t group) const {
    std::string key = exeOf(group) + '|';
    std::istringstream children(readProc(childrenFile(pid_)));
    for (pid_t c; children >> c;) key += std::to_string(c) + '=' + exeOf(c) + ' ';
    return key;
}

void Bridge::updateInterpreter(pc::sim::Machine& m) {
    // On a change of the foreground group; after the program wrote, when the
    // group's leader runs another program now or the shell's children changed
    // (a program that a shell has just started, or exec'd, is found before what
    // it wrote is on the screen, so before the viewer can pop up over it); and a
    // few times a second, for the rest (a grandchild, say).
    pid_t group = ::tcgetpgrp(master_);
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    double t = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    bool wrote = wroteSinceCheck_;
    wroteSinceCheck_ = false;
    bool due = group != lastGroup_ || t - lastCheck_ >= 0.2;
    if (!due && !wrote) return;
    std::string leader = foregroundLeader(group);
    if (!due && leader == lastLeader_) return;
    lastGroup_ = group;
    lastLeader_ = leader;
    lastCheck_ = t;
    m.setApplicationInterpreter(shellInForeground());
}

void Bridge::drawAll(pc::sim::Machine& m) {
    uint16_t crt = pc::peekw(bda::SEG, BDA(crtPort));
    mono_ = crt == 0x3B4;
    uint32_t base = pc::sim::Machine::linear(mono_ ? 0xB000 : 0xB800, pc::peekw(bda::SEG, BDA(pageStart)));
    video_ = m.mem() + base;
    screen_.touchAll();
    writeRows();
    placedRow_ = placedColumn_ = -1;
    placedShape_ = 0xFFFF;
    placeCursor();
}

namespace {
// Bright backgrounds instead of blinking ones, as terminal programs use them.
void blinkOff() { bios::setBlinkBios(0); }
}  // namespace

void Bridge::changeRows(pc::sim::Machine& m, int rows) {
    // as a DOS program does it: the scan lines for the next mode set (VGA), the
    // mode set, the 8x8 font for 43 or 50 rows
    uint8_t mode = pc::peekb(bda::SEG, BDA(videoMode));
    bios::selectScanLines(rows == 43 ? 1 : 2);
    bios::setVideoMode(mode);
    if (rows != 25) bios::loadFont8x8();
    blinkOff();
    int got = m.rows();
    if (got == rows_) {
        drawAll(m);
        return;
    }
    rows_ = got;
    vterm_set_size(vt_, rows_, columns_);
    looks_.assign(size_t(rows_ * columns_), CellLook{});
    winsize ws = {};
    ws.ws_row = uint16_t(rows_);
    ws.ws_col = uint16_t(columns_);
    ::ioctl(master_, TIOCSWINSZ, &ws);  // the program hears of it (SIGWINCH)
    drawAll(m);
}

void Bridge::run(pc::sim::Machine& m) {
    blinkOff();
    drawAll(m);
    for (;;) {
        bool busy = false;
        if (wantRows_) {
            int rows = wantRows_;
            wantRows_ = 0;
            if (rows != rows_) changeRows(m, rows);
        }
        readOutput(busy);
        if (!ended_) updateInterpreter(m);
        sendKeys(m, busy);
        flushOutbox();
        reap(false);
        if (ended_ && !busy) {
            // what it wrote last is read before its end is shown
            bool more = false;
            readOutput(more);
            if (!more) break;
        }
        if (hungUp_ && !ended_ && !hangupSent_) {
            // it closed its terminal and runs on: the terminal is gone for it
            ::kill(pid_, SIGHUP);
            hangupSent_ = true;
        }
        endPasteAfterQuiet();
        dos::releaseTimeSlice();
    }
    video_ = nullptr;
    m.setApplicationInterpreter(false);
}

}  // namespace lvhost
