// The entry window: the line cursor, the navigator and the moves from one entry to
// another (Start Entry, Select Line, Open Menu Item, Back, Next and Previous Long
// Entry, Redisplay).
#pragma once
#include <stdint.h>

namespace helpdb {

enum : int16_t {
    NAV_SHOW_FROM_TOP = 0, NAV_KEEP_BAR_ROW = 0x63, NAV_CENTRE = -1,
    NAV_LINE_UP = 1, NAV_LINE_DOWN = 2, NAV_PAGE_UP = 3, NAV_PAGE_DOWN = 4,
    NAV_FIRST_LINE = 5, NAV_LAST_LINE = 6
};

// Navigation state as before the first viewing: Menu Position (1, 0), no Return
// Point.
void resetNavigation();

// The navigator: one movement or placement; returns the Current Line.
uint16_t navigate(int16_t code, uint16_t line);
// N: the entry's Count, or the number of files while the file list is shown.
uint16_t lineCount();
void drawCursor();
void removeCursor();
void drawRelatedLabel();

// Reads the Type of the record at offset and leaves the Current Record as it was.
uint16_t recordTypeAt(uint32_t offset);

void startEntry();
void selectLine();
void openMenuItem();
void back();
void nextLongEntry();
void previousLongEntry();
void redisplay();
void recomputeMenuPosition();

}  // namespace helpdb
