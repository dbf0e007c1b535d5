#include "helpdb/entry.h"

#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/filepage.h"
#include "helpdb/viewstate.h"

namespace helpdb {

namespace {

constexpr uint16_t TEXT_LEFT = 1, TEXT_RIGHT = 78;   // column 79 is the border
constexpr uint8_t SPACE_RUN = 0xFF;

enum : uint8_t { MODE_NORMAL, MODE_BOLD, MODE_REVERSE, MODE_UNDERLINE, MODE_EXPLICIT };

// The common header after the Type word, in file order.
void readRecordHeader(uint16_t type) {
    Record& r = db.current;
    r.type = type;
    r.length = readMaskedWord();
    r.count = readMaskedWord();
    r.seeAlso = readMaskedWord();
    r.parentLine = readMaskedWord();
    r.parentOffset = readMaskedDword();
    r.parentMenu = readMaskedWord();
    r.parentItem = readMaskedWord();
    r.previous = readMaskedDword();
    r.next = readMaskedDword();
    // An entry has at most 2000 lines: the rest are left out.
    if (r.count > MAX_LINES) r.count = MAX_LINES;
}

// Bytes a read did not deliver count as stored zeros.
uint8_t slotByte() {
    int16_t c = streamByte();
    return c < 0 ? MASK : uint8_t(c);
}

uint32_t bodyStart() { return db.current.offset + RECORD_HEADER; }

uint8_t hexValue(uint8_t c) {
    if (c >= 'A' && c <= 'F') return uint8_t(c - 0x37);
    if (c >= 'a' && c <= 'f') return uint8_t(c - 0x57);
    return uint8_t(c - 0x30);
}

// ---- one line of Draw Lines ---------------------------------------------------------

struct LineDecoder {
    uint16_t left;     // bytes of the line not yet taken from the stream
    uint8_t mode;

    // Next byte of the line, unmasked; -1 past its end.
    int16_t next() {
        if (!left) return -1;
        --left;
        return streamByte();
    }
    void toggle(uint8_t m, uint8_t attr) {
        if (mode == m) {
            mode = MODE_NORMAL;
            attr = screen::active.attrNormal;
        } else {
            mode = m;
        }
        screen::setAttr(attr);
    }
    // Two hex digits; -1 when the line ends first, so that a digit never swallows
    // the terminator.
    int16_t hexByte() {
        int16_t hi = next();
        if (hi <= 0) return -1;
        int16_t lo = next();
        if (lo <= 0) return -1;
        return uint8_t(hexDigitValue(uint8_t(hi ^ MASK), 1) | hexDigitValue(uint8_t(lo ^ MASK), 2));
    }

