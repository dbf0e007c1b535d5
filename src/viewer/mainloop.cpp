// The main loop: window placement, one key at a time through the key table, the
// first-letter rule and Shift with Up or Down.
#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/files.h"
#include "helpdb/navigate.h"
#include "helpdb/related.h"
#include "helpdb/viewstate.h"
#include "pc/pc.h"
#include "common/settings.h"
#include "helpdb/search.h"
#include "transfer/marking.h"
#include "transfer/print.h"
#include "viewer/colors.h"
#include "viewer/hotkeydialog.h"
#include "viewer/viewer.h"

namespace viewer {

// The slot and word of the last key the engine put into the keyboard buffer itself. There is one
// record, so a later stuffed key replaces an earlier one.
Stuffed stuffed;
// True during a pass that runs on a stuffed key; mainLoop clears it before each read and nextKey
// sets it.
bool engineKey;

using helpdb::db;
using helpdb::relatedMenu;
using helpdb::view;
namespace kb = keyboard;

namespace {

bool isShort() { return view.viewMode == helpdb::VIEW_SHORT_ENTRY; }
bool isLong() { return view.viewMode == helpdb::VIEW_LONG_ENTRY; }

// The tail is read before stuffing because that is the slot the key will land in; nextKey
// recognises the key by this slot.
void stuffCommand(uint16_t key) {
    uint16_t slot = kb::bufferTail();
    if (kb::stuffKey(key)) stuffed = {slot, key};
}

// A stuffed key counts as unshifted. Otherwise Shift-E, which stuffs Enter, would fail in cmdEnter
// while Shift is still held down.
uint16_t shiftState() { return engineKey ? 0 : kb::state.flags; }
// Exactly one of the two low flag bits: 1 or 2 passes, while 0 (none) and 3 (both) do not.
bool oneShift() {
    uint16_t s = shiftState() & 3;
    return s == 1 || s == 2;
}
uint16_t rows() { return screen::model.rows; }
// The window is listHeight + 5 rows high, so this makes it half the screen: 25 rows give 12 - 5 =
// 7 list rows and a window of 12.
uint16_t halfHeight() { return uint16_t(rows() / 2 - 5); }

// A cursor movement in the entry or the file list; in a short entry without a
// pull-down the line becomes the List Line.
void move(int16_t code) {
    uint16_t line = helpdb::navigate(code, 0);
    if (isShort()) view.listLine = line;
}

// Puts the window in the half without the application's cursor. With 25 rows and a list of 7, a
// cursor on row 20 gives top 0, and one on row 5 gives 25 - 12 = 13. On row 12 itself the window
// stays where it is. listHeight must already be set.
void autoLookupPlacement() {
    if (!settings.autoLookup || settings.fullScreen || !isShort()) return;
    uint16_t half = uint16_t(rows() / 2), cursor = screen::model.appCursorRow;
    if (cursor > half)
        screen::windowTop = 0;
    else if (cursor < half)
        screen::windowTop = uint16_t(rows() - (view.listHeight + 5));
}

// ---- commands of the key table ------------------------------------------------------------

void cmdEnter() {
    if ((shiftState() & 0x0F) || state.searchBoxOpen) return;
    if (marking.pasteMarking) {
        // pasteMarking stays set on the way out: popupRun tests it after the loop and starts the
        // paste.
        state.exitRequested = 1;
    } else if (marking.printMarking) {
        transfer::cutAndPrint();
        // The marking ends through the same toggle as the user's own Alt-P, carried out in the
        // next pass.
        stuffCommand(kb::KEY_ALT_P);
    } else if (state.colorsOpen) {
        colors::key(state.key);
    } else if (state.optionsOpen) {
        carryOutOption();
    } else if (state.fileListOpen) {
        helpdb::loadSelectedFile();
    } else if (isShort()) {
        if (!pullDownOpen())
            helpdb::selectLine();
        else
            helpdb::openMenuItem();
    } else if (isLong() && relatedMenu.open) {
        helpdb::chooseRelatedTopic();
    } else if (isLong() && db.related.hasRelated) {
        helpdb::openRelatedTopics();
    }
}

// Each press leaves one state, tested from the innermost outwards: marking before boxes, and the
// colour dialog before the options window that holds it.
void cmdEsc() {
    if (shiftState() & 0x0F) return;
    if (marking.pasteMarking) {
        stuffCommand(kb::KEY_ALT_C);
    } else if (marking.printMarking) {
        stuffCommand(kb::KEY_ALT_P);
    } else if (state.colorsOpen) {
        colors::key(state.key);
    } else if (state.optionsOpen) {
        closeOptions();
    } else if (state.searchBoxOpen) {
        screen::restoreBackdrop();
        state.searchBoxOpen = 0;
    } else if (state.fileListOpen) {
        helpdb::closeFileSelection();
    } else if (isShort() && state.menuSelection > 0) {
        closePullDown();
    } else if (isShort() || isLong()) {
        // Back knows the top of the hierarchy and the open Related Topics menu.
        helpdb::back();
    }
}

// Up, Down, PgUp, PgDn, Home, End: one table row each for the states that take them.
struct Movement {
    uint16_t key;
    int16_t nav;
    void (*options)();
    void (*related)();
    uint8_t pullDownMove;   // 0 previous, 1 next, 2 first, 3 last
};
// Every key that keyTable sends to cmdMove needs a row here, since the search in cmdMove has no
// end test. PgUp and Home differ only in their navigation code, as do PgDn and End.
const Movement movements[] = {
    {kb::KEY_UP, helpdb::NAV_LINE_UP, optionsUp, helpdb::relatedUp, 0},
    {kb::KEY_DOWN, helpdb::NAV_LINE_DOWN, optionsDown, helpdb::relatedDown, 1},
    {kb::KEY_PGUP, helpdb::NAV_PAGE_UP, optionsFirst, helpdb::relatedFirst, 2},
    {kb::KEY_PGDN, helpdb::NAV_PAGE_DOWN, optionsLast, helpdb::relatedLast, 3},
    {kb::KEY_HOME, helpdb::NAV_FIRST_LINE, optionsFirst, helpdb::relatedFirst, 2},
    {kb::KEY_END, helpdb::NAV_LAST_LINE, optionsLast, helpdb::relatedLast, 3},
};

void cmdMove() {
    const Movement* m = movements;
    while (m->key != state.key) ++m;
    bool upDown = m->pullDownMove < 2;
    // With one Shift key down these arrows belong to shiftRule, which runs later in the same pass;
    // without this return the cursor would move as well as the window.
    if (upDown && oneShift()) return;
    if (state.colorsOpen) {
        if (upDown) colors::key(state.key);
        return;
    }
    if (state.searchBoxOpen) return;
    if (state.optionsOpen) {
        m->options();
    } else if (state.fileListOpen) {
        // Called directly and not through move(), which could store a file list line as the
        // entry's listLine.
        helpdb::navigate(m->nav, 0);
    } else if (isShort() && !pullDownOpen()) {
        move(m->nav);
    } else if (isShort()) {
        // Up and Down wrap around: with lastItem 4, Up from item 0 gives 4 and Down from 4 gives
        // 0.
        uint8_t last = uint8_t(db.menus[state.menuSelection].lastItem), item = state.pullDownItem;
        switch (m->pullDownMove) {
        case 0: item = item ? uint8_t(item - 1) : last; break;
        case 1: item = item < last ? uint8_t(item + 1) : 0; break;
        case 2: item = 0; break;
        default: item = last; break;
        }
        state.pullDownItem = item;
        movePullDownHighlight();
    } else if (isLong() && !relatedMenu.open) {
        move(m->nav);
    } else if (isLong()) {
        m->related();
    }
}

void cmdRight() {
    if (state.colorsOpen) colors::key(state.key);
    else if (idle() && isShort()) menuRight();
}

void cmdLeft() {
    if (state.colorsOpen) colors::key(state.key);
    else if (idle() && isShort()) menuLeft();
}

void cmdNextLong() {
    // The signed comparison refuses 0 and also values with the top bit set, such as FFFFFFFFh.
    if (idle() && isLong() && int32_t(db.current.next) > 0) helpdb::nextLongEntry();
}

void cmdPreviousLong() {
    if (idle() && isLong() && int32_t(db.current.previous) > 0) helpdb::previousLongEntry();
}

void cmdOptions() {
    if (!idle()) return;
    // idle() does not rule out an open pull-down, so it is closed before the options window is
    // drawn.
    closePullDownIfOpen();
    state.optionsOpen = 1;
    openOptions();
}

// Select File covers the window: only from the entry itself (with or without a
// pull-down), so that closing the list finds the window image it saved.
void cmdSelectFile() {
    if (idle()) helpdb::selectFile();
}

void cmdTextSearch() { helpdb::startFromKey(true); }
void cmdFindNext() { helpdb::startFromKey(false); }

// leaveImage makes popupRun skip restoring the application's screen, so the window stays visible.
// It is accepted only with no pull-down or box open, which would otherwise remain in the picture.
void cmdLeaveImage() {
    if (idle() && ((isShort() && !pullDownOpen()) || isLong())) {
        state.leaveImage = 1;
        state.exitRequested = 1;
    }
}

void cmdAutoLookup() {
    if (!idle() || pullDownOpen()) return;
    settings.autoLookup = settings.autoLookup ? 0 : 1;
    // The mark sits on the window's last row, listHeight + 4 below its top. FBh is the tick-like
    // sign of code page 437.
    screen::setPos(15, uint16_t(screen::windowTop + view.listHeight + 4));
    screen::setAttr(screen::active.attrBar);
    screen::writeChar(settings.autoLookup ? 0xFB : ' ');
    screen::saveBackdrop();
}

void cmdPasteMarking() {
    // popupRun pastes only after a resident run, so there is nothing to mark for in the other
    // mode.
    if (settings.residentMode) transfer::toggleMarking(true);
}
void cmdPrintMarking() { transfer::toggleMarking(false); }

void cmdFullScreen() {
    if (!idle()) return;
    settings.fullScreen = settings.fullScreen ? 0 : 1;
    if (settings.fullScreen) {
        view.listHeight = uint16_t(rows() - 5);
        state.savedTop = screen::windowTop;
        screen::windowTop = 0;
    } else {
        view.listHeight = halfHeight();
        screen::windowTop = state.savedTop;
        // The placement was skipped if the viewing began in full screen, so it is made up for
        // here, after listHeight has its smaller value. It happens once, and not after the user
        // has moved the window.
        if (state.lookupPlacement) {
            autoLookupPlacement();
            state.lookupPlacement = 0;
        }
    }
    // Puts the application's screen back first, so that rows the smaller window no longer covers
    // show it again.
    screen::restoreScreen();
    helpdb::navigate(helpdb::NAV_CENTRE, isShort() ? view.listLine : view.currentLine);
    screen::saveBackdrop();
}

// The hot key also arrives here, because nextKey turns it into F10: pressing it again in a plain
// entry closes the viewer.
void cmdExit() {
    if (state.colorsOpen) colors::key(state.key);
    else if (idle() && ((isShort() && !pullDownOpen()) || isLong())) state.exitRequested = 1;
}

// Accepted even with a box open, since closeBoxes tidies up after the loop. The unloading itself
// waits until popupRun has restored the screen.
void cmdUninstall() {
    if (!markingActive()) state.uninstallRequested = 1;
}

struct KeyCommand {
    uint16_t key;
    void (*run)();
};

// Each word is a BIOS key: scan code in the high byte, character in the low one, 0 for keys
// without a character. 4E2Bh and 4A2Dh are therefore the keypad's plus and minus; those of the
// main keys fall through to firstLetter.
const KeyCommand keyTable[] = {
    {0x1C0D, cmdEnter},        {0xE00D, cmdEnter},      {0x011B, cmdEsc},
    {0x4800, cmdMove},         {0x5000, cmdMove},       {0x4900, cmdMove},
    {0x5100, cmdMove},         {0x4700, cmdMove},       {0x4F00, cmdMove},
    {0x4D00, cmdRight},        {0x4B00, cmdLeft},       {0x4E2B, cmdNextLong},
    {0x4A2D, cmdPreviousLong}, {0x3B00, cmdOptions},    {0x3C00, cmdSelectFile},
    {0x2000, cmdSelectFile},   {0x3D00, cmdTextSearch}, {0x3920, cmdTextSearch},
    {0x1F00, cmdTextSearch},   {0x3E00, cmdFindNext},   {0x1E00, cmdFindNext},
    {0x3100, cmdFindNext},     {0x3F00, cmdLeaveImage}, {0x1700, cmdLeaveImage},
    {0x4000, cmdAutoLookup},   {0x2600, cmdAutoLookup}, {0x4100, cmdPasteMarking},
    {kb::KEY_ALT_C, cmdPasteMarking}, {0x4200, cmdPrintMarking}, {kb::KEY_ALT_P, cmdPrintMarking},
    {0x4300, cmdFullScreen},   {0x2C00, cmdFullScreen}, {0x4400, cmdExit},
    {0x1600, cmdUninstall},
};
static_assert(sizeof keyTable / sizeof keyTable[0] == 34);

uint16_t lowerFirst(const char* s) {
    uint8_t c = uint8_t(s[0]);
    return c >= 'A' && c <= 'Z' ? uint16_t(c + 0x20) : c;
}

// Takes the keys that keyTable lacks. A match sets the selection and stuffs Enter or Right, so
// that the next pass carries it out through the ordinary command.
void firstLetter() {
    bool relatedOpen = isLong() && relatedMenu.open;
    if (!idle() && !relatedOpen) return;
    uint16_t ch = state.key & 0xFF;
    // A key without a character becomes a value above FFh, which no first letter can equal: Alt-F,
    // 2100h, gives 121h.
    if (!ch) ch = uint16_t((state.key >> 8) + 0x100);
    if (ch >= 'A' && ch <= 'Z') ch = uint16_t(ch + 0x20);
    if (isShort() && pullDownOpen()) {
        const helpdb::MenuSlot& m = db.menus[state.menuSelection];
        // lastItem is an index, so it is included. Empty prompts are passed over, and the first of
        // several equal letters wins.
        for (int16_t i = 0; i <= m.lastItem; ++i)
            if (m.prompt[i][0] && lowerFirst(m.prompt[i]) == ch) {
                state.pullDownItem = uint8_t(i);
                movePullDownHighlight();
                stuffCommand(kb::KEY_ENTER);
                return;
            }
    } else if (isShort()) {
        // Tested before the titles, so E means Enter even if a menu title begins with it.
        if (ch == 'e') {
            stuffCommand(kb::KEY_ENTER);
            return;
        }
        // Menus count from 1, because menuSelection 0 stands for no menu.
        for (uint16_t k = 1; k <= db.menuCount; ++k)
            if (db.menus[k].title[0] && lowerFirst(db.menus[k].title) == ch) {
                // Right, in the next pass, moves the highlight from where it is
                // drawn to menu k and opens it.
                state.menuSelection = uint8_t(k - 1);
                stuffCommand(kb::KEY_RIGHT);
                return;
            }
    } else if (relatedOpen) {
        if (helpdb::relatedLetter(ch)) stuffCommand(kb::KEY_ENTER);
    } else if (isLong() && db.related.hasRelated && (ch == 'e' || ch == 'r')) {
        stuffCommand(kb::KEY_ENTER);
    }
}

// Shift with Up or Down: the window moves one row and uncovers the application's.
void moveWindow(bool up) {
    if (!idle()) return;
    closePullDownIfOpen();
    uint16_t h = uint16_t(view.listHeight + 5), wt = screen::windowTop;
    // Stops at the screen's edges: with 25 rows and h = 12 the lowest top is 13. In full screen h
    // equals the row count, so neither direction moves.
    if (up ? wt == 0 : wt + h >= rows()) return;
    screen::setPos(0, wt);
    // The backdrop buffer serves as scratch space for the window's image; saveBackdrop below fills
    // it afresh for the new place.
    screen::saveBlock(80, h, screen::backdrop);
    wt = up ? uint16_t(wt - 1) : uint16_t(wt + 1);
    screen::windowTop = wt;
    // The row the window has just left. With h = 12, going up from 5 to 4 frees row 4 + 12 = 16;
    // going down from 5 to 6 frees row 5.
    uint16_t uncovered = up ? uint16_t(wt + h) : uint16_t(wt - 1);
    screen::setPos(0, uncovered);
    // A saved row takes 160 bytes: 80 columns of character and attribute.
    screen::restoreBlock(80, 1, screen::savedScreen + 160u * uncovered);
    screen::setPos(0, wt);
    screen::restoreBlock(80, h, screen::backdrop);
    screen::saveBackdrop();
    // The user has chosen a place, so leaving full screen must not move the window again.
    state.lookupPlacement = 0;
}

void shiftRule() {
    if (!oneShift()) return;
    uint16_t k = state.key;
    // 4838h and 5032h are the keypad's 8 and 2, which Shift makes out of Up and Down.
    if (k == 0x4800 || k == 0x4838) moveWindow(true);
    else if (k == 0x5000 || k == 0x5032) moveWindow(false);
}

// Alt-U ends the loop from any box: the next viewing (which can come before the
// unload) must find none of them open, above all not the File Selection, whose
// list rows would follow the window's height instead of its own.
void closeBoxes() {
    // The colour dialog lies inside the options window, so it is abandoned before that window
    // closes.
    if (state.colorsOpen) colors::key(kb::KEY_ESC);
    if (state.optionsOpen) closeOptions();
    if (state.fileListOpen) helpdb::closeFileSelection();
    closePullDownIfOpen();
    if (isLong() && relatedMenu.open) helpdb::closeRelatedTopics();
}

uint16_t nextKey() {
    // A hot key recorded before the read; the same test after getKey catches one pressed during
    // the wait, and it then replaces the key read.
    if (kb::state.pendingHotKey) {
        kb::state.pendingHotKey = 0;
        return kb::KEY_F10;
    }
    // The head is the slot about to be read. If Enter was stuffed at 24h behind keys typed ahead
    // at 20h and 22h, those two are read as the user's and the third read matches.
    uint16_t head = kb::bufferHead();
    uint16_t k = kb::getKey();
    // A key from the buffer (the head moved): the stuffed one if it sat at its slot.
    // Once the buffer is empty no stuffed key waits (it was read elsewhere).
    if (head != kb::bufferHead()) {
        // The key is compared as well, because the buffer is a ring and a typed key can later
        // occupy the same slot.
        if (head == stuffed.slot) engineKey = k == stuffed.key;
        if (head == stuffed.slot || !kb::keyInBuffer()) stuffed = {};
    }
    if (kb::state.pendingHotKey) {
        kb::state.pendingHotKey = 0;
        k = kb::KEY_F10;
    }
    return k;
}

}  // namespace

// The marking is not reset here: popupRun clears it at the start of every run.
LV_STARTUP_ONLY void resetState() {
    state = {};
    stuffed = {};
    helpdb::resetNavigation();
    helpdb::relatedMenu = {};
    helpdb::files = {};
    computeMenuColumns();
}

// A pull-down still counts as idle, so callers that mind one ask pullDownOpen() too. The Related
// Topics flag matters only in a long entry.
bool idle() {
    return !state.searchBoxOpen && !state.optionsOpen && !state.fileListOpen && !markingActive() &&
           !(isLong() && relatedMenu.open);
}

// Expects popupRun to have saved the screen, set the colours and opened the database without
// error. It returns on an exit or uninstall request, which popupRun then acts on and clears or
// carries out.
void mainLoop() {
    view.listHeight = settings.fullScreen ? uint16_t(rows() - 5) : halfHeight();
    // Keeps the window on the screen if its height has grown: top 15 with 12 rows on a 25-row
    // screen becomes 13.
    if (screen::windowTop + view.listHeight + 5u > rows())
        screen::windowTop = uint16_t(rows() - (view.listHeight + 5));
    autoLookupPlacement();
    if (view.reloadRequest)
        helpdb::startEntry();
    else
        helpdb::redisplay();
    screen::saveBackdrop();
    state.lookupPlacement = settings.autoLookup;
    if (state.lookupPlacement && isShort()) helpdb::lookUpWord();

    while (!state.exitRequested && !state.uninstallRequested) {
        // Cleared in each pass, since nextKey leaves it alone unless it reads the stuffed slot.
        engineKey = false;
        state.key = nextKey();
        const KeyCommand* c = keyTable;
        const KeyCommand* end = keyTable + sizeof keyTable / sizeof keyTable[0];
        while (c != end && c->key != state.key) ++c;
        if (c != end)
            c->run();
        else
            firstLetter();
        shiftRule();
        // The window image under pull-downs and boxes follows every change.
        if (idle() && !pullDownOpen() && !state.exitRequested) screen::saveBackdrop();
    }
    closeBoxes();
}

}  // namespace viewer
