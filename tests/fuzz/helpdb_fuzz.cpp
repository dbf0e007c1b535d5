// Any file as the current help database: open, validate, load the menus, then read
// and draw the entries reached from the menus, the list lines, the related topics
// and the long-entry links, at most MAX_ENTRIES of them. The tables must stay
// consistent and Draw Lines must stay inside the text area. Then the viewer draws
// what it read as a user would see it: the Start Entry, title line, menu bar,
// every pull-down, the entries with their moves and related topics, Back, and
// Select File's page; each piece must stay inside its own part of the screen.
#include <stdint.h>

#include <cstring>

#include "fuzz_machine.h"
#include "helpdb/database.h"
#include "helpdb/entry.h"
#include "helpdb/files.h"
#include "helpdb/navigate.h"
#include "helpdb/related.h"
#include "helpdb/viewstate.h"
#include "pc/services.h"
#include "viewer/viewer.h"

namespace {

using namespace helpdb;

constexpr int MAX_ENTRIES = 24;
constexpr int TARGETS_PER_LIST = 12;
constexpr uint8_t SENTINEL = 0xB1, SENTINEL_ATTR = 0x5A;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool terminated(const char* s, size_t size) { return strnlen(s, size) < size; }

void checkTables() {
    check(db.menuCount <= MAX_MENUS);
    check(db.currentMenu >= 1 && db.currentMenu <= MAX_MENUS);
    for (const MenuSlot& m : db.menus) {
        check(m.lastItem >= -1 && m.lastItem < int(MENU_ITEMS));
        check(terminated(m.title, sizeof m.title));
        for (const auto& p : m.prompt) check(terminated(p, sizeof p));
    }
}

void checkEntry() {
    const Record& r = db.current;
    check(r.count <= MAX_LINES);
    for (uint16_t i = 0; i < r.count; ++i) check(db.lineTable[i] <= db.lineTable[i + 1]);
    if (r.type == TYPE_SHORT) check(db.lineTable[r.count] == r.length);
    check(db.related.count <= RELATED_SLOTS + 1);
    for (const auto& p : db.related.prompt) check(terminated(p, sizeof p));
}

constexpr uint32_t VIDEO = 0xB8000, SCREEN_BYTES = 4000, VIDEO_END = 0xC0000;
constexpr int ROW_BYTES = 160;

uint8_t* video() { return pc::sim::Machine::current().mem() + VIDEO; }

// The screen as fillScreen leaves it.
const uint8_t* sentinelScreen() {
    static uint8_t cells[SCREEN_BYTES];
    static bool made = [] {
        for (uint32_t i = 0; i < SCREEN_BYTES; i += 2) {
            cells[i] = SENTINEL;
            cells[i + 1] = SENTINEL_ATTR;
        }
        return true;
    }();
    (void)made;
    return cells;
}

// Everything outside rows [top, bottom] and columns [left, right] keeps what `was`
// holds; compared a row, or the part of a row beside the rectangle, at a time.
void unchangedOutside(const uint8_t* was, int top, int bottom, int left, int right) {
    const uint8_t* v = video();
    bool empty = top > bottom || left > right;
    int l = left < 0 ? 0 : left, r = right > 79 ? 79 : right;
    for (int row = 0; row < 25; ++row) {
        size_t at = size_t(row) * ROW_BYTES;
        if (empty || row < top || row > bottom || l > r) {
            check(std::memcmp(v + at, was + at, ROW_BYTES) == 0);
            continue;
        }
        size_t a = size_t(l) * 2, b = size_t(r + 1) * 2;
        check(std::memcmp(v + at, was + at, a) == 0);
        check(std::memcmp(v + at + b, was + at + b, ROW_BYTES - b) == 0);
    }
}

// Columns 0 and 79 of the text rows and every row outside the text area keep the
// sentinel: Draw Lines writes nowhere else.
void checkScreen() {
    int top = screen::windowTop + 3, bottom = top + view.listHeight;
    unchangedOutside(sentinelScreen(), top, bottom, 1, 78);
}

struct Walk {
    uint32_t queue[MAX_ENTRIES * 4];
    int head = 0, tail = 0;
    void push(uint32_t off) {
        if (off != NO_OFFSET && off != 0 && tail < int(sizeof queue / sizeof *queue))
            queue[tail++] = off;
    }
};

void drawAll() {
    uint16_t n = db.current.count;
    drawLines(0);
    if (n) {
        drawLines(uint16_t(n / 2));
        drawLines(uint16_t(n - 1));
    }
    drawLines(uint16_t(n + 3));   // past the end: nothing to draw
    checkScreen();
}

// ---- the viewer's drawing ----------------------------------------------------------

constexpr int VIEWER_ENTRIES = 8;

// Written straight into video memory: the engine's own filling is not what is
// checked, and it costs a simulated store per cell.
void fillScreen() {
    screen::setAttr(SENTINEL_ATTR);
    screen::setPos(0, 0);
    std::memcpy(video(), sentinelScreen(), SCREEN_BYTES);
}

// Video memory past the 80 x 25 screen is never written.
void checkPastScreen() {
    // All equal to the first, and the first is the sentinel.
    const uint8_t* v = video() + SCREEN_BYTES;
    check(v[0] == SENTINEL && std::memcmp(v, v + 1, VIDEO_END - VIDEO - SCREEN_BYTES - 1) == 0);
}

// Everything outside rows [top, bottom] and columns [left, right] keeps what `was`
// holds.
void checkOnly(const uint8_t* was, int top, int bottom, int left, int right) {
    unchangedOutside(was, top, bottom, left, right);
    checkPastScreen();
}

int windowBottom() { return screen::windowTop + view.listHeight + 4; }

// A drawing on a screen of sentinels writes only inside the rectangle.
template <typename F>
void drawsOnlyIn(F draw, int top, int bottom, int left, int right) {
    fillScreen();
    uint8_t was[SCREEN_BYTES];
    std::memcpy(was, video(), SCREEN_BYTES);
    draw();
    checkOnly(was, top, bottom, left, right);
}

// The window of the entry shown, with its title line and menu bar or label.
void checkFurniture() {
    int wt = screen::windowTop;
    drawsOnlyIn([] { viewer::drawTitleLine(false); }, wt, wt, 1, 78);
    if (view.viewMode == VIEW_SHORT_ENTRY)
        drawsOnlyIn([] { viewer::drawMenuBar(); }, wt + 1, wt + 1, 1, 78);
    drawsOnlyIn([] { drawRelatedLabel(); }, wt + 1, wt + 1, 1, 78);
}

// Every pull-down of the menu bar, opened and closed.
void checkPullDowns() {
    for (uint8_t s = 1; s <= db.menuCount; ++s) {
        viewer::state.menuSelection = s;
        if (!viewer::pullDownOpen()) continue;
        int wt = screen::windowTop, last = db.menus[s].lastItem;
        fillScreen();
        screen::saveBackdrop();
        uint8_t was[SCREEN_BYTES];
        std::memcpy(was, video(), SCREEN_BYTES);
        viewer::state.pullDownItem = uint8_t(last);
        viewer::openPullDown();
        viewer::state.pullDownItem = 0;
        viewer::movePullDownHighlight();
        // The box, its shadow one row below and two columns right.
        checkOnly(was, wt + 2, wt + last + 5, 0, 79);
        screen::restoreBackdrop();
        checkOnly(was, 0, -1, 0, -1);
    }
    viewer::state.menuSelection = 0;
}

void checkRelated() {
    if (view.viewMode != VIEW_LONG_ENTRY || !db.related.hasRelated || !db.related.count) return;
    fillScreen();
    uint8_t was[SCREEN_BYTES];
    std::memcpy(was, video(), SCREEN_BYTES);
    openRelatedTopics();
    relatedLast();
    relatedDown();
    relatedLetter('a');
    checkPastScreen();
    closeRelatedTopics();
    checkOnly(was, 0, -1, 0, -1);
}

// The entry shown, drawn and moved through; every move stays inside the window.
void checkMoves() {
    static const int16_t moves[] = {NAV_SHOW_FROM_TOP, NAV_LINE_DOWN, NAV_PAGE_DOWN, NAV_LAST_LINE,
                                    NAV_PAGE_UP, NAV_LINE_UP, NAV_FIRST_LINE, NAV_KEEP_BAR_ROW};
    int wt = screen::windowTop;
    fillScreen();
    uint8_t was[SCREEN_BYTES];
    std::memcpy(was, video(), SCREEN_BYTES);
    viewer::drawEntryFrame();
    for (int16_t m : moves) {
        navigate(m, view.currentLine);
        check(view.barRow >= 3 && view.barRow <= 3 + view.listHeight);
        check(!lineCount() || view.currentLine < lineCount());
    }
    navigate(NAV_CENTRE, db.current.parentLine);
    check(view.barRow >= 3 && view.barRow <= 3 + view.listHeight);
    checkOnly(was, wt, windowBottom(), 0, 79);
}

void checkFilePage() {
    int wt = screen::windowTop;
    uint16_t height = view.listHeight;
    uint8_t mode = view.viewMode;
    fillScreen();
    screen::saveBackdrop();
    uint8_t was[SCREEN_BYTES];
    std::memcpy(was, video(), SCREEN_BYTES);
    selectFile();
    navigate(NAV_LINE_DOWN, 0);
    navigate(NAV_LAST_LINE, 0);
    // The File Selection box and its shadow.
    checkOnly(was, wt + 2, wt + 10, 15, 61);
    if (files.count) {
        loadSelectedFile();
        check(view.listHeight == height && !lastDosError);
    } else {
        closeFileSelection();
        check(view.viewMode == mode && view.listHeight == height);
    }
    checkPastScreen();
}

void viewerDrive() {
    std::memset(video() + SCREEN_BYTES, SENTINEL, VIDEO_END - VIDEO - SCREEN_BYTES);
    viewer::resetState();
    resetRelated();
    resetNavigation();
    db.previous = {0, NO_OFFSET, 0};
    fillScreen();
    uint8_t was[SCREEN_BYTES];
    std::memcpy(was, video(), SCREEN_BYTES);
    startEntry();
    checkOnly(was, screen::windowTop, windowBottom(), 0, 79);
    checkFurniture();
    checkPullDowns();

    // The entries a user reaches: selected lines, menu items, related topics, links.
    for (int visited = 0; visited < VIEWER_ENTRIES; ++visited) {
        uint8_t step = uint8_t(visited);
        if (view.viewMode == VIEW_SHORT_ENTRY) {
            uint16_t n = lineCount();
            if (step & 1 && db.menuCount) {
                viewer::state.menuSelection = uint8_t(1 + step / 2 % db.menuCount);
                viewer::state.pullDownItem = 0;
                screen::saveBackdrop();
                if (viewer::pullDownOpen()) openMenuItem();
                viewer::state.menuSelection = 0;
            } else if (n) {
                view.listLine = uint16_t(step % n);
                selectLine();
            }
        } else if (step & 1 && db.related.count) {
            screen::saveBackdrop();
            openRelatedTopics();
            relatedMenu.bar = uint16_t(step / 2 % db.related.count);
            chooseRelatedTopic();
            relatedMenu.open = 0;
        } else if (step & 2) {
            nextLongEntry();
        } else {
            previousLongEntry();
        }
        checkMoves();
        checkFurniture();
        checkRelated();
        if (view.viewMode == VIEW_SHORT_ENTRY && step == 2) checkPullDowns();
        if (step == 5) {
            back();
            checkPastScreen();
        }
    }
    checkFilePage();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::freshMachine();
    fuzz::writeFile("TEST.NG", data, size);
    std::strcpy(settings.defaultHelpFile, "TEST.NG");
    // The window geometry comes from the input's last byte.
    uint8_t shape = size ? data[size - 1] : 0;
    screen::windowTop = uint16_t(shape & 7);
    // As the main loop keeps it: the frame's bottom row on the screen.
    view.listHeight = uint16_t((shape >> 3) % (25 - 5 - screen::windowTop) + 1);
    fillScreen();

    openHelpDatabase(true);
    if (lastDosError) {
        check(lastDosError == 99 && db.stamp == 0 && !db.valid);
        return 0;
    }
    loadMenus();
    readMenuCount();
    char title[TITLE_SIZE + 1];
    readTitle(title);
    check(terminated(title, sizeof title));
    checkTables();

    Walk w;
    for (uint16_t s = 1; s < MENU_SLOTS; ++s)
        for (int i = 0; i <= db.menus[s].lastItem; ++i) w.push(db.menus[s].itemEntry[i]);
    w.push(db.menus[1].itemEntry[0]);

    for (int visited = 0; visited < MAX_ENTRIES && w.head < w.tail;) {
        uint32_t off = w.queue[w.head++];
        // Every other entry is opened as if through the Related Topics menu.
        db.previous.offered = uint8_t(visited & 1);
        view.currentLine = uint16_t(visited);
        if (!openEntry(off)) continue;
        ++visited;
        checkEntry();
        drawAll();
        const Record& r = db.current;
        if (r.type == TYPE_SHORT) {
            for (uint16_t i = 0; i < r.count && i < TARGETS_PER_LIST; ++i) w.push(readLineTarget(i));
            w.push(readLineTarget(uint16_t(r.count - 1)));
        } else {
            uint16_t topics = db.related.count < RELATED_SLOTS ? db.related.count : RELATED_SLOTS;
            for (uint16_t i = 0; i < topics; ++i) w.push(db.related.offset[i]);
            w.push(r.next);
            w.push(r.previous);
            w.push(r.parentOffset);
        }
    }

    viewerDrive();

    // The stamp check on an unchanged file changes nothing.
    view.reloadRequest = 0;
    checkDatabaseStamp();
    check(view.reloadRequest == 0);
    closeHelpDatabase();
    return 0;
}
