// The Screen Formatter, the teletype writer and the string routines.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/format.h"
#include "console/screen.h"
#include "console_fixture.h"
#include "pc/services.h"

using namespace console_test;
using screen::model;

namespace {

using ConsoleFormat = ConsoleTest;

struct Case {
    const char* expected;
    int16_t result;
    const char* call;
    std::function<int16_t()> run;
};
// Expands to two initializers: the argument list as a string, and a lambda that makes the call.
// The lambda copies what it uses, and nothing is written until the loop runs it on a cleared
// screen.
#define F(...) #__VA_ARGS__, [=] { return format::screenPrintf(__VA_ARGS__); }

// Each case runs at the top left of a clean screen; its text is everything up to
// the Output Position.
TEST_F(ConsoleFormat, ConversionTable) {
    const char* name13 = "ABCDEFGH.IJKL";
    // Plain arguments count as 16 bits, so 0xFFFF prints as -1 with %d and 65535 with %u, while an
    // l takes 32 bits. %c uses the low byte: 0x1278 gives 0x78, an x. Some results differ from a C
    // library's printf: %#x of 0 keeps its prefix, %+u prints a plus sign, %08.5d still fills with
    // zeros, %.s prints the whole string, and the 6 in %#.6x includes the 0x, giving 0x0042.
    const Case cases[] = {
        // plain text and the formats the engine uses
        {"plain", 5, F("plain")},
        {"   7/120 ", 9, F("%4d/%-4d", 7, 120)},
        {"208", 3, F("%3d", 208)},
        {"  8", 3, F("%3d", 8)},
        {"Err#  5", 7, F("Err#%3d", 5)},
        {"Error:2 Opening File: ABCDEFGH.IJK", 34, F("Error:%d Opening File: %.12s", 2, name13)},
        {"Kbd Port: 1C  Scan/Ascii: 1C0D", 30, F("Kbd Port: %X  Scan/Ascii: %X", 0x1C, 0x1C0D)},
        // hexadecimal and octal
        {"1C0D", 4, F("%X", 0x1C0D)},
        {"1c0d", 4, F("%x", 0x1C0D)},
        {"0x0", 3, F("%#x", 0)},
        {"0XFF", 4, F("%#X", 0xFF)},
        {"017", 3, F("%#o", 15)},
        {"177777", 6, F("%o", 0xFFFF)},
        {"ffffffff", 8, F("%lx", 0xFFFFFFFFL)},
        {"37777777777", 11, F("%lo", 0xFFFFFFFFL)},
        // signs and sizes
        {"-1", 2, F("%d", 0xFFFF)},
        {"-1", 2, F("%i", 0xFFFF)},
        {"65535", 5, F("%u", 0xFFFF)},
        {"-2147483648", 11, F("%ld", 0x80000000L)},
        {"4294967295", 10, F("%lu", 0xFFFFFFFFL)},
        {"100000", 6, F("%lu", 100000L)},
        {"12340005", 8, F("%lu", 12340005L)},
        {"1000000000", 10, F("%lu", 1000000000L)},
        {"65536", 5, F("%ld", 65536L)},
        {"5", 1, F("%hd", 5)},
        {"+5", 2, F("%+d", 5)},
        {" 5", 2, F("% d", 5)},
        {"+5", 2, F("%+ d", 5)},
        {"-5", 2, F("%+d", -5)},
        {"+0", 2, F("%+u", 0)},
        {"ff", 2, F("%+x", 0xFF)},
        // widths, zeros and precision
        {"-0042", 5, F("%05d", -42)},
        {"42   |", 6, F("%-5d|", 42)},
        {"42   |", 6, F("%-05d|", 42)},
        {"   42", 5, F("%*d", 5, 42)},
        {"00042", 5, F("%.5d", 42)},
        {"-0042", 5, F("%.5d", -42)},
        {"   00042", 8, F("%8.5d", 42)},
        {"00042   |", 9, F("%-8.5d|", 42)},
        {"00000042", 8, F("%08.5d", 42)},
        {"0x0042", 6, F("%#.6x", 0x42)},
        {"    ", 4, F("%4.0d", 0)},
        {"", 0, F("%.0d", 0)},
        {"", 0, F("%#.0x", 0)},
        {"7", 1, F("%.0d", 7)},
        {"42", 2, F("%1d", 42)},
        {"42   |", 6, F("%3-5d|", 42)},   // the later width replaces the earlier
        {"42", 2, F("%99999d", 42)},      // above 65535 counts as 0
        // strings, characters and the percent sign
        {"ABCDEFGH.IJK", 12, F("%.12s", name13)},
        {"short", 5, F("%.12s", "short")},
        {"   ab", 5, F("%5s", "ab")},
        {"ab   |", 6, F("%-5s|", "ab")},
        {"   ab", 5, F("%05s", "ab")},
        {"a", 1, F("%.*s", 1, "abc")},
        {"", 0, F("%.0s", "abc")},
        {"abc", 3, F("%.s", "abc")},
        {"x", 1, F("%c", 'x')},
        {"  x", 3, F("%3c", 0x1278)},
        {"100%", 4, F("100%%")},
        {"   %", 4, F("%4%")},
        // errors keep what was written
        {"ab", -1, F("ab%qcd")},
        {"ab", -1, F("ab%5q")},
        {"ab", -1, F("ab%")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        screen::setAttr(0x07);
        screen::clearScreen();
        screen::setPos(0, 0);
        EXPECT_EQ(c.run(), c.result);
        EXPECT_EQ(model.outRow, 0);
        // The length comes from the Output Position, so a missing or extra character at the end
        // fails too. A failed call returns -1 but must still leave the text before the bad format.
        EXPECT_EQ(textAt(0, 0, model.outCol), c.expected);
    }
}
TEST_F(ConsoleFormat, CountStoreAndCursor) {
    int16_t n1 = -5, n2 = -5;
    screen::setPos(10, 4);
    // From column 10, ab makes the first count 2 and cd ends at column 14. The tab moves on to 16
    // and makes the second count 5. The exclamation mark ends at column 17, six characters in all.
    EXPECT_EQ(format::screenPrintf("ab%ncd\t%n!", &n1, &n2), 6);
    EXPECT_EQ(n1, 2);
    EXPECT_EQ(n2, 5);   // the tab counts as one character
    EXPECT_EQ(model.outCol, 17);
    EXPECT_EQ(machine().cursorCell(), 4 * 80 + 17);
    // the cursor follows also after an error
    screen::setPos(3, 7);
    // The unknown conversion comes after xy, so the position has moved from column 3 to 5 before
    // the call fails.
    EXPECT_EQ(format::screenPrintf("xy%y"), -1);
    EXPECT_EQ(machine().cursorCell(), 7 * 80 + 5);
}

TEST_F(ConsoleFormat, WritesInTheCurrentAttribute) {
    screen::setPos(0, 2);
    screen::setAttr(0x4E);
    // The number is padded to four blanks and a 1, so columns 0 to 4 are written, and the padding
    // must carry the attribute as well.
    format::screenPrintf("%5d", 1);
    EXPECT_EQ(attrAt(0, 2), 0x4E);
    EXPECT_EQ(attrAt(4, 2), 0x4E);
    EXPECT_EQ(charAt(4, 2), '1');
}

// ---- Put Char ------------------------------------------------------------------------

TEST_F(ConsoleFormat, TabsAndBackspace) {
    // The last field is the number of cells a character blanks. Tab stops lie at multiples of 8:
    // from column 5 a tab blanks 3 cells, and from column 8, already a stop, it blanks 8.
    // Backspace at column 0 stays there.
    struct Case {
        uint16_t col;
        uint8_t ch;
        uint16_t colAfter;
        int spaces;
    } cases[] = {{5, '\t', 8, 3}, {8, '\t', 16, 8}, {0, '\t', 8, 8}, {7, '\t', 8, 1},
                 {5, '\b', 4, 0}, {0, '\b', 0, 0}, {9, '\r', 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.ch) << " at " << c.col);
        screen::setAttr(0x07);
        screen::setPos(0, 3);
        // Filling the row with x makes every blanked cell visible, and also shows if one cell too
        // many was blanked.
        screen::horizontalRun('x', 80);
        screen::setPos(c.col, 3);
        format::putChar(c.ch);
        EXPECT_EQ(model.outCol, c.colAfter);
        EXPECT_EQ(model.outRow, 3);
        EXPECT_EQ(textAt(c.col, 3, c.spaces), std::string(size_t(c.spaces), ' '));
        EXPECT_EQ(charAt(c.col + c.spaces, 3), 'x');
        if (c.ch == '\b') EXPECT_EQ(charAt(c.col, 3), 'x');   // nothing is erased
    }
}

TEST_F(ConsoleFormat, WrapAtTheLastColumn) {
    screen::setPos(79, 2);
    format::putChar('a');
    // The position moves to the next row as soon as column 79 is written, not when the next
    // character arrives.
    EXPECT_EQ(model.outCol, 0);
    EXPECT_EQ(model.outRow, 3);
    format::putChar('b');
    EXPECT_EQ(charAt(79, 2), 'a');
    EXPECT_EQ(charAt(0, 3), 'b');
    // a tab near the end wraps its spaces to the next row
    screen::setPos(78, 5);
    // From column 78 the next stop would be 80, so two spaces fill the row and the position lands
    // on column 0 of row 6.
    format::putChar('\t');
    EXPECT_EQ(model.outRow, 6);
    EXPECT_EQ(model.outCol, 0);
}

TEST_F(ConsoleFormat, NewlineOnTheLastRowScrolls) {
    for (int r = 0; r < 25; ++r) {
        screen::setPos(0, uint16_t(r));
        screen::setAttr(uint8_t(r + 1));
        // Each row gets its own letter and attribute, so after a scroll any cell tells which row
        // it came from: row 0 must show B with attribute 2, and row 22 must show X.
        screen::horizontalRun(uint8_t('A' + r), 80);
    }
    screen::setAttr(0x1F);
    screen::setPos(30, 24);
    // The newline counts as a character: 3 + 1 + 4 = 8.
    EXPECT_EQ(format::screenPrintf("end\nnext"), 8);
    EXPECT_EQ(model.outRow, 24);
    EXPECT_EQ(model.outCol, 4);
    EXPECT_EQ(textAt(0, 0, 80), std::string(80, 'B'));
    EXPECT_EQ(attrAt(0, 0), 2);
    EXPECT_EQ(textAt(0, 22, 80), std::string(80, 'X'));
    EXPECT_EQ(textAt(30, 23, 3), "end");
    // The row that scrolls in is blank and has the current attribute 0x1F up to its last cell.
    EXPECT_EQ(textAt(0, 24, 80), "next" + std::string(76, ' '));
    EXPECT_EQ(attrAt(79, 24), 0x1F);
    // wrapping past the last cell scrolls as well
    screen::setPos(79, 24);
    format::putChar('z');
    // The z was written at row 24 and moved up with the scroll that its own wrap caused.
    EXPECT_EQ(charAt(79, 23), 'z');
    EXPECT_EQ(textAt(0, 23, 4), "next");
    EXPECT_EQ(model.outRow, 24);
    EXPECT_EQ(model.outCol, 0);
}

TEST_F(ConsoleFormat, BellGoesToTheBiosAndWritesNothing) {
    screen::setPos(4, 4);
    screen::setAttr(0x07);
    // An x on the bell's cell and on both neighbours would show any character written by mistake.
    screen::horizontalRun('x', 3);
    screen::setPos(5, 4);
    // The bell counts in the result although neither the screen nor the position changes.
    EXPECT_EQ(format::screenPrintf("\a"), 1);
    EXPECT_EQ(model.outCol, 5);
    EXPECT_EQ(textAt(4, 4, 3), "xxx");
}

// ---- strings ---------------------------------------------------------------------------

TEST(ConsoleStrings, LengthCopyAppend) {
    EXPECT_EQ(str::length(""), 0);
    EXPECT_EQ(str::length("abc"), 3);
    char buf[16] = "zzzzzzzzzzzzzzz";
    // The source comes first here and the length is returned, without the zero byte.
    EXPECT_EQ(str::copy("abc", buf), 3);
    EXPECT_STREQ(buf, "abc");
    // The zero byte went to buf[3]; nothing behind it may be written.
    EXPECT_EQ(buf[4], 'z');
    // Here the destination comes first and is also what is returned.
    EXPECT_EQ(str::copyTo(buf, "de"), buf);
    EXPECT_STREQ(buf, "de");
    // The result points at the new zero byte, so a further append can go on from there.
    char* end = str::append(buf, "fgh");
    EXPECT_STREQ(buf, "defgh");
    EXPECT_EQ(end, buf + 5);
    EXPECT_EQ(*end, 0);
    EXPECT_EQ(str::append(buf, ""), buf + 5);
}

TEST(ConsoleStrings, Lower) {
    // The characters @ [ ` and { are the direct neighbours of the letter ranges and must stay as
    // they are, as must bytes above 7Fh.
    char s[] = "AZaz@[`{09 \xC4";
    str::lower(s);
    EXPECT_STREQ(s, "azaz@[`{09 \xC4");
    EXPECT_EQ(str::lowerChar('Q'), 'q');
    EXPECT_EQ(str::lowerChar('@'), '@');
    EXPECT_EQ(str::lowerChar('['), '[');
    EXPECT_EQ(str::lowerChar(char(0xC1)), char(0xC1));
}

// The result is the difference of the first two bytes that differ, with the closing zero as a byte
// too, cut to 8 signed bits. So ab against abc gives 0 - 'c', and FFh against 01h gives FEh, which
// is -2: the sign does not always tell which string is greater.
TEST(ConsoleStrings, Compare) {
    struct Case {
        const char *a, *b;
        int8_t result;
    } cases[] = {{"abc", "abc", 0},  {"", "", 0},        {"abd", "abc", 1}, {"abc", "abd", -1},
                 {"ab", "abc", -'c'}, {"abc", "ab", 'c'}, {"a", "A", 0x20},  {"\xFF", "\x01", -2},
                 {"\x01", "\xFF", 2}};
    for (const Case& c : cases) EXPECT_EQ(str::compare(c.a, c.b), c.result) << c.a << " / " << c.b;
}

TEST(ConsoleStrings, FindBytes) {
    const char area[] = {'x', 'a', 'b', 0, 'a', 'b', 'c', 'd'};   // zero bytes do not stop it
    // n is the pattern length and m the number of bytes searched. The match must lie wholly within
    // m: abc at offset 4 needs 7 bytes, so it is found with m = 7 and not with 6. With n = 0 only
    // the first pattern byte counts, so bq is found at the b; with m = 0 nothing is found.
    struct Case {
        uint16_t n;
        const char* pattern;
        uint16_t m;
        int at;   // -1: not found
    } cases[] = {
        {2, "ab", 8, 1},  {3, "abc", 8, 4}, {1, "d", 8, 7},  {0, "bq", 8, 2},   {1, "q", 8, -1},
        {3, "abc", 6, -1}, {3, "abc", 7, 4}, {8, "xab\0abcd", 8, 0}, {9, "xab\0abcdq", 8, -1},
        {2, "cd", 8, 6},  {0, "x", 0, -1},  {2, "\0a", 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.pattern << " in " << c.m);
        const uint8_t* p = str::findBytes(c.n, c.pattern, c.m, area);
        if (c.at < 0)
            EXPECT_EQ(p, nullptr);
        else
            EXPECT_EQ(p, reinterpret_cast<const uint8_t*>(area) + c.at);
    }
}

}  // namespace
