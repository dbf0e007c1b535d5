/*
 * Keeps the range of marked lines and shows it as a stretched light bar. toggleMarking starts a
 * range at the current line or ends the mode, and afterNavigation moves the range's end after each
 * movement and has drawBlock repaint it. Paste and print share one range, so one mode is refused
 * while the other is on.
 */
#include "transfer/marking.h"

#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/navigate.h"
#include "helpdb/related.h"
#include "helpdb/viewstate.h"
#include "common/settings.h"

namespace transfer {

using helpdb::view;

namespace {



void paintRow(uint16_t row, uint8_t attr) {
    screen::setPos(1, row);
    screen::setAttr(attr);
    screen::attributeRun(helpdb::BAR_CELLS);
}

}  // namespace

void drawBlock() {
    const screen::Attributes& a = screen::active;
    uint16_t first = uint16_t(screen::windowTop + 3), rows = uint16_t(view.listHeight + 1);
    uint16_t cursor = uint16_t(screen::windowTop + view.barRow);
    for (uint16_t i = 0; i < rows; ++i) paintRow(uint16_t(first + i), a.attrNormal);
    // The light bar stretched up from the Current Line to the first marked line,
    // or to the top of the window.
    int32_t above = int32_t(view.currentLine) - marking.firstMarked;
    // With the bar on row 8, the first text row at 3 and the mark 3 lines up, the block covers
    // rows 5 to 8. A mark 10 lines up is scrolled out of view, so the block starts at row 3.
    uint16_t top = above > cursor - first ? first : uint16_t(cursor - above);
    for (uint16_t row = top; row <= cursor; ++row) paintRow(row, a.attrBar);
}

void toggleMarking(bool paste) {
    const ViewerState& v = viewerState;
    uint8_t& mine = paste ? marking.pasteMarking : marking.printMarking;
    uint8_t other = paste ? marking.printMarking : marking.pasteMarking;
    if (v.optionsOpen || v.fileListOpen || v.searchBoxOpen || other) return;
    if (view.viewMode == helpdb::VIEW_LONG_ENTRY && helpdb::relatedMenu.open) return;
    // Only goResident installs the paste feeder, so a non-resident run has nothing to deliver the
    // text.
    if (paste && !settings.residentMode) return;
    if (view.viewMode == helpdb::VIEW_FILE_LIST) return;
    // An entry without lines has nothing to mark.
    if (!mine && helpdb::lineCount() == 0) return;
    viewerEvents.closePullDownIfOpen();
    mine = mine ? 0 : 1;
    if (mine) {
        marking.firstMarked = marking.lastMarked = int16_t(view.currentLine);
        drawBlock();
        return;
    }
    helpdb::navigate(helpdb::NAV_CENTRE,
                     view.viewMode == helpdb::VIEW_SHORT_ENTRY ? view.listLine : view.currentLine);
    screen::saveBackdrop();
    marking.firstMarked = marking.lastMarked = -1;
}

void afterNavigation(int16_t code) {
    if (!markingActive()) return;
    if (code == helpdb::NAV_KEEP_BAR_ROW) {
        drawBlock();
        return;
    }
    if (code < helpdb::NAV_LINE_UP || code > helpdb::NAV_LAST_LINE) return;
    // The end is stored before the test, so lastMarked stays below firstMarked until the stuffed
    // key has ended the mode.
    marking.lastMarked = int16_t(view.currentLine);
    if (marking.lastMarked < marking.firstMarked) {
        // Above the first marked line: the mode's own key ends it in the next pass.
        keyboard::stuffKey(marking.printMarking ? keyboard::KEY_ALT_P : keyboard::KEY_ALT_C);
        return;
    }
    drawBlock();
}

}  // namespace transfer

