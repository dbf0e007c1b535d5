// The viewer shell: the Viewer State, the main loop, the window furniture (frame,
// title line, status line, menu bar, pull-downs) and the Options / Help window.
#pragma once
#include <stdint.h>

#include "common/viewerstate.h"
#include "helpdb/database.h"

namespace viewer {

// The Viewer State lives below every layer that reads it (common/viewerstate.h).
inline ViewerState& state = viewerState;

void resetState();

// ---- main loop (mainloop.cpp) ---------------------------------------------------------
// A key the main loop stuffed for itself: the BIOS buffer slot it went to (0: none)
// and its word. Read back, it is the engine's, not the user's (engineKey, for the
// key being dispatched): modifiers still held from the key that caused it (a
// capital letter) do not refuse it.
struct Stuffed {
    uint16_t slot, key;
};
extern Stuffed stuffed;
extern bool engineKey;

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
