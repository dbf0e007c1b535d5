#include "transfer/lookup.h"

#include <stdint.h>

#include "console/format.h"
#include "console/screen.h"
#include "helpdb/search.h"

namespace transfer {

uint16_t rowOffset;

namespace {

enum : uint8_t {
    WORD = 1,          // part of a word
    BLANK = 2,
    SINGLE_AT = 4,     // a word of its own under the cursor
    SINGLE_LEFT = 8,   // a word of its own left of a blank cursor position
    SINGLE = SINGLE_AT | SINGLE_LEFT,
};

// Character classes by ranges: each entry holds the last code of its range.
// ">" and the line-drawing and block characters B0h-DFh stand alone only under
// the cursor, so a blank right of a frame line finds no word.
struct ClassRange {
    uint8_t last, classes;
};
const ClassRange classTable[] = {
    {0x00, BLANK},  {0x1F, 0},         {0x20, BLANK}, {0x2F, SINGLE}, {0x39, WORD},
    {0x3D, SINGLE}, {0x3E, SINGLE_AT}, {0x3F, SINGLE}, {0x5A, WORD},  {0x5E, SINGLE},
    {0x5F, WORD},   {0x60, 0},         {0x7A, WORD},  {0xAF, SINGLE}, {0xDF, SINGLE_AT},
    {0xFE, SINGLE}, {0xFF, 0},
};

uint8_t classOf(uint8_t ch) {
    const ClassRange* r = classTable;
    while (ch > r->last) ++r;
    return r->classes;
}

uint8_t charAt(uint16_t col) { return uint8_t(screen::readCell(uint16_t(rowOffset + 2 * col))); }
uint8_t classAt(uint16_t col) { return classOf(charAt(col)); }

}  // namespace

void takeWord() {
    const screen::Model& m = screen::model;
    char* text = helpdb::search.text;
    text[0] = 0;
    uint16_t first = m.appCursorCol, last = first, cols = m.columns, row = m.appCursorRow;
    if (first >= cols || row >= m.rows) return;
    rowOffset = uint16_t(row * cols * 2);

    uint8_t cls = classAt(first);
    if (cls & BLANK) {
        // the word ends at the first non-blank to the left
        do {
            if (!first) return;
            cls = classAt(--first);
        } while (cls & BLANK);
        cls = cls & SINGLE_LEFT ? SINGLE_AT : cls & WORD;
        last = first;
    } else if (cls & WORD) {
        while (last + 1u < cols && (classAt(uint16_t(last + 1)) & WORD)) ++last;
    }
    if (!(cls & (WORD | SINGLE_AT))) return;
    if (cls & WORD)
        while (first && (classAt(uint16_t(first - 1)) & WORD)) --first;

    screen::setPos(first, row);
    screen::setAttr(screen::active.attrBar);
    screen::attributeRun(uint16_t(last - first + 1));

    uint16_t n = 0;
    for (; first <= last && n < helpdb::SEARCH_TEXT_LENGTH; ++first)
        text[n++] = str::lowerChar(char(charAt(first)));
    text[n] = 0;
}

}  // namespace transfer
