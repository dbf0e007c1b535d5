/*
 * Shows the related topics of a long entry as a box with a movable bar, and opens the topic
 * chosen. Opening saves the screen underneath, and choosing or closing puts it back. The height to
 * restore comes from the current row count, so the restore has to happen before another entry is
 * read.
 */
#include "helpdb/related.h"

#include "console/format.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/entry.h"
#include "helpdb/navigate.h"
#include "helpdb/viewstate.h"
#include "common/viewerstate.h"

namespace helpdb {

RelatedMenu relatedMenu;

namespace {

const char previousEntry[] = "PREVIOUS ENTRY";
constexpr uint16_t MENU_COL = 2, TEXT_COL = 4, MIN_WIDTH = 18, MAX_WIDTH = 77;

// The count includes the PREVIOUS ENTRY row: with 4 rows and the link offered, row 0 is the link
// and rows 1 to 3 show prompts 0 to 2.
uint16_t rows() { return db.related.count; }
// The first menu row that shows a topic of the entry.
uint16_t firstTopicRow() { return db.previous.offered ? 1 : 0; }

void drawBar() {
    RelatedMenu& m = relatedMenu;
    uint16_t cells = uint16_t(m.width - 2);
    // The old row is repainted first, so that when bar and barOld are equal the row still ends up
    // highlighted. Starting at column 3, width - 2 cells stay inside the borders.
    screen::setPos(3, uint16_t(m.menuTop + 1 + m.barOld));
    screen::setAttr(screen::active.attrMenu);
    screen::attributeRun(cells);
    screen::setPos(3, uint16_t(m.menuTop + 1 + m.bar));
    screen::setAttr(screen::active.attrBar);
    screen::attributeRun(cells);
    m.barOld = m.bar;
}

void moveBar(uint16_t to) {
    relatedMenu.bar = to;
    drawBar();
}

// The screen under the menu, as it was before the menu opened.
void restoreUnder() {
    RelatedMenu& m = relatedMenu;
    if (m.bottom) {
        screen::setPos(0, m.menuTop);
        screen::restoreBlock(80, uint16_t(rows() + 3), screen::backdrop);
    } else {
        screen::restoreBackdrop();
    }
}

}  // namespace

void resetRelated() {
    relatedMenu = {};
    db.related.hasRelated = 0;
    db.related.count = 0;
    db.previous.offered = 0;
}

void openRelatedTopics() {
    RelatedMenu& m = relatedMenu;
    uint16_t r = rows(), first = firstTopicRow();
    m.open = 1;
    screen::saveBackdrop();
    m.bar = m.barOld = 0;
    uint16_t longest = first ? uint16_t(sizeof previousEntry - 1) : 0;
    for (uint16_t i = first; i < r; ++i) {
        uint16_t len = str::length(db.related.prompt[i - first]);
        if (len > longest) longest = len;
    }
    // Two borders and a blank on each side of the text; the link's 14 characters give just the
    // minimum of 18.
    m.width = uint16_t(longest + 4);
    if (m.width < MIN_WIDTH) m.width = MIN_WIDTH;
    if (m.width > MAX_WIDTH) m.width = MAX_WIDTH;

    uint16_t screenRows = screen::model.rows;
    // The box takes r + 2 rows from windowTop + 2, and the row below it must be on screen too.
    // With 25 screen rows, windowTop 8 and 14 menu rows, the sum 26 is too large, so the box moves
    // up to row 8 and ends at row 23.
    m.bottom = screen::windowTop + r + 4 >= screenRows;
    if (m.bottom) {
        m.menuTop = uint16_t(screenRows - r - 3);
        screen::setPos(0, m.menuTop);
        // From here screen::backdrop holds just these rows, and m.bottom tells restoreUnder() so.
        screen::saveBlock(80, uint16_t(r + 3), screen::backdrop);
    } else {
        m.menuTop = uint16_t(screen::windowTop + 2);
    }
    const screen::Attributes& a = screen::active;
    screen::openWindow(m.menuTop, uint16_t(r + 2), MENU_COL, m.width, 0x100, a.attrMenu, 1);
    // Placed this high, the box covers the label row of the entry window, so it carries the title
    // itself.
    if (m.bottom) {
        screen::setPos(uint16_t((m.width - 16) / 2 + 2), m.menuTop);
        screen::writeString(" Related Topics ");
    }
    for (uint16_t i = 0; i < r; ++i) {
        screen::setPos(TEXT_COL, uint16_t(m.menuTop + 1 + i));
        const char* text = i < first ? previousEntry : db.related.prompt[i - first];
        // Within the box: its right border is at column 2 + width - 1.
        uint16_t room = uint16_t(MENU_COL + m.width - 1 - TEXT_COL);
        uint16_t len = str::length(text);
        screen::writeText(text, len < room ? len : room);
    }
    drawBar();
}

// Up from row 0 wraps to the last row, Down from the last row to row 0.
void relatedUp() { moveBar(relatedMenu.bar ? uint16_t(relatedMenu.bar - 1) : uint16_t(rows() - 1)); }
void relatedDown() { moveBar(relatedMenu.bar + 1u < rows() ? uint16_t(relatedMenu.bar + 1) : 0); }
void relatedFirst() { moveBar(0); }
void relatedLast() { moveBar(uint16_t(rows() - 1)); }

// ch must be lower case already, as only the prompt's letter is folded. The search starts at the
// first topic each time and passes over the PREVIOUS ENTRY row; an empty prompt matches nothing.
bool relatedLetter(uint16_t ch) {
    uint16_t first = firstTopicRow();
    for (uint16_t i = first; i < rows(); ++i) {
        uint8_t c = uint8_t(db.related.prompt[i - first][0]);
        if (c >= 'A' && c <= 'Z') c = uint8_t(c + 0x20);
        if (c && c == ch) {
            moveBar(i);
            return true;
        }
    }
    return false;
}

void chooseRelatedTopic() {
    uint16_t i = relatedMenu.bar;
    bool isReturn = db.previous.offered && i == 0;
    uint32_t target = isReturn ? db.previous.offset
                               : db.related.offset[i - firstTopicRow()];
    // Checked before anything changes, so a link that leads nowhere leaves the menu open.
    if (target == NO_OFFSET) return;
    uint16_t type = recordTypeAt(target);
    if (type != TYPE_SHORT && type != TYPE_LONG) return;
    uint16_t oldLine = db.previous.line;
    // The entry being left becomes the link: going from A to B it names A, and taking it makes it
    // name B. The old values needed below were copied first.
    db.previous.offset = db.current.offset;
    if (type == TYPE_SHORT) {
        restoreUnder();
        db.related.hasRelated = 0;
        relatedMenu.open = 0;
        view.viewMode = VIEW_SHORT_ENTRY;
        view.barRow = 3;
        view.listEntry = target;
        view.listLine = 0;
        readRecordType(target);
        readShortEntry();
        viewerEvents.drawEntryFrame();
        navigate(NAV_SHOW_FROM_TOP, 0);
        recomputeMenuPosition();
        screen::saveBackdrop();
        return;
    }
    view.viewMode = VIEW_LONG_ENTRY;
    db.previous.offered = 1;
    restoreUnder();
    if (db.current.parentOffset != NO_OFFSET) {
        // db.current is still the entry being left, and the list and menu position come from it,
        // so this precedes the read of the target.
        view.listEntry = db.current.parentOffset;
        recomputeMenuPosition();
    }
    db.related.hasRelated = 0;
    relatedMenu.open = 0;
    if (isReturn) view.listLine = oldLine;
    readRecordType(target);
    readLongEntry();
    viewerEvents.drawEntryFrame();
    // The link goes back to the line kept in db.previous.line; a new topic starts at its top.
    if (isReturn) {
        navigate(NAV_CENTRE, view.listLine);
    } else {
        view.listLine = 0;
        navigate(NAV_SHOW_FROM_TOP, 0);
    }
    screen::saveBackdrop();
}

// The entry itself is not touched, so the menu can be opened again on the same topics.
void closeRelatedTopics() {
    restoreUnder();
    relatedMenu.open = 0;
}

}  // namespace helpdb
