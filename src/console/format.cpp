// The Screen Formatter and the teletype writer it uses.
#include "console/format.h"

#include <stdarg.h>

#include "console/screen.h"
#include "pc/services.h"

namespace format {

using screen::model;

namespace {

void newline() {
    model.outCol = 0;
    if (model.outRow + 1u < model.rows) {
        ++model.outRow;
        return;
    }
    // last row: everything moves up one row and the last row is cleared
    model.outRow = uint16_t(model.rows - 1);
    // The count is in cells and leaves out one row, since row 0 is overwritten by row 1 and the
    // last row has no successor.
    screen::copyCells(0, model.rowBytes, uint16_t(model.cells - model.columns));
    // With 80 by 25 cells the last row starts at 4000 - 160 = 3840. The blanks take the current
    // attribute, not that of the row that moved up.
    uint16_t off = uint16_t(model.bytes - model.rowBytes), cell = uint16_t(' ' | model.attr << 8);
    for (uint16_t i = model.columns; i; --i, off += 2) screen::putCell(off, cell);
}

void printable(uint8_t ch) {
    // A cell is two bytes, character low and attribute high: row 2, column 5 of 80 columns is
    // offset (160 + 5) * 2 = 330.
    screen::putCell(uint16_t((model.outRow * model.columns + model.outCol) * 2),
                    uint16_t(ch | model.attr << 8));
    // The wrap happens as soon as the last column is filled, so a character in the bottom right
    // cell scrolls the screen at once.
    if (++model.outCol >= model.columns) newline();
}

// The conversion table: each character with its class.
enum : uint8_t { CONV, FLAG, WIDTH, SIZE };
constexpr char specChars[] = "dxXulsc-+ #%0*.onhi";
// Entry i is the class of specChars[i], so both tables must be changed together; the assertion
// below catches only a difference in length.
constexpr uint8_t specClass[] = {CONV, CONV, CONV, CONV, SIZE, CONV, CONV, FLAG, FLAG, FLAG,
                                 FLAG, CONV, FLAG, WIDTH, FLAG, CONV, CONV, SIZE, CONV};
static_assert(sizeof(specClass) == sizeof(specChars) - 1);

struct Conversion {
    // zeroPrec records a 0 read straight after the dot, which number() needs to print a zero value
    // as blanks.
    uint8_t left, plus, space, alt, zeroPad, zeroPrec, dot, precGiven, isLong, widthGiven;
    uint16_t width, precision;
};

struct Out {
    // Counts characters sent, control characters included, for %n and the return value.
    int16_t count;
    void put(uint8_t ch) {
        putChar(ch);
        ++count;
    }
    void repeat(uint8_t ch, uint16_t n) {
        for (; n; --n) put(ch);
    }
    void text(const char* s, uint16_t n) {
        for (; n; --n) put(uint8_t(*s++));
    }
};

// Decimal digits of x in front of p, at least `least` of them.
char* decimal(char* p, uint16_t x, uint8_t least) {
    // With least 1 a zero still gives one digit; with least 4 the value 42 gives 0042.
    for (uint8_t n = 0; n < least || x; ++n, x /= 10) *--p = char('0' + x % 10);
    return p;
}

// Digits of v in front of end, without leading zeros; returns the first.
char* digits(char* end, uint32_t v, uint8_t base, bool upper) {
    // The digits are written backwards from end without a closing zero. For 4294967295 the groups
    // are 7295, then 9496, then 42; the first two keep their leading zeros because more digits
    // stand before them.
    if (base == 10) {
        if (v <= 0xFFFF) return decimal(end, uint16_t(v), 1);
        // split by 10000: the lower groups keep exactly four digits
        char* p = decimal(end, uint16_t(v % 10000), 4);
        v /= 10000;
        if (v >= 10000) {
            p = decimal(p, uint16_t(v % 10000), 4);
            v /= 10000;
        }
        return decimal(p, uint16_t(v), 1);
    }
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    // The test comes after the digit, so zero gives "0".
    do *--p = set[v % base];
    while (v /= base);
    return p;
}

void number(Out& out, const Conversion& sp, char conv, va_list& ap) {
    uint32_t v;
    bool negative = false;
    bool isSigned = conv == 'd' || conv == 'i';
    if (sp.isLong) {
        v = uint32_t(va_arg(ap, long));
    } else {
        uint16_t w = uint16_t(va_arg(ap, int));
        // Only 16 bits count: 0xFFFF is -1 for %d but 65535 for %u.
        v = isSigned ? uint32_t(int32_t(int16_t(w))) : w;
    }
    if (isSigned && int32_t(v) < 0) {
        negative = true;
        // Negating as unsigned also works for the lowest long, whose magnitude 2147483648 has no
        // signed form.
        v = 0u - v;
    }
    const char* prefix = "";
    if (negative)
        prefix = "-";
    else if (isSigned || conv == 'u')
        prefix = sp.plus ? "+" : sp.space ? " " : "";
    if (sp.alt) {
        if (conv == 'o') prefix = "0";
        if (conv == 'x') prefix = "0x";
        if (conv == 'X') prefix = "0X";
    }
    // The longest result is the 11 octal digits of 0xFFFFFFFF; the prefix is kept apart.
    char buf[12];
    uint8_t base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
    char* d = digits(buf + sizeof buf, v, base, conv == 'X');
    uint16_t nd = uint16_t(buf + sizeof buf - d), np = 0;
    while (prefix[np]) ++np;
    // The length compared with width and precision includes the prefix, so %+.4d of 5 gives +005.
    uint16_t len = uint16_t(np + nd), w = sp.width, p = sp.precision;

    // A zero value with zero precision prints no digit and no prefix, only the width in blanks.
    if (sp.zeroPrec && nd == 1 && *d == '0') {
        out.repeat(' ', w);
        return;
    }
    uint16_t lead = 0, zeros = 0, trail = 0;
    // For %8.5d of 42 the precision adds 3 zeros and the width 3 blanks in front: "   00042".
    if (sp.precGiven && p > len) {
        zeros = uint16_t(p - len);
        if (w > p) {
            if (sp.left)
                trail = uint16_t(w - p);
            else if (sp.zeroPad)
                zeros = uint16_t(zeros + w - p);
            else
                lead = uint16_t(w - p);
        }
    } else if (w > len) {
        // For %05d of -42 the length is 3, so two zeros are added. Left alignment wins over zero
        // padding.
        if (sp.left)
            trail = uint16_t(w - len);
        else if (sp.zeroPad)
            zeros = uint16_t(w - len);
        else
            lead = uint16_t(w - len);
    }
    out.repeat(' ', lead);
    // The prefix goes before the zeros, which gives -0042 rather than 00-42.
    out.text(prefix, np);
    out.repeat('0', zeros);
    out.text(d, nd);
    out.repeat(' ', trail);
}

void string(Out& out, const Conversion& sp, const char* s, uint16_t len) {
    // Precision cuts the text before the width pads it: %-6.3s of "abcdef" gives "abc" and three
    // blanks. %c and %% pass through here too.
    if (sp.precGiven && len > sp.precision) len = sp.precision;
    uint16_t pad = sp.width > len ? uint16_t(sp.width - len) : 0;
    if (!sp.left) out.repeat(' ', pad);
    out.text(s, len);
    if (sp.left) out.repeat(' ', pad);
}

}  // namespace

void putChar(uint8_t ch) {
    switch (ch) {
    case 0x0D: model.outCol = 0; break;
    case 0x0A: newline(); break;
    case 0x09:
        // Writes at least one blank and stops at a multiple of 8: from column 5 it writes three,
        // from column 8 eight. A wrap to column 0 ends it as well.
        do printable(' ');
        while (model.outCol & 7);
        break;
    case 0x08:
        // Only the position moves; the cell keeps its character, and column 0 does not step back
        // to the row above.
        if (model.outCol) --model.outCol;
        break;
    case 0x07: bios::teletype(0x07); break;
    default: printable(ch);
    }
}

// Plain characters go out at once, while each % sequence is first gathered into a Conversion and
// then printed. An unknown letter ends the call with -1, and what was already written stays on the
// screen.
int16_t screenPrintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Out out = {0};
    int16_t result = 0;
    for (; *fmt; ++fmt) {
        if (*fmt != '%') {
            out.put(uint8_t(*fmt));
            continue;
        }
        Conversion sp = {};
        char conv = 0;
        while (!conv) {
            char c = *++fmt;
            // A number starts with 1 to 9, because a leading 0 is a flag handled below.
            if (c >= '1' && c <= '9') {
                uint32_t n = 0;
                // n stops growing once it passes 0xFFFF, so a long run of digits cannot overflow
                // it; such a number then counts as 0.
                for (; *fmt >= '0' && *fmt <= '9'; ++fmt)
                    if (n <= 0xFFFF) n = n * 10 + uint8_t(*fmt - '0');
                // Steps back to the last digit, since the loop advances before it reads.
                --fmt;
                uint16_t value = n > 0xFFFF ? 0 : uint16_t(n);
                if (sp.dot) {
                    sp.precision = value;
                    sp.precGiven = 1;
                } else {
                    sp.width = value;
                }
                continue;
            }
            uint8_t i = 0;
            while (specChars[i] && specChars[i] != c) ++i;
            // The format's closing zero ends up here too, so a lone % at the end gives -1 instead
            // of reading past the string.
            if (!specChars[i]) {
                result = -1;
                goto done;
            }
            switch (specClass[i]) {
            case CONV: conv = c; break;
            case SIZE:
                // h is accepted without effect, as numbers are 16 bits unless l is given.
                if (c == 'l') sp.isLong = 1;
                break;
            case WIDTH: {
                uint16_t value = uint16_t(va_arg(ap, int));
                if (sp.dot) {
                    sp.precision = value;
                    sp.precGiven = 1;
                } else {
                    sp.width = value;
                }
                break;
            }
            default:   // flags
                switch (c) {
                case '-': sp.left = 1; break;
                case '+': sp.plus = 1; break;
                case ' ': sp.space = 1; break;
                case '#': sp.alt = 1; break;
                // From here on, digits and * set the precision instead of the width.
                case '.': sp.dot = 1; break;
                case '0':
                    if (sp.dot) {
                        sp.zeroPrec = sp.precGiven = 1;
                    } else {
                        sp.zeroPad = 1;
                    }
                    break;
                }
            }
        }
        switch (conv) {
        case 's': {
            const char* s = va_arg(ap, const char*);
            // The whole string is measured before precision applies, so it needs its closing zero
            // even with %.3s.
            uint16_t n = 0;
            while (s[n]) ++n;
            string(out, sp, s, n);
            break;
        }
        case 'c': {
            char ch = char(va_arg(ap, int));
            string(out, sp, &ch, 1);
            break;
        }
        case '%': string(out, sp, "%", 1); break;
        // Stores the count so far and prints nothing.
        case 'n': *va_arg(ap, int16_t*) = out.count; break;
        default: number(out, sp, conv, ap);
        }
    }
    result = out.count;
done:
    va_end(ap);
    // The error path comes through here as well, so the cursor follows the output already written.
    screen::cursorToOutput();
    return result;
}

}  // namespace format
