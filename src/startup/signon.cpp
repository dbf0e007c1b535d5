/*
 * Draws the start-up screens and holds the two printers for their texts. Each screen sets an
 * attribute, draws a box and moves the output position just inside the frame before printing,
 * because both printers take the starting column as their left margin. Position and attribute live
 * in screen::model, so what one call leaves there is where the next begins. showSignOn first runs
 * the welcome screen, which waits for a key or button; showUsageScreen ends the program.
 */
#include "startup/signon.h"

#include "console/format.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "pc/services.h"
#include "common/settings.h"
#include "startup/startup.h"

// Indexed by the colour digits `0 to `6. Both tables need all seven entries, since printMarkup
// checks only that the digit is below 7.
const uint8_t markupColors[7] = {0x11, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
const uint8_t markupMono[7] = {0x00, 0x0F, 0x07, 0x0F, 0x07, 0x0F, 0x0F};

// Markup: "`" escapes. `1..`6 colours, `m new line at the left margin, `w fill to
// the right edge then new line, `\xD1 fill up to the frame (screen width - 1),
// `\x01..`\x2F that many blanks, `\x80+n the previous character n more times.
#define RULE78 "\xC4`\xCD"          // 78 rule characters: one, then 77 more
#define END78 " `\xD1`m"            // pad a welcome line to column 78
// The 23 lines fill rows 1 to 23 inside the 25-row box. One more would be printed over the bottom
// frame, and on a 25-row screen its line end would scroll everything up.
const char welcomeText[] =
    "`6`\x1EWelcome to Lorvane" END78
    "`5" RULE78 "`m"
    " " END78
    "`2 Lorvane is a hypertext help reader that stays in memory while you work." END78
    " Start it once from the DOS prompt; from then on its hot key opens the help" END78
    " window over whatever text-mode program is running, and closing the window" END78
    " gives the program its screen back exactly as it was." END78
    " " END78
    "`5 In the help window" END78
    "`1   Up, Down, PgUp, PgDn, Home, End   move the light bar" END78
    "   Enter                             follow the highlighted line" END78
    "   Esc                               go back up a level" END78
    "   Gray + and Gray -                 next and previous page of text" END78
    "   F1  Options / Help     F2  Select File     F3  Search     F4  Find Next" END78
    "   F7  Mark & Paste       F8  Mark & Print    F9  Full Screen" END78
    "   Shift with Up or Down             move the window over your program" END78
    "   F10                               close the help window" END78
    " " END78
    "`3 LV -H lists the command-line options; LV -N runs the reader once without" END78
    " staying resident; LV -U removes Lorvane from memory again." END78
    " " END78
    "`5" RULE78 "`m"
    "`6`\x17Press the space bar to continue" END78;

// 12 lines of 32 columns; the last saves the position where the hot-key name goes.
#define RULE32 "`\x03\xC4`\x99 `w"   // 3 blanks, 26 rule characters, pad
// The first line is 4 + 24 + 4 = 32 columns wide, so its `m fixes the right edge that each later
// `w pads to. Literals are split after a blank count because a hex escape swallows the hex digits
// behind it: "\x04" joined to "Free" would take the F into the number.
const char signOnText[] =
    "`6`\x04Lorvane Hypertext System`\x04`m"
    "`5" RULE32
    "`2`\x07" "2025-2026 Lorvane `w"
    " `w"
    "`1`\x04" "Made by the Lorvane team `w"
    "`\x04" "Free to use and to share `w"
    "`2`\x0A" "Version 1.09 `w"
    "`5" RULE32
    "`3`\x03" "Help for every DOS program `w"
    "`5" RULE32
    "`2`\x09" "Default Hot Key `w"
    " `r`c";

#define RULE16 "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
#define RULE74 RULE16 RULE16 RULE16 RULE16 "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
// The 19 rows exactly fill the inside of the 21-row usage box. The empty string ends the list for
// printLineList, so a blank row has to be written as a space.
const char* const usageLines[] = {
    "  Command Line Usage: LV <parameters>                                        ",
    "  " RULE74 " ",
    "   -H          Displays the help screen that you are viewing.                ",
    "   -Ffilename  Specifies a default Help File to Load.                        ",
    "   -I          Enables Intense Background Colors.                            ",
    "   -BW         Forces Engine to display Monochrome Color Set.                ",
    "   -Mnum       Mouse Sensitivity: Range 1-99, Default: 12                    ",
    "               To increase sensitivity, use smaller number.                  ",
    "   -B3         Activates Brief/Sage indentx macro during Pasting.            ",
    "   -C          Forces Engine to use Conventional Memory.                     ",
    "   -MC         Moves only the CODE Segment of Engine to EMS                  ",
    "   -L          Locks Engine from Re-Entrant Calls while in EMS               ",
    "   -S          Disables Memory Scan. Useful for older SCSI cards.            ",
    "               Use ONLY if system lockup occurs before Sign-On Msg appears.  ",
    "   -V          Enables Vector Swapping. Use with DOS Edit, MS Quick Env etc. ",
    "   -Pnum       Text Pasting Speed. Range 1-9   Default:1 (fastest)           ",
    "   -O          Disables Outdenting while Text Pasting.                       ",
    "   -U          Unloads Engine from Memory.                                   ",
    "   -N          Loads Engine as a Non-Memory-Resident Program.                ",
    "",
};

namespace {

struct Markup {
    const char* loopMark;
    uint16_t repeat;
    uint16_t leftMargin;
    int16_t rightEdge;      // -1 while unset
    int16_t savedCol, savedRow;  // savedCol -1 while unset
};

void limitColumn() {
    if (screen::model.outCol > screen::model.columns) screen::model.outCol = screen::model.columns;
}

void fillTo(uint8_t ch, int16_t target) {
    // The comparison is signed so that an unset right edge of -1 lies left of every column and
    // nothing is filled.
    if (target > int16_t(screen::model.outCol))
        screen::horizontalRun(ch, uint16_t(target - screen::model.outCol));
    limitColumn();
}

void newLine(Markup& m, uint16_t col) {
    // Only the first line end sets the edge, and only if `] has not: 32 characters from column 2
    // give 34, one past the last column used.
    if (m.rightEdge < 0) m.rightEdge = int16_t(screen::model.outCol);
    screen::model.outCol = col;
    if (screen::model.outRow + 1u >= screen::model.rows) {
        uint8_t last = uint8_t(screen::model.rows - 1);
        bios::scrollUp(1, screen::model.attr, 0, 0, last, uint8_t(screen::model.columns - 1));
    } else {
        ++screen::model.outRow;
    }
}

}  // namespace

// The byte after a backtick picks the action, and p is already past both when its branch runs.
// `out` needs room for each `p that is executed, loop repeats included.
void printMarkup(const char* text, const uint8_t* colors, OutputPoint* out) {
    Markup m = {text, 0, screen::model.outCol, -1, -1, 0};
    const char* p = text;
    for (;;) {
        while (*p && *p != '`') screen::writeChar(uint8_t(*p++));
        limitColumn();
        if (!*p) break;
        // The character the fill and repeat escapes use: the one before the backtick.
        uint8_t prev = p > text ? uint8_t(p[-1]) : ' ';
        uint8_t b = uint8_t(p[1]);
        if (!b) break;  // a backtick that ends the text is dropped
        p += 2;
        if (b == '`') {
            screen::writeChar('`');
        } else if (b >= 0x01 && b <= 0x2F) {
            screen::horizontalRun(' ', b);
        } else if (b >= 0x30 && b <= 0x3F) {
            // colour digits past the table keep the attribute
            if ((b & 0x0F) < 7) screen::model.attr = colors[b & 0x0F];
        } else if (b == 0x40) {
            m.loopMark = p;
            m.repeat = 0;
        } else if (b >= 'A' && b <= 'Z') {
            // The letter gives the extra passes, not the total. With `B the first arrival sets
            // repeat to 2 and jumps back, the second lowers it to 1 and jumps back, and the third
            // reaches 0 and goes on, so the body is printed three times. There is one counter and
            // one mark, so loops cannot be nested.
            if (m.repeat == 0) {
                m.repeat = uint16_t(b - 0x40);
                p = m.loopMark;
            } else if (--m.repeat != 0) {
                p = m.loopMark;
            } else {
                m.loopMark = p;
            }
        } else if (b == '[') {
            m.leftMargin = screen::model.outCol;
        } else if (b == '\\') {
            if (*p) screen::writeChar(uint8_t(*p++));
        } else if (b == ']') {
            m.rightEdge = int16_t(screen::model.outCol);
        } else if (b == 'c') {
            m.savedCol = int16_t(screen::model.outCol);
            m.savedRow = int16_t(screen::model.outRow);
        } else if (b == 'g') {
            if (m.savedCol >= 0) screen::setPos(uint16_t(m.savedCol), uint16_t(m.savedRow));
        } else if (b == 'p') {
            if (out) *out++ = OutputPoint{screen::model.outCol, screen::model.outRow};
        } else if (b == 'e') {
            fillTo(prev, int16_t(screen::model.columns));
        } else if (b == 'r' || b == 'w') {
            // The fill uses the byte before the backtick, even if that byte ends another escape:
            // `5`w would pad with the digit 5. This is why the texts put a blank before `w.
            fillTo(prev, m.rightEdge);
            if (b == 'w') newLine(m, m.leftMargin);
        } else if (b == 'm') {
            newLine(m, m.leftMargin);
        } else if (b == 'n') {
            newLine(m, 0);
        } else if (b >= 0x80 && b <= 0xCF) {
            screen::horizontalRun(prev, uint16_t(b - 0x80));
            limitColumn();
        } else if (b >= 0xD0) {
            fillTo(prev, int16_t(screen::model.columns) - int16_t(b - 0xD0));
        }
    }
    // A position saved by `c is where the caller's next output goes, wherever the text itself
    // ended.
    if (m.savedCol >= 0) screen::setPos(uint16_t(m.savedCol), uint16_t(m.savedRow));
}

void printLineList(const char* const* lines) {
    uint16_t col = screen::model.outCol;
    for (; **lines; ++lines) {
        screen::writeString(*lines);
        screen::setPos(col, screen::model.outRow + 1);
    }
}

void waitKeyOrButton() {
    for (;;) {
        if (keyboard::keyAvailable()) {
            keyboard::waitKey();
            return;
        }
        // The size is 0 when probeMouse found no driver, and then only a key ends the wait.
        // Function 3 returns the buttons in bits 0 to 2 of BX; one already held down on entry ends
        // the wait at once.
        if (engine.mouseStateSize) {
            pc::Regs r = {};
            r.ax = 0x0003;
            mouse::call(r);
            if (r.bx & 7) return;
        }
    }
}

namespace {
const uint8_t* tableForDisplay() {
    return screen::model.colorDisplay ? markupColors : markupMono;
}
uint8_t pick(uint8_t color, uint8_t mono) { return screen::model.colorDisplay ? color : mono; }
}  // namespace

void showWelcomeScreen() {
    screen::setAttr(pick(0x1E, 0x0F));
    screen::setPos(0, 0);
    screen::drawBox(80, 25, 0x101, nullptr);
    screen::setPos(1, 1);
    printMarkup(welcomeText, tableForDisplay(), nullptr);
    waitKeyOrButton();
    screen::setAttr(0x07);
    screen::clearScreen();
}

void showSignOn() {
    screen::clearScreen();
    showWelcomeScreen();
    screen::setAttr(pick(0x1E, 0x0F));
    screen::setPos(1, 2);
    screen::drawBox(34, 14, 0x101, nullptr);
    screen::setPos(2, 3);
    printMarkup(signOnText, tableForDisplay(), nullptr);
    screen::setAttr(pick(0x1F, 0x0F));
    // Centres the name between columns 2 and 33, on the blank last row of the box: 6 characters
    // start at (36 - 6) / 2 = 15 and leave 13 free on both sides. More than 32 would reach the
    // frame.
    screen::setPos(uint16_t((36 - str::length(settings.hotKeyName)) / 2), 14);
    screen::writeString(settings.hotKeyName);
    screen::setPos(0, screen::model.rows - 1);
}

void showUsageScreen() {
    screen::clearScreen();
    screen::setAttr(pick(0x1F, 0x07));
    screen::setPos(1, 2);
    screen::drawBox(79, 21, 0x101, nullptr);
    screen::setAttr(pick(0x1E, 0x0F));
    screen::setPos(2, 3);
    printLineList(usageLines);
    keyboard::standardBeep();
    // The box ends on row 22, so leaving from the last row of the screen keeps later DOS output
    // out of it.
    screen::setPos(0, screen::model.rows - 1);
    screen::cursorToOutput();
    terminateProgram(0);
}
