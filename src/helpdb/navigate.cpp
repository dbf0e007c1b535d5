/*
 * Moves a line cursor through the open entry or the file list, and moves between entries along the
 * parent, next and previous links kept in their records. An entry move reads its target into
 * db.current, sets the list position in view, then has navigate() choose the page and draw it. The
 * current line and the bar row change together, so the first line on the page can be worked out
 * from the two. The menu position and the return point are taken from db.current, so here they are
 * set after the new record is read.
 */
#include "helpdb/navigate.h"

#include "console/format.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/entry.h"
#include "helpdb/files.h"
#include "helpdb/related.h"
#include "helpdb/viewstate.h"
#include "common/viewerstate.h"

namespace helpdb {

namespace {

constexpr uint16_t FIRST_ROW = 3;              // Bar Row of the first text row
constexpr uint16_t FILE_BAR_COL = 16, FILE_BAR_CELLS = 43;
constexpr uint8_t POINTER = 0x10, BORDER = 0xBA;

uint16_t top() { return uint16_t(view.currentLine - (view.barRow - FIRST_ROW)); }
uint16_t cursorRow() { return uint16_t(screen::windowTop + view.barRow); }

// Draw Lines, telling the file list which page it is.
void drawPage(uint16_t first) {
    files.pageTop = first;
    drawLines(first);
}

void lineCounter() {
    const screen::Attributes& a = screen::active;
    screen::setAttr(a.attrBar);
    if (view.viewMode == VIEW_FILE_LIST)
        screen::setPos(50, uint16_t(screen::windowTop + 9));
    else
        screen::setPos(70, uint16_t(screen::windowTop + view.listHeight + 4));
    format::screenPrintf("%4d/%-4d", view.currentLine + 1, lineCount());
}

void clearReturnPoint() {
    view.returnPoint = {NO_OFFSET, 0xFFFF, NO_OFFSET, 0xFFFF, 0};
}

// A long entry can be reached from a list other than the parent its record names. The list and
// line really used are then stored beside the recorded parent, so that Back can tell whether the
// point belongs to the entry it leaves. Needs the long entry in db.current already; when both
// lists agree, the stored point is left as it is.
void rememberReturnPoint(uint32_t fromList, uint16_t fromLine) {
    const Record& r = db.current;
    if (fromList == r.parentOffset) return;
    view.returnPoint = {fromList, fromLine, r.parentOffset, r.parentLine, 1};
}

// The parent for this Back, possibly replaced by the Return Point.
void applyReturnPoint(uint32_t& parent, uint16_t& parentLine) {
    ReturnPoint& p = view.returnPoint;
    if (p.valid) {
        if (parent == p.parentOffset && parentLine == p.parentLine) {
            parent = p.listEntry;
            parentLine = p.listLine;
        } else if (parent == NO_OFFSET) {
            // With no parent to replace, back() falls through to view.listEntry, so that is
            // pointed at the remembered list.
            view.listEntry = p.listEntry;
        }
    }
    // Used or not, a point lasts for one Back at most.
    clearReturnPoint();
}

// Back into the list at offset, its bar on line `line`.
void backToList(uint32_t list, uint16_t line) {
    view.listEntry = list;
    view.listLine = line;
    db.related.hasRelated = 0;
    view.barRow = FIRST_ROW;
    // The record is read before the menu position and the page are worked out, as both depend on
    // its fields.
    readRecordType(list);
    readShortEntry();
    view.viewMode = VIEW_SHORT_ENTRY;
    recomputeMenuPosition();
    navigate(NAV_CENTRE, line);
}

void endAtTop() {
    db.related.hasRelated = 0;
    relatedMenu.open = 0;
    viewerState.exitRequested = 1;
}

}  // namespace

LV_STARTUP_ONLY void resetNavigation() {
    view.menuSlot = 1;
    view.menuItem = 0;
    view.barRow = FIRST_ROW;
    view.listEntry = NO_OFFSET;
    clearReturnPoint();
}

uint16_t lineCount() { return view.viewMode == VIEW_FILE_LIST ? files.count : db.current.count; }

uint16_t recordTypeAt(uint32_t offset) {
    // readRecordType moves db.current.offset to the record it looks at; putting the old value back
    // lets callers test a link before they follow it.
    uint32_t keep = db.current.offset;
    uint16_t type = readRecordType(offset);
    db.current.offset = keep;
    return type;
}

// ---- the line cursor ------------------------------------------------------------------

void drawCursor() {
    const screen::Attributes& a = screen::active;
    uint16_t row = cursorRow();
    if (view.viewMode == VIEW_FILE_LIST) {
        screen::setPos(FILE_BAR_COL, row);
        screen::setAttr(a.attrBar);
        screen::attributeRun(FILE_BAR_CELLS);
    } else {
        screen::setPos(1, row);
        // The row is saved before it is coloured; removeCursor() puts this copy back.
        screen::saveBlock(BAR_CELLS, 1, view.barSave);
        screen::setAttr(a.attrBar);
        // A long entry gets the full bar for one drawing when flashLine is set, and otherwise just
        // the pointer in the border column.
        if (view.viewMode == VIEW_SHORT_ENTRY || view.flashLine) screen::attributeRun(BAR_CELLS);
        if (view.viewMode == VIEW_LONG_ENTRY) {
            view.flashLine = 0;
            screen::setPos(0, row);
            screen::writeChar(POINTER);
        }
    }
    lineCounter();
}

// Works on the row barRow names now, so it has to run before barRow changes. The file list has no
// saved row and is recoloured instead.
void removeCursor() {
    const screen::Attributes& a = screen::active;
    uint16_t row = cursorRow();
    if (view.viewMode == VIEW_FILE_LIST) {
        screen::setPos(FILE_BAR_COL, row);
        screen::setAttr(a.attrMenu);
        screen::attributeRun(FILE_BAR_CELLS);
        return;
    }
    if (view.viewMode == VIEW_LONG_ENTRY) {
        screen::setPos(0, row);
        screen::setAttr(a.attrNormal);
        screen::writeChar(BORDER);
    }
    screen::setPos(1, row);
    screen::restoreBlock(BAR_CELLS, 1, view.barSave);
}

void drawRelatedLabel() {
    if (view.viewMode != VIEW_LONG_ENTRY || !db.related.hasRelated) return;
    screen::setPos(2, uint16_t(screen::windowTop + 1));
    screen::setAttr(screen::active.attrBar);
    screen::writeString(" Related Topics: ");
}

// ---- the navigator ----------------------------------------------------------------------

static uint16_t navigateOnce(int16_t code, uint16_t line) {
    // h is the bar's greatest distance from FIRST_ROW, so a page holds h + 1 lines. For an empty
    // list last wraps to 0xFFFF, so the placements test n before they use it.
    uint16_t n = lineCount(), h = view.listHeight, last = uint16_t(n - 1);
    uint16_t& cur = view.currentLine;
    uint16_t& bar = view.barRow;
    switch (code) {
    case NAV_SHOW_FROM_TOP:
        if (view.viewMode == VIEW_FILE_LIST) {
            showFileList();
            return cur;
        }
        bar = FIRST_ROW;
        cur = 0;
        drawPage(0);
        drawRelatedLabel();
        if (n) drawCursor();
        return cur;
    case NAV_KEEP_BAR_ROW: {
        viewerEvents.drawEntryFrame();
        cur = line;
        if (bar < FIRST_ROW) bar = FIRST_ROW;   // state never set: the first row
        uint16_t t;
        if (bar - FIRST_ROW >= h) {
            t = uint16_t(line - h);
            bar = uint16_t(h + FIRST_ROW);
        } else {
            t = uint16_t(line - (bar - FIRST_ROW));
        }
        drawPage(t);
        drawRelatedLabel();
        if (n) drawCursor();
        return cur;
    }
    case NAV_CENTRE: {
        viewerEvents.drawEntryFrame();
        // A Parent Line from the file may lie past the list: its last line.
        if (line >= n) line = n ? last : 0;
        cur = line;
        uint16_t half = uint16_t(h / 2), t;
        if (n == 0 || last < h || line <= half) {
            t = 0;
            bar = uint16_t(line + FIRST_ROW);
        } else if (last - half > line) {
            t = uint16_t(line - half);
            bar = uint16_t(half + FIRST_ROW);
        } else {
            t = uint16_t(last - h);
            bar = uint16_t(h - (last - line) + FIRST_ROW);
        }
        drawPage(t);
        if (n) drawCursor();
        drawRelatedLabel();
        return cur;
    }
    default:
        break;
    }
    // Movements in an empty list would step past its end: they do nothing.
    if (n == 0) return cur;
    switch (code) {
    case NAV_LINE_UP:
        if (cur == 0) return cur;
        --cur;
        // At the first row the text scrolls under a bar that stays put. Elsewhere the bar is
        // erased while barRow still names its old row.
        if (bar == FIRST_ROW) {
            drawPage(cur);
        } else {
            removeCursor();
            --bar;
        }
        break;
    case NAV_LINE_DOWN:
        if (cur == last) return cur;
        ++cur;
        if (bar - FIRST_ROW == h) {
            drawPage(uint16_t(cur - h));
        } else {
            removeCursor();
            ++bar;
        }
        break;
    case NAV_PAGE_UP: {
        if (cur == 0) return cur;
        removeCursor();
        uint16_t t = top();
        if (last <= h || t == 0) {
            cur = 0;
            bar = FIRST_ROW;
        } else if (t <= h) {
            drawPage(0);
            cur = h;
            bar = uint16_t(h + FIRST_ROW);
        } else {
            drawPage(uint16_t(t - h));
            cur = t;
            bar = uint16_t(h + FIRST_ROW);
        }
        break;
    }
    case NAV_PAGE_DOWN: {
        if (cur == last) return cur;
        removeCursor();
        uint16_t b = uint16_t(top() + h);
        if (last < h) {
            cur = last;
            // Equal to last + FIRST_ROW, since last is n - 1.
            bar = uint16_t(n + 2);
        } else if (b == last) {
            cur = last;
            bar = uint16_t(h + FIRST_ROW);
        } else if (uint32_t(b) + h >= last) {
            cur = uint16_t(last - h);
            bar = FIRST_ROW;
            drawPage(cur);
        } else {
            cur = b;
            bar = FIRST_ROW;
            drawPage(b);
        }
        break;
    }
    case NAV_FIRST_LINE:
        if (cur == 0) return cur;
        removeCursor();
        cur = 0;
        bar = FIRST_ROW;
        if (last > h) drawPage(0);
        break;
    case NAV_LAST_LINE:
        if (cur == last) return cur;
        removeCursor();
        if (last < h) {
            cur = last;
            bar = uint16_t(n + 2);
        } else {
            drawPage(uint16_t(last - h));
            cur = last;
            bar = uint16_t(h + FIRST_ROW);
        }
        break;
    default:
        return cur;
    }
    // Comes after any page drawing, because the cursor saves the row it is about to cover. Moves
    // stopped at either end have returned before this and leave the bar alone.
    drawCursor();
    return cur;
}

// The event is raised even when the cursor could not move.
uint16_t navigate(int16_t code, uint16_t line) {
    uint16_t cur = navigateOnce(code, line);
    // The marked block follows every movement and Keep Bar Row.
    viewerEvents.afterNavigation(code);
    return cur;
}

// ---- entry moves ------------------------------------------------------------------------

void recomputeMenuPosition() {
    if (view.listEntry == FIRST_RECORD) {
        view.menuSlot = 1;
        view.menuItem = 0;
        return;
    }
    // Fields past a byte name no slot or item, not the one their low byte names.
    const Record& r = db.current;
    // Stored menu numbers start at 0 and slots at 1, so menu 2 gives slot 3. A stored 0x0102 gives
    // 0, where the low byte of the sum would name slot 3.
    view.menuSlot = uint8_t(r.parentMenu < 0xFF ? r.parentMenu + 1 : 0);
    view.menuItem = uint8_t(r.parentItem < 0xFF ? r.parentItem : 0xFF);
}

// Opens the first item of the current menu. The short view is assumed at first and tested again
// after openEntry(), as that item may be a long entry.
void startEntry() {
    viewerEvents.computeMenuColumns();
    const MenuSlot& m = db.menus[db.currentMenu];
    view.listEntry = m.itemEntry[0];
    view.menuSlot = uint8_t(db.currentMenu);
    view.menuItem = 0;
    view.listLine = 0;
    view.barRow = FIRST_ROW;
    view.viewMode = VIEW_SHORT_ENTRY;
    // No entry to start with: an empty list under the database's title.
    if (!openEntry(view.listEntry)) {
        // A count of 0 makes the navigator draw no bar, and without a parent Back has no list to
        // climb to.
        db.current.count = 0;
        db.current.parentOffset = NO_OFFSET;
        db.current.parentMenu = db.current.parentItem = 0xFFFF;
        db.related.hasRelated = 0;
    }
    viewerEvents.drawFrame();
    viewerEvents.drawTitleLine(true);
    if (view.viewMode == VIEW_SHORT_ENTRY) {
        viewerEvents.menuBarReset();
    }
    navigate(NAV_SHOW_FROM_TOP, 0);
    view.reloadRequest = 0;
}

void redisplay() { navigate(NAV_KEEP_BAR_ROW, view.currentLine); }

// Follows the link of list line view.listLine; a line that leads nowhere changes nothing. A short
// entry becomes the new list, while for a long one listEntry and listLine are not reassigned here,
// so that Back can use them.
void selectLine() {
    uint32_t fromList = view.listEntry;
    uint16_t fromLine = view.listLine;
    uint32_t target = readLineTarget(view.listLine);
    if (target == NO_OFFSET || !openEntry(target)) return;
    if (view.viewMode == VIEW_SHORT_ENTRY) {
        view.barRow = FIRST_ROW;
        view.listEntry = target;
        view.listLine = 0;
        viewerEvents.drawEntryFrame();
        navigate(NAV_SHOW_FROM_TOP, 0);
        recomputeMenuPosition();
    } else {
        viewerEvents.drawEntryFrame();
        navigate(NAV_SHOW_FROM_TOP, 0);
        rememberReturnPoint(fromList, fromLine);
    }
}

void openMenuItem() {
    const ViewerState& v = viewerState;
    const MenuSlot& m = db.menus[v.menuSelection];
    uint32_t offset = m.itemEntry[v.pullDownItem];
    if (offset == NO_OFFSET || !openEntry(offset)) return;
    if (view.viewMode == VIEW_SHORT_ENTRY) {
        view.listEntry = offset;
        recomputeMenuPosition();
        view.listLine = 0;
        view.barRow = FIRST_ROW;
    }
    // The pull-down and its shadow may reach below the window: the image under
    // them comes back before the window is drawn afresh.
    screen::restoreBackdrop();
    viewerEvents.drawEntryFrame();
    view.listLine = 0;
    navigate(NAV_SHOW_FROM_TOP, 0);
}

void back() {
    Record& r = db.current;
    uint32_t parent = r.parentOffset;
    uint16_t parentLine = r.parentLine;
    bool isShort = view.viewMode == VIEW_SHORT_ENTRY;
    // A long entry without a parent can still go back to view.listEntry, provided the database has
    // menus.
    if (parent == NO_OFFSET && (isShort || db.menuCount == 0)) {
        endAtTop();
        return;
    }
    if (isShort) {
        if (recordTypeAt(parent) == TYPE_SHORT) backToList(parent, parentLine);
        return;
    }
    if (view.viewMode != VIEW_LONG_ENTRY) return;
    // An open topics menu takes the Back for itself; the entry stays.
    if (relatedMenu.open) {
        closeRelatedTopics();
        return;
    }
    applyReturnPoint(parent, parentLine);
    if (parent != NO_OFFSET) {
        if (recordTypeAt(parent) == TYPE_SHORT) backToList(parent, parentLine);
        return;
    }
    // Reached when neither the record nor the return point gave a parent.
    if (recordTypeAt(view.listEntry) == TYPE_SHORT) {
        db.related.hasRelated = 0;
        readRecordType(view.listEntry);
        readShortEntry();
        view.viewMode = VIEW_SHORT_ENTRY;
        navigate(NAV_CENTRE, view.listLine);
    }
}

namespace {

// Next or Previous: read the long entry at `to`; false (nothing read) if it is none.
bool stepTo(uint32_t to) {
    // Zero and offsets with the top bit set are refused before any read. The flags are cleared
    // once the target is known to be long, so a refused step leaves them as they were.
    if (int32_t(to) <= 0 || recordTypeAt(to) != TYPE_LONG) return false;
    db.previous.offered = 0;
    db.related.hasRelated = 0;
    readRecordType(to);
    readLongEntry();
    return true;
}

void showStepped() {
    viewerEvents.drawEntryFrame();
    navigate(NAV_SHOW_FROM_TOP, 0);
    view.listLine = db.current.parentLine;
}

}  // namespace

void nextLongEntry() {
    // Copied first because stepTo() replaces db.current, and the next entry's parent is known only
    // after that read.
    uint32_t a = db.current.offset, pa = db.current.parentOffset;
    if (!stepTo(db.current.next)) return;
    if (db.current.parentOffset != NO_OFFSET && db.current.parentOffset == pa) {
        showStepped();
        return;
    }
    // The next entry belongs to another list: the entry shown stays, without its
    // "PREVIOUS ENTRY" offer, and its label row says whether topics remain.
    readRecordType(a);
    readLongEntry();
    screen::setAttr(screen::active.attrNormal);
    screen::clearRect(1, uint16_t(screen::windowTop + 1), 78, uint16_t(screen::windowTop + 1));
    drawRelatedLabel();
}

// Unlike Next, this accepts a long entry from another list.
void previousLongEntry() {
    if (stepTo(db.current.previous)) showStepped();
}

}  // namespace helpdb
