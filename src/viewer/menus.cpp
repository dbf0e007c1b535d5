// The window furniture: frame with status line, title line, menu bar, pull-downs.
#include "console/format.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/navigate.h"
#include "helpdb/viewstate.h"
#include "common/settings.h"
#include "viewer/viewer.h"

namespace viewer {

using helpdb::db;
using helpdb::view;

namespace {

// Draws the window's fixed parts and runs the menu bar and its pull-downs from the shared state. A
// full redraw goes frame first, then title line, because the title is written over the frame's top
// border, then the bar. Highlights move by recolouring cells: the old position is stored beside
// the new one, so the old cells are restored before the new ones are lit. Menu columns have to be
// computed before anything draws or highlights the bar, and a pull-down takes its position from
// them.
constexpr uint8_t CHECK = 0xFB;
constexpr uint16_t LAST_TEXT_COL = 78;

// The window is listHeight + 5 rows high counting both borders, so its last row lies listHeight +
// 4 below the top.
uint16_t bottomRow() { return uint16_t(screen::windowTop + view.listHeight + 4); }

__attribute__((noinline)) void put(uint16_t col, uint16_t row, const char* s, uint8_t attr) {
    screen::setPos(col, row);
    screen::setAttr(attr);
    screen::writeString(s);
}

// Characters of s while the column stays below `stop`.
void writeUntil(const char* s, uint16_t stop) {
    for (; *s && screen::model.outCol < stop; ++s) screen::writeChar(uint8_t(*s));
}

uint16_t titleLength(uint16_t slot) { return str::length(db.menus[slot].title); }

// A menu-bar slot on the bar's row: with the highlight, its title and a blank
// either side; without, the title bold and the blanks as the frame's, so that no
// cell keeps an attribute the frame does not give it.
void slotRun(uint16_t slot, bool highlight) {
    // The run starts on the blank at col - 1 and may reach column 78 at most. With col 75 and a
    // title of 8, the 10 cells would end at column 83, so cells becomes 80 - 75 = 5, covering 74
    // to 78.
    uint16_t col = state.menuColumn[slot];
    if (col > LAST_TEXT_COL + 1) return;
    uint16_t len = titleLength(slot);
    uint16_t cells = uint16_t(len + 2);
    if (col - 1 + cells > LAST_TEXT_COL + 1) cells = uint16_t(LAST_TEXT_COL + 2 - col);
    const screen::Attributes& a = screen::active;
    uint16_t row = uint16_t(screen::windowTop + 1);
    screen::setPos(uint16_t(col - 1), row);
    screen::setAttr(highlight ? a.attrBar : a.attrNormal);
    screen::attributeRun(cells);
    if (highlight || cells < 2) return;
    // The first cell of the run is the leading blank, so a clipped title has only cells - 1
    // columns left to turn bold.
    if (len > cells - 1u) len = uint16_t(cells - 1);
    screen::setPos(col, row);
    screen::setAttr(a.attrBold);
    screen::attributeRun(len);
}

}  // namespace

namespace {

// The status line on the bottom frame row, piece by piece; attribute as the
// index of the active attribute (0 Normal, 1 Bar, 2 Bold).
struct StatusPiece {
    uint8_t col, attr;
    const char* text;
};
const StatusPiece statusLine[] = {
    {14, 0, " "},     {16, 2, ":Auto-Lookup"},     {28, 0, " \xCD\xCD "}, {32, 1, "F1"},
    {34, 2, " Options / Help "}, {50, 0, "\xCD\xCD "}, {53, 1, "F10"},      {56, 2, " Exit "},
    {70, 2, "         "},
};

}  // namespace

void drawFrame() {
    const screen::Attributes& a = screen::active;
    // StatusPiece.attr indexes from here, which relies on attrNormal, attrBar and attrBold being
    // consecutive bytes in that order.
    const uint8_t* attrs = &a.attrNormal;
    uint16_t wt = screen::windowTop, bottom = bottomRow();
    screen::setAttr(a.attrNormal);
    screen::setPos(0, wt);
    screen::drawBox(80, uint16_t(view.listHeight + 5), 0x101, nullptr);
    for (const StatusPiece& p : statusLine) put(p.col, bottom, p.text, attrs[p.attr]);
    // The mark goes in column 15, the gap between the first two pieces, and a blank is written
    // when the setting is off so that an old mark disappears.
    put(15, bottom, settings.autoLookup ? "\xFB" : " ", a.attrBar);
    screen::setAttr(a.attrNormal);
    screen::clearRect(1, uint16_t(wt + 1), LAST_TEXT_COL, uint16_t(bottom - 1));
    // The divider lies inside the area just cleared, so it has to be drawn after the clearing.
    screen::setPos(0, uint16_t(wt + 2));
    screen::writeChar(0xC7);
    screen::horizontalRun(0xC4, 78);
    screen::writeChar(0xB6);
}

void drawTitleLine(bool readTitle) {
    if (readTitle) helpdb::readTitle(state.title);
    const helpdb::Record& r = db.current;
    const char* t = state.title;
    uint16_t lt = str::length(t);
    // Parent menus count from 0 while slot 0 of the bar has no pull-down, hence the + 1. A parent
    // of FFFFh wraps to 0 here and is excluded by the test below.
    uint16_t menu = uint16_t(r.parentMenu + 1);
    bool hasMenu = r.parentMenu != 0xFFFF && menu <= db.menuCount;
    // Compared unsigned: a Parent Item of 8000h or more is no item, not a negative one.
    bool hasItem = hasMenu && r.parentItem < uint16_t(db.menus[menu].lastItem + 1);
    screen::setAttr(screen::active.attrNormal);
    uint16_t row = screen::windowTop;
    if (!hasMenu) {
        screen::setPos(uint16_t((80 - (lt + 3)) / 2), row);
        screen::writeChar(' ');
        screen::writeString(t);
        screen::writeChar(' ');
        return;
    }
    const char* m = db.menus[menu].title;
    uint16_t lm = str::length(m);
    if (!hasItem) {
        uint16_t w = uint16_t(lt + 3 + lm);
        // Beyond 78 columns the centring would reach the corner or go below zero, so the line
        // starts at column 2 and its tail is cut instead.
        screen::setPos(w > 78 ? 2 : uint16_t((80 - w) / 2), row);
        screen::writeChar(' ');
        screen::writeString(t);
        screen::writeString(" \xAF ");
        writeUntil(m, 79);
        return;
    }
    const char* p = db.menus[menu].prompt[r.parentItem];
    uint16_t lp = str::length(p);
    uint16_t w = uint16_t(lt + 3 + lm + lp + 6);
    screen::setPos(w > 78 ? 2 : uint16_t((80 - w) / 2), row);
    screen::writeChar(' ');
    screen::writeString(t);
    screen::writeString(" \xAF ");
    // The menu title is cut unless both separators and a prompt cell fit by column 77.
    if (lt + lm + 10 > 78) {
        // Menu title and prompt share what the file title leaves. With lt 20 and lm 50, keep is
        // (78 - 23) / 2 = 27: the menu title takes columns 26 to 52 and the prompt 56 to 76.
        uint16_t keep = uint16_t((78 - (lt + 3)) / 2);
        screen::writeText(m, keep < lm ? keep : lm);
    } else {
        screen::writeString(m);
    }
    screen::writeString(" \xAF ");
    writeUntil(p, 77);
    screen::writeChar(' ');
}

void drawEntryFrame() {
    drawFrame();
    drawTitleLine(false);
    if (view.viewMode == helpdb::VIEW_SHORT_ENTRY) {
        // The bar highlights whatever is selected when it is drawn, so the selection is reset
        // first.
        state.menuSelection = 0;
        drawMenuBar();
    } else {
        helpdb::drawRelatedLabel();
    }
}

void computeMenuColumns() {
    state.menuColumn[0] = 3;
    // A step of title length + 2 makes neighbouring highlight runs touch without overlapping: a
    // title of 4 at column 3 has the run 2 to 7, and the next title starts at 9 with its run from
    // 8.
    for (uint16_t i = 0; i + 1 < helpdb::MENU_SLOTS; ++i)
        state.menuColumn[i + 1] = uint16_t(state.menuColumn[i] + titleLength(i) + 2);
}

void drawMenuBar() {
    screen::setAttr(screen::active.attrBold);
    for (uint16_t i = 0; i <= db.menuCount; ++i) {
        uint16_t col = state.menuColumn[i];
        // Columns only grow from slot to slot, so the first one off the line ends the loop.
        if (col > LAST_TEXT_COL) break;
        screen::setPos(col, uint16_t(screen::windowTop + 1));
        writeUntil(db.menus[i].title, LAST_TEXT_COL + 1);
    }
    slotRun(state.menuSelection, true);
    state.menuSelectionOld = state.menuSelection;
}

// The old slot is reset first, so if both are the same slot it ends up highlighted.
void moveMenuHighlight() {
    slotRun(state.menuSelectionOld, false);
    slotRun(state.menuSelection, true);
    state.menuSelectionOld = state.menuSelection;
}

// No flag records an open pull-down; it is deduced from the selection. Ask before changing
// menuSelection, or the answer concerns another slot.
bool pullDownOpen() {
    return view.viewMode == helpdb::VIEW_SHORT_ENTRY && state.menuSelection > 0 &&
           db.menus[state.menuSelection].lastItem >= 0;
}

namespace {
// A slot whose lastItem is negative has no items and gets just the highlight. The item is zeroed
// before opening because openPullDown lights the row it names.
void afterMenuMove() {
    moveMenuHighlight();
    if (state.menuSelection > 0 && db.menus[state.menuSelection].lastItem >= 0) {
        state.pullDownItem = 0;
        openPullDown();
    }
}
}  // namespace

void menuRight() {
    // This tests the slot being left, so it has to come before the selection changes. Past the
    // last slot the selection wraps to 0.
    if (state.menuSelection > 0) screen::restoreBackdrop();
    state.menuSelection = state.menuSelection >= db.menuCount ? 0 : uint8_t(state.menuSelection + 1);
    afterMenuMove();
}

void menuLeft() {
    if (state.menuSelection > 0) screen::restoreBackdrop();
    state.menuSelection = state.menuSelection == 0 ? db.menuCount : uint8_t(state.menuSelection - 1);
    afterMenuMove();
}

void openPullDown() {
    uint16_t k = state.menuSelection;
    const helpdb::MenuSlot& m = db.menus[k];
    uint16_t longest = 0;
    for (int16_t i = 0; i <= m.lastItem; ++i) {
        uint16_t len = str::length(m.prompt[i]);
        if (len > longest) longest = len;
    }
    // Five extra columns: two borders, the check mark, and a blank on each side of the prompt.
    uint16_t w = uint16_t(longest + 5);
    int16_t c = int16_t(state.menuColumn[k] - 2);
    // The box is pushed left to end by column 76. A title at column 60 with a longest prompt of 20
    // gives w 25 and c 58; 83 exceeds 77, so c becomes 52. A box too wide even for that starts at
    // 0.
    if (c + w > 77) c = int16_t(77 - w);
    if (c < 0) c = 0;
    state.pullDownWidth = uint8_t(w);
    state.pullDownColumn = uint8_t(c);
    const screen::Attributes& a = screen::active;
    uint16_t wt = screen::windowTop;
    screen::openWindow(uint16_t(wt + 2), uint16_t(m.lastItem + 3), uint16_t(c), w, 0x100, a.attrMenu, 1);
    for (int16_t i = 0; i <= m.lastItem; ++i) {
        uint16_t row = uint16_t(wt + 3 + i);
        // The check marks the item that the current view is recorded as coming from, which is
        // independent of the highlighted item.
        if (view.menuSlot == k && view.menuItem == i) {
            screen::setPos(uint16_t(c + 1), row);
            screen::writeChar(CHECK);
        }
        screen::setPos(uint16_t(c + 3), row);
        screen::writeString(m.prompt[i]);
    }
    state.pullDownItemOld = state.pullDownItem;
    screen::setPos(uint16_t(c + 1), uint16_t(wt + 3 + state.pullDownItem));
    screen::setAttr(a.attrBar);
    screen::attributeRun(uint16_t(w - 2));
}

void movePullDownHighlight() {
    // Uses the column and width stored by openPullDown, so it is valid only while that pull-down
    // is showing. The run leaves out both borders.
    uint16_t c = uint16_t(state.pullDownColumn + 1), cells = uint16_t(state.pullDownWidth - 2);
    uint16_t rows = uint16_t(screen::windowTop + 3);
    screen::setPos(c, uint16_t(rows + state.pullDownItemOld));
    screen::setAttr(screen::active.attrMenu);
    screen::attributeRun(cells);
    screen::setPos(c, uint16_t(rows + state.pullDownItem));
    screen::setAttr(screen::active.attrBar);
    screen::attributeRun(cells);
    state.pullDownItemOld = state.pullDownItem;
}

void closePullDown() {
    state.menuSelection = 0;
    moveMenuHighlight();
    screen::restoreBackdrop();
}

void closePullDownIfOpen() {
    if (pullDownOpen()) closePullDown();
}

}  // namespace viewer
