// lv --over on the simulated PC: a real program in a pseudo-terminal as the
// application under the resident engine (our termprobe, and /bin/sh).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <time.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bridge.h"
#include "common/settings.h"
#include "helpdb/search.h"
#include "helpdb/viewstate.h"
#include "pc/keymap.h"
#include "pc/memory.h"
#include "pc/pc.h"
#include "resident_fixture.h"

#ifndef TERMPROBE
#error "TERMPROBE: the path of the test program"
#endif

namespace {

using namespace resident_test;

// Set 1 make codes, as a PC keyboard sends them.
constexpr uint8_t F7 = 0x41, T = 0x14, Q = 0x10;
// The lines of the test entry. Their order matters: auto lookup expects "customer" at index 3, and
// Mark and Paste takes the first three from the top.
const std::vector<std::string> LINES = {"first line", "second line", "third", "customer"};

// Real seconds, not the PC's simulated ticks, because the program in the pseudo-terminal runs in
// real time. The monotonic clock keeps a change of the system time from stretching or cutting a
// wait.
double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Makes control bytes readable in failure messages: ESC [ A becomes \e[A, and 0x7F becomes \x7F.
// The loop variable is unsigned so that a byte such as 0xC3 prints as two hex digits and not
// sign-extended.
std::string escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == 0x1B) out += "\\e";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c >= 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else out += char(c);
    }
    return out;
}

// Tests pair the simulated PC with a real child process, so conditions are reached by calling
// pump() and not by counting ticks. Tests that loop over cases call TearDown() and SetUp()
// themselves to give the next case a fresh PC and program.
class OverTest : public ResidentFixture {
protected:
    // Null until start(). The fixture owns it, while the application running on the PC holds a
    // bare pointer to it.
    std::unique_ptr<lvhost::Bridge> bridge;
    // The file where the probe records the bytes it reads; its path goes to the probe as the first
    // argument, and logged() reads it back.
    fs::path log;

    void SetUp() override {
        ResidentFixture::SetUp();
        writeLines(LINES);
        log = dir / "keys.log";
    }
    // The order is needed because the application's function uses the bridge through a bare
    // pointer: destroying the bridge first would leave that pointer dangling while the application
    // still exists.
    void TearDown() override {
        ResidentFixture::TearDown();  // drops the application first
        bridge.reset();
    }

    // LV resident, then `command` through /bin/sh in the pseudo-terminal.
    void start(const std::string& command) {
        ASSERT_EQ(load(), 0);
        ASSERT_TRUE(m().resident());
        bridge = std::make_unique<lvhost::Bridge>();
        std::string error;
        // The pseudo-terminal gets the PC's size at the start, which is why stty size in the
        // program prints "25 80" on a 25-row screen.
        ASSERT_TRUE(bridge->start("/bin/sh", command, m().rows(), m().columns(), error)) << error;
        // The lambda captures this pointer and not `this` or the unique_ptr, so ownership stays
        // with the fixture.
        lvhost::Bridge* b = bridge.get();
        m().startApplication("LVTERM", [b](Machine& pcm) { b->run(pcm); });
    }
    void startProbe(const char* mode = "") {
        // The shell splits this string, so the two paths must hold no blanks. An empty mode leaves
        // a trailing blank, which the shell drops; "app" or "paste" becomes the second argument.
        start(std::string(TERMPROBE) + " " + log.string() + " " + mode);
        // Waiting for "ready" keeps a test from sending keys before the probe has set up its
        // terminal and can read them.
        ASSERT_TRUE(pump([&] { return onScreen("ready"); })) << screenText();
    }

