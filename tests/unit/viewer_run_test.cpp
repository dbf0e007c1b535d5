// The non-resident run as a whole program on the simulated PC: keys that end the
// viewer or must not, and what comes back afterwards (screen, blink state).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "helpdb_builder.h"
#include "console/screen.h"
#include "pc/sim/machine.h"
#include "viewer/viewer.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using pc::sim::Machine;
using helpdb_test::Builder;
using helpdb_test::NONE;

// One key press as run() plays it. A zero in mod, mod2 or also means none, so {F10} is a bare key
// and {DOWN, LSHIFT, true, RSHIFT} is the arrow under both Shifts.
struct Key {
    uint8_t scan;
    uint8_t mod = 0;   // make code of a modifier held with the key (0x2A left Shift ...)
    // Sends the E0 prefix, which sets a cursor key apart from the numeric keypad key with the same
    // code; also is always sent without it.
    bool e0 = false;
    uint8_t mod2 = 0;  // a second one
    uint8_t also = 0;  // a key typed ahead: pressed at the same wait, under the same modifiers
};
constexpr uint8_t SPACE = 0x39, ENTER = 0x1C, ESC = 0x01, F5 = 0x3F, F7 = 0x41, F10 = 0x44,
                  RIGHT = 0x4D, LEFT = 0x4B, U = 0x16, C = 0x2E, E = 0x12, I = 0x17, O = 0x18,
                  R = 0x13, LSHIFT = 0x2A, CTRL = 0x1D, ALT = 0x38;

// Thrown out of the idle hook when the program waits for a key and none is left, since a program
// that is still running has no other way to hand control back to run().
struct NoKeysLeft {};

// Each test gets its own host directory with a small database; run() then plays keys into the
// whole program, and text() and attr() read the screen it left, whether it ended or was stopped at
// a key wait.
class RunTest : public ::testing::Test {
protected:
    pc::sim::Config cfg;
    bool exited = false;
    int code = -1;

    void SetUp() override {
        fs::path d = scratch_dir::make("run");
        cfg.hostDir = d.string();
        // A menu whose list leads to a long entry.
        Builder b("NG", 1, "Run Guide");
        // The item's target stays 0 until the list's offset is known; the two patches below fill
        // in this link and the list's link to the entry.
        uint32_t menu = b.menu("Menu", {{"Item", 0}});
        uint32_t list = b.shortEntry({{"to the entry", 0}, {"second", NONE}});
        helpdb_test::Links l;
        // The parent link is what Esc follows from the long entry back to the list.
        l.parentOffset = list;
        uint32_t entry = b.longEntry({"entry text"}, {{list, "Other list"}}, l);
        b.patchDword(Builder::itemEntryAt(menu, 0), list);
        b.patchDword(Builder::lineTargetAt(list, 0), entry);
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before a test starts the program.
        std::ofstream(d / "TARVELL.NG", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.bytes().data()), std::streamsize(b.bytes().size()));
    }
    void TearDown() override { fs::remove_all(cfg.hostDir); }

    // Runs LV with the tail; Space passes the Welcome Screen, then the keys. Ends
    // when the program does or at the key wait after the last key.
    void run(const char* tail, std::vector<Key> keys) {
        // exited tells how the run stopped; code is set only when the program returned, so check
        // exited before reading it.
        cfg.commandTail = tail;
        Machine& m = Machine::current();
        // Cases in one test share the fixture, so the machine starts afresh here for each run;
        // files in the host directory stay.
        m.reset(cfg);
        keys.insert(keys.begin(), Key{SPACE});
        size_t next = 0;
        uint8_t held = 0, held2 = 0;
        // Called at each key wait. Modifiers of the previous key are released only now, so they
        // are still down while the program reads and handles that key; the shifted cases depend on
        // this.
        m.idle = [&] {
            if (held) m.keyEvent(held, false);
            if (held2) m.keyEvent(held2, false);
            held = held2 = 0;
            if (next == keys.size()) throw NoKeysLeft{};
            const Key& k = keys[next++];
            if (k.mod) m.keyEvent(k.mod, true);
            if (k.mod2) m.keyEvent(k.mod2, true);
            m.keyEvent(k.scan, true, k.e0);
            m.keyEvent(k.scan, false, k.e0);
            // Both keys go in during one wait, so this one is already typed before the program has
            // acted on the first.
            if (k.also) {
                m.keyEvent(k.also, true);
                m.keyEvent(k.also, false);
            }
            held = k.mod;
            held2 = k.mod2;
        };
        try {
            code = m.runProgram();
            exited = true;
        } catch (NoKeysLeft&) {
            exited = false;
        }
        // The hook refers to locals of this call and must not outlive it.
        m.idle = nullptr;
    }
    // Row comes first, then column. A cell is two bytes, character then attribute, 80 cells to a
    // row: row 3, column 1 has its character at byte 482 and its attribute at 483.
    static std::string text(int row, int col, int n) {
        auto cells = Machine::current().screenCells();
        std::string s;
        for (int i = 0; i < n; ++i) s += char(cells[size_t(2 * (row * 80 + col + i))]);
        return s;
    }
    static uint8_t attr(int row, int col) {
        return Machine::current().screenCells()[size_t(2 * (row * 80 + col) + 1)];
    }
};

