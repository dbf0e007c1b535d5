/*
 * Lets the user recolour the viewer through five sample rows, one for each attribute. The arrow
 * keys edit screen::active itself, so while the dialog is open it holds values that are stored
 * nowhere else. Accepting copies them into the settings and sets the colours up again; abandoning
 * sets the colours up from the untouched settings, which undoes the edits. Both ways out clear
 * colorsOpen, the flag by which the main loop routes keys here.
 */
#include "viewer/colors.h"

#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/navigate.h"
#include "helpdb/viewstate.h"
#include "common/settings.h"
#include "viewer/colorsetup.h"
#include "viewer/viewer.h"

namespace colors {

State state;

namespace {

namespace kb = keyboard;

constexpr uint16_t COL = 34, WIDTH = 40, HEIGHT = 12, TEXT_COL = 38, MARKER_COL = 36;
constexpr uint16_t SAMPLE_ROW = 4, SAMPLE_CELLS = 33, SETS = 5;
constexpr uint8_t MARKER = 0x10;

struct Sample {
    const char* text;
    uint8_t screen::Attributes::*attr;
};
// The row order differs from the stored order: bold is row 1 here but byte 2 of a stored set.
// state.set indexes this table and the screen rows alike.
const Sample samples[SETS] = {
    {"   NORMAL TEXT COLORS            ", &screen::Attributes::attrNormal},
    {"   BOLD TEXT COLORS              ", &screen::Attributes::attrBold},
    {"   HIGHLITE and REVERSE COLORS   ", &screen::Attributes::attrBar},
    {"   PULL DOWN MENU COLORS         ", &screen::Attributes::attrMenu},
    {"   UNDERLINE for COLOR DISPLAY   ", &screen::Attributes::attrUnderline},
};

const char* const help[] = {
    "\x18 \x19 Background / \x1A \x1B Foreground.",
    "\x11\xC4\xD9 moves to the next color set.",
};

uint16_t r1() { return uint16_t(viewer::state.optionsTop + 1); }
uint16_t setRow() { return uint16_t(r1() + SAMPLE_ROW + state.set); }
// Bit 7 blinks only while blink mode is on; otherwise it would count as part of the marker's
// background, so it is left out.
uint8_t blink() { return settings.blinkSetting ? 0x80 : 0; }

void put(uint16_t col, uint16_t row, uint8_t attr, const char* s) {
    screen::setPos(col, row);
    screen::setAttr(attr);
    screen::writeString(s);
}

void marker(uint8_t ch, uint8_t attr) {
    screen::setPos(MARKER_COL, setRow());
    screen::setAttr(attr);
    screen::writeChar(ch);
}

uint8_t* storedSet() { return screen::model.colorDisplay ? settings.colorSet : settings.monoSet; }

// The colour set-up again, keeping the blink state the viewing gives back at its end.
void setUpColors() {
    // colorSetup records the blink state it finds, which by now is the viewer's own and not the
    // application's.
    uint8_t keep = savedBlink;
    colorSetup();
    savedBlink = keep;
}

void accept() {
    const screen::Attributes& a = screen::active;
    uint8_t* set = storedSet();
    // Copied before setUpColors, which overwrites screen::active from this set; the byte order
    // must match the one colorSetup reads.
    set[0] = a.attrNormal, set[1] = a.attrBar, set[2] = a.attrBold;
    set[3] = a.attrUnderline, set[4] = a.attrMenu;
    viewer::state.optionsOpen = 0;
    viewer::state.colorsOpen = 0;
    setUpColors();
    viewer::closeOptions();
    helpdb::navigate(helpdb::NAV_CENTRE, helpdb::view.currentLine);
    screen::saveBackdrop();
}

void abandon() {
    setUpColors();
    viewer::drawKeyHelp();
    viewer::state.colorsOpen = 0;
}

}  // namespace

uint8_t changed(uint8_t a, uint16_t key) {
    uint8_t f = a & 0x0F;
    switch (key) {
    case kb::KEY_LEFT: return f == 0 ? uint8_t(a + 15) : uint8_t(a - 1);
    // Only the low digit wraps: 1Fh goes to 10h, where a plain increment would give 20h and change
    // the background.
    case kb::KEY_RIGHT: return f == 15 ? uint8_t(a - 15) : uint8_t(a + 1);
    case kb::KEY_UP: return a < 0x10 ? uint8_t(f + 0xF0) : uint8_t(a - 0x10);
    case kb::KEY_DOWN: return a >= 0xF0 ? f : uint8_t(a + 0x10);
    default: return a;
    }
}

void open() {
    viewer::state.colorsOpen = 1;
    const screen::Attributes& a = screen::active;
    uint16_t r = r1();
    screen::openWindow(r, HEIGHT, COL, WIDTH, 0x101, a.attrNormal, 0);
    put(36, r, a.attrBold, " Color Selection ");
    put(TEXT_COL, uint16_t(r + 1), a.attrNormal, help[0]);
    put(TEXT_COL, uint16_t(r + 2), a.attrNormal, help[1]);
    for (uint16_t k = 0; k < SETS; ++k)
        put(TEXT_COL, uint16_t(r + SAMPLE_ROW + k), a.*samples[k].attr, samples[k].text);
    put(TEXT_COL, uint16_t(r + 10), a.attrNormal, "F10 to ACCEPT / Esc to ABANDON.");
    state.set = 0;
    marker(MARKER, uint8_t(a.attrNormal | blink()));
}

void key(uint16_t k) {
    switch (k) {
    case kb::KEY_ENTER:
    case kb::KEY_PAD_ENTER: {
        // The stored normal attribute, not the edited one, so the marker keeps matching the window
        // drawn before the edits.
        uint8_t n = storedSet()[0];
        marker(' ', n);
        state.set = uint8_t(state.set + 1 < SETS ? state.set + 1 : 0);
        marker(MARKER, uint8_t(n | blink()));
        return;
    }
    case kb::KEY_F10: accept(); return;
    case kb::KEY_ESC: abandon(); return;
    default: {
        uint8_t& attr = screen::active.*samples[state.set].attr;
        attr = changed(attr, k);
        screen::setPos(TEXT_COL, setRow());
        screen::setAttr(attr);
        screen::attributeRun(SAMPLE_CELLS);
    }
    }
}

}  // namespace colors

