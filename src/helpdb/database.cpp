#include "helpdb/database.h"

#include "console/format.h"
#include "common/viewerstate.h"
#include "helpdb/viewstate.h"
#include "pc/services.h"
#include "common/options.h"
#include "common/settings.h"
#include "common/engine.h"

namespace helpdb {

namespace {

// The menus were loaded again: the menu bar is laid out anew and the List Entry is
// the first item of the current menu, with "Expand" selected.
void databaseReloaded() {
    viewerEvents.computeMenuColumns();
    view.listEntry = db.menus[db.currentMenu].itemEntry[0];
    view.menuSlot = uint8_t(db.currentMenu);
    view.menuItem = 0;
    view.listLine = 0;
    viewerState.menuSelection = viewerState.menuSelectionOld = 0;
}

}  // namespace

Database db;
ViewState view;

namespace {

constexpr uint16_t NO_FILE = 0xFFFF;
constexpr uint16_t INVALID_DATABASE = 99;

uint16_t readBytes(void* buf, uint16_t n) {
    uint16_t got = dos::read(db.file, buf, n);
    db.filePos += got;
    return got;
}

// Little-endian value of n masked bytes; bytes a failed read leaves unread count
// as stored zeros.
uint32_t readMasked(uint8_t n) {
    uint8_t b[4] = {0, 0, 0, 0};
    readBytes(b, n);
    uint32_t v = 0;
    for (uint8_t i = n; i--;) v = (v << 8) | uint8_t(b[i] ^ MASK);
    return v;
}

void clearMenus() {
    for (uint16_t s = 0; s < MENU_SLOTS; ++s) {
        MenuSlot& m = db.menus[s];
        m = {};
        m.lastItem = -1;
        for (uint16_t i = 0; i < MENU_ITEMS; ++i) m.itemEntry[i] = NO_OFFSET;
    }
    str::copy("Expand", db.menus[0].title);
}

// One menu record at pos into slot; returns the offset of the record after it.
uint32_t loadMenu(uint32_t pos, MenuSlot& m) {
    uint16_t length = readMaskedWord();
    uint16_t k = readMaskedWord();
    uint32_t body = pos + RECORD_HEADER, end = body + length;
    uint16_t items = k ? uint16_t(k - 1) : 0;
    // A menu of the file has at most 8 items: the rest are left out.
    uint16_t kept = items < MENU_ITEMS ? items : MENU_ITEMS;

    seekTo(body);   // past the header words a menu does not use
    for (uint16_t i = 0; i < kept; ++i) m.itemEntry[i] = readMaskedDword();

    // Body offsets of the kept prompts, and where the last kept one ends.
    uint32_t slots = body + uint32_t(MENU_TARGET_BYTES) * items;
    uint16_t start[MENU_ITEMS + 1];
    for (uint16_t i = 0; i <= kept && i < items; ++i) {
        seekTo(slots + uint32_t(MENU_SLOT_BYTES) * i);
        start[i] = readMaskedWord();
    }
    start[kept] = kept < items ? start[kept] : length;

    streamOpen(slots + uint32_t(MENU_SLOT_BYTES) * k, end);
    streamString(m.title, MENU_TITLE_SIZE);
    for (uint16_t i = 0; i < kept; ++i) {
        // A prompt never reaches past its record, nor before its own start.
        uint32_t from = body + start[i], to = body + start[i + 1];
        if (to > end) to = end;
        if (from > to) from = to;
        streamOpen(from, to);
        streamString(m.prompt[i], ITEM_PROMPT_SIZE);
    }
    m.lastItem = int8_t(kept - 1);
    return end;
}

}  // namespace

LV_STARTUP_ONLY void resetState() {
    db = {};
    db.file = NO_FILE;
    db.stamp = 0xFFFFFFFFu;
    db.currentMenu = 1;
    db.previous.offset = NO_OFFSET;
    clearMenus();
}

// ---- readers ------------------------------------------------------------------------

uint16_t readRaw(uint32_t offset, void* buf, uint16_t count, uint8_t origin) {
    db.filePos = dos::seek(db.file, offset, origin);
    return readBytes(buf, count);
}

uint8_t readMaskedByte() { return uint8_t(readMasked(1)); }
uint16_t readMaskedWord() { return uint16_t(readMasked(2)); }
uint32_t readMaskedDword() { return readMasked(4); }

void seekTo(uint32_t offset) { db.filePos = dos::seek(db.file, offset, FROM_START); }

uint16_t readRecordType(uint32_t offset) {
    seekTo(offset);
    db.current.offset = offset;
    return readMaskedWord();
}

void streamOpen(uint32_t from, uint32_t to) {
    seekTo(from);
    db.stream.pos = db.stream.len = 0;
    db.stream.remain = to > from ? to - from : 0;
}

int16_t streamByte() {
    Database::Stream& s = db.stream;
    if (s.pos == s.len) {
        if (!s.remain) return -1;
        uint16_t want = s.remain < TEXT_BUFFER_SIZE ? uint16_t(s.remain) : TEXT_BUFFER_SIZE;
        s.len = readBytes(textBuffer, want);
        s.pos = 0;
        // A short read is the end of the file: nothing follows it.
        s.remain = s.len < want ? 0 : s.remain - want;
        if (!s.len) return -1;
    }
    return uint8_t(textBuffer[s.pos++] ^ MASK);
}

void streamString(char* dst, uint16_t size) {
    uint16_t n = 0;
    int16_t c;
    while ((c = streamByte()) > 0)
        if (n + 1 < size) dst[n++] = char(c);
    dst[n] = 0;
}

// ---- opening and validation ---------------------------------------------------------

void openHelpDatabase(bool takeStamp) {
    char path[PROGRAM_DIR_SIZE + 13];
    programFileName(settings.defaultHelpFile, path, sizeof path);
    db.file = dos::open(path, dos::OPEN_READ_DENY_NONE);
    db.valid = 0;
    if (db.file != NO_FILE) {
        if (takeStamp) db.stamp = dos::fileStamp(db.file);
        db.valid = validateHeader();
        // Nothing reads an invalid file: it is closed at once, so no caller leaves
        // its handle open.
        if (!db.valid) closeHelpDatabase();
    }
    if (!db.valid) {
        db.file = NO_FILE;
        lastDosError = INVALID_DATABASE;
        db.stamp = 0;
    }
}

void closeHelpDatabase() {
    if (db.file == NO_FILE) return;
    dos::close(db.file);
    db.file = NO_FILE;
}

bool validateHeader() {
    uint8_t head[6] = {0, 0, 0, 0, 0, 0};
    uint8_t type = 0;
    readRaw(0, head, sizeof head, FROM_START);
    readRaw(FIRST_RECORD, &type, 1, FROM_START);
    type ^= MASK;
    bool magic = (head[0] == 'N' && head[1] == 'G') || (head[0] == 'L' && head[1] == 'V');
    return magic && type <= TYPE_MENU;
}

void checkDatabaseStamp() {
    uint32_t now = dos::fileStamp(db.file);
    if (lastDosError || now == db.stamp) return;
    loadMenus();
    readMenuCount();
    view.viewMode = VIEW_SHORT_ENTRY;
    view.reloadRequest = 1;
    db.related.hasRelated = 0;
    db.previous.offered = 0;
    databaseReloaded();
    db.stamp = now;
}

// ---- menus and header fields ----------------------------------------------------------

void loadMenus() {
    clearMenus();
    db.currentMenu = 1;
    uint32_t pos = FIRST_RECORD;
    if (readRecordType(pos) != TYPE_MENU) {
        db.menus[1].itemEntry[0] = FIRST_RECORD;
        return;
    }
    // The run of menu records at the first record; menus beyond the tenth are left
    // out. Every record moves pos forward, and past the end of the file the Type
    // reads as 1A1Ah, so the run ends.
    for (uint16_t slot = 1; slot <= MAX_MENUS; ++slot) {
        pos = loadMenu(pos, db.menus[slot]);
        if (readRecordType(pos) != TYPE_MENU) break;
    }
    // Without any menu that has items there is no Start Entry; slot 1 stays current.
    for (uint16_t slot = MAX_MENUS; slot >= 1; --slot)
        if (db.menus[slot].lastItem >= 0) db.currentMenu = slot;
}

void readMenuCount() {
    uint8_t w[2] = {0, 0};
    readRaw(HDR_MENU_COUNT, w, 2, FROM_START);
    // The menu bar shows slots 1 to Menu Count: more than the table holds would
    // read past it.
    db.menuCount = w[0] <= MAX_MENUS ? w[0] : MAX_MENUS;
}

void readTitle(char* buf) {
    for (uint16_t i = 0; i <= TITLE_SIZE; ++i) buf[i] = 0;
    readRaw(HDR_TITLE, buf, TITLE_SIZE, FROM_START);
    buf[TITLE_SIZE] = 0;
}

}  // namespace helpdb
