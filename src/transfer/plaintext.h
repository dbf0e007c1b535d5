// The Plain Text Rendering of stored entry lines (no attributes), and the reading
// of marked lines in blocks of whole lines: what printing and pasting send.
#pragma once
#include <stdint.h>

namespace plaintext {

// What one step of the rendering gives, besides a character code 0..255.
enum : int16_t { LINE_END = -1, NOTHING = -2, SPACE_RUN = -3 };

// The unmasked bytes of one line still to be rendered.
struct LineCursor {
    const uint8_t* p;
    uint16_t left;
};

// The next piece of the line: a character, SPACE_RUN with its length in *spaces,
// NOTHING (an attribute code), or LINE_END at the terminator or the end of the
// line's bytes. A sequence cut off by the line's end ends the line, so that every
// line gives exactly one LINE_END.
int16_t next(LineCursor& c, uint16_t* spaces);

// Reads the marked lines from `from` on, as many whole ones as fit (the first
// always, cut to the buffer when it alone is larger), into the Text Buffer,
// unmasked; bytes the file does not deliver read as terminators. Returns the line
// after the block; *bytes gets the block's length.
int16_t readBlock(int16_t from, int16_t last, uint16_t* bytes);

// The line `line` of a block that starts with line `first`.
LineCursor lineInBlock(int16_t first, int16_t line, uint16_t bytes);

}  // namespace plaintext
