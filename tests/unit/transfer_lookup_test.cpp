// Auto-Lookup on the simulated PC: the resident viewer pops up over a screen of
// our own, takes the word at the application's cursor, highlights it, places its
// window away from it and opens on the list line that matches it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "console/screen.h"
#include "helpdb/search.h"
#include "helpdb/viewstate.h"
#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "resident_fixture.h"

namespace {

using namespace resident_test;

// Runs the lookup as a cycle: start() loads the viewer over a waiting application, appScreen()
// writes text and a cursor position, then a hot key and run() bring the viewer up. Results are
// read from the viewer's own globals (helpdb::search, helpdb::view, screen::windowTop) and from
// the simulated screen cells. appScreen() has to follow start(), which runs the application, and
// come before the hot key, because the lookup works on what is on the screen at that moment.
// Expected list lines are indexes into LIST, so reordering LIST changes the numbers in the tests.
constexpr uint8_t F6 = 0x40, F9 = 0x43, UP = 0x48, L = 0x26;
constexpr uint8_t APP_ATTR = 0x07;

// Seventy capitals, longer than the search text keeps: the lookup is expected to highlight the
// whole word but store only CUT_WORD.
const std::string LONG_WORD = [] {
    std::string s;
    for (int i = 0; i < 7; ++i) s += "ABCDEFGHIJ";
    return s;
}();
const std::string CUT_WORD = [] {
    std::string s;
    for (int i = 0; i < 6; ++i) s += "abcdefghij";
    return s;
}();

// Line 1 holds "customer" only past its start, so the lookup has to prefer line 4.
const std::vector<std::string> LIST = {
    "APPEND",  "the customer file", "( and )", "@ SAY", "customer", CUT_WORD + " cut", "USE", "\xDB block",
};

class LookupTest : public ResidentFixture {
protected:
    void SetUp() override {
        ResidentFixture::SetUp();
        writeLines(LIST);
    }

    // LV resident with Auto-Lookup as given, KeyEcho waiting under it.
    void start(bool autoLookup) {
        ASSERT_EQ(load(), 0);
        ASSERT_TRUE(m().resident());
        settings.autoLookup = autoLookup ? 1 : 0;
        settings.fullScreen = 0;   // the half-screen window Auto-Lookup places
        m().startApplication(App::KeyEcho);
        ASSERT_EQ(run(), AppState::Waiting);
    }
    // The application's screen: blanks, `text` on `row` from column 0, the
    // cursor at (col, row).
    void appScreen(uint16_t row, const std::string& text, uint16_t col) {
        for (int r = 0; r < m().rows(); ++r)
            for (int c = 0; c < m().columns(); ++c) {
                size_t i = size_t(r * m().columns() + c);
                uint8_t ch = r == row && i - size_t(r * m().columns()) < text.size()
                                 ? uint8_t(text[size_t(c)])
                                 : ' ';
                pc::pokew(0xB800, uint16_t(2 * i), uint16_t(APP_ATTR << 8 | ch));
            }
        pc::pokew(bda::SEG, pc::element(BDA(cursorPos), 0), uint16_t(row << 8 | col));
    }

