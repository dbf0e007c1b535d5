#include "helpdb/search.h"

#include "console/format.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/entry.h"
#include "helpdb/navigate.h"
#include "helpdb/related.h"
#include "helpdb/viewstate.h"
#include "common/settings.h"
#include "common/viewerstate.h"

namespace helpdb {

SearchState search = {{0}, 1, 1, -1, 0, {NO_OFFSET, -1, 0}, 0};

namespace kb = keyboard;

namespace {

constexpr uint16_t KEY_F3 = 0x3D00;
constexpr uint16_t MESSAGE_COL = 70;
constexpr uint16_t DIALOG_COL = 8, DIALOG_HEIGHT = 6, DIALOG_WIDTH = 64;
constexpr uint16_t SINGLE_LINE = 0x100;

bool isEnter(uint16_t k) { return k == kb::KEY_ENTER || k == kb::KEY_PAD_ENTER; }

void forgetFallback() { search.fallback = {NO_OFFSET, -1, 0}; }

void saveFallback(uint32_t entry, uint16_t line) {
    if (search.fallback.valid) return;
    search.fallback = {entry, int16_t(line), 1};
}

// The found line under the light bar (short entry) or the pointer (long entry).
void showFound(uint16_t line) {
    navigate(NAV_CENTRE, line);
    screen::saveBackdrop();
}

void useFallback() {
    FallbackMatch f = search.fallback;
    if (openEntry(f.entry) && view.viewMode == VIEW_SHORT_ENTRY) {
        view.listLine = uint16_t(f.line);
        view.listEntry = f.entry;
        recomputeMenuPosition();
    }
    showFound(uint16_t(f.line));
    forgetFallback();
}

// "Searching" and "Not Found" stand where the Line Counter does.
void message(const char* text) {
    uint8_t a = screen::active.attrBar;
    if (settings.blinkSetting == 1) a = uint8_t(a | 0x80);
    screen::setAttr(a);
    screen::setPos(MESSAGE_COL, uint16_t(screen::windowTop + view.listHeight + 4));
    screen::writeString(text);
}

void lineCounter() {
    screen::setAttr(screen::active.attrBar);
    screen::setPos(MESSAGE_COL, uint16_t(screen::windowTop + view.listHeight + 4));
    format::screenPrintf("%4d/%-4d", view.currentLine + 1, lineCount());
}

// The key that follows is carried out by the main loop as a command.
void notFound() {
    message("Not Found");
    kb::standardBeep();
    uint16_t key = kb::getKey();
    if (!kb::state.pendingHotKey) kb::stuffKey(key);
}

// Looks for the Search Text in the next len bytes of the stream (one stored line,
// terminator included), lowered; every byte is taken, so the stream ends up at the
// next line. Returns the match column, or -1.
int16_t matchInLine(uint16_t len, const uint8_t* pat, uint16_t m) {
    // The last m bytes in a ring: a line of any length is searched, however the
    // Text Buffer's pieces cut it.
    uint8_t ring[SEARCH_TEXT_LENGTH];
    uint16_t head = 0;   // where the next byte goes
    int16_t found = -1;
    Database::Stream& st = db.stream;
    for (uint16_t p = 0; p < len; ++p) {
        // The bytes held in the Text Buffer are taken without a call each: this
        // loop is where the walk spends its time.
        uint8_t b;
        if (st.pos < st.len) {
            b = uint8_t(textBuffer[st.pos++] ^ MASK);
        } else {
            int16_t c = streamByte();
            if (c < 0) break;
            b = uint8_t(c);
        }
        if (found >= 0) continue;
        if (b >= 'A' && b <= 'Z') b = uint8_t(b + 0x20);
        ring[head] = b;
        uint16_t last = head;
        head = uint16_t(head + 1 == m ? 0 : head + 1);
        if (p + 1 < m || b != pat[m - 1]) continue;
        // compare backwards from the byte before the last
        uint16_t k = 1, r = last;
        for (; k < m; ++k) {
            r = r ? uint16_t(r - 1) : uint16_t(m - 1);
            if (ring[r] != pat[m - 1 - k]) break;
        }
        if (k == m) found = int16_t(p + 1 - m);
    }
    return found;
}

// ---- the walk ----------------------------------------------------------------------

// The walk's position when it starts on an entry: it is a function of this pair
// alone, since it only follows what the file records. Parent links that form a
// cycle (or a list line that leads back up) would make it go round for ever;
// Brent's cycle test on these pairs notices the first repeated position. By then
// the walk has been once round the loop, so every short entry it can reach has
// been searched, and it stops there instead of a fixed limit on entries that a
// large database could legitimately exceed.
struct CycleGuard {
    uint32_t entry;
    uint16_t line;
    uint32_t power, steps;

