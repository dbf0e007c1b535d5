// Entries of the open help database: reading one into the Current Record, the Line
// Table and the Related Topics, and drawing its lines into the entry window.
#pragma once
#include <stdint.h>

namespace helpdb {

// Both expect Read Record Type to have just returned the entry's Type.
void readShortEntry();
void readLongEntry();
// Type := Read Record Type (offset); reads a short or long entry and sets the View
// Mode. Any other Type: false, and the Current Record's fields are left as they were
// (only its offset has moved).
bool openEntry(uint32_t offset);

uint32_t readLineTarget(uint16_t line);   // NO_OFFSET past the last line
// A stored (masked) hex digit; position 1 gives the high nibble, 2 the low.
uint8_t hexDigitValue(uint8_t stored, uint8_t position);
// Lines first to first + listHeight (at most the last) into the text area.
void drawLines(uint16_t first);

}  // namespace helpdb
