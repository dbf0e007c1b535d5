// The part of the Viewer State that entry reading and drawing depend on. The viewer
// owns this record; it lives here until the viewer's own state takes it over.
#pragma once
#include <stdint.h>

namespace helpdb {

enum : uint8_t { VIEW_FILE_LIST = 0, VIEW_SHORT_ENTRY = 1, VIEW_LONG_ENTRY = 2 };

struct ViewState {
    uint16_t listHeight;     // text rows of the entry window, minus one
    uint8_t viewMode;
    uint16_t currentLine;    // selected line of the entry shown
    uint8_t reloadRequest;   // the main loop shows the Start Entry on its next pass
};
extern ViewState view;

}  // namespace helpdb