    void start(uint32_t e, uint16_t l) {
        entry = e;
        line = l;
        power = 1;
        steps = 0;
    }
    // true when the walk is back at a position it had before
    bool repeats(uint32_t e, uint16_t l) {
        ++search.walkSteps;
        if (e == entry && l == line) return true;
        if (++steps == power) {
            entry = e;
            line = l;
            power <<= 1;
            steps = 0;
        }
        return false;
    }
};

// A key during the walk: Esc stops it, anything else is dropped.
bool escPressed() {
    uint16_t key = 0;
    if (kb::keyAvailable())
        key = kb::getKey();
    else if (kb::state.mouseInUse && kb::state.mouseStateBuffer)
        key = kb::mouseKey();
    return key == kb::KEY_ESC;
}

// Anything else leaves the Current Record as it was.
bool readShort(uint32_t offset) {
    uint32_t here = db.current.offset;
    if (readRecordType(offset) != TYPE_SHORT) {
        db.current.offset = here;
        return false;
    }
    readShortEntry();
    view.viewMode = VIEW_SHORT_ENTRY;
    return true;
}

uint8_t walkAllShortEntries() {
    uint8_t slots = db.menuCount;
    uint8_t s0 = slots == 0 ? 1 : view.menuSlot;
    // The Menu Position of a list below a list may name slot 0 or none at all:
    // the walk then starts at the first menu, so that it comes round again.
    if (s0 < 1 || (slots && s0 > slots)) s0 = 1;
    uint8_t s = s0;
    do {
        const MenuSlot& m = db.menus[s];
        int16_t last = m.lastItem;
        if (last < 0 && m.itemEntry[0] == FIRST_RECORD) last = 0;
        for (int16_t k = 0; k <= last; ++k) {
            uint32_t e = db.menus[s].itemEntry[k];
            if (e == NO_OFFSET || !readShort(e)) continue;
            if (searchEntry()) return WALK_FOUND;
            uint8_t r = searchDescendants();
            if (r != WALK_NOT_FOUND) return r;
        }
        s = uint8_t(s + 1);
        if (s > slots) s = 1;
    } while (s != s0);
    return WALK_NOT_FOUND;
}

void searchAllShortEntries() {
    message("Searching");
    search.lastFoundLine = -1;
    search.findNextMode = 0;
    uint32_t before = db.current.offset;
    uint8_t slot = view.menuSlot, item = view.menuItem, mode = view.viewMode;
    // The walk's short entries clear the Previous Entry link; a long entry shown
    // again after a failed walk keeps its "PREVIOUS ENTRY" offer.
    PreviousEntryLink previous = db.previous;
    uint8_t hadRelated = db.related.hasRelated;
    if (mode == VIEW_LONG_ENTRY) db.related.hasRelated = 0;

    uint8_t r = walkAllShortEntries();
    if (r == WALK_FOUND) return;
    if (search.fallback.valid) {
        useFallback();
        return;
    }
    notFound();
    db.previous = previous;
    if (!openEntry(before)) {
        db.related.hasRelated = hadRelated;
        view.viewMode = mode;
    }
    view.menuSlot = slot;
    view.menuItem = item;
    forgetFallback();
    search.matchCount = 1;
    lineCounter();
}

void searchEntryShown() {
    message("Searching");
    if (searchEntry()) {
        forgetFallback();
        search.matchCount = 1;
    } else if (search.fallback.valid) {
        useFallback();
        search.matchCount = 1;
    } else {
        notFound();
        search.lastFoundLine = -1;
        search.matchCount = 1;
        search.wantedMatch = 0;   // the next Find Next starts again at the first match
        lineCounter();
    }
}

bool searchAllowed() {
    const ViewerState& v = viewerState;
    return !v.optionsOpen && !v.fileListOpen && !markingActive() &&
           !(view.viewMode == VIEW_LONG_ENTRY && relatedMenu.open);
}

}  // namespace

void startFromKey(bool isNew) {
    if (!searchAllowed()) return;
    viewerState.lookupPlacement = 0;
    viewerEvents.closePullDownIfOpen();
    viewerState.searchBoxOpen = 1;
    runSearch(isNew);
}

void resetSearch() {
    search = {};
    search.wantedMatch = 1;
    search.matchCount = 1;
    search.lastFoundLine = -1;
    forgetFallback();
}

// ---- Search Entry ------------------------------------------------------------------------

bool searchEntry() {
    const uint8_t* pat = reinterpret_cast<const uint8_t*>(search.text);
    uint16_t m = str::length(search.text);
    if (m == 0) return false;
    const Record& r = db.current;
    bool isLong = r.type == TYPE_LONG;
    uint32_t body = r.offset + RECORD_HEADER;
    int16_t result = -1;
    bool farSeen = false;   // a candidate that does not begin the line

    streamOpen(body + db.lineTable[0], body + db.lineTable[r.count]);
    for (uint16_t line = 0; line < r.count; ++line) {
        int16_t c = matchInLine(uint16_t(db.lineTable[line + 1] - db.lineTable[line]), pat, m);
        if (c < 0) continue;
        if (search.matchCount != search.wantedMatch) {
            ++search.matchCount;
            continue;
        }
        if (isLong) {
            result = int16_t(line);
            view.flashLine = 1;
            break;
        }
        if (search.findNextMode) {
            if (int16_t(line) > search.lastFoundLine) {
                result = int16_t(line);
                search.lastFoundLine = result;
                break;
            }
            continue;
        }
        if (c <= 1) {
            if (result < 0) {
                result = int16_t(line);
                search.lastFoundLine = result;
            }
        } else if (!farSeen) {
            farSeen = true;
            search.lastFoundLine = int16_t(line);
            saveFallback(r.offset, line);
        }
        if (result >= 0 && farSeen) break;   // nothing later changes anything
    }
    if (result < 0) return false;
    if (!isLong) {
        view.listLine = uint16_t(result);
        view.listEntry = r.offset;
        recomputeMenuPosition();
    }
    forgetFallback();
    showFound(uint16_t(result));
    return true;
}

// ---- Search Descendants ------------------------------------------------------------------

uint8_t searchDescendants() {
    CycleGuard guard;
    guard.start(db.current.offset, 0);
    uint16_t line = 0;
    bool reopen = true;   // the line slots' stream must start again at `line`
    for (;;) {
        for (; line < db.current.count; ++line) {
            if (escPressed()) return WALK_ABORTED;
            // The Line Targets of consecutive lines come through one stream over
            // the line slots, a piece at a time, not one DOS read each.
            if (reopen) {
                uint32_t slots = db.current.offset + RECORD_HEADER;
                streamOpen(slots + 6u * line, slots + 6u * db.current.count);
                reopen = false;
            }
            uint32_t target = 0;
            for (uint8_t i = 0; i < 6; ++i) {
                int16_t c = streamByte();
                if (c < 0) {
                    target = NO_OFFSET;
                    break;
                }
                if (i >= 2) target |= uint32_t(uint8_t(c)) << (8 * (i - 2));
            }
            if (target == NO_OFFSET) continue;
            reopen = true;   // anything read now moves the file position
            if (!readShort(target)) continue;
            if (searchEntry()) return WALK_FOUND;
            line = 0xFFFF;   // descend: line 0 of the target after the increment
            if (guard.repeats(db.current.offset, 0)) return WALK_NOT_FOUND;
        }
        uint32_t parent = db.current.parentOffset;
        if (parent == NO_OFFSET) return WALK_NOT_FOUND;
        line = uint16_t(db.current.parentLine + 1);
        reopen = true;
        // A parent that is no list ends the climb, as the top of the file does.
        if (!readShort(parent)) return WALK_NOT_FOUND;
        if (guard.repeats(parent, line)) return WALK_NOT_FOUND;
    }
}

// ---- Search Dialog -----------------------------------------------------------------------

uint16_t searchDialog() {
    const screen::Attributes& a = screen::active;
    uint16_t top = uint16_t(screen::windowTop + 3);
    screen::openWindow(top, DIALOG_HEIGHT, DIALOG_COL, DIALOG_WIDTH, SINGLE_LINE, a.attrMenu, 1);
    struct Text {
        uint8_t col, row;
        const char* text;
    };
    static const Text texts[] = {
        {33, 0, " Text Search "},
        {10, 1, "Enter text to find:   Press <ESC> to Abandon Search."},
        {17, 3, "<Enter>: Search Current Entry, Long or Short."},
        {20, 4, "<F2>: Search All Short Entries in File."},
    };
    for (const Text& t : texts) {
        screen::setAttr(a.attrMenu);
        screen::setPos(t.col, uint16_t(top + t.row));
        screen::writeString(t.text);
    }

    int16_t cursor = 0;
    screen::setPos(10, uint16_t(top + 2));
    screen::setAttr(a.attrBar);
    uint16_t key = kb::editField(search.text, SEARCH_TEXT_LENGTH, &cursor, kb::firstKeyFilter);
    if (key == kb::KEY_ESC || isEnter(key) || key == kb::KEY_F2) {
        screen::hideCursor();
        return key;
    }
    cursor = key == kb::KEY_PGUP ? 1 : key == kb::KEY_PGDN ? int16_t(SEARCH_TEXT_LENGTH) : 0;
    do {
        screen::setPos(10, uint16_t(top + 2));
        screen::setAttr(a.attrBar);
        key = kb::editField(search.text, SEARCH_TEXT_LENGTH, &cursor, kb::getFieldKey);
    } while (key != kb::KEY_ESC && !isEnter(key) && key != kb::KEY_F2 && key != KEY_F3);
    str::lower(search.text);
    screen::hideCursor();
    return key;
}

// ---- Run Search --------------------------------------------------------------------------

void runSearch(bool isNew) {
    screen::saveBackdrop();
    uint16_t key;
    if (isNew) {
        key = searchDialog();
        search.wantedMatch = 1;
        search.lastFoundLine = -1;
        search.findNextMode = 0;
    } else if (!search.text[0]) {
        key = kb::KEY_ESC;
    } else {
        key = kb::KEY_ENTER;
        ++search.wantedMatch;
        search.findNextMode = 1;
    }
    if (viewerState.lookupPlacement) {
        key = view.viewMode == VIEW_SHORT_ENTRY ? kb::KEY_F2 : kb::KEY_ESC;
        search.wantedMatch = 1;
        search.findNextMode = 0;
    }
    viewerState.searchBoxOpen = 0;
    screen::restoreBackdrop();
    if (!search.text[0]) key = kb::KEY_ESC;
    search.walkSteps = 0;

    if (isEnter(key)) {
        searchEntryShown();
    } else if (key == kb::KEY_F2 && (isNew || viewerState.lookupPlacement)) {
        searchAllShortEntries();
    }
}

}  // namespace helpdb

namespace helpdb {

// The Auto-Lookup Word looked up at the loop start.
void lookUpWord() {
    if (search.text[0] && view.viewMode == VIEW_SHORT_ENTRY) runSearch(false);
}

}  // namespace helpdb