    void run() {
        const screen::Attributes& a = screen::active;
        mode = MODE_NORMAL;
        screen::setAttr(a.attrNormal);
        for (;;) {
            // Nothing is drawn past column 78: the rest of the line no longer
            // matters.
            if (screen::model.outCol > TEXT_RIGHT) break;
            int16_t c = next();
            if (c <= 0) break;
            if (c == '^') {
                c = next();
                if (c <= 0) break;   // a caret at the end of the line shows nothing
                int16_t v;
                switch (c | 0x20) {
                case 'a':
                    if ((v = hexByte()) < 0) return finish();
                    mode = MODE_EXPLICIT;
                    screen::setAttr(uint8_t(v));
                    continue;
                case 'c':
                    if ((v = hexByte()) < 0) return finish();
                    screen::writeChar(uint8_t(v));
                    continue;
                case 'b': toggle(MODE_BOLD, a.attrBold); continue;
                case 'r': toggle(MODE_REVERSE, a.attrBar); continue;
                case 'u': toggle(MODE_UNDERLINE, a.attrUnderline); continue;
                case 'n':
                    mode = MODE_NORMAL;
                    screen::setAttr(a.attrNormal);
                    continue;
                default:
                    // '^^' draws a caret; before any other byte the caret is
                    // dropped and the byte taken as it is.
                    break;
                }
            }
            if (c == SPACE_RUN) {
                int16_t n = next();
                if (n < 0) break;
                uint16_t room = uint16_t(TEXT_RIGHT + 1 - screen::model.outCol);
                screen::horizontalRun(' ', uint16_t(n) < room ? uint16_t(n) : room);
                continue;
            }
            screen::writeChar(uint8_t(c));
        }
        finish();
    }
    // The bytes of the line not decoded are passed over, so that the next line
    // starts at its own first byte.
    void finish() {
        while (next() >= 0) {
        }
    }
};

}  // namespace

// ---- reading entries ------------------------------------------------------------------

void readShortEntry() {
    readRecordHeader(TYPE_SHORT);
    Record& r = db.current;
    // Line slots: text offset word, then the Line Target double word.
    streamOpen(bodyStart(), bodyStart() + uint32_t(LINE_SLOT_BYTES) * r.count);
    uint16_t prev = 0;
    for (uint16_t i = 0; i < r.count; ++i) {
        uint8_t lo = slotByte(), hi = slotByte();
        for (uint8_t skip = 4; skip; --skip) streamByte();
        uint16_t off = uint16_t(lo | hi << 8);
        // Line starts only move forward and stay inside the record, so that every
        // line has a length of 0 or more.
        if (off > r.length) off = r.length;
        if (off < prev) off = prev;
        db.lineTable[i] = prev = off;
    }
    db.lineTable[r.count] = r.length;
    db.previous.offset = 0;
    db.previous.offered = 0;
}

void readLongEntry() {
    readRecordHeader(TYPE_LONG);
    Record& r = db.current;
    uint32_t body = bodyStart();
    // A See-Also Offset past the record is taken as the record's end.
    uint16_t textEnd = r.seeAlso && r.seeAlso < r.length ? r.seeAlso : r.length;

    // Lines are found by their terminators alone, within the text. When the text
    // (or the file) ends before Count lines were found, the entry has the lines
    // found.
    db.lineTable[0] = 0;
    uint16_t line = 1;
    if (r.count > 1) {
        streamOpen(body, body + textEnd);
        for (uint16_t q = 1; line < r.count; ++q) {
            int16_t c = streamByte();
            if (c < 0) {
                r.count = line;
                break;
            }
            if (c == 0) db.lineTable[line++] = q;
        }
    }
    db.lineTable[r.count] = textEnd;

    RelatedTopics& t = db.related;
    t.count = 0;
    t.hasRelated = 0;
    // A block that does not fit in its record is not read.
    if (r.seeAlso && uint32_t(r.seeAlso) + 2u <= r.length) {
        seekTo(body + r.seeAlso);
        int16_t n = int16_t(readMaskedWord());
        if (n > 0) {
            t.hasRelated = 1;
            // At most 20 topics; the offsets of the others are passed over, so the
            // prompts still pair with the offsets kept.
            t.count = uint16_t(n) < RELATED_SLOTS ? uint16_t(n) : RELATED_SLOTS;
            for (uint16_t i = 0; i < t.count; ++i) t.offset[i] = readMaskedDword();
            uint32_t prompts = body + r.seeAlso + 2u + uint32_t(RELATED_TARGET_BYTES) * uint16_t(n);
            streamOpen(prompts, body + r.length);
            for (uint16_t i = 0; i < t.count; ++i) streamString(t.prompt[i], RELATED_PROMPT_SIZE);
        }
    }

    if (db.previous.offered) {
        db.previous.line = view.currentLine;
        ++t.count;   // the "PREVIOUS ENTRY" row
        t.hasRelated = 1;
    }
}

bool openEntry(uint32_t offset) {
    uint32_t before = db.current.offset;
    uint16_t type = readRecordType(offset);
    if (type == TYPE_SHORT) {
        readShortEntry();
        view.viewMode = VIEW_SHORT_ENTRY;
    } else if (type == TYPE_LONG) {
        readLongEntry();
        view.viewMode = VIEW_LONG_ENTRY;
    } else {
        db.current.offset = before;
        return false;
    }
    return true;
}

uint32_t readLineTarget(uint16_t line) {
    if (line >= db.current.count) return NO_OFFSET;
    seekTo(bodyStart() + uint32_t(LINE_SLOT_BYTES) * line + LINE_SLOT_TARGET);
    return readMaskedDword();
}

uint8_t hexDigitValue(uint8_t stored, uint8_t position) {
    uint8_t v = hexValue(uint8_t(stored ^ MASK));
    return position == 1 ? uint8_t(v << 4) : v;
}

// ---- drawing ----------------------------------------------------------------------------

void drawLines(uint16_t first) {
    if (view.viewMode == VIEW_FILE_LIST) {
        drawFilePage();
        return;
    }
    const Record& r = db.current;
    uint16_t height = view.listHeight;
    uint16_t row = uint16_t(screen::windowTop + 3);
    screen::setAttr(screen::active.attrNormal);
    if (r.count <= height) screen::clearRect(TEXT_LEFT, row, TEXT_RIGHT, uint16_t(row + height));
    if (first >= r.count) return;
    uint16_t last = uint16_t(r.count - 1);
    if (uint32_t(first) + height < last) last = uint16_t(first + height);

    // One stream over the lines drawn: a piece of the Text Buffer holds as many
    // lines as fit, and a line may run on into the next piece.
    streamOpen(bodyStart() + db.lineTable[first], bodyStart() + db.lineTable[last + 1]);
    for (uint16_t line = first; line <= last; ++line, ++row) {
        screen::setAttr(screen::active.attrNormal);
        screen::setPos(TEXT_LEFT, row);
        if (r.count > height) {
            screen::horizontalRun(' ', TEXT_RIGHT);
            screen::setPos(TEXT_LEFT, row);
        }
        LineDecoder d{uint16_t(db.lineTable[line + 1] - db.lineTable[line]), MODE_NORMAL};
        d.run();
    }
    screen::setAttr(screen::active.attrNormal);
}

}  // namespace helpdb
