// Any file as the current help database: open, validate, load the menus, then read
// and draw the entries reached from the menus, the list lines, the related topics
// and the long-entry links, at most MAX_ENTRIES of them. The tables must stay
// consistent and Draw Lines must stay inside the text area.
#include <stdint.h>

#include <cstring>

#include "fuzz_machine.h"
#include "helpdb/database.h"
#include "helpdb/entry.h"
#include "helpdb/viewstate.h"
#include "pc/services.h"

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

// Columns 0 and 79 of the text rows and every row outside the text area keep the
// sentinel: Draw Lines writes nowhere else.
void checkScreen() {
    auto cells = pc::sim::Machine::current().screenCells();
    uint16_t top = uint16_t(screen::windowTop + 3), bottom = uint16_t(top + view.listHeight);
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            bool text = row >= top && row <= bottom && col >= 1 && col <= 78;
            if (text) continue;
            size_t at = size_t(row * 80 + col) * 2;
            check(cells[at] == SENTINEL && cells[at + 1] == SENTINEL_ATTR);
        }
    }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::freshMachine();
    fuzz::writeFile("TEST.NG", data, size);
    std::strcpy(settings.defaultHelpFile, "TEST.NG");
    resetState();
    // The window geometry comes from the input's last byte.
    uint8_t shape = size ? data[size - 1] : 0;
    screen::windowTop = uint16_t(shape & 7);
    view.listHeight = uint16_t((shape >> 3) % (25 - 4 - screen::windowTop) + 1);
    screen::setAttr(SENTINEL_ATTR);
    screen::setPos(0, 0);
    screen::fillRect(80, 25, SENTINEL);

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

    // The stamp check on an unchanged file changes nothing.
    view.reloadRequest = 0;
    checkDatabaseStamp();
    check(view.reloadRequest == 0);
    closeHelpDatabase();
    return 0;
}
