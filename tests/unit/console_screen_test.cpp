// Display detection, the Screen Model and the drawing primitives on the simulated PC.
#include <gtest/gtest.h>

#include "pc/memory.h"
#include "console/format.h"
#include "console/screen.h"
#include "console_fixture.h"
#include "pc/services.h"

#include <vector>

using namespace console_test;
using pc::sim::Config;
using pc::sim::Display;
using screen::model;

namespace {

struct DetectCase {
    const char* name;
    Display display;
    bool romCO;
    uint8_t adapter, color, snow;
    uint16_t base, statusPort, lineCursor, blockCursor;
};

// Colour rows pair segment 0xB800 with status port 0x3DA, monochrome rows 0xB000 with 0x3BA. The
// adapter type alone does not decide this: VgaMono reports a VGA but expects the monochrome
// addresses and cursor shapes. CgaRomCO repeats CgaNoEga with romCO set, and just the colour flag
// changes, from 1 to 0.
const DetectCase detectCases[] = {
    {"VgaColor", Display::VgaColor, false, screen::ADAPTER_VGA, 1, 0, 0xB800, 0x3DA, 0x0607, 0x0007},
    {"VgaMono", Display::VgaMono, false, screen::ADAPTER_VGA, 0, 0, 0xB000, 0x3BA, 0x0B0C, 0x000C},
    {"Ega", Display::Ega, false, screen::ADAPTER_EGA, 1, 0, 0xB800, 0x3DA, 0x0607, 0x0007},
    {"Mcga", Display::Mcga, false, screen::ADAPTER_MCGA, 1, 0, 0xB800, 0x3DA, 0x0607, 0x0007},
    {"CgaSnow", Display::CgaSnow, false, screen::ADAPTER_CGA_SNOW, 1, 1, 0xB800, 0x3DA, 0x0607, 0x0007},
    {"CgaNoEga", Display::CgaNoEga, false, screen::ADAPTER_CGA, 1, 0, 0xB800, 0x3DA, 0x0607, 0x0007},
    {"CgaRomCO", Display::CgaNoEga, true, screen::ADAPTER_CGA, 0, 0, 0xB800, 0x3DA, 0x0607, 0x0007},
    {"Mda", Display::Mda, false, screen::ADAPTER_MDA, 0, 0, 0xB000, 0x3BA, 0x0B0C, 0x000C},
    {"Hercules", Display::Hercules, false, screen::ADAPTER_HERCULES, 0, 0, 0xB000, 0x3BA, 0x0B0C, 0x000C},
};

TEST(ConsoleDetect, EachDisplay) {
    for (const DetectCase& c : detectCases) {
        SCOPED_TRACE(c.name);
        Config cfg;
        cfg.display = c.display;
        cfg.romCO = c.romCO;
        startMachine(cfg);
        EXPECT_EQ(model.adapterType, c.adapter);
        EXPECT_EQ(model.colorDisplay, c.color);
        EXPECT_EQ(model.snow, c.snow);
        EXPECT_EQ(model.videoBase, c.base);
        EXPECT_EQ(model.videoSegment, c.base);
        EXPECT_EQ(model.statusPort, c.statusPort);
        EXPECT_EQ(model.lineCursor, c.lineCursor);
        EXPECT_EQ(model.blockCursor, c.blockCursor);
        EXPECT_EQ(model.rows, 25);
        EXPECT_EQ(model.columns, 80);
        // drawing lands where the machine shows it
        screen::setPos(3, 2);
        screen::setAttr(0x1E);
        screen::writeString("ok");
        EXPECT_EQ(textAt(3, 2, 2), "ok");
        // Column 4 holds the 'k', so this also shows that the attribute reaches cells after the
        // first one.
        EXPECT_EQ(attrAt(4, 2), 0x1E);
    }
}

// Two limits end the probe that separates an MDA from a Hercules. At 0 reads per tick the clock
// never moves, so the read limit has to stop it. At 100, 8192 reads would take about 81 ticks, so
// the tick limit stops it at exactly 3. At 3680 the reads run out after little more than 2 ticks,
// within the allowed 3.
TEST(ConsoleDetect, HerculesTestIsBoundedByReadsAndTicks) {
    struct Case {
        uint32_t readsPerTick;
        uint64_t maxTicks;
    } cases[] = {{0, 0}, {100, 3}, {3680, 3}};   // 0: time stands still, 8192 reads end it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readsPerTick);
        Config cfg;
        cfg.display = Display::Mda;
        cfg.readsPerTick = c.readsPerTick;
        startMachine(cfg);
        EXPECT_EQ(model.adapterType, screen::ADAPTER_MDA);
        EXPECT_LE(machine().ticks(), c.maxTicks);
        if (c.readsPerTick == 100) EXPECT_EQ(machine().ticks(), 3u);
    }
}