    // The attribute is the second byte of a cell, so with 80 columns (4, 20) reads byte 2 * 1604 +
    // 1 = 3209.
    uint8_t attr(int col, int r) const {
        return m().screenCells()[size_t(2 * (r * m().columns() + col) + 1)];
    }
    int windowTop() const { return screen::windowTop; }
    // The window is listHeight + 5 rows tall, so this is its last row, where the notice and the
    // Auto-Lookup indicator are checked.
    int bottomRow() const { return windowTop() + helpdb::view.listHeight + 4; }
    // The list line under the light bar, as the screen shows it.
    std::string barLine() const { return row(windowTop() + helpdb::view.barRow); }
    uint8_t barAttr() const { return attr(2, windowTop() + helpdb::view.barRow); }
};

TEST_F(LookupTest, TheWordAtTheCursorIsHighlightedAndLookedUp) {
    struct Case {
        const char* what;
        std::string text;
        uint16_t col;
        const char* word;
        int first, last;   // highlighted columns; first -1: none
        int line;          // list line under the bar
    };
    const Case cases[] = {
        {"on the c of customer", "USE customer INDEX", 4, "customer", 4, 11, 4},
        {"on the second space after customer", "USE customer  INDEX", 13, "customer", 4, 11, 4},
        {"in the middle of the word", "USE customer INDEX", 8, "customer", 4, 11, 4},
        {"on an opening parenthesis", "IF (x)", 3, "(", 3, 3, 2},
        {"on an at sign in column 0", "@ SAY", 0, "@", 0, 0, 3},
        {"on the blank after an at sign", "@ SAY", 1, "@", 0, 0, 3},
        {"70 letters, capitals", "X " + LONG_WORD, 30, CUT_WORD.c_str(), 2, 71, 5},
        {"a blank right of a frame line", "\xB3  customer", 1, "", -1, 0, 0},
        {"a blank right of >", "a >  customer", 4, "", -1, 0, 0},
        {"a blank in column 0", "   customer", 0, "", -1, 0, 0},
        {"only blanks to the left", "    customer", 2, "", -1, 0, 0},
        {"a control character", "\x01" "customer", 0, "", -1, 0, 0},
        {"a grave accent", "`customer", 0, "", -1, 0, 0},
        {"a block character stands alone under the cursor", "a\xDB" "b", 1, "\xDB", 1, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(true);
        appScreen(20, c.text, c.col);
        // Taken after appScreen() and before the hot key, so the comparison after F10 covers the
        // highlight as well as the window.
        auto before = m().screenCells();
        hotKey();
        ASSERT_EQ(run(), AppState::Waiting);
        ASSERT_NE(row(windowTop()).find(TITLE), std::string::npos);
        EXPECT_EQ(std::string(helpdb::search.text), c.word);
        for (int col = 0; col < m().columns(); ++col) {
            // The test of first is needed: without it the cases with no word (first -1, last 0)
            // would expect column 0 to be lit.
            bool lit = c.first >= 0 && col >= c.first && col <= c.last;
            EXPECT_EQ(attr(col, 20), lit ? screen::active.attrBar : APP_ATTR) << "column " << col;
        }
        EXPECT_EQ(row(20).substr(0, c.text.size()), c.text) << "the characters stay";
        EXPECT_EQ(helpdb::view.listLine, c.line);
        EXPECT_NE(barLine().find(LIST[size_t(c.line)]), std::string::npos) << barLine();
        EXPECT_EQ(barAttr(), screen::active.attrBar);
        EXPECT_FALSE(onScreen("Not Found"));
        key(F10);
        ASSERT_EQ(run(), AppState::Waiting);
        EXPECT_EQ(m().screenCells(), before) << "the highlight goes with the viewer";
    }
}

TEST_F(LookupTest, TheWindowTakesTheHalfWithoutTheWord) {
    struct Case {
        uint16_t row;
        int top;
    };
    // A word on row 20 sends the window to the top and one on row 3 sends it to row 13. For row
    // 12, near the middle, the window keeps the row it had.
    for (const Case& c : {Case{20, 0}, Case{3, 13}, Case{12, 5}}) {
        SCOPED_TRACE(c.row);
        start(true);
        // Set anew for each case to a row that neither placement gives, so a 5 afterwards means
        // the lookup left the window alone.
        screen::windowTop = 5;
        appScreen(c.row, "USE customer INDEX", 4);
        hotKey();
        run();
        EXPECT_EQ(windowTop(), c.top);
        EXPECT_NE(row(c.top).find(TITLE), std::string::npos);
        EXPECT_EQ(helpdb::view.listLine, 4);
        if (c.row != 12) EXPECT_EQ(row(c.row).substr(0, 18), "USE customer INDEX") << "in view";
        key(F10);
        run();
    }
}

TEST_F(LookupTest, MovingTheWindowEndsTheLookupPlacement) {
    start(true);
    appScreen(3, "USE customer INDEX", 4);
    hotKey();
    // The first F9 turns Full Screen on and the second turns it off, which makes the viewer
    // restore the window row it remembers.
    key(F9);
    key(F9);
    run();
    EXPECT_EQ(windowTop(), 13) << "Full Screen off puts the window back where the lookup had it";
    // Shift+Up moves the window from 13 to 12; the next pair of F9 must come back to 12, not to
    // the row of the lookup.
    key(UP, LSHIFT);
    key(F9);
    key(F9);
    run();
    EXPECT_EQ(windowTop(), 12) << "the user placed it";
    key(F10);
    run();
    hotKey();
    run();
    EXPECT_EQ(windowTop(), 13) << "the next Popup Run places it again";
}

TEST_F(LookupTest, AWordThatMatchesNothingShowsNotFound) {
    start(true);
    // Column 5 is the second letter of zebra, so the start of the word has to be found to the left
    // of the cursor.
    appScreen(20, "USE zebra", 5);
    hotKey();
    run();
    EXPECT_EQ(std::string(helpdb::search.text), "zebra");
    EXPECT_EQ(row(bottomRow()).substr(70, 9), "Not Found");
    EXPECT_FALSE(m().tones.empty()) << "a beep";
    EXPECT_EQ(helpdb::view.listLine, 0) << "the viewer stays where it was";
    key(F10);   // the key after the notice is carried out
    run();
    EXPECT_EQ(row(0).find(TITLE), std::string::npos) << "closed";
}

TEST_F(LookupTest, WithAutoLookupOffNothingChangesColourAndNothingIsLookedUp) {
    start(false);
    appScreen(20, "USE customer INDEX", 4);
    // A value of our own in the search text, which a lookup would overwrite with "customer".
    std::strcpy(helpdb::search.text, "append");
    auto before = m().screenCells();
    hotKey();
    run();
    ASSERT_NE(row(windowTop()).find(TITLE), std::string::npos);
    int h = helpdb::view.listHeight + 5;
    for (int r = 0; r < m().rows(); ++r) {
        // The window fills rows windowTop to windowTop + h - 1 and the shadow adds one more; the
        // rows outside must keep their colours.
        if (r >= windowTop() && r < windowTop() + h + 1) continue;   // window and shadow
        for (int col = 0; col < m().columns(); ++col)
            EXPECT_EQ(attr(col, r), before[size_t(2 * (r * m().columns() + col) + 1)]);
    }
    EXPECT_STREQ(helpdb::search.text, "append");
    EXPECT_EQ(helpdb::view.listLine, 0);
}

TEST_F(LookupTest, F6AndAltLToggleAutoLookupAndItsIndicator) {
    start(false);
    appScreen(20, "USE customer INDEX", 4);
    hotKey();
    run();
    EXPECT_EQ(row(bottomRow()).substr(15, 13), " :Auto-Lookup");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Even passes press F6 and odd ones Alt+L. Starting from off, the setting goes on, off,
        // on, off, so each key is seen switching both ways.
        if (i % 2) key(L, ALT);
        else key(F6);
        run();
        bool on = i % 2 == 0;
        EXPECT_EQ(settings.autoLookup, on ? 1 : 0);
        // The cast matters where char is signed: the check mark FBh would otherwise compare as a
        // negative number.
        EXPECT_EQ(uint8_t(row(bottomRow())[15]), on ? 0xFB : ' ');
        EXPECT_EQ(attr(15, bottomRow()), screen::active.attrBar);
    }
    // The loop ended with Auto-Lookup off, so this F6 turns it on; closing and popping up again
    // shows that the setting outlasts the viewer's run.
    key(F6);
    key(F10);
    run();
    hotKey();
    run();
    EXPECT_EQ(helpdb::view.listLine, 4) << "on: the next Popup Run looks the word up";
    EXPECT_EQ(uint8_t(row(bottomRow())[15]), 0xFB);
}

}  // namespace