    // Runs the PC a tick at a time, waiting for the program between runs, until
    // `done` (false after `seconds` or when the application ended first).
    bool pump(const std::function<bool()>& done, double seconds = 10) {
        double end = now() + seconds;
        while (now() < end) {
            AppState s = run(1);
            // The condition is tested before the end of the application, so one that comes true in
            // the last tick still counts as reached.
            if (done()) return true;
            if (s == AppState::Ended) return false;
            // While scripted keys are waiting, the ticks follow each other without a pause.
            // Otherwise poll sleeps up to 5 ms for output from the program, which avoids a busy
            // loop; its result doesn't matter, since the next run reads what has come.
            if (actions.empty()) {
                pollfd p = {bridge->masterFd(), POLLIN, 0};
                poll(&p, 1, 5);
            }
        }
        // One last look, for a condition that came true as the time ran out.
        return done();
    }
    // The condition is never true, so this runs for the full time unless the application ends.
    // Tests use it to give unwanted output time to show up.
    void pumpFor(double seconds) {
        pump([] { return false; }, seconds);
    }
    // Reads the whole file again on each call, so a caller sees what the probe has written so far;
    // a file that can't be opened gives an empty string.
    std::string logged() const {
        std::ifstream f(log, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    std::string screenText() const {
        std::string s;
        for (int r = 0; r < m().rows(); ++r) s += row(r) + "\n";
        return s;
    }
    // A cell is two bytes: part 0 is the character, part 1 the attribute. On 80 columns cell(5, 8,
    // 1) is byte 2 * (5 * 80 + 8) + 1 = 817.
    uint8_t cell(int r, int c, int part) const {
        return m().screenCells()[size_t(2 * (r * m().columns() + c) + part)];
    }
    // A key with its modifiers, every make and break at an idle call of its own.
    void press(uint8_t scan, bool e0, std::vector<uint8_t> mods = {}) {
        // Modifiers go down before the key and come up after it in reverse order, so the key's
        // make and break both fall while they are held. The E0 prefix applies to the key alone.
        // Callers then pump until the events are taken.
        for (uint8_t k : mods) event(k, true);
        event(scan, true, e0);
        event(scan, false, e0);
        for (auto k = mods.rbegin(); k != mods.rend(); ++k) event(*k, false);
    }
    void type(const std::string& text) {
        for (char c : text) {
            // Enter is the default because '\r' skips the charToKey lookup; for other characters
            // the lookup overwrites both the scan code and the shift flag.
            uint8_t scan = ENTER;
            bool shift = false;
            if (c != '\r') ASSERT_TRUE(keymap::charToKey(c, &scan, &shift));
            press(scan, false, shift ? std::vector<uint8_t>{LSHIFT} : std::vector<uint8_t>{});
        }
    }
    // INT 2Eh is the DOS command interpreter's entry for running a command. Its vector pointing
    // into the application's segment marks the program as one that reads command lines; the paste
    // tests depend on this difference.
    bool interpreter() const { return pc::getVector(0x2E).seg == m().applicationPsp(); }
};

TEST_F(OverTest, TheProgramsScreenIsThePcsTextScreen) {
    startProbe();
    EXPECT_EQ(row(0).substr(0, 60), "red bright reverse palette direct greenbg boldonbrown maroon");
    struct Attr {
        int col;
        uint8_t attr;
        const char* what;
    };
    // Columns are where the words of row 0 begin, such as "palette" at 19. The high half of an
    // attribute is the background and the low half the foreground: 0x6F is brown (6) under bright
    // white (15), and bold blue is 1 + 8 = 0x09.
    const Attr attrs[] = {
        {0, 0x04, "red"},          {3, 0x07, "the default colours"},
        {4, 0x09, "bold blue is bright blue"}, {11, 0x70, "reverse"},
        {19, 0x0C, "palette 196 as the nearest, bright red"},
        {27, 0x09, "direct blue as the nearest, bright blue"},
        {34, 0x27, "a green background"},
        {42, 0x6F, "bold on brown: bright white on brown"},
        {54, 0x04, "a dark direct red as red"},
    };
    for (const Attr& a : attrs) EXPECT_EQ(cell(0, a.col, 1), a.attr) << a.what;
    // e-acute, a box line, the smiley, a wide CJK character (no glyph), a check
    // mark (the square root's), curly quotes (straight)
    const uint8_t chars[] = {0x82, ' ', 0xC4, ' ', 0x01, ' ', 0xA8, ' ', ' ', 0xFB, ' ', '"', 'q', '"'};
    // Codes are code page 437's. The wide character fills columns 6 and 7, the replacement 0xA8
    // and a blank, so after the separating blank in column 8 the check mark stands in column 9.
    for (size_t c = 0; c < sizeof chars; ++c) EXPECT_EQ(cell(1, int(c), 0), chars[c]) << "column " << c;
    EXPECT_EQ(m().cursorCell(), 5 * 80 + 8) << "the program's cursor is the PC's";
    // The BIOS data area keeps the row in the high byte and the column in the low one, so row 5,
    // column 8 is 0x0508. It must agree with the hardware cursor checked above.
    EXPECT_EQ(pc::peekw(bda::SEG, pc::element(BDA(cursorPos), 0)), 0x0508);
    EXPECT_TRUE(m().cursorVisible());
    EXPECT_FALSE(m().blinkEnabled()) << "bright backgrounds, as terminals have them";
}

TEST_F(OverTest, WhatTheProgramAskedBeyondAPcAttributeIsKeptBesideVideoMemory) {
    // The escapes are octal and expanded by the shell's printf: \314\201 is the UTF-8 form of the
    // combining acute. The closing cat keeps the program running, so the application doesn't end
    // while the test looks at the screen.
    start("printf 'plain \\033[4mline\\033[0m \\033[3mital\\033[0m \\033[9mgone\\033[0m "
          "\\033[7mrev\\033[0m \\033[1mbold\\033[0m \\033[31mred\\033[0m \\033[44mblue\\033[0m "
          "\\033[31;7mrr\\033[0m \\033[32;44mgb\\033[0m e\\314\\201 n\\314\\203 "
          "x\\314\\201 \\033[4;7;31;44mall\\033[0m'; exec cat");
    ASSERT_TRUE(pump([&] { return onScreen("all"); })) << screenText();
    // Both colours left at the terminal's defaults. A colour the program sets clears its own flag:
    // red text keeps LOOK_DEFAULT_BG alone.
    const uint8_t DEF = lvhost::LOOK_DEFAULT_FG | lvhost::LOOK_DEFAULT_BG;
    struct Case {
        int col;
        uint8_t ch, attr, looks;
        const char* what;
    };
    // Columns count the printed cells; a combining mark adds none, so e at 45 is followed by n at
    // 47. Reversing swaps the halves of the attribute: red on black, 0x04, becomes 0x40. With both
    // colours its own, as in the last case, the swap says everything and LOOK_REVERSE is absent.
    const Case cases[] = {
        {0, 'p', 0x07, DEF, "the default colours stay the terminal's"},
        {5, ' ', 0x07, DEF, "and so does a blank between words"},
        {6, 'l', 0x07, DEF | lvhost::LOOK_UNDERLINE, "underline"},
        {11, 'i', 0x07, DEF | lvhost::LOOK_ITALIC, "italic"},
        {16, 'g', 0x07, DEF | lvhost::LOOK_STRIKE, "strike-through"},
        {21, 'r', 0x70, DEF | lvhost::LOOK_REVERSE, "reverse of the defaults"},
        {25, 'b', 0x0F, DEF | lvhost::LOOK_BOLD, "bold in the default foreground"},
        {30, 'r', 0x04, lvhost::LOOK_DEFAULT_BG, "red on the default background"},
        {34, 'b', 0x17, lvhost::LOOK_DEFAULT_FG, "the default foreground on blue"},
        {39, 'r', 0x40, lvhost::LOOK_DEFAULT_BG | lvhost::LOOK_REVERSE, "red reversed"},
        {42, 'g', 0x12, 0, "colours of its own: the PC attribute says it all"},
        {45, 0x82, 0x07, DEF, "e with a combining acute is code page 437's e-acute"},
        {47, 0xA4, 0x07, DEF, "n with a combining tilde"},
        {49, 'x', 0x07, DEF, "a mark with no composed letter: the letter"},
        {51, 'a', 0x41, lvhost::LOOK_UNDERLINE, "underline with reversed colours of its own"},
    };
    const std::vector<lvhost::CellLook>& looks = bridge->looks();
    ASSERT_EQ(looks.size(), size_t(m().rows() * m().columns()));
    for (const Case& c : cases) {
        EXPECT_EQ(cell(0, c.col, 0), c.ch) << c.what;
        EXPECT_EQ(cell(0, c.col, 1), c.attr) << c.what;
        // The looks are stored row by row, so in row 0 the column is the index. A look repeats its
        // cell's character and attribute, and both must match video memory.
        const lvhost::CellLook& l = looks[size_t(c.col)];
        EXPECT_EQ(l.ch, c.ch) << c.what;
        EXPECT_EQ(l.attr, c.attr) << c.what;
        EXPECT_EQ(int(l.looks), int(c.looks)) << c.what;
    }
    EXPECT_EQ(row(0).substr(52, 2), "ll") << "the mark took no cell of its own";
}

// The bridge keeps the program's cells itself (libvterm parses): scrolls, scroll
// regions, inserted and deleted characters, erasing in a colour, the alternate
// screen and a reversed screen reach video memory as an xterm shows them.
TEST_F(OverTest, TheProgramsScreenOperationsReachVideoMemory) {
    struct Row {
        int row;
        const char* text;  // the row's start
    };
    struct Case {
        const char* what;
        const char* command;
        std::vector<Row> rows;
        // -1 means that the case checks no attribute.
        int attrRow = -1;
        uint8_t attr = 0;
    };
    // For seq, 30 numbers, a blank line and "done" leave the cursor on the 33rd line, so 8 lines
    // scroll off and row 0 shows 9. For the region, x is printed on its bottom row, index 9; two
    // line feeds scroll it to row 7, and y lands on row 9.
    const Case cases[] = {
        {"scrolled lines", "seq 1 30", {{0, "9 "}, {21, "30 "}, {22, "   "}, {23, "done"}}},
        {"a scroll region", "printf '\\033[2J\\033[Htop\\033[5;10r\\033[10;1Hx\\n\\ny\\033[r'",
         {{0, "top"}, {7, "x "}, {8, "  "}, {9, "y "}}},
        {"inserted characters", "printf 'abcdef\\r\\033[2@XY'", {{0, "XYabcdef "}}},
        {"deleted characters", "printf 'abcdef\\r\\033[2P'", {{0, "cdef  "}}},
        {"a line erased in blue", "printf 'ab\\033[44m\\033[2K\\033[0m'", {{0, "   "}}, 0, 0x17},
        {"the alternate screen and back", "printf 'primary\\033[?1049halternate\\033[?1049l'",
         {{0, "primary "}}},
        {"a reversed screen", "printf '\\033[?5hrev'", {{0, "rev"}}, 0, 0x70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first echo ends the case's own line, so "done" lands on a row of its own and shows
        // that the output before it has been handled.
        start(std::string(c.command) + "; echo; echo done; exec cat");
        ASSERT_TRUE(pump([&] { return onScreen("done"); })) << screenText();
        for (const Row& r : c.rows)
            EXPECT_EQ(row(r.row).substr(0, std::strlen(r.text)), r.text) << "row " << r.row << "\n" << screenText();
        // Column 1 of the row stands for the whole row: the blue erase gives 0x17, background 1
        // with the default foreground 7.
        if (c.attrRow >= 0) EXPECT_EQ(cell(c.attrRow, 1, 1), c.attr);
        EXPECT_FALSE(onScreen("alternate"));
        TearDown();
        SetUp();
    }
}

TEST_F(OverTest, TheProgramsBellIsThePcsBeep) {
    start("printf 'ring\\007'; exec cat");
    ASSERT_TRUE(pump([&] { return onScreen("ring"); })) << screenText();
    ASSERT_TRUE(pump([&] { return !m().tones.empty(); }));
    EXPECT_EQ(m().tones.size(), 1u);
}

TEST_F(OverTest, KeysReachTheProgramAsAnXtermSendsThem) {
    struct Case {
        const char* what;
        uint8_t scan;
        bool e0;
        std::vector<uint8_t> mods;
        const char* normal;  // bytes in the normal modes
        const char* app;     // with application cursor keys
    };
    // A modified cursor or function key carries a parameter of 1 plus 1 for Shift or 4 for Ctrl,
    // hence ;2 and ;5. Application mode changes the plain cursor keys from ESC [ to ESC O, but not
    // the modified ones. Alt puts an Esc before the character.
    const Case cases[] = {
        {"a", 0x1E, false, {}, "a", "a"},
        {"Shift+a", 0x1E, false, {LSHIFT}, "A", "A"},
        {"Enter", ENTER, false, {}, "\r", "\r"},
        {"Backspace", 0x0E, false, {}, "\x7F", "\x7F"},
        {"Tab", 0x0F, false, {}, "\t", "\t"},
        {"Shift+Tab", 0x0F, false, {LSHIFT}, "\033[Z", "\033[Z"},
        {"Esc", ESC, false, {}, "\033", "\033"},
        {"Ctrl+C", 0x2E, false, {CTRL}, "\x03", "\x03"},
        {"Alt+x", 0x2D, false, {ALT}, "\033x", "\033x"},
        // Esc then a shifted key, as a terminal sends Alt with it: Shift kept
        {"Alt+Shift+x", 0x2D, false, {LSHIFT, ALT}, "\033X", "\033X"},
        {"Alt+Shift+; (Esc :)", 0x27, false, {LSHIFT, ALT}, "\033:", "\033:"},
        {"Alt+Shift+1 (Esc !)", 0x02, false, {LSHIFT, ALT}, "\033!", "\033!"},
        {"Alt+Shift+/ (Esc ?)", 0x35, false, {LSHIFT, ALT}, "\033?", "\033?"},
        {"Alt+Shift+' (Esc \")", 0x28, false, {LSHIFT, ALT}, "\033\"", "\033\""},
        {"Alt+Shift+. (Esc >)", 0x34, false, {LSHIFT, ALT}, "\033>", "\033>"},
        {"Alt+1", 0x02, false, {ALT}, "\0331", "\0331"},
        {"Up", 0x48, true, {}, "\033[A", "\033OA"},
        {"Shift+Up", 0x48, true, {LSHIFT}, "\033[1;2A", "\033[1;2A"},
        {"Ctrl+Left", 0x4B, true, {CTRL}, "\033[1;5D", "\033[1;5D"},
        {"Home", 0x47, true, {}, "\033[H", "\033OH"},
        {"End", 0x4F, true, {}, "\033[F", "\033OF"},
        {"PgDn", 0x51, true, {}, "\033[6~", "\033[6~"},
        {"Delete", 0x53, true, {}, "\033[3~", "\033[3~"},
        {"F1", F1, false, {}, "\033OP", "\033OP"},
        {"F5", F5, false, {}, "\033[15~", "\033[15~"},
        {"F12", 0x58, false, {}, "\033[24~", "\033[24~"},
        {"Shift+F5", F5, false, {LSHIFT}, "\033[15;2~", "\033[15;2~"},
        {"Ctrl+F5", F5, false, {CTRL}, "\033[15;5~", "\033[15;5~"},
    };
    for (const char* mode : {"", "app"}) {
        SCOPED_TRACE(*mode ? "application cursor keys" : "normal cursor keys");
        startProbe(mode);
        for (const Case& c : cases) {
            std::string want = *mode ? c.app : c.normal;
            // The log grows through the whole table, so a case compares only what was added after
            // this point.
            size_t before = logged().size();
            press(c.scan, c.e0, c.mods);
            // The result is not asserted: if the bytes don't come in 3 seconds, the comparison
            // below shows what came instead. The short extra run lets surplus bytes arrive and
            // fail it too.
            pump([&] { return actions.empty() && logged().size() >= before + want.size(); }, 3);
            pumpFor(0.02);
            EXPECT_EQ(escaped(logged().substr(before)), escaped(want)) << c.what;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(OverTest, TheHotKeyShowsTheViewerOverTheProgramAndF10GivesItBackCellForCell) {
    startProbe();
    // A copy, taken before the viewer draws over the screen.
    auto before = m().screenCells();
    uint16_t cursor = m().cursorCell(), shape = m().cursorShape();
    hotKey();
    ASSERT_TRUE(pump([&] { return viewerShown(); })) << screenText();
    EXPECT_TRUE(onScreen("first line"));
    key(DOWN);
    key(DOWN);
    // Both moves must be taken before F10 is queued, so that the check below sees the viewer still
    // up after handling them.
    ASSERT_TRUE(pump([&] { return actions.empty(); }));
    EXPECT_TRUE(viewerShown());
    key(F10);
    ASSERT_TRUE(pump([&] { return actions.empty() && !viewerShown(); })) << screenText();
    EXPECT_EQ(m().screenCells(), before);
    EXPECT_EQ(m().cursorCell(), cursor);
    EXPECT_EQ(m().cursorShape(), shape);
    EXPECT_FALSE(m().blinkEnabled());
    EXPECT_EQ(logged(), "") << "the viewer's keys never reach the program";
    // the program runs on: it still reads keys
    press(0x1E, false);
    // The log must be exactly "a", so a viewer key delivered late would fail here as well.
    ASSERT_TRUE(pump([&] { return logged() == "a"; })) << escaped(logged());
}

TEST_F(OverTest, OutputWrittenWhileTheViewerIsUpAppearsAfterItCloses) {
    startProbe();
    press(T, false, {CTRL});  // "late output" a second from now
    // 0x14 is Ctrl+T. Its byte in the log shows that the program has read the key, so its
    // one-second delay is running before the viewer holds it up.
    ASSERT_TRUE(pump([&] { return actions.empty() && logged() == "\x14"; }));
    hotKey();
    ASSERT_TRUE(pump([&] { return viewerShown(); }));
    // Longer than the program's delay, so its output is written while the viewer is up.
    pumpFor(1.5);
    EXPECT_TRUE(viewerShown());
    EXPECT_FALSE(onScreen("late output")) << "the program is held under the viewer";
    pollfd p = {bridge->masterFd(), POLLIN, 0};
    // A zero timeout only asks whether bytes are waiting; it reads none, so they remain for the
    // bridge once the viewer closes.
    EXPECT_EQ(poll(&p, 1, 0), 1) << "its output waits in the pseudo-terminal";
    key(F10);
    ASSERT_TRUE(pump([&] { return onScreen("late output"); })) << screenText();
    EXPECT_EQ(row(9).substr(0, 11), "late output");
    EXPECT_FALSE(viewerShown());
    EXPECT_EQ(row(2).substr(0, 5), "ready") << "the rest of the program's screen is back";
    EXPECT_EQ(m().cursorCell(), 5 * 80 + 8) << "the program's cursor, as it left it";
}

TEST_F(OverTest, AutoLookupFindsTheWordThatTheProgramPrintedUnderItsCursor) {
    startProbe();
    settings.autoLookup = 1;
    settings.fullScreen = 0;
    hotKey();
    ASSERT_TRUE(pump([&] { return onScreen(TITLE); })) << screenText();
    // The probe's row 5 reads "lookup: customer" with the cursor at column 8, on the first letter
    // of the word.
    EXPECT_EQ(std::string(helpdb::search.text), "customer");
    EXPECT_EQ(helpdb::view.listLine, 3) << "on the line that matches";
    key(F10);
    ASSERT_TRUE(pump([&] { return actions.empty() && !onScreen(TITLE); }));
    EXPECT_EQ(row(5).substr(0, 16), "lookup: customer");
    EXPECT_EQ(cell(5, 8, 1), 0x07) << "the highlight went with the viewer";
}

// The engine types the lines a few keys a timer tick, each ended with Enter and
// Home (for DOS editors that indent); the program gets them as a terminal's
// paste: lines ended with Enter alone, and one bracketed paste when it asked.
TEST_F(OverTest, MarkAndPasteTypesTheLinesIntoTheProgramAsATerminalPastes) {
    struct Case {
        const char* mode;
        std::string want;
    };
    const Case cases[] = {
        {"", "first line\rsecond line\rthird\r"},
        {"paste", "\033[200~first line\rsecond line\rthird\r\033[201~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.mode ? "bracketed paste" : "no bracketed paste");
        startProbe(c.mode);
        // This decides the form of the paste: here the lines keep their Enter, while at a shell
        // prompt they are joined with blanks.
        EXPECT_FALSE(interpreter()) << "termprobe reads keys, not command lines";
        // The keys are queued behind the hot key: F7 starts the mark on the first line, two Downs
        // extend it to the third, and Enter pastes the three.
        hotKey();
        key(F7);
        key(DOWN);
        key(DOWN);
        key(ENTER);
        ASSERT_TRUE(pump([&] { return logged().size() >= c.want.size(); })) << escaped(logged());
        // Time for bytes beyond the expected ones, such as a Home after a line, to arrive and fail
        // the comparison.
        pumpFor(0.3);
        EXPECT_EQ(escaped(logged()), escaped(c.want));
        // a key typed after it is not part of it
        press(0x1E, false);
        ASSERT_TRUE(pump([&] { return logged().size() > c.want.size(); })) << escaped(logged());
        pumpFor(0.1);
        // Comparing the whole log proves the place of the key: in the bracketed case the "a" must
        // come after the closing ESC [ 201 ~.
        EXPECT_EQ(escaped(logged()), escaped(c.want + "a"));
        TearDown();
        SetUp();
    }
}

TEST_F(OverTest, AtAShellPromptThePastedLinesMakeOneCommandLineThatDoesNotRun) {
    start("PS1='lv> ' exec /bin/sh");
    ASSERT_TRUE(pump([&] { return onScreen("lv> "); })) << screenText();
    // The prompt can be on the screen before the vector has changed, so this is waited for
    // separately; pasting earlier could send the lines with their Enters.
    ASSERT_TRUE(pump([&] { return interpreter(); }, 3)) << "the shell reads command lines";
    hotKey();
    key(F7);
    key(DOWN);
    key(DOWN);
    key(ENTER);
    ASSERT_TRUE(pump([&] { return onScreen("lv> first line second line third"); })) << screenText();
    pumpFor(0.5);
    EXPECT_EQ(row(0).find("lv> first line second line third"), 0u) << screenText();
    EXPECT_EQ(row(1).find_first_not_of(' '), std::string::npos) << "no Enter: nothing ran";
    // Enter runs it; a program the shell runs is not a command interpreter
    press(ENTER, false);
    // The shell takes "first" as the command's name and finds none, which shows that the joined
    // line was still there to be run.
    ASSERT_TRUE(pump([&] { return onScreen("not found"); })) << screenText();
    type("sleep 3\r");
    // Both conditions are needed: until the typed keys are taken, the shell itself is still in the
    // foreground.
    EXPECT_TRUE(pump([&] { return actions.empty() && !interpreter(); }, 3)) << "sleep in the foreground";
    // Six seconds leave room for the three of the sleep.
    EXPECT_TRUE(pump([&] { return interpreter(); }, 6)) << "the shell's again";
}

TEST_F(OverTest, TheProgramsEndEndsTheApplicationWithItsStatus) {
    struct Case {
        const char* command;
        int status;
        const char* shown;  // its last output, on the screen at its end
    };
    // A death by signal is reported as 128 plus its number, so SIGTERM (15) gives 143. A null text
    // means that the screen isn't checked.
    const Case cases[] = {
        {"printf 'bye now'; exit 5", 5, "bye now"},
        {"kill -TERM $$", 128 + 15, nullptr},
        {"true", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        start(c.command);
        EXPECT_TRUE(pump([&] { return m().applicationState() == AppState::Ended; }, 10));
        EXPECT_TRUE(bridge->ended());
        EXPECT_EQ(bridge->exitStatus(), c.status);
        if (c.shown) EXPECT_TRUE(onScreen(c.shown)) << screenText();
        EXPECT_FALSE(interpreter()) << "INT 2Eh given back";
        TearDown();
        SetUp();
    }
    startProbe();
    // The probe leaves with status 7 on Ctrl+Q, so this also covers an end caused by a key.
    press(Q, false, {CTRL});
    EXPECT_TRUE(pump([&] { return m().applicationState() == AppState::Ended; }));
    EXPECT_EQ(bridge->exitStatus(), 7);
}

TEST_F(OverTest, AProgramThatIgnoresTheHangUpIsEndedWithItsGroup) {
    // An ignored HUP stays ignored through exec and in children, so both sleeps outlive a plain
    // hang-up. In the first case exec keeps the process number that $$ wrote; in the second $! is
    // the background child.
    const char* cases[] = {
        // a job of a shell with job control: the terminal's foreground group
        "set -m; sh -c 'trap \"\" HUP; echo $$ >PIDS; echo ready; exec sleep 60'; echo after",
        // a child in the shell's own group
        "trap '' HUP; sleep 60 & echo $! >PIDS; echo ready; wait",
    };
    for (const char* command : cases) {
        SCOPED_TRACE(command);
        std::string c = command;
        std::string pids = (dir / "pids").string();
        // The four letters of the placeholder give way to a path in the test's own directory.
        c.replace(c.find("PIDS"), 4, pids);
        start(c);
        ASSERT_TRUE(pump([&] { return onScreen("ready"); })) << screenText();
        std::ifstream f(pids);
        pid_t pid = 0;
        // The scripts write the number before printing "ready", so the file is complete here.
        ASSERT_TRUE(f >> pid);
        // Signal 0 is not delivered; it only tests that the process exists, so that its later
        // absence means something.
        ASSERT_EQ(::kill(pid, 0), 0);
        // The base TearDown drops the application without destroying the bridge, which leaves the
        // next line as the step that has to end the process group.
        ResidentFixture::TearDown();
        bridge.reset();  // as Ctrl+] q ends lv
        // it is not our child: it is gone once init has reaped it
        double end = now() + 5;
        while (::kill(pid, 0) == 0 && now() < end) ::usleep(10000);
        EXPECT_NE(::kill(pid, 0), 0) << "the program still runs";
        // The test's final TearDown, run by the framework, needs a fixture that is set up.
        SetUp();
    }
}

TEST_F(OverTest, AResizedTerminalChangesThePcsRowsAndTheProgramsSize) {
    // The second stty runs only after a line is read, so the program reports its new size when the
    // test sends Enter. The last read keeps it alive through the remaining sizes.
    start("stty size; read x; stty size; read x");
    ASSERT_TRUE(pump([&] { return onScreen("25 80"); })) << screenText();
    for (int rows : {50, 43, 25}) {
        SCOPED_TRACE(rows);
        bridge->resizeTo(rows);
        // The PC changes its mode and the bridge takes over the new size in later ticks, so both
        // must have arrived before the screen is checked.
        ASSERT_TRUE(pump([&] { return m().rows() == rows && bridge->rows() == rows; }, 3));
        EXPECT_FALSE(m().blinkEnabled()) << "bright backgrounds again after the mode set";
        EXPECT_TRUE(onScreen("25 80")) << "the program's screen is drawn again";
        // The script has one size report left, spent on the first resize; the later sizes check
        // the screen alone.
        if (rows == 50) {
            press(ENTER, false);
            ASSERT_TRUE(pump([&] { return onScreen("50 80"); })) << screenText();
        }
        // the viewer pops up over the new screen and gives it back
        auto before = m().screenCells();
        hotKey();
        ASSERT_TRUE(pump([&] { return viewerShown(); })) << screenText();
        key(F10);
        ASSERT_TRUE(pump([&] { return actions.empty() && !viewerShown(); }));
        EXPECT_EQ(m().screenCells(), before);
    }
}

TEST_F(OverTest, AShrunkScreenKeepsTheCursorsLineInView) {
    // The read holds seq back until the screen has 50 rows, so the 40 numbers fit without
    // scrolling.
    start("read x; seq 1 40; exec cat");
    bridge->resizeTo(50);
    ASSERT_TRUE(pump([&] { return m().rows() == 50; }, 3));
    press(ENTER, false);
    // The echoed Enter takes row 0, so number n stands on row n and the cursor waits on row 41.
    ASSERT_TRUE(pump([&] { return row(40).substr(0, 3) == "40 "; })) << screenText();
    bridge->resizeTo(25);
    ASSERT_TRUE(pump([&] { return m().rows() == 25 && bridge->rows() == 25; }, 3));
    // The cursor's row 41 has to become the last row, 24, so 17 rows leave at the top: 40 moves to
    // row 23 and 17 to row 0.
    ASSERT_TRUE(pump([&] { return row(23).substr(0, 3) == "40 "; })) << screenText();
    EXPECT_EQ(row(0).substr(0, 3), "17 ");
    EXPECT_EQ(m().cursorCell() / 80, 24) << "the cursor on the line after the last";
    // The terminal echoes the letter at the program's cursor, which shows that the pseudo-terminal
    // and the PC agree on the position after the shrink.
    press(0x1E, false);
    EXPECT_TRUE(pump([&] { return row(24).substr(0, 2) == "a "; })) << screenText();
}

}  // namespace