TEST(ConsoleDetect, OutputPositionStartsAtApplicationCursor) {
    machine().reset(Config{});
    // The cursor has to be placed after the machine reset and before detection, because detection
    // copies it into both the application cursor and the output position.
    bios::setCursorPos(0, 17, 9);
    resetEngineState();
    screen::detectDisplay();
    EXPECT_EQ(model.appCursorCol, 17);
    EXPECT_EQ(model.appCursorRow, 9);
    EXPECT_EQ(model.outCol, 17);
    EXPECT_EQ(model.outRow, 9);
}

// Shapes that do not suit a monochrome character cell are replaced by 0x0B0C, among them the
// colour default 0x0607 and the inverted 0x0F0F. A usable shape such as 0x0C0D stays, so the
// correction must not simply force the default.
TEST(ConsoleDetect, BadMonochromeCursorIsCorrected) {
    struct Case {
        uint16_t shape, expected;
    } cases[] = {{0x0000, 0x0B0C}, {0x0607, 0x0B0C}, {0x0F0F, 0x0B0C}, {0x2000, 0x0B0C},
                 {0x0B0C, 0x0B0C}, {0x0C0D, 0x0C0D}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        Config cfg;
        cfg.display = Display::Mda;
        machine().reset(cfg);
        bios::setCursorShape(c.shape);
        resetEngineState();
        screen::detectDisplay();
        // getCursor packs the shape into the upper 16 bits and the position into the lower 16,
        // hence the shift here and the plain cast where a position is checked.
        EXPECT_EQ(uint16_t(bios::getCursor(0) >> 16), c.expected);
    }
    // colour modes keep whatever the application set
    machine().reset(Config{});
    bios::setCursorShape(0x0000);
    screen::detectDisplay();
    EXPECT_EQ(uint16_t(bios::getCursor(0) >> 16), 0x0000);
}

