// Draw Lines on the simulated screen: control sequences, attributes, the 78-column
// clip, blanking, and lines read across Text Buffer pieces.
#include "helpdb_fixture.h"

namespace helpdb_test {
namespace {

using console_test::attrAt;
using console_test::charAt;
using console_test::textAt;

constexpr int TOP = 3;   // first text row with windowTop 0
// Differs from the attributes attrOf returns, so a cell that drawing left alone shows up as ? in
// the compared letters.
constexpr uint8_t SENTINEL_ATTR = 0x55;

// Letters stand for the four screen modes and for the explicit attributes set by ^A4E and ^a1f;
// any other letter gives 0xEE.
uint8_t attrOf(char c) {
    switch (c) {
    case 'n': return NORMAL;
    case 'b': return BOLD;
    case 'r': return BAR;
    case 'u': return UNDER;
    case 'e': return 0x4E;
    case '1': return 0x1F;
    default: return 0xEE;
    }
}

class DrawLines : public HelpDbTest {
protected:
    void SetUp() override {
        HelpDbTest::SetUp();
        // Set before the fill, so that all 80 by 25 cells carry Z in the sentinel attribute and an
        // untouched cell can be told from a blanked one.
        screen::setAttr(SENTINEL_ATTR);
        screen::setPos(0, 0);
        screen::fillRect(80, 25, 'Z');
    }
    // Row text of columns 1 to 78 and attribute letters, both padded as drawn.
    void expectRow(int row, std::string text, std::string attrs = "") {
        // resize pads a short expectation and cuts a long one, so the whole drawn width is
        // compared: columns beyond the given text must be blank and, where no letters are given,
        // normal.
        text.resize(78, ' ');
        attrs.resize(78, 'n');
        EXPECT_EQ(textAt(1, row, 78), text) << "row " << row;
        std::string got;
        for (int c = 1; c <= 78; ++c) {
            uint8_t a = attrAt(c, row);
            const char* letters = "nbrue1";
            // Attributes are turned back into letters so that a mismatch prints as a readable
            // string; ? marks one that no letter covers.
            char l = '?';
            for (const char* p = letters; *p; ++p)
                if (attrOf(*p) == a) l = *p;
            got += l;
        }
        EXPECT_EQ(got, attrs) << "row " << row;
    }
    void expectBorderKept(int row) {
        EXPECT_EQ(charAt(0, row), 'Z') << row;
        EXPECT_EQ(charAt(79, row), 'Z') << row;
        EXPECT_EQ(attrAt(79, row), SENTINEL_ATTR) << row;
    }
    void drawShort(const std::vector<std::string>& lines, uint16_t first = 0) {
        Builder b;
        std::vector<std::pair<std::string, uint32_t>> items;
        for (const std::string& l : lines) items.push_back({l, NONE});
        uint32_t e = b.shortEntry(items);
        open(b);
        // A failed assertion leaves this helper but not the calling test, whose row checks then
        // run against whatever is on the screen.
        ASSERT_TRUE(helpdb::openEntry(e));
        helpdb::drawLines(first);
    }
    void drawLong(const std::vector<std::string>& lines, uint16_t first = 0) {
        Builder b;
        uint32_t e = b.longEntry(lines);
        open(b);
        ASSERT_TRUE(helpdb::openEntry(e));
        helpdb::drawLines(first);
    }
};

// ---- one line, every sequence ------------------------------------------------------------

struct LineCase {
    const char* name;
    std::string source;
    std::string text;
    std::string attrs;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class DecodeLine : public DrawLines, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DecodeLine, DrawsTextInItsAttributes) {
    const LineCase& c = GetParam();
    drawShort({c.source});
    expectRow(TOP, c.text, c.attrs);
    expectBorderKept(TOP);
}

using namespace std::string_literals;

// In a^Bb^Bc the first ^B turns bold on and the second returns to normal, giving n, b, n; ^U
// followed by ^B switches straight to bold, and one more ^B ends in normal. Byte FF takes the next
// byte as a number of spaces, so FF 4E fills all 78 columns and ab is dropped. The s suffix keeps
// text behind a NUL, where a plain literal would end. The literal is split after 4E because ab
// would otherwise be read as further hex digits.
INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeLine,
    ::testing::Values(
        LineCase{"Plain", "plain", "plain", "nnnnn"},
        LineCase{"BoldTwiceReturnsToNormal", "a^Bb^Bc", "abc", "nbn"},
        LineCase{"LowerCaseLetters", "^bx^bY^uq^Uq", "xYqq", "bnun"},
        LineCase{"TogglesDoNotNest", "^Ux^By^Bz", "xyz", "ubn"},
        LineCase{"ReverseAndNormal", "^Rx^Nx^ry^Nz", "xxyz", "rnrn"},
        LineCase{"ExplicitThenBold", "^A4Ex^By^Bz", "xyz", "ebn"},
        LineCase{"ExplicitLowerDigits", "^a1fx", "x", "1"},
        LineCase{"ExplicitThenToggleOff", "^A4Ex^Nz", "xz", "en"},
        LineCase{"CharacterByCode", "^C41^c62^C7e^C00", "Ab~\0"s, "nnnn"},
        LineCase{"CaretCaret", "a^^b", "a^b", "nnn"},
        LineCase{"CaretBeforeOtherByte", "^xy^1^ ", "xy1 ", "nnnn"},
        LineCase{"CaretAtLineEnd", "ab^", "ab", "nn"},
        LineCase{"SpaceRun", "\xFF\x05x", "     x", "nnnnnn"},
        LineCase{"BoldSpaceRun", "^B\xFF\x03x", "   x", "bbbb"},
        LineCase{"CaretBeforeSpaceRun", "^\xFF\x03x", "   x", "nnnn"},
        LineCase{"DigitsStopAtTheTerminator", "ab^A4\0XY"s, "ab", "nn"},
        LineCase{"CodeStopsAtTheTerminator", "ab^C\0XY"s, "ab", "nn"},
        LineCase{"NothingAfterTheTerminator", "ab\0XY"s, "ab", "nn"},
        LineCase{"EmptySpaceRun", "\xFF\0x"s, "x", "n"},
        LineCase{"OtherBytesAsTheyAre", "\x01\xB3\x7F", "\x01\xB3\x7F", "nnn"},
        LineCase{"ClippedAt78", std::string(100, 'w'), std::string(78, 'w'), ""},
        LineCase{"SpaceRunPast78", "abc\xFF\xC8xyz", "abc", ""},
        LineCase{"SpaceRunTo78", "\xFF\x4E" "ab", "", ""},
        LineCase{"CharacterCodePast78", std::string(78, 'k') + "^C41", std::string(78, 'k'), ""}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

// ---- whole entries -------------------------------------------------------------------------

TEST_F(DrawLines, EveryLineStartsInNormalMode) {
    // The first line leaves bold on, and the third switches it on after its 78th column, where
    // nothing more is drawn; neither may affect the line below.
    drawLong({"^Bab", "cd", std::string(78, 'x') + "^B", "ef"});
    expectRow(TOP, "ab", "bb");
    expectRow(TOP + 1, "cd", "nn");
    expectRow(TOP + 3, "ef", "nn");
}

TEST_F(DrawLines, ShortEntryIsDrawnIntoABlankArea) {
    drawShort({"one", "two", "three"});
    expectRow(TOP, "one");
    expectRow(TOP + 1, "two");
    expectRow(TOP + 2, "three");
    // With listHeight 7 the text area is eight rows, 3 to 10, and the rows without a line are
    // blanked.
    for (int row = TOP + 3; row <= TOP + 7; ++row) expectRow(row, "");
    for (int row = TOP; row <= TOP + 7; ++row) expectBorderKept(row);
    EXPECT_EQ(textAt(0, TOP - 1, 80), std::string(80, 'Z'));   // outside the text area
    EXPECT_EQ(textAt(0, TOP + 8, 80), std::string(80, 'Z'));
}

TEST_F(DrawLines, EntryOfListHeightLinesLeavesTheLastRowBlank) {
    std::vector<std::string> lines;
    for (int i = 0; i < 7; ++i) lines.push_back("L" + std::to_string(i));
    drawShort(lines);
    expectRow(TOP + 6, "L6");
    expectRow(TOP + 7, "");
}

TEST_F(DrawLines, LongerEntryIsDrawnFromTheFirstLineAsked) {
    std::vector<std::string> lines;
    for (int i = 0; i < 20; ++i) lines.push_back("line " + std::to_string(i));
    drawLong(lines, 5);
    for (int i = 0; i < 8; ++i) {
        expectRow(TOP + i, "line " + std::to_string(5 + i));
        expectBorderKept(TOP + i);
    }
    EXPECT_EQ(textAt(0, TOP + 8, 80), std::string(80, 'Z'));
    helpdb::drawLines(13);   // the last page: lines 13 to 19 and no further
    expectRow(TOP + 6, "line 19");
}

TEST_F(DrawLines, LinesAcrossTextBufferPieces) {
    // The second line's "^A4E" and its bold text straddle the 2048-byte boundary.
    drawLong({std::string(2045, 'a'), "^A4Ex^By", std::string(3000, 'c'), "ok"});
    expectRow(TOP, std::string(78, 'a'));
    expectRow(TOP + 1, "xy", "eb");
    expectRow(TOP + 2, std::string(78, 'c'));   // a line longer than the buffer
    expectRow(TOP + 3, "ok");
    helpdb::drawLines(1);
    expectRow(TOP, "xy", "eb");
    expectRow(TOP + 2, "ok");
}

// ---- malformed lines and records ------------------------------------------------------------

TEST_F(DrawLines, DigitsNeverSwallowTheTerminator) {
    // Several of these lines end where a digit or a run length is still due. If the NUL were
    // consumed as that byte, the next line's text would run into the row.
    drawLong({"ab^A4", "cd", "ef^C", "gh^c7", "ij\xFF", "kl"});
    const char* want[] = {"ab", "cd", "ef", "gh", "ij", "kl"};
    for (int i = 0; i < 6; ++i) expectRow(TOP + i, want[i]);
}

TEST_F(DrawLines, UnterminatedRecordEndingTheFile) {
    Builder b;
    Bytes body;
    for (const char* t : {"one", "^Btwo"}) Builder::text(body, t);
    body.insert(body.end(), 3000, 'z');
    // Count claims nine lines and Length 65535 bytes, but the file ends after two terminated lines
    // and 3000 z. That rest is drawn as a third line, and the row below stays blank.
    uint32_t e = b.record(1, 9, 0, body, {}, 65535);
    open(b);
    ASSERT_TRUE(helpdb::openEntry(e));
    helpdb::drawLines(0);
    expectRow(TOP, "one");
    expectRow(TOP + 1, "two", "bbb");
    expectRow(TOP + 2, std::string(78, 'z'));
    expectRow(TOP + 3, "");
}

TEST_F(DrawLines, ShortEntryLineWithoutTerminator) {
    // Line 0 runs to line 1's start without a NUL; line 1 ends the record likewise.
    Builder b;
    Bytes body;
    Builder::word(body, 12);
    Builder::dword(body, NONE);
    Builder::word(body, 15);
    Builder::dword(body, NONE);
    for (char ch : std::string("ab^")) body.push_back(uint8_t(ch));
    for (char ch : std::string("^Bcd")) body.push_back(uint8_t(ch));
    uint32_t e = b.record(0, 2, 0, body);
    // A read past the unterminated record would pick up bytes of this one and show them behind cd.
    b.shortEntry({{"next record", NONE}});
    open(b);
    ASSERT_TRUE(helpdb::openEntry(e));
    helpdb::drawLines(0);
    expectRow(TOP, "ab");
    expectRow(TOP + 1, "cd", "bb");
    expectRow(TOP + 2, "");
}

}  // namespace
}  // namespace helpdb_test
