#include "transfer/plaintext.h"

#include "helpdb/database.h"
#include "helpdb/entry.h"

namespace plaintext {

using helpdb::db;

namespace {

constexpr uint8_t CARET = '^', SPACE_RUN_CODE = 0xFF;

uint8_t printable(uint8_t c) { return c < 0x20 ? uint8_t(' ') : c; }

// Two hex digits of a caret sequence; -1 when the line ends first, so that a
// digit never swallows the terminator.
int16_t hexByte(LineCursor& c) {
    if (c.left < 2 || !c.p[0] || !c.p[1]) return -1;
    uint8_t v = uint8_t(helpdb::hexDigitValue(uint8_t(c.p[0] ^ helpdb::MASK), 1) |
                        helpdb::hexDigitValue(uint8_t(c.p[1] ^ helpdb::MASK), 2));
    c.p += 2;
    c.left = uint16_t(c.left - 2);
    return v;
}

}  // namespace

int16_t next(LineCursor& c, uint16_t* spaces) {
    if (!c.left || !*c.p) {
        c.left = 0;
        return LINE_END;
    }
    uint8_t b = *c.p++;
    --c.left;
    if (b == SPACE_RUN_CODE) {
        // A run count that would be the terminator counts as none.
        *spaces = 0;
        if (c.left && *c.p) {
            *spaces = *c.p++;
            --c.left;
        }
        return SPACE_RUN;
    }
    if (b != CARET) return printable(b);
    if (!c.left) return LINE_END;
    switch (*c.p | 0x20) {
    case 'a':
    case 'c': {
        bool isChar = (*c.p | 0x20) == 'c';
        ++c.p;
        --c.left;
        int16_t v = hexByte(c);
        if (v < 0) {
            c.left = 0;
            return LINE_END;
        }
        return isChar ? int16_t(printable(uint8_t(v))) : int16_t(NOTHING);
    }
    case 'b':
    case 'n':
    case 'r':
    case 'u':
        ++c.p;
        --c.left;
        return NOTHING;
    default:
        if (*c.p == CARET) {
            ++c.p;
            --c.left;
            return CARET;
        }
        // The caret is dropped; the byte after it is taken on the next step.
        return NOTHING;
    }
}

int16_t readBlock(int16_t from, int16_t last, uint16_t* bytes) {
    const uint16_t* lt = db.lineTable;
    uint16_t base = lt[from];
    int16_t end = int16_t(from + 1);
    while (end <= last && uint16_t(lt[end + 1] - base) <= helpdb::TEXT_BUFFER_SIZE) ++end;
    uint16_t n = uint16_t(lt[end] - base);
    if (n > helpdb::TEXT_BUFFER_SIZE) n = helpdb::TEXT_BUFFER_SIZE;
    uint16_t got = helpdb::readRaw(db.current.offset + helpdb::RECORD_HEADER + base,
                                   db.textBuffer, n, helpdb::FROM_START);
    if (got > n) got = 0;
    for (uint16_t i = 0; i < n; ++i)
        db.textBuffer[i] = i < got ? uint8_t(db.textBuffer[i] ^ helpdb::MASK) : 0;
    *bytes = n;
    return end;
}

LineCursor lineInBlock(int16_t first, int16_t line, uint16_t bytes) {
    const uint16_t* lt = db.lineTable;
    uint16_t start = uint16_t(lt[line] - lt[first]);
    if (start > bytes) start = bytes;
    uint16_t len = uint16_t(lt[line + 1] - lt[line]);
    if (len > bytes - start) len = uint16_t(bytes - start);
    return LineCursor{db.textBuffer + start, len};
}

}  // namespace plaintext
