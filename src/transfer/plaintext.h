// The Plain Text Rendering of stored entry lines (no attributes), and the reading
// of marked lines in blocks of whole lines: what printing and pasting send.
#pragma once
#include <stdint.h>

namespace plaintext {

// What one step of the rendering gives, besides a character code 0..255.
enum : int16_t { LINE_END = -1, NOTHING = -2, SPACE_RUN = -3 };

// The next piece of the unmasked line at p, which ends with a 0: a character,
// SPACE_RUN with its length in *spaces, NOTHING (an attribute code, a dropped
// caret), or LINE_END at the terminator, where p stays. A sequence cut off by
// the terminator never passes it, so that a line gives exactly one LINE_END.
int16_t next(const uint8_t*& p, uint16_t* spaces);

// Reads the marked lines from `from` on, as many whole ones as fit (the first
// always, cut to the buffer when it alone is larger), into the Text Buffer,
// unmasked; bytes the file does not deliver read as terminators, and every
// line's last byte is made its terminator. Returns the line after the block.
int16_t readBlock(int16_t from, int16_t last);

// The first byte of line `line` in the block that starts with line `first`.
const uint8_t* lineStart(int16_t first, int16_t line);

}  // namespace plaintext
