// The Options / Help window: the command list, the key help and the credits.
#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/files.h"
#include "common/options.h"
#include "common/settings.h"
#include "viewer/colors.h"
#include "viewer/hotkeydialog.h"
#include "viewer/viewer.h"

namespace viewer {

using helpdb::db;

namespace {

// Shows the Options / Help window and carries out the chosen command. Opening saves the screen
// beneath, draws the command list, key help and credits, and lights the current row; moving the
// bar only recolours rows. Most commands close the window and stuff a key, leaving the work to the
// main loop, while the others call their routine directly. Opening and closing each work out where
// the window was placed, so the window top and row count must not change in between.
constexpr uint8_t OPTION_COUNT = 12;
// Indexes into optionTable, used to place the check marks; they have to follow if its entries are
// reordered.
constexpr uint8_t ITEM_AUTO_LOOKUP = 4, ITEM_FULL_SCREEN = 7;
constexpr uint16_t LEFT = 3, WIDTH = 73, HEIGHT = 20, SAVED_ROWS = 21;
constexpr uint16_t CREDIT_BYTES = 330, CREDIT_LINE = 66, CREDIT_LAST_COL = 74;

enum : uint8_t { DO_SELECT_FILE, DO_STUFF, DO_STUFF_RESIDENT, DO_SET_COLORS, DO_SET_HOT_KEY,
                 DO_SAVE_OPTIONS };

struct Option {
    const char* name;
    const char* keys;
    uint8_t action;
    uint16_t key;   // stuffed for the next pass of the main loop
};

// An entry's position is also its row in the window and the value of state.optionsItem.
const Option optionTable[OPTION_COUNT] = {
    {"Select File", "F2, Alt-D", DO_SELECT_FILE, 0},
    {"Text Search", "F3, Space", DO_STUFF, 0x1F00},
    {"Find Next", "F4, Alt-A", DO_STUFF, 0x1E00},
    {"Leave Image", "F5, Alt-I", DO_STUFF, 0x1700},
    {"Auto-Lookup", "F6, Alt-L", DO_STUFF, 0x2600},
    {"Mark & Paste", "F7, Alt-C", DO_STUFF_RESIDENT, keyboard::KEY_ALT_C},
    {"Mark & Print", "F8, Alt-P", DO_STUFF, keyboard::KEY_ALT_P},
    {"Full Screen", "F9, Alt-Z", DO_STUFF, 0x4300},
    {"Set Colors", "", DO_SET_COLORS, 0},
    {"Set Hot-Key", "", DO_SET_HOT_KEY, 0},
    {"Uninstall", "Alt-U", DO_STUFF, 0x1600},
    {"Save Options", "", DO_SAVE_OPTIONS, 0},
};

const char* const keyHelp[6] = {
    "Esc        Move to the previous level.",
    "\x11\xC4\xC4\xD9       Selects the highlighted item.",
    "\x18 \x19 \x1A \x1B    Moves the light-bar.",
    "SHIFT \x18 \x19  Moves the window Up/Dn.",
    "GRAY +     Jump to the next long entry.",
    "GRAY -     Jump to previous long entry.",
};

// True when the usual place, two rows below the window top, leaves no spare row under the box. On
// 25 rows a top of 2 still fits, while a top of 3 gives 25 >= 25 and the box is moved up.
bool lowOnScreen() { return screen::windowTop + 22u >= screen::model.rows; }

void put(uint16_t col, uint16_t row, const char* s) {
    screen::setPos(col, row);
    screen::writeString(s);
}

void optionsBar(uint8_t attr) {
    // The 28 cells cover columns 4 to 31 and stop short of the divider in column 32.
    screen::setPos(4, uint16_t(state.optionsTop + 1 + state.optionsItem));
    screen::setAttr(attr);
    screen::attributeRun(28);
}

}  // namespace

void drawKeyHelp() {
    uint16_t r0 = state.optionsTop;
    screen::setAttr(screen::active.attrMenu);
    // Clears only the panel right of the divider, and the position comes from state.optionsTop, so
    // this panel can be redrawn on its own while the window is open.
    screen::clearRect(34, uint16_t(r0 + 1), 73, uint16_t(r0 + 12));
    for (uint16_t i = 0; i < 6; ++i) put(34, uint16_t(r0 + 1 + 2 * i), keyHelp[i]);
}

void openOptions() {
    // This overwrites the shared textBuffer, which must stay untouched until the credits are drawn
    // at the end.
    helpdb::readRaw(helpdb::HDR_CREDITS, textBuffer, 512, helpdb::FROM_START);
    uint16_t rows = screen::model.rows;
    uint16_t r0;
    if (!lowOnScreen()) {
        r0 = uint16_t(screen::windowTop + 2);
        screen::saveBackdrop();
    } else {
        r0 = uint16_t(rows - SAVED_ROWS);
        screen::setPos(0, r0);
        // The block is one row more than the box's height, and closeOptions must restore exactly
        // the same rows.
        screen::saveBlock(80, SAVED_ROWS, screen::backdrop);
    }
    state.optionsTop = r0;
    const screen::Attributes& a = screen::active;
    uint8_t menu = a.attrMenu;
    // Adding 8 sets the intensity bit of the foreground, 17h becoming 1Fh. A foreground of 8 or
    // more is kept, since adding would carry into the background.
    uint8_t bright = (menu & 0x0F) < 8 ? uint8_t(menu + 8) : menu;
    screen::openWindow(r0, HEIGHT, LEFT, WIDTH, 0x100, menu, 1);

    screen::setAttr(bright);
    put(8, uint16_t(r0 + 19), " Lorvane ");
    screen::writeString("v1.09");
    screen::writeString(" Hypertext Help for DOS ");
    put(14, r0, " Options ");
    put(48, r0, " Help ");

    screen::setAttr(menu);
    for (uint8_t i = 0; i < OPTION_COUNT; ++i) {
        uint16_t row = uint16_t(r0 + 1 + i);
        put(6, row, optionTable[i].name);
        put(22, row, optionTable[i].keys);
        bool checked = (i == ITEM_AUTO_LOOKUP && settings.autoLookup) ||
                       (i == ITEM_FULL_SCREEN && settings.fullScreen);
        if (checked) put(4, row, "\xFB");
    }
    optionsBar(a.attrBar);
    drawKeyHelp();

    screen::setAttr(menu);
    screen::setPos(32, r0);
    screen::writeChar(0xC2);
    screen::setPos(32, uint16_t(r0 + 1));
    screen::verticalRun(0xB3, 12);
    screen::writeChar(0xC1);
    screen::setPos(LEFT, uint16_t(r0 + 13));
    screen::writeChar(0xC3);
    screen::horizontalRun(0xC4, 28);
    // Column 32 is skipped because it already holds the foot of the divider. The 42 cells from 33
    // end at 74, and the right border's junction goes in 75.
    screen::setPos(33, uint16_t(r0 + 13));
    screen::horizontalRun(0xC4, 42);
    screen::writeChar(0xB4);
    screen::setAttr(bright);
    put(27, uint16_t(r0 + 13), " File Credits ");

    // TABs show as three blanks, so a line may be wider than its 66 bytes: what
    // would pass the box's right border is not shown.
    screen::setAttr(menu);
    const uint8_t* c = textBuffer;
    // 330 / 66 gives five lines, filling the rows between the credits heading and the bottom
    // border.
    for (uint16_t line = 0; line < CREDIT_BYTES / CREDIT_LINE; ++line) {
        screen::setPos(5, uint16_t(r0 + 14 + line));
        for (uint16_t i = 0; i < CREDIT_LINE; ++i) {
            // The pointer advances even when nothing is shown, so a clipped line does not shift
            // the next one. From column 5, 66 plain bytes end at 70 and each TAB adds two: two
            // TABs just fit, a third loses its last two columns.
            uint8_t ch = *c++;
            uint16_t n = ch == 0x09 ? 3 : 1;
            for (; n; --n)
                if (screen::model.outCol <= CREDIT_LAST_COL) screen::writeChar(ch == 0x09 ? ' ' : ch);
        }
    }
}

void moveOptionsBar(uint8_t item) {
    // optionsBar finds its row through state.optionsItem, so the old row has to be recoloured
    // before the item changes.
    optionsBar(screen::active.attrMenu);
    state.optionsItem = item;
    optionsBar(screen::active.attrBar);
}

void optionsUp() { moveOptionsBar(state.optionsItem ? uint8_t(state.optionsItem - 1) : OPTION_COUNT - 1); }
void optionsDown() { moveOptionsBar(state.optionsItem + 1 < OPTION_COUNT ? uint8_t(state.optionsItem + 1) : 0); }
void optionsFirst() { moveOptionsBar(0); }
void optionsLast() { moveOptionsBar(OPTION_COUNT - 1); }

void carryOutOption() {
    // The reference is to the table entry, so o.key stays valid after closeOptions has reset
    // optionsItem to 0.
    const Option& o = optionTable[state.optionsItem];
    switch (o.action) {
    case DO_SELECT_FILE:
        closeOptions();
        helpdb::selectFile();
        break;
    case DO_STUFF_RESIDENT:
        // Without resident mode the command does nothing and the window stays open.
        if (!settings.residentMode) break;
        [[fallthrough]];
    case DO_STUFF:
        // The window is closed before the key is stuffed, so the main loop reads the key with
        // optionsOpen already clear.
        closeOptions();
        keyboard::stuffKey(o.key);
        break;
    case DO_SET_COLORS:
        colors::open();
        break;
    case DO_SET_HOT_KEY:
        if (settings.residentMode) hotKeyDialog();
        break;
    case DO_SAVE_OPTIONS:
        saveOptions();
        closeOptions();
        break;
    }
}

void closeOptions() {
    if (!lowOnScreen()) {
        screen::restoreBackdrop();
    } else {
        screen::setPos(0, uint16_t(screen::model.rows - SAVED_ROWS));
        screen::restoreBlock(80, SAVED_ROWS, screen::backdrop);
    }
    // The backdrop is taken afresh from the restored screen, since the buffer was used for the
    // window.
    screen::saveBackdrop();
    state.optionsOpen = 0;
    // Makes the next opening start on the first command, as openOptions does not set the item
    // itself.
    state.optionsItem = 0;
}

}  // namespace viewer
