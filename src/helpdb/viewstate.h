// The Viewer State's entry window and navigation part: what entry reading, drawing
// and the entry moves share. Kept between viewings.
#pragma once
#include <stdint.h>

namespace helpdb {

enum : uint8_t { VIEW_FILE_LIST = 0, VIEW_SHORT_ENTRY = 1, VIEW_LONG_ENTRY = 2 };

constexpr uint16_t BAR_CELLS = 78;   // columns 1 to 78 of a text row

// Where a long entry opened from a list other than its parent goes back to.
struct ReturnPoint {
    uint32_t listEntry;
    uint16_t listLine;
    uint32_t parentOffset;
    uint16_t parentLine;
    uint8_t valid;
};

struct ViewState {
    uint16_t listHeight;     // text rows of the entry window, minus one
    uint8_t viewMode;
    uint16_t currentLine;    // selected line of the entry shown
    uint8_t reloadRequest;   // the main loop shows the Start Entry on its next pass
    uint16_t barRow;         // window row of the selected line, 3 = first text row
    uint32_t listEntry;      // the short entry the viewer returns to
    uint16_t listLine;       // selected line in the List Entry
    uint8_t menuSlot;        // Menu Position: menu-bar slot and item of the List Entry
    uint8_t menuItem;
    ReturnPoint returnPoint;
    uint8_t flashLine;       // paint the pointer's line in the bar colour once
    uint8_t barSave[2 * BAR_CELLS];
};
extern ViewState view;

}  // namespace helpdb
