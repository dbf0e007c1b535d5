#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "pc/sim/machine.h"
#include "startup/inventory.h"
#include "startup/signon.h"

namespace {

using pc::sim::Machine;

class Markup : public ::testing::Test {
protected:
    void SetUp() override { start(pc::sim::Config{}); }
    void start(const pc::sim::Config& cfg) {
        Machine::current().reset(cfg);
        resetEngineState();
        screen::detectDisplay();
        screen::setAttr(0x07);
        screen::clearScreen();
    }
    static std::string row(int r, int from = 0, int n = 80) {
        auto cells = Machine::current().screenCells();
        std::string s;
        for (int c = from; c < from + n; ++c) s += char(cells[(r * 80 + c) * 2]);
        return s;
    }
    static uint8_t attr(int c, int r) {
        return Machine::current().screenCells()[(r * 80 + c) * 2 + 1];
    }
    void print(const char* text, uint16_t col = 0, uint16_t row = 0,
               OutputPoint* out = nullptr) {
        screen::setPos(col, row);
        printMarkup(text, markupColors, out);
    }
};

TEST_F(Markup, PlainEscapes) {
    struct Case {
        const char* text;
        const char* expect;  // row 0 from column 0
        uint16_t endCol;
    };
    const Case cases[] = {
        {"ab``c", "ab`c", 4},                  // doubled backtick prints one
        {"a`\x03" "b", "a   b", 5},            // blanks
        {"x`\x83y", "xxxxy", 5},               // previous character three more times
        {"a`@bc`Bd", "abcbcbcd", 8},           // loop mark, then the text three times
        {"`@-`A|", "--|", 3},                  // A repeats once more
        {"a`\\`b", "a`b", 3},                   // escaped byte printed as it is
        {"ab`z", "ab", 2},                     // unknown escape ignored
        {"ab`", "ab", 2},                      // a backtick at the end is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        screen::clearScreen();
        print(c.text);
        std::string want = c.expect;
        EXPECT_EQ(row(0, 0, int(want.size())), want);
        EXPECT_EQ(row(0, int(want.size()), 1), " ");
        EXPECT_EQ(screen::model.outCol, c.endCol);
    }
}

TEST_F(Markup, ColoursFromTheDisplaysTable) {
    print("`1a`6b`2c");
    EXPECT_EQ(attr(0, 0), 0x1A);
    EXPECT_EQ(attr(1, 0), 0x1F);
    EXPECT_EQ(attr(2, 0), 0x1B);
    screen::setPos(0, 1);
    printMarkup("`1a`2b`0c", markupMono, nullptr);
    EXPECT_EQ(attr(0, 1), 0x0F);
    EXPECT_EQ(attr(1, 1), 0x07);
    EXPECT_EQ(attr(2, 1), 0x00);
    screen::setPos(0, 2);
    screen::setAttr(0x42);
    printMarkup("`9a", markupColors, nullptr);  // past the table: attribute kept
    EXPECT_EQ(attr(0, 2), 0x42);
}

TEST_F(Markup, FillsAndNewLines) {
    // The first new line sets the right edge; `w fills to it and starts the next
    // line at the left margin, `r fills without a new line.
    print("abcdef`mx.`wyy`r|", 10, 3);
    EXPECT_EQ(row(3, 10, 6), "abcdef");
    EXPECT_EQ(row(4, 10, 6), "x.....");
    EXPECT_EQ(row(5, 10, 7), "yyyyyy|");
    // `e fills to the screen width, D0h+n to n columns before it; a fill that
    // lies behind the column prints nothing.
    print("ab-`e", 0, 7);
    EXPECT_EQ(row(7, 0, 80), "ab" + std::string(78, '-'));
    EXPECT_EQ(screen::model.outCol, 80);
    print("q=`\xD5", 0, 8);
    EXPECT_EQ(row(8, 0, 76), "q" + std::string(74, '=') + " ");
    print("0123456789012345678901234567890123456789`\xFF!", 0, 9);
    EXPECT_EQ(row(9, 38, 4), "89! ");
    // `[ moves the left margin, `n goes to column 0.
    print("ab`[cd`mef`ngh", 0, 11);
    EXPECT_EQ(row(11, 0, 4), "abcd");
    EXPECT_EQ(row(12, 0, 4), "  ef");
    EXPECT_EQ(row(13, 0, 4), "gh  ");
}

TEST_F(Markup, PositionsSavedStoredAndRestored) {
    OutputPoint pts[3] = {};
    print("ab`cXY`pZ`g!`p", 5, 2, pts);
    EXPECT_EQ(row(2, 5, 5), "ab!YZ");
    EXPECT_EQ(pts[0].col, 9);
    EXPECT_EQ(pts[0].row, 2);
    EXPECT_EQ(pts[1].col, 8);
    // A saved position is where the text leaves the Output Position.
    EXPECT_EQ(screen::model.outCol, 7);
    print("ab`ccd", 0, 4);
    EXPECT_EQ(screen::model.outCol, 2);
}

TEST_F(Markup, NewLineOnTheLastRowScrollsTheScreen) {
    print("top", 0, 0);
    print("end`mnext", 0, 24);
    EXPECT_EQ(row(23, 0, 3), "end");
    EXPECT_EQ(row(24, 0, 4), "next");
    EXPECT_EQ(row(0, 0, 3), "   ");  // "top" scrolled away
    EXPECT_EQ(screen::model.outRow, 24);
}

}  // namespace
