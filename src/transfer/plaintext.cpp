#include "transfer/plaintext.h"

#include "helpdb/database.h"
#include "helpdb/entry.h"

namespace plaintext {

using helpdb::db;

namespace {

constexpr uint8_t CARET = '^', SPACE_RUN_CODE = 0xFF;
constexpr uint16_t BLOCK = TEXT_BUFFER_SIZE;

// Where a line without stored bytes points.
const uint8_t emptyLine[1] = {0};

uint8_t printable(uint8_t c) { return c < 0x20 ? uint8_t(' ') : c; }

uint8_t hexDigit(uint8_t c, uint8_t position) {
    return helpdb::hexDigitValue(uint8_t(c ^ helpdb::MASK), position);
}

// Offset of line n in a block starting at base, within the block.
uint16_t offsetIn(uint16_t base, int16_t n) {
    uint16_t o = uint16_t(db.lineTable[n] - base);
    return o < BLOCK ? o : BLOCK;
}

}  // namespace

int16_t next(const uint8_t*& p, uint16_t* spaces) {
    uint8_t b = *p;
    if (!b) return LINE_END;
    ++p;
    if (b == SPACE_RUN_CODE) {
        // A run count that would be the terminator counts as none.
        *spaces = *p;
        if (*p) ++p;
        return SPACE_RUN;
    }
    if (b != CARET) return printable(b);
    b = uint8_t(*p | 0x20);
    if (b == 'a' || b == 'c') {
        ++p;
        if (!p[0]) return NOTHING;
        if (!p[1]) {
            ++p;
            return NOTHING;
        }
        uint8_t v = uint8_t(hexDigit(p[0], 1) | hexDigit(p[1], 2));
        p += 2;
        return b == 'c' ? printable(v) : int16_t(NOTHING);
    }
    if (b == 'b' || b == 'n' || b == 'r' || b == 'u') {
        ++p;
        return NOTHING;
    }
    if (*p == CARET) {
        ++p;
        return CARET;
    }
    // The caret is dropped; the byte after it is taken on the next step.
    return NOTHING;
}

int16_t readBlock(int16_t from, int16_t last) {
    uint16_t base = db.lineTable[from];
    int16_t end = int16_t(from + 1);
    while (end <= last && uint16_t(db.lineTable[end + 1] - base) <= BLOCK) ++end;
    uint16_t n = offsetIn(base, end);
    uint16_t got = helpdb::readRaw(db.current.offset + helpdb::RECORD_HEADER + base,
                                   textBuffer, n, helpdb::FROM_START);
    if (got > n) got = 0;
    for (uint16_t i = 0; i < n; ++i)
        textBuffer[i] = i < got ? uint8_t(textBuffer[i] ^ helpdb::MASK) : 0;
    for (int16_t line = from; line < end; ++line) {
        uint16_t e = offsetIn(base, int16_t(line + 1));
        if (e > offsetIn(base, line)) textBuffer[e - 1] = 0;
    }
    return end;
}

const uint8_t* lineStart(int16_t first, int16_t line) {
    uint16_t base = db.lineTable[first], o = offsetIn(base, line);
    return o < offsetIn(base, int16_t(line + 1)) ? textBuffer + o : emptyLine;
}

}  // namespace plaintext