// A case ends when the program returns without needing a key beyond those listed. The modified
// Enters are followed by Esc to show that they were refused: had Enter opened the entry, Esc would
// only go back to the list and the run would go on.
TEST_F(RunTest, KeysThatEndTheViewerAndKeysThatMustNot) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        bool ends;
    };
    const Case cases[] = {
        {"F10", {{F10}}, true},
        {"Esc at the top", {{ESC}}, true},
        {"Alt-U", {{U, ALT}}, true},
        {"Alt-U with the Options / Help window open", {{0x3B}, {U, ALT}}, true},
        {"F10 with a pull-down open", {{RIGHT}, {F10}}, false},
        {"Esc in a pull-down only closes it", {{RIGHT}, {ESC}}, false},
        {"Enter with Shift", {{ENTER, LSHIFT}, {ESC}}, true},
        {"Enter with Ctrl", {{ENTER, CTRL}, {ESC}}, true},
        {"Enter, then Esc goes back to the list", {{ENTER}, {ESC}}, false},
        {"F7 in the non-resident run", {{F7}, {F10}}, true},
        {"Alt-C in the non-resident run", {{C, ALT}, {F10}}, true},
        {"F10 in the Options / Help window", {{0x3B}, {F10}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(" -N", c.keys);
        EXPECT_EQ(exited, c.ends);
        if (exited) EXPECT_EQ(code, 0);
    }
}

TEST_F(RunTest, TheScreenAndTheBlinkStateComeBack) {
    struct Case {
        const char* what;
        const char* tail;
        std::vector<Key> keys;
        // Bit 7 of an attribute means either blink or a bright background, so an image left behind
        // with intense backgrounds keeps its look only if blink stays off. When the application's
        // screen returns, blink must be on again.
        bool viewerImage, blinkAfter;
    };
    const Case cases[] = {
        {"F10", " -N", {{F10}}, false, true},
        {"F10 with intense backgrounds", " -N -I", {{F10}}, false, true},
        {"Leave Image", " -N", {{F5}}, true, true},
        {"Leave Image with intense backgrounds", " -N -I", {{F5}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(c.tail, c.keys);
        ASSERT_TRUE(exited);
        EXPECT_EQ(text(0, 0, 1) == "\xC9", c.viewerImage);
        EXPECT_EQ(Machine::current().blinkEnabled(), c.blinkAfter);
    }
}

// The list has two lines, so the counter tells the two effects apart: 1/2 means the bar stayed and
// the window moved, 2/2 the reverse. A window moved to top 1 covers rows 1 to 12, which uncovers
// row 0.
TEST_F(RunTest, ShiftWithUpOrDownMovesTheWindowUnlessBothShiftsAreHeld) {
    constexpr uint8_t F9 = 0x43, DOWN = 0x50, RSHIFT = 0x36;
    struct Case {
        const char* what;
        Key key;
        int windowTop;
        const char* counter;
    };
    const Case cases[] = {
        {"left Shift", {DOWN, LSHIFT, true}, 1, "   1/2   "},
        {"right Shift", {DOWN, RSHIFT, true}, 1, "   1/2   "},
        {"both Shifts: a plain Down", {DOWN, LSHIFT, true, RSHIFT}, 0, "   2/2   "},
        {"no Shift", {DOWN, 0, true}, 0, "   2/2   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(" -N", {{F9}, c.key});   // half a screen: rows 0 to 11
        ASSERT_FALSE(exited);
        int wt = c.windowTop;
        EXPECT_EQ(text(wt, 0, 1), "\xC9");
        EXPECT_EQ(text(wt + 11, 70, 9), c.counter);
        if (wt) EXPECT_EQ(text(0, 0, 80), std::string(80, ' '));   // the application's row
    }
}

TEST_F(RunTest, SaveOptionsWritesTheSavedOptionsFile) {
    constexpr uint8_t F1 = 0x3B, END = 0x4F;
    // F10 does not end the viewer from inside the Options / Help window, so the exit also shows
    // that Enter on the last row closed it.
    run(" -N", {{F1}, {END, 0, true}, {ENTER}, {F10}});
    ASSERT_TRUE(exited);
    EXPECT_EQ(fs::file_size(fs::path(cfg.hostDir) / "LV.RCM"), 1024u);
}

// Drives the machine directly because blink has to be sampled in the middle of the run: the first
// wait is the Welcome Screen, the second the viewer itself. blinkDuring starts as true, so the
// test fails if that second wait never comes.
TEST_F(RunTest, IntenseBackgroundsWhileTheViewerIsUp) {
    cfg.commandTail = " -N -I";
    Machine& m = Machine::current();
    m.reset(cfg);
    int calls = 0;
    bool blinkDuring = true;
    m.idle = [&] {
        if (++calls == 2) blinkDuring = m.blinkEnabled();
        m.keyEvent(calls == 1 ? SPACE : F10, true);
        m.keyEvent(calls == 1 ? SPACE : F10, false);
    };
    EXPECT_EQ(m.runProgram(), 0);
    m.idle = nullptr;
    EXPECT_FALSE(blinkDuring);
    EXPECT_TRUE(m.blinkEnabled());
}

}  // namespace

namespace {

// A letter that chooses a row has the engine stuff an Enter; typed with Shift, the
// Enter is read while Shift is still down and must be carried out all the same. A
// Shift-Enter the user types stays refused.
TEST_F(RunTest, AnEnterTheEngineStuffedIsCarriedOutUnderShift) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        int row, col;
        const char* shown;
    };
    // Row 3 tells the outcomes apart. An open pull-down covers it from column 9, so the list's
    // text through column 14 means the pull-down is gone. In the typed-ahead case just one of the
    // two Enters may act: a second would expand the line and show "entry text".
    const Case cases[] = {
        {"e expands the line", {{E}}, 3, 1, "entry text"},
        {"E expands the line", {{E, LSHIFT}}, 3, 1, "entry text"},
        {"Shift-Enter typed in the list", {{ENTER, LSHIFT}}, 3, 1, "to the entry"},
        {"i in the pull-down opens the item", {{RIGHT}, {I}}, 3, 1, "to the entry  "},
        {"I in the pull-down opens the item", {{RIGHT}, {I, LSHIFT}}, 3, 1, "to the entry  "},
        {"Shift-Enter typed in the pull-down", {{RIGHT}, {ENTER, LSHIFT}}, 3, 9, "\xB3\xFB Item"},
        {"Shift-Enter typed ahead of the stuffed Enter", {{RIGHT}, {I, LSHIFT, false, 0, ENTER}},
         3, 1, "to the entry  "},
        {"R opens the Related Topics menu", {{ENTER}, {R, LSHIFT}}, 3, 2, "\xB3 Other list"},
        {"O in the Related Topics menu chooses", {{ENTER}, {R}, {O, LSHIFT}}, 3, 1, "to the entry"},
        {"Shift-Enter typed in the Related Topics menu", {{ENTER}, {R}, {ENTER, LSHIFT}}, 3, 2,
         "\xB3 Other list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(" -N", c.keys);
        ASSERT_FALSE(exited);
        EXPECT_EQ(text(c.row, c.col, int(strlen(c.shown))), c.shown);
    }
}

// A menu-bar slot without the highlight: its title bold, the blank either side as
// the frame's. Row 1 is " Expand  Menu ": Expand at 3, Menu at 11.
TEST_F(RunTest, TheMenuBarKeepsItsAttributesWhenTheHighlightMoves) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        // The bar takes in one blank on either side of a title: columns 2 to 9 for Expand, 10 to
        // 15 for Menu. With two slots, a second Right wraps round to Expand, giving the starting
        // string again.
        const char* attrs;   // columns 1 to 16: n Normal, b Bold, h the bar
    };
    const Case cases[] = {
        {"at the start", {}, "nhhhhhhhhnbbbbnn"},
        {"Right opens Menu", {{RIGHT}}, "nnbbbbbbnhhhhhhn"},
        {"Right, Esc", {{RIGHT}, {ESC}}, "nhhhhhhhhnbbbbnn"},
        {"Right, Right", {{RIGHT}, {RIGHT}}, "nhhhhhhhhnbbbbnn"},
        {"Right, Left", {{RIGHT}, {LEFT}}, "nhhhhhhhhnbbbbnn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(" -N", c.keys);
        ASSERT_FALSE(exited);
        const screen::Attributes& a = screen::active;
        std::string got;
        for (int col = 1; col <= 16; ++col) {
            uint8_t at = attr(1, col);
            // Compared with the attribute set in use rather than fixed values; an attribute that
            // matches none gives '?', which marks its column in the failure message.
            got += at == a.attrNormal ? 'n' : at == a.attrBold ? 'b' : at == a.attrBar ? 'h' : '?';
        }
        EXPECT_EQ(got, c.attrs);
    }
}

}  // namespace