// The BIOS byte holds the row count minus one. Values 8 and 69 are still accepted, as 9 and 70
// rows, while 7 and 70 fall back to 25. The derived sizes must follow: byte 42 gives 43 rows, 3440
// cells and 6880 bytes.
TEST(ConsoleDetect, RowsFromTheBiosRowsByte) {
    struct Case {
        uint8_t byte;
        uint16_t rows;
    } cases[] = {{0, 25}, {7, 25}, {8, 9}, {24, 25}, {42, 43}, {49, 50}, {69, 70}, {70, 25}, {0xFF, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        startMachine();
        // The byte is changed after start-up, so refreshModel alone has to pick it up without a
        // new detection.
        pc::pokeb(bda::SEG, BDA(rowsMinusOne), c.byte);
        screen::refreshModel();
        EXPECT_EQ(model.rows, c.rows);
        EXPECT_EQ(model.cells, c.rows * 80);
        EXPECT_EQ(model.bytes, c.rows * 160);
        EXPECT_EQ(model.rowBytes, 160);
    }
    Config cfg;
    cfg.rows = 50;
    startMachine(cfg);
    EXPECT_EQ(model.rows, 50);
}

TEST(ConsoleDetect, RefreshFollowsTheActivePage) {
    startMachine();
    // The page start is a byte offset and a segment counts 16-byte paragraphs: 0x1000 / 16 =
    // 0x100, which moves the segment from 0xB800 to 0xB900.
    pc::pokew(bda::SEG, BDA(pageStart), 0x1000);
    pc::pokeb(bda::SEG, BDA(activePage), 1);
    // The BIOS keeps one cursor word per page, so page 1 lies two bytes in. The row is in the high
    // byte: 0x0A05 is row 10, column 5.
    pc::pokew(bda::SEG, BDA(cursorPos) + 2, 0x0A05);
    screen::refreshModel();
    EXPECT_EQ(model.videoSegment, 0xB900);
    EXPECT_EQ(model.activePage, 1);
    EXPECT_EQ(model.appCursorCol, 5);
    EXPECT_EQ(model.appCursorRow, 10);
}

// ---- primitives -----------------------------------------------------------------

using ConsoleScreen = ConsoleTest;

TEST_F(ConsoleScreen, RunsAndStringsMoveTheOutputPosition) {
    screen::setAttr(0x1F);
    screen::setPos(10, 3);
    screen::writeString("");
    EXPECT_EQ(model.outCol, 10);
    screen::writeString("abc");
    EXPECT_EQ(model.outCol, 13);
    screen::writeChar('d');
    // A run of length 0 must write nothing and stay put. The column goes 10, 13 after "abc", 14
    // after 'd', still 14 here, then 17 after three dashes.
    screen::horizontalRun('-', 0);
    screen::horizontalRun('-', 3);
    EXPECT_EQ(model.outCol, 17);
    EXPECT_EQ(textAt(10, 3, 8), "abcd--- ");
    EXPECT_EQ(attrAt(16, 3), 0x1F);

    screen::setPos(2, 5);
    screen::verticalRun('|', 0);
    // A vertical run advances the row instead of the column: starting at row 5, three cells fill
    // rows 5 to 7 and leave the output at row 8.
    screen::verticalRun('|', 3);
    EXPECT_EQ(model.outCol, 2);
    EXPECT_EQ(model.outRow, 8);
    for (int r = 5; r < 8; ++r) EXPECT_EQ(charAt(2, r), '|');
    EXPECT_NE(charAt(2, 8), '|');

    // attributes only, position kept
    screen::setPos(10, 3);
    screen::setAttr(0x4F);
    screen::attributeRun(2);
    EXPECT_EQ(model.outCol, 10);
    EXPECT_EQ(textAt(10, 3, 3), "abc");
    EXPECT_EQ(attrAt(11, 3), 0x4F);
    EXPECT_EQ(attrAt(12, 3), 0x1F);
}

TEST_F(ConsoleScreen, OutputPastTheLastColumnContinuesOnTheNextRow) {
    // Cells follow each other in video memory without a gap between rows, so after columns 78 and
    // 79 the next cell is column 0 of row 1.
    screen::setPos(78, 0);
    screen::writeString("wxyz");
    EXPECT_EQ(textAt(78, 0, 2), "wx");
    EXPECT_EQ(textAt(0, 1, 2), "yz");
}

TEST_F(ConsoleScreen, FillAndClearRectangles) {
    screen::setAttr(0x30);
    screen::setPos(0, 0);
    screen::fillRect(80, 25, '#');
    screen::setPos(5, 5);
    // A zero width or a negative height must draw nothing. Treated as an unsigned count, -1 would
    // turn into a huge fill.
    screen::fillRect(0, 3, '.');
    screen::fillRect(3, -1, '.');
    EXPECT_EQ(charAt(5, 5), '#');
    screen::fillRect(3, 2, '.');
    EXPECT_EQ(model.outCol, 5);
    EXPECT_EQ(textAt(4, 5, 5), "#...#");
    EXPECT_EQ(textAt(4, 6, 5), "#...#");
    EXPECT_EQ(textAt(4, 7, 5), "#####");

    screen::setAttr(0x07);
    screen::setPos(40, 20);
    // clearRect takes its corners as arguments, both inclusive, so columns 10 to 12 give three
    // blanks. It ignores the output position, unlike fillRect, which takes a size and starts
    // there; the position set to 40, 20 must survive.
    screen::clearRect(10, 10, 12, 11);
    EXPECT_EQ(model.outCol, 40);
    EXPECT_EQ(model.outRow, 20);
    EXPECT_EQ(textAt(9, 10, 5), "#   #");
    EXPECT_EQ(textAt(9, 11, 5), "#   #");
    EXPECT_EQ(attrAt(10, 10), 0x07);
    EXPECT_EQ(textAt(9, 12, 5), "#####");

    screen::clearScreen();
    EXPECT_EQ(textAt(0, 0, 80), std::string(80, ' '));
    EXPECT_EQ(textAt(0, 24, 80), std::string(80, ' '));
}

TEST_F(ConsoleScreen, DrawBoxSizesAndStyles) {
    // The order is top left, top right, bottom right, bottom left, then the top, bottom, left and
    // right edges. The corners run clockwise, which is why a 2x2 box reads "12" over "43".
    const uint8_t custom[8] = {'1', '2', '3', '4', 't', 'b', 'l', 'r'};
    // The style's high byte selects the source of the characters: 0x100 and 0x101 take a built-in
    // set, 0x200 takes the caller's eight characters, and 0x041 draws the whole frame with its low
    // byte, 'A'. A box with a width or height of 1 draws nothing.
    struct Case {
        uint16_t w, h, style;
        const char* rows[4];
    } cases[] = {
        {1, 5, 0x100, {"    ", "    ", "    ", "    "}},
        {5, 1, 0x100, {"    ", "    ", "    ", "    "}},
        {2, 2, 0x200, {"12  ", "43  ", "    ", "    "}},
        {4, 3, 0x200, {"1tt2", "l  r", "4bb3", "    "}},
        {3, 4, 0x041, {"AAA ", "A A ", "A A ", "AAA "}},
        {3, 2, 0x101, {"\xC9\xCD\xBB ", "\xC8\xCD\xBC ", "    ", "    "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " style " << std::hex << c.style);
        screen::setAttr(0x07);
        screen::clearScreen();
        screen::setPos(10, 4);
        screen::drawBox(c.w, c.h, c.style, custom);
        EXPECT_EQ(model.outCol, 10);
        EXPECT_EQ(model.outRow, 4);
        for (int r = 0; r < 4; ++r) EXPECT_EQ(textAt(10, 4 + r, 4), c.rows[r]) << "row " << r;
    }
    // the single-line style from the table
    screen::clearScreen();
    screen::setPos(0, 0);
    screen::drawBox(3, 3, 0x100, nullptr);
    EXPECT_EQ(textAt(0, 0, 3), "\xDA\xC4\xBF");
    EXPECT_EQ(textAt(0, 1, 3), "\xB3 \xB3");
    EXPECT_EQ(textAt(0, 2, 3), "\xC0\xC4\xD9");
}

TEST(ConsoleWindow, ShadowOnlyOnColourDisplays) {
    struct Case {
        const char* name;
        Display display;
        bool forceMono;   // -BW clears the colour flag
        uint8_t shadowFlag;
        bool shadowed;
    } cases[] = {
        {"colour", Display::VgaColor, false, 1, true},
        {"colour, no shadow asked", Display::VgaColor, false, 0, false},
        {"colour with -BW", Display::VgaColor, true, 1, false},
        {"monochrome", Display::Mda, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config cfg;
        cfg.display = c.display;
        startMachine(cfg);
        // The flag is cleared after start-up because detection sets it. The video segment stays
        // the colour one, so the checks still read the right memory.
        if (c.forceMono) model.colorDisplay = 0;
        screen::setAttr(0x70);
        screen::setPos(0, 0);
        // The background uses 0x70, which differs from both the window's 0x1F and the shadow's
        // 0x07, so every checked cell tells which of the three it belongs to.
        screen::fillRect(80, 25, 'x');
        // row 2, height 4, column 10, width 6
        screen::openWindow(2, 4, 10, 6, 0x100, 0x1F, c.shadowFlag);
        EXPECT_EQ(model.outCol, 10);
        EXPECT_EQ(model.outRow, 2);
        EXPECT_EQ(model.attr, 0x1F);
        EXPECT_EQ(textAt(10, 2, 6), "\xDA\xC4\xC4\xC4\xC4\xBF");
        EXPECT_EQ(textAt(10, 3, 6), "\xB3    \xB3");
        EXPECT_EQ(textAt(10, 5, 6), "\xC0\xC4\xC4\xC4\xC4\xD9");
        EXPECT_EQ(attrAt(12, 3), 0x1F);
        // the shadow: two columns on the right, one row below, characters kept
        uint8_t expected = c.shadowed ? 0x07 : 0x70;
        // The window covers rows 2 to 5 and columns 10 to 15. Its shadow sits one row lower, so
        // columns 16 and 17 are darkened on rows 3 to 6 and row 2 stays untouched.
        for (int r = 3; r <= 6; ++r) {
            EXPECT_EQ(attrAt(16, r), expected) << r;
            EXPECT_EQ(attrAt(17, r), expected) << r;
            EXPECT_EQ(charAt(16, r), 'x');
        }
        EXPECT_EQ(attrAt(11, 6), expected);
        EXPECT_EQ(attrAt(10, 6), 0x70);   // the shadow starts one column in
        EXPECT_EQ(attrAt(18, 4), 0x70);
        EXPECT_EQ(attrAt(16, 2), 0x70);
    }
}

TEST_F(ConsoleScreen, ShadowLeavesAttribute07) {
    screen::setAttr(0x1F);
    screen::setPos(0, 0);
    screen::fillRect(10, 3, 'q');
    screen::setPos(1, 1);
    // The corners are inclusive: columns 2 to 3, rows 0 to 1. The call leaves 0x07 as the current
    // attribute, so a caller that goes on drawing must set its own again; the output position is
    // kept.
    screen::shadow(2, 0, 3, 1);
    EXPECT_EQ(model.attr, 0x07);
    EXPECT_EQ(model.outCol, 1);
    EXPECT_EQ(attrAt(2, 0), 0x07);
    EXPECT_EQ(attrAt(3, 1), 0x07);
    EXPECT_EQ(attrAt(4, 1), 0x1F);
    EXPECT_EQ(attrAt(2, 2), 0x1F);
    EXPECT_EQ(charAt(2, 0), 'q');
}

TEST_F(ConsoleScreen, SaveRestoreBlockScreenAndBackdrop) {
    // Row r is filled with the letter 'A' + r and attribute r, so any cell read later reveals the
    // row it came from.
    for (int r = 0; r < 25; ++r) {
        screen::setPos(0, uint16_t(r));
        screen::setAttr(uint8_t(r));
        screen::horizontalRun(uint8_t('A' + r), 80);
    }
    // Each cell takes two bytes, character then attribute, and rows are packed without padding.
    // The second saved row therefore starts at 3 * 2 = 6.
    uint8_t buf[3 * 2 * 2];
    screen::setPos(5, 1);
    screen::saveBlock(3, 2, buf);
    EXPECT_EQ(buf[0], 'B');
    EXPECT_EQ(buf[1], 1);
    EXPECT_EQ(buf[6], 'C');
    screen::setPos(70, 20);
    screen::restoreBlock(3, 2, buf);
    EXPECT_EQ(textAt(69, 20, 5), "UBBBU");
    EXPECT_EQ(textAt(69, 21, 5), "VCCCV");
    EXPECT_EQ(attrAt(70, 21), 2);
    // readCell takes a byte offset, not a cell number, and returns the attribute in the high byte:
    // (21 * 80 + 70) * 2 = 3500 reads 0x0243.
    EXPECT_EQ(screen::readCell((21 * 80 + 70) * 2), 0x0200 | 'C');

    std::vector<uint8_t> before = machine().screenCells();
    screen::saveScreen();
    // The backdrop begins two rows below windowTop and runs to the bottom of the screen. With 0 it
    // starts at row 2, so row 1 stays blank after the restore.
    screen::windowTop = 0;
    screen::saveBackdrop();
    screen::setAttr(0x07);
    screen::clearScreen();
    screen::restoreBackdrop();
    EXPECT_EQ(textAt(0, 1, 1), " ");   // above the backdrop
    EXPECT_EQ(textAt(0, 2, 1), "C");
    EXPECT_EQ(textAt(0, 24, 1), "Y");
    screen::clearScreen();
    screen::restoreScreen();
    EXPECT_EQ(machine().screenCells(), before);

    // a backdrop below a lowered window stops at the last screen row
    screen::windowTop = 10;
    screen::saveBackdrop();
    EXPECT_EQ(screen::backdrop[0], 'M');
    EXPECT_EQ(screen::backdrop[12 * 160], 'Y');
    // With windowTop at 10 the backdrop starts at row 12, and index 12 is screen row 24. Index 13
    // would land on row 25, past the screen, so this marker must not reach video memory.
    screen::backdrop[13 * 160] = '!';
    screen::restoreBackdrop();
    EXPECT_NE(pc::peekb(0xB800, 25 * 160), '!');
}

// ---- cursor -----------------------------------------------------------------------

TEST_F(ConsoleScreen, MoveCursorProgramsTheCrtcAndTheBiosPosition) {
    screen::moveCursor(7, 3);
    EXPECT_EQ(machine().cursorCell(), 3 * 80 + 7);
    // The BIOS word must agree with the CRTC, with the row in the high byte: 0x0307 is row 3,
    // column 7.
    EXPECT_EQ(pc::peekw(bda::SEG, pc::element(BDA(cursorPos), 0)), 0x0307);
    EXPECT_TRUE(machine().interruptsEnabled());
    screen::setPos(79, 24);
    screen::cursorToOutput();
    EXPECT_EQ(machine().cursorCell(), 24 * 80 + 79);

    // a later page: the cell number counts from video memory's start
    pc::pokew(bda::SEG, BDA(pageStart), 0x1000);
    pc::pokeb(bda::SEG, BDA(activePage), 1);
    screen::refreshModel();
    screen::moveCursor(1, 1);
    // CRTC registers 0x0E and 0x0F hold the high and low byte of the cursor address, counted in
    // cells. The page start of 0x1000 bytes is 0x800 cells, plus 1 * 80 + 1 = 81.
    EXPECT_EQ(machine().crtcRegister(0x0E) << 8 | machine().crtcRegister(0x0F), 0x800 + 81);
    EXPECT_EQ(pc::peekw(bda::SEG, BDA(cursorPos) + 2), 0x0101);
}

TEST_F(ConsoleScreen, HideCursor) {
    screen::hideCursor();
    EXPECT_FALSE(machine().cursorVisible());
    // Bit 0x20 in the start byte is what switches the cursor off on the CRTC.
    EXPECT_EQ(machine().cursorShape(), 0x2020);
}

TEST_F(ConsoleScreen, NestedSaveRestoreCursorTouchesOnlyTheOutermost) {
    bios::setCursorShape(0x0607);
    bios::setCursorPos(0, 4, 6);
    screen::saveCursor();
    screen::hideCursor();
    bios::setCursorPos(0, 20, 10);
    // This inner save must not overwrite the outer one, or the last restore would bring back the
    // hidden cursor at row 10 instead of the application's shape and position.
    screen::saveCursor();
    bios::setCursorPos(0, 30, 11);
    screen::restoreCursor();
    // the inner pair changed nothing
    EXPECT_EQ(uint16_t(bios::getCursor(0)), 0x0B1E);
    EXPECT_EQ(machine().cursorShape(), 0x2020);
    screen::restoreCursor();
    EXPECT_EQ(uint16_t(bios::getCursor(0)), 0x0604);
    EXPECT_EQ(machine().cursorShape(), 0x0607);
    // A depth of -1 means that no save is outstanding.
    EXPECT_EQ(model.cursorSaveDepth, -1);
    // an unmatched restore keeps the depth and touches nothing
    bios::setCursorPos(0, 1, 1);
    screen::restoreCursor();
    EXPECT_EQ(model.cursorSaveDepth, -1);
    EXPECT_EQ(uint16_t(bios::getCursor(0)), 0x0101);
}

// ---- blink -----------------------------------------------------------------------

TEST(ConsoleBlink, PreviousStateOnEachAdapter) {
    struct Case {
        const char* name;
        Display display;
    } cases[] = {{"VgaColor", Display::VgaColor}, {"VgaMono", Display::VgaMono},
                 {"Ega", Display::Ega},           {"Mcga", Display::Mcga},
                 {"CgaSnow", Display::CgaSnow},   {"CgaNoEga", Display::CgaNoEga},
                 {"Mda", Display::Mda},           {"Hercules", Display::Hercules}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config cfg;
        cfg.display = c.display;
        startMachine(cfg);
        ASSERT_TRUE(machine().blinkEnabled());
        // setBlink returns the state before the call, as 0x20 or 0. Repeating a call with the same
        // argument separates that from the new state: the first setBlink(0) gives 0x20, the second
        // 0.
        EXPECT_EQ(screen::setBlink(0), 0x20);
        EXPECT_FALSE(machine().blinkEnabled());
        EXPECT_EQ(pc::peekb(bda::SEG, BDA(crtModeReg)) & 0x20, 0);
        EXPECT_EQ(screen::setBlink(0), 0x00);
        EXPECT_EQ(screen::setBlink(1), 0x00);
        EXPECT_TRUE(machine().blinkEnabled());
        EXPECT_EQ(pc::peekb(bda::SEG, BDA(crtModeReg)) & 0x20, 0x20);
        EXPECT_EQ(screen::setBlink(1), 0x20);
    }
}

TEST(ConsoleBlink, VgaStateComesFromTheAttributeController) {
    // The application switched blinking off behind the BIOS's back: the BIOS copy
    // still says blinking. A VGA reports the hardware's state, an EGA the copy.
    struct Case {
        Display display;
        uint8_t expected;
    } cases[] = {{Display::VgaColor, 0x00}, {Display::Ega, 0x20}};
    for (const Case& c : cases) {
        Config cfg;
        cfg.display = c.display;
        startMachine(cfg);
        bios::setBlinkBios(0);
        // setBlinkBios(0) turns the hardware off; putting bit 0x20 back by hand makes the BIOS
        // copy disagree with it. The following setBlink(1) must still program the hardware on an
        // EGA, though the copy claims blinking is already on.
        pc::pokeb(bda::SEG, BDA(crtModeReg), uint8_t(pc::peekb(bda::SEG, BDA(crtModeReg)) | 0x20));
        ASSERT_FALSE(machine().blinkEnabled());
        EXPECT_EQ(screen::setBlink(1), c.expected);
        EXPECT_TRUE(machine().blinkEnabled());
    }
}

// ---- retrace synchronisation -------------------------------------------------------

void drawEverything() {
    // Goes through fills, strings, a shadowed window, block and screen copies, a single cell read
    // and a scroll, so one retrace check covers reads, writes and moves inside video memory. A new
    // primitive that touches video memory belongs here too.
    screen::setAttr(0x1F);
    screen::clearScreen();
    screen::setPos(0, 0);
    for (int r = 0; r < 25; ++r) {
        screen::setPos(0, uint16_t(r));
        screen::writeString("The quick brown fox jumps over the lazy dog, seventy-nine chars wide......");
    }
    screen::setPos(2, 2);
    screen::openWindow(2, 10, 5, 40, 0x101, 0x4F, 1);
    screen::setPos(0, 0);
    uint8_t buf[80 * 2 * 3];
    screen::saveBlock(80, 3, buf);
    screen::restoreBlock(80, 3, buf);
    screen::saveScreen();
    screen::restoreScreen();
    screen::readCell(0);
    screen::setPos(0, 24);
    format::putChar('\n');   // scrolls: video memory to video memory
}

TEST(ConsoleSnow, SnowAdapterWaitsForRetraceOnEveryAccess) {
    Config cfg;
    cfg.display = Display::CgaSnow;
    startMachine(cfg);
    // Without the snow flag the drawing would take the plain path and the checks below would test
    // the wrong code.
    ASSERT_EQ(model.snow, 1);
    drawEverything();
    EXPECT_TRUE(machine().retraceSynchronised());
    EXPECT_EQ(machine().unsyncedVideoAccesses(), 0u);
    // The scroll has moved row 1 up to row 0. The same text was written to both and the window
    // starts at row 2, so "The" is still expected here.
    EXPECT_EQ(textAt(0, 0, 3), "The");
    EXPECT_TRUE(machine().interruptsEnabled());
}

TEST(ConsoleSnow, OtherAdaptersUsePlainMoves) {
    // the plain path has no retrace wait at all: on the snow card it would snow
    Config cfg;
    cfg.display = Display::CgaSnow;
    startMachine(cfg);
    // Clearing the flag after detection sends the drawing down the plain path on a card that
    // counts unsynchronised accesses.
    model.snow = 0;
    drawEverything();
    // The bound is loose on purpose: a single clearScreen already covers 80 * 25 = 2000 cells.
    EXPECT_GT(machine().unsyncedVideoAccesses(), 1000u);
    EXPECT_EQ(textAt(0, 0, 3), "The");
}

}  // namespace
