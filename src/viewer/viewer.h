// The viewer shell: the Viewer State, the main loop, the window furniture (frame,
// title line, status line, menu bar, pull-downs) and the Options / Help window.
#pragma once
#include <stdint.h>

#include "helpdb/database.h"

namespace viewer {

struct State {
    uint16_t savedTop;            // windowTop of the half-screen window during Full Screen
    uint8_t exitRequested;
    uint8_t leaveImage;
    uint8_t uninstallRequested;
    uint8_t optionsOpen;
    uint8_t colorsOpen;
    uint8_t searchBoxOpen;
    uint8_t fileListOpen;
    uint16_t key;                 // the Key Code being dispatched
    uint8_t lookupPlacement;      // Auto-Lookup placed the window in this viewing
    // menu bar and pull-downs
    uint16_t menuColumn[helpdb::MENU_SLOTS];
    uint8_t menuSelection, menuSelectionOld;
    uint8_t pullDownItem, pullDownItemOld;
    uint8_t pullDownWidth, pullDownColumn;
    // Options / Help window
    uint8_t optionsItem;
    uint16_t optionsTop;          // r0
    char title[helpdb::TITLE_SIZE + 1];
};
extern State state;

void resetState();

// ---- main loop (mainloop.cpp) ---------------------------------------------------------
void mainLoop();
bool idle();
// The non-resident run, from the colour set-up's first use to the end of the program.
[[noreturn]] void nonResidentRun();

// ---- window furniture (menus.cpp) -----------------------------------------------------
void drawFrame();
void drawTitleLine(bool readTitle);
void drawEntryFrame();
void drawMenuBar();
void computeMenuColumns();
void moveMenuHighlight();
void menuRight();
void menuLeft();
bool pullDownOpen();          // Short Entry, a menu selected, and it has items
void openPullDown();
void movePullDownHighlight();
void closePullDown();
void closePullDownIfOpen();

// ---- Options / Help window (options.cpp) ----------------------------------------------
void openOptions();
void drawKeyHelp();
void moveOptionsBar(uint8_t item);
void optionsUp();
void optionsDown();
void optionsFirst();
void optionsLast();
void carryOutOption();
void closeOptions();

}  // namespace viewer
