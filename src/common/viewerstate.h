// The Viewer State and the Marked Range: the viewer's flags and selections that the
// database readers, the search and the transfer to the application read too, and
// the events through which those lower layers make the viewer redraw its furniture.
#pragma once
#include <stdint.h>

// Slots of the menu bar ("Expand" and ten menus) and the title's characters.
constexpr uint16_t MENU_BAR_SLOTS = 11;
constexpr uint16_t TITLE_CHARS = 40;

struct ViewerState {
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
    uint16_t menuColumn[MENU_BAR_SLOTS];
    uint8_t menuSelection, menuSelectionOld;
    uint8_t pullDownItem, pullDownItemOld;
    uint8_t pullDownWidth, pullDownColumn;
    // Options / Help window
    uint8_t optionsItem;
    uint16_t optionsTop;          // r0
    char title[TITLE_CHARS + 1];
};
extern ViewerState viewerState;

// Marking lines of the entry shown for Mark & Paste and Mark & Print: only line
// numbers are kept; the text is read again from the file when it is used.
struct Marking {
    uint8_t pasteMarking = 0;
    uint8_t printMarking = 0;
    int16_t firstMarked = -1;   // Line Table index of the line marking began on
    int16_t lastMarked = -1;    // equals the Current Line while marking
};
extern Marking marking;

inline bool markingActive() { return marking.pasteMarking || marking.printMarking; }

// What the layers below the viewer report to it. The viewer fills the table; the
// readers call through it and never include the viewer.
struct ViewerEvents {
    void (*drawFrame)();
    void (*drawEntryFrame)();
    void (*drawTitleLine)(bool readTitle);
    // "Expand" selected on the menu bar, drawn again
    void (*menuBarReset)();
    void (*computeMenuColumns)();
    void (*closePullDownIfOpen)();
    // The navigator moved (code of the movement) while lines may be marked.
    void (*afterNavigation)(int16_t code);
};
extern const ViewerEvents viewerEvents;
