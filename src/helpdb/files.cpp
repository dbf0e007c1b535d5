#include "helpdb/files.h"

#include "console/format.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/filepage.h"
#include "helpdb/navigate.h"
#include "helpdb/related.h"
#include "helpdb/viewstate.h"
#include "pc/services.h"
#include "common/options.h"
#include "common/settings.h"
#include "common/engine.h"
#include "common/viewerstate.h"

namespace helpdb {

FileList files;

namespace {

constexpr uint16_t BOX_LEFT = 15, BOX_WIDTH = 45, BOX_HEIGHT = 8;
constexpr uint16_t MARK_COL = 16, TITLE_COL = 18;
constexpr uint8_t MARK = 0xFB;
constexpr uint16_t NAME_AT = 0x1E;

uint16_t boxTop() { return uint16_t(screen::windowTop + 2); }

uint8_t messageAttr() {
    return uint8_t(screen::active.attrMenu | (settings.blinkSetting == 1 ? 0x80 : 0));
}

void drawBox(uint16_t titleCol, const char* message, uint16_t msgCol, uint16_t msgRow) {
    const screen::Attributes& a = screen::active;
    screen::openWindow(boxTop(), BOX_HEIGHT, BOX_LEFT, BOX_WIDTH, 0x100, a.attrMenu, 1);
    screen::setPos(titleCol, boxTop());
    screen::writeString(" File Selection ");
    screen::setPos(msgCol, msgRow);
    screen::setAttr(messageAttr());
    screen::writeString(message);
}

// One directory search call with the private disk transfer area; the
// application's is put back after it.
bool search(bool first) {
    pc::FarPtr app = dos::getDta();
    dos::setDta(files.dta);
    char pattern[PROGRAM_DIR_SIZE + 5];
    programFileName("*.NG", pattern, sizeof pattern);
    bool found = first ? dos::findFirst(pattern, 0) : dos::findNext();
    dos::setDtaFar(app);
    return found;
}

// Opens the found file, whose name is now in `slot`, and checks its header; the
// title goes to `title` when one is given.
bool validFile(const char* slot, char* title) {
    char path[PROGRAM_DIR_SIZE + 13];
    programFileName(slot, path, sizeof path);
    uint16_t h = dos::open(path, dos::OPEN_READ_DENY_NONE);
    if (h == 0xFFFF) return false;
    uint16_t keep = db.file;
    db.file = h;
    bool ok = validateHeader();
    if (ok && title) {
        for (uint16_t i = 0; i <= TITLE_SIZE; ++i) title[i] = 0;
        readRaw(HDR_TITLE, title, TITLE_SIZE, FROM_START);
    }
    dos::close(h);
    db.file = keep;
    return ok;
}

void takeName(uint16_t slot) {
    char* name = files.name[slot];
    for (uint16_t i = 0; i < 12; ++i) name[i] = char(files.dta[NAME_AT + i]);
    name[12] = 0;
}

// Walks the valid files in directory order: those from line `from` on fill the
// rows, at most `rows` of them; returns the number of valid files seen (the walk
// stops early when `all` is false).
uint16_t walk(uint16_t from, uint16_t rows, bool all) {
    uint16_t valid = 0, row = 0;
    for (bool more = search(true); more; more = search(false)) {
        uint16_t slot = row < rows ? row : FILE_ROWS;
        takeName(slot);
        bool keep = valid >= from && row < rows;
        if (!validFile(files.name[slot], keep ? files.title[row] : nullptr)) continue;
        ++valid;
        if (keep) ++row;
        if (!all && row >= rows) break;
    }
    // The last slot was only lent to the files passed over.
    files.name[FILE_ROWS][0] = 0;
    return valid;
}

void drawRows(uint16_t rows, bool blank) {
    const screen::Attributes& a = screen::active;
    screen::setAttr(a.attrMenu);
    for (uint16_t k = 0; k < rows; ++k) {
        uint16_t row = uint16_t(screen::windowTop + 3 + k);
        if (blank) {
            screen::setPos(MARK_COL, row);
            screen::horizontalRun(' ', 43);
        }
        if (!str::compare(files.name[k], settings.defaultHelpFile)) {
            screen::setPos(MARK_COL, row);
            screen::writeChar(MARK);
        }
        screen::setPos(TITLE_COL, row);
        screen::writeString(files.title[k]);
    }
}

void scanFiles() {
    for (uint16_t k = 0; k < FILE_ROWS; ++k) files.name[k][0] = files.title[k][0] = 0;
    files.count = walk(0, FILE_ROWS, true);
    const screen::Attributes& a = screen::active;
    screen::setAttr(a.attrMenu);
    screen::setPos(TITLE_COL, uint16_t(screen::windowTop + 4));
    screen::horizontalRun(' ', 31);
    if (!files.count) {
        screen::setPos(19, uint16_t(screen::windowTop + 5));
        screen::setAttr(a.attrBar);
        screen::writeString(" No Files Found, Press <ESC> to Exit.");
        lastDosError = 99;
        keyboard::standardBeep();
        return;
    }
    drawRows(files.count < FILE_ROWS ? files.count : FILE_ROWS, false);
}

}  // namespace

// ---- opening for a viewing ------------------------------------------------------------

void openForPopup() {
    openHelpDatabase(false);
    if (lastDosError)
        openFailureScreen();
    else
        checkDatabaseStamp();
}

void openFailureScreen() {
    uint16_t rows = screen::model.rows;
    view.listHeight = settings.fullScreen ? uint16_t(rows - 5) : uint16_t(rows / 2 - 5);
    viewerEvents.drawFrame();
    screen::openWindow(2, 4, 17, 42, 0x101, 0x0F, 1);
    screen::setPos(19, 3);
    format::screenPrintf("Error:%d Opening File: %.12s", lastDosError, settings.defaultHelpFile);
    screen::setPos(19, 4);
    screen::writeString("Press Any Key Leave Lorvane.");
    keyboard::standardBeep();
    // The key is only looked at: it stays in the buffer.
    for (;;) {
        if (keyboard::keyAvailable()) break;
        if (keyboard::state.mouseInUse && keyboard::state.mouseStateBuffer && keyboard::mouseKey())
            break;
    }
    db.related.hasRelated = 0;
    viewerState.fileListOpen = 0;
}

// ---- File Selection ---------------------------------------------------------------------

void selectFile() {
    viewerEvents.closePullDownIfOpen();
    files.save.viewMode = view.viewMode;
    view.viewMode = VIEW_FILE_LIST;
    viewerState.fileListOpen = 1;
    drawBox(29, "Locating Files...", 27, uint16_t(screen::windowTop + 4));
    files.count = 0;
    navigate(NAV_SHOW_FROM_TOP, 0);
}

void showFileList() {
    files.save.currentLine = view.currentLine;
    files.save.barRow = view.barRow;
    files.save.listHeight = view.listHeight;
    view.barRow = 3;
    view.currentLine = 0;
    scanFiles();
    view.listHeight = FILE_ROWS - 1;
    if (files.count) drawCursor();
}

void drawFilePage() { drawFilePage(files.pageTop); }

void drawFilePage(uint16_t first) {
    if (first >= files.count) return;
    uint16_t rows = uint16_t(view.listHeight + 1);
    if (rows > FILE_ROWS) rows = FILE_ROWS;   // the tables hold one page of the list
    if (first + rows > files.count) rows = uint16_t(files.count - first);
    walk(first, rows, false);
    drawRows(rows, files.count > view.listHeight);
}

void loadSelectedFile() {
    if (!files.count) return;
    drawBox(27, "Loading Selected File...", 24, uint16_t(screen::windowTop + 5));
    viewerState.fileListOpen = 0;
    view.listHeight = files.save.listHeight;
    viewerState.menuSelection = viewerState.menuSelectionOld = 0;
    resetRelated();
    closeHelpDatabase();
    str::copy(files.name[view.barRow - 3], settings.defaultHelpFile);
    openHelpDatabase(true);
    if (lastDosError) {
        // It was valid when the list was made: it changed since. The viewer ends
        // as at a viewing whose database cannot be opened.
        view.viewMode = VIEW_SHORT_ENTRY;
        db.current.count = 0;
        openFailureScreen();
        viewerState.exitRequested = 1;
        return;
    }
    loadMenus();
    readMenuCount();
    startEntry();
}

void closeFileSelection() {
    screen::restoreBackdrop();
    viewerState.fileListOpen = 0;
    view.currentLine = files.save.currentLine;
    view.barRow = files.save.barRow;
    view.listHeight = files.save.listHeight;
    view.viewMode = files.save.viewMode;
    // A scan that found nothing left its mark: the entry is still there.
    lastDosError = 0;
}

}  // namespace helpdb
