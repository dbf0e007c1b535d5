// The simulated BIOS: data area and ROM bytes after POST, INT 08h, 09h, 10h, 11h,
// 12h, 16h, 17h and 1Ah, and the INT 33h mouse driver.
#include <algorithm>
#include <cstring>

#include "pc/keymap.h"
#include "pc/sim/internal.h"

namespace pc::sim {

namespace {

// The BIOS data area's bytes the BIOS keeps (segment 0040h); the second shift-state
// byte is the high byte of the flags word.
constexpr uint16_t KB_FLAGS = BDA(kbdFlags), KB_FLAGS2 = KB_FLAGS + 1;
// The tick count is a double word, low half here and high half at TICKS + 2. int08 writes both
// halves and int1a reads both.
constexpr uint16_t TICKS = BDA(ticks);

constexpr uint16_t BEEP_DIVISOR = 0x0533;

Sim& s() { return sim(); }

// ---- keyboard buffer ----
bool kbEmpty() { return rw(bda::SEG, BDA(kbdHead)) == rw(bda::SEG, BDA(kbdTail)); }
// Reads the slot at the head without moving the head. On an empty ring that slot holds a stale
// word, so int16 tests kbEmpty first.
uint16_t kbPeek() { return rw(bda::SEG, rw(bda::SEG, BDA(kbdHead))); }
uint16_t kbPop() {
    uint16_t head = rw(bda::SEG, BDA(kbdHead));
    uint16_t w = rw(bda::SEG, head);
    auto typed = s().typedSlots.find(head);
    // The slot's word is compared as well as its offset: a program may have overwritten the buffer
    // directly, and then the mark left by kbPush no longer describes what is there.
    s().lastKeyTyped = typed != s().typedSlots.end() && typed->second == w;
    if (typed != s().typedSlots.end()) s().typedSlots.erase(typed);
    head = uint16_t(head + 2);
    // The end offset is exclusive: a head that reaches it goes back to the start offset. Both are
    // read from the data area, so a program that moves the buffer is followed.
    if (head >= rw(bda::SEG, BDA(kbdEnd))) head = rw(bda::SEG, BDA(kbdStart));
    ww(bda::SEG, BDA(kbdHead), head);
    return w;
}
// Equal head and tail mean an empty ring, so one slot must stay vacant: a buffer of n words holds
// n - 1 keys. A full ring returns false and changes nothing.
bool kbPush(uint16_t w) {
    uint16_t tail = rw(bda::SEG, BDA(kbdTail));
    uint16_t next = uint16_t(tail + 2);
    if (next >= rw(bda::SEG, BDA(kbdEnd))) next = rw(bda::SEG, BDA(kbdStart));
    if (next == rw(bda::SEG, BDA(kbdHead))) return false;
    ww(bda::SEG, tail, w);
    ww(bda::SEG, BDA(kbdTail), next);
    // typed: stored while the keyboard's interrupt is in service, not by a
    // program (a paste writes the buffer itself, or calls AH=05h)
    if (s().inService & 2) s().typedSlots[tail] = w;
    else s().typedSlots.erase(tail);
    s().progress++;
    return true;
}

// Sends the non-specific end of interrupt to the first interrupt controller. int08 and int09 send
// it last, so the handlers they call run with the interrupt still in service.
void eoi() { portOut(0x20, 0x20); }

bool keepsModeCopy() { return s().cfg.biosKeepsModeCopy || !hasEgaBios(); }

// ---- INT 08h: timer tick ----
void int08(pc::Regs&) {
    uint32_t t = rw(bda::SEG, TICKS) | (uint32_t(rw(bda::SEG, TICKS + 2)) << 16);
    // 1800B0h is 1573040 ticks, a day at about 18.2 ticks a second. The count goes from 1800AFh to
    // 0, and the midnight byte is set to 1, not counted up.
    if (++t >= 0x1800B0) {
        t = 0;
        wb(bda::SEG, BDA(midnight), 1);
    }
    ww(bda::SEG, TICKS, uint16_t(t));
    ww(bda::SEG, TICKS + 2, uint16_t(t >> 16));
    pc::Regs r = {};
    // The INT 1Ch vector is read from the table at each tick, so a program's hook takes effect as
    // soon as it is written.
    dispatch(pc::FarPtr{rw(0, 0x1C * 4), rw(0, 0x1C * 4 + 2)}, r);
    eoi();
}

// ---- INT 09h: keyboard ----
// A lock key toggles its state on the make code, once per press.
void lockKey(bool make, uint8_t& f1, uint8_t& f2, uint8_t state, uint8_t held) {
    // The held bit in f2 tells a new press from a typematic repeat: the first make flips the state
    // and sets it, repeats find it set and do nothing, and the break clears it without touching
    // the state.
    if (!make) {
        f2 &= uint8_t(~held);
    } else if (!(f2 & held)) {
        f1 ^= state;
        f2 |= held;
    }
}

// Digit of a keypad scan code, or -1 for the other keys in the block and for codes outside it: 4Bh
// gives index 4 and so the digit 4.
int keypadDigit(uint8_t sc) {
    static const int8_t d[13] = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0, -1};
    return (sc >= 0x47 && sc <= 0x53) ? d[sc - 0x47] : -1;
}

// A word that finds no room is dropped and a short tone recorded; int09 is not told.
void storeKey(uint16_t w) {
    if (!kbPush(w)) recordTone(BEEP_DIVISOR, 1);  // buffer full
}

// The keyboard intercept, as an AT BIOS (SeaBIOS among them) calls it: with
// interrupts enabled and before the end of interrupt, so that a tick can come in
// while the keyboard's interrupt is still in service. A handler that clears CF
// has taken the byte.
bool intercept(uint8_t& b) {
    bool savedIf = s().intFlag;
    s().intFlag = true;
    deliverPending();
    pc::Regs r = {};
    r.ah = 0x4F;
    r.al = b;
    // CF goes in set, so a handler that returns with the flags untouched leaves the byte to int09.
    r.flags = pc::FLAG_CF;
    dispatch(pc::FarPtr{rw(0, 0x15 * 4), rw(0, 0x15 * 4 + 2)}, r);
    s().intFlag = savedIf;
    // The handler may also put another scan code in AL; b is a reference, so int09 goes on with
    // the replacement.
    b = r.al;
    return r.flags & pc::FLAG_CF;
}

void int09(pc::Regs&) {
    uint8_t b = portIn(0x60);
    if (!intercept(b)) {
        eoi();
        return;
    }
    // Read after the intercept, whose handler may have changed them. The rest works on these
    // copies and writes them back just before the end of interrupt.
    uint8_t f1 = rb(bda::SEG, KB_FLAGS), f2 = rb(bda::SEG, KB_FLAGS2), f3 = rb(bda::SEG, BDA(kbdFlags3));
    bool e0 = f3 & 0x02;
    if (b == 0xFA || b == 0xFE || b == 0xFF || b == 0x00) {
        // acknowledge, resend, overrun: not keys
    } else if (b == 0xE0) {
        f3 |= 0x02;
    } else if (b == 0xE1) {
        // Pause sends E1 1D 45 E1 9D C5. Each E1 sets this bit and the following 45h or C5h clears
        // it, so the 1Dh and 45h in between never reach the Ctrl and Num Lock cases below.
        f3 |= 0x01;
    } else if (f3 & 0x01) {
        // the rest of the Pause sequence
        if ((b & 0x7F) == 0x45) f3 &= uint8_t(~0x01);
    } else {
        bool make = !(b & 0x80);
        uint8_t sc = b & 0x7F;
        switch (sc) {
        case 0x2A:
            if (!e0) f1 = make ? (f1 | 0x02) : (f1 & ~0x02);  // E0 2A: a fake shift
            break;
        case 0x36:
            if (!e0) f1 = make ? (f1 | 0x01) : (f1 & ~0x01);
            break;
        case 0x1D:
            if (e0) f3 = make ? (f3 | 0x04) : (f3 & ~0x04);
            else f2 = make ? (f2 | 0x01) : (f2 & ~0x01);
            // The left key's state is in f2 and the right key's in f3. The common Ctrl bit is
            // worked out from both, so releasing one key while the other is down keeps Ctrl on.
            f1 = ((f3 & 0x04) || (f2 & 0x01)) ? (f1 | 0x04) : (f1 & ~0x04);
            break;
        case 0x38:
            if (e0) f3 = make ? (f3 | 0x08) : (f3 & ~0x08);
            else f2 = make ? (f2 | 0x02) : (f2 & ~0x02);
            if ((f3 & 0x08) || (f2 & 0x02)) {
                f1 |= 0x08;
            } else {
                f1 &= uint8_t(~0x08);
                // Alt released: the code typed on the keypad, if any
                uint8_t code = rb(bda::SEG, BDA(altKeypad));
                // Cleared before the store, so that the next Alt code starts from zero.
                wb(bda::SEG, BDA(altKeypad), 0);
                // The word has scan code 0 and the typed code as its character: 65 is stored as
                // 0041h. A code of 0 stores nothing.
                if (code) storeKey(code);
            }
            break;
        case 0x3A: lockKey(make, f1, f2, 0x40, 0x40); break;
        case 0x45: lockKey(make, f1, f2, 0x20, 0x20); break;
        case 0x46:
            if (make && (e0 || (f1 & 0x04))) {
                // Ctrl-Break
                ww(bda::SEG, BDA(kbdHead), rw(bda::SEG, BDA(kbdStart)));
                ww(bda::SEG, BDA(kbdTail), rw(bda::SEG, BDA(kbdStart)));
                // Head and tail now both stand at the start. The zero word wakes a program waiting
                // in INT 16h, and int16 passes a zero word on without translating it.
                kbPush(0x0000);
                wb(bda::SEG, BDA(breakFlag), 0x80);
                pc::Regs r = {};
                dispatch(pc::FarPtr{rw(0, 0x1B * 4), rw(0, 0x1B * 4 + 2)}, r);
            } else if (!e0) {
                lockKey(make, f1, f2, 0x10, 0x10);
            }
            break;
        default: {
            if (!make) {
                if (sc == 0x52) f2 &= uint8_t(~0x80);
                break;
            }
            uint16_t flags = uint16_t(f1 | (f2 << 8));
            int digit = keypadDigit(sc);
            // Alt with a keypad digit builds a character code instead of storing a key. The E0
            // test keeps the separate cursor keys, which share these scan codes, out of it.
            if (!e0 && digit >= 0 && (f1 & 0x08) && !(f1 & 0x04)) {
                // The sum is kept in a byte and wraps: typing 3, 2, 1 gives 3, 32, then 321 - 256
                // = 65.
                wb(bda::SEG, BDA(altKeypad), uint8_t(rb(bda::SEG, BDA(altKeypad)) * 10 + digit));
                break;
            }
            uint16_t w = keymap::keyWord(sc, e0, flags);
            if (sc == 0x52 && (w >> 8) == 0x52 && uint8_t(w) != '0') {
                // the Ins key (not the keypad digit) toggles insert mode once per press
                if (f2 & 0x80) break;  // typematic repeat of a held Ins
                f1 ^= 0x80;
                f2 |= 0x80;
            }
            if (w) storeKey(w);
        }
        }
    }
    // The E0 mark lasts for one following byte: E0 itself must leave it set for the next
    // interrupt, and other bytes use it up.
    if (b != 0xE0) f3 &= uint8_t(~0x02);
    wb(bda::SEG, KB_FLAGS, f1);
    wb(bda::SEG, KB_FLAGS2, f2);
    wb(bda::SEG, BDA(kbdFlags3), f3);
    eoi();
}

// ---- INT 16h: keyboard service ----
void int16(pc::Regs& r) {
    // a BIOS from before the enhanced keyboard knows none of these functions
    if (!s().cfg.enhancedBios && (r.ah == 0x05 || r.ah >= 0x10)) return;
    switch (r.ah) {
    case 0x00:
    case 0x10:
        // Loops because a key that toStandard turns into 0 is consumed and the wait starts again;
        // AH=00h returns 0 just for a zero word actually stored.
        for (;;) {
            while (kbEmpty()) waitForInput(true);
            uint16_t w = kbPop();
            if (r.ah == 0x10) {
                // A low byte of F0h beside a scan code marks an enhanced key and is returned as 0.
                // With a zero high byte it is the character F0h itself, typed as an Alt code, and
                // stays.
                if (uint8_t(w) == 0xF0 && (w >> 8)) w &= 0xFF00;
            } else if (w != 0) {
                w = keymap::toStandard(w);
                if (w == 0) continue;  // a key only the enhanced functions report
            }
            r.ax = w;
            return;
        }
    case 0x01:
    case 0x11: {
        // Allows one waitForInput per call: if the buffer is still empty after it, the call
        // returns with ZF set instead of blocking.
        bool waited = false;
        for (;;) {
            if (kbEmpty()) {
                if (waited) {
                    r.flags |= pc::FLAG_ZF;
                    return;
                }
                waitForInput(false);
                waited = true;
                continue;
            }
            uint16_t w = kbPeek();
            if (r.ah == 0x11) {
                if (uint8_t(w) == 0xF0 && (w >> 8)) w &= 0xFF00;
            } else if (w != 0) {
                w = keymap::toStandard(w);
                if (w == 0) {
                    kbPop();  // the standard BIOS drops such keys here
                    continue;
                }
            }
            r.ax = w;
            // ZF clear reports a key. It stays in the buffer, so a following read call returns the
            // same one.
            r.flags &= uint16_t(~pc::FLAG_ZF);
            return;
        }
    }
    case 0x02: r.al = rb(bda::SEG, KB_FLAGS); return;
    case 0x05: r.al = kbPush(r.cx) ? 0 : 1; return;
    case 0x12: {
        uint8_t f2 = rb(bda::SEG, KB_FLAGS2), f3 = rb(bda::SEG, BDA(kbdFlags3));
        r.al = rb(bda::SEG, KB_FLAGS);
        // Bit 2 of f2 moves up to bit 7 (04h shifted left by 5 is 80h), and the right Ctrl and Alt
        // bits of f3 fill bits 2 and 3.
        r.ah = uint8_t((f2 & 0x73) | ((f2 & 0x04) << 5) | (f3 & 0x0C));
        return;
    }
    default: return;
    }
}

// ---- INT 10h: video ----
uint16_t rows() { return textRows(); }
uint16_t cols() { return rbLow(bda::SEG, BDA(columns)); }
// Linear address of a cell's character byte; its attribute follows. In 80 columns, row 2, column 5
// lies 2 * (2 * 80 + 5) = 330 bytes past the page start. The position is not range-checked.
uint32_t pageCell(uint16_t col, uint16_t row) {
    return lin(videoBase(), 0) + rw(bda::SEG, BDA(pageStart)) + 2u * (uint32_t(row) * cols() + col);
}

void setHwCursor() {
    uint8_t page = rb(bda::SEG, BDA(activePage));
    uint16_t pos = rw(bda::SEG, uint16_t(BDA(cursorPos) + 2 * page));
    // The controller counts cells, not bytes, hence the page start is halved. Row 1, column 2 of
    // page 0 in 80 columns gives 82, so 00h and 52h go into the two registers.
    uint16_t cell = uint16_t((pos >> 8) * cols() + (pos & 0xFF) + rw(bda::SEG, BDA(pageStart)) / 2);
    s().crtc[0x0E] = uint8_t(cell >> 8);
    s().crtc[0x0F] = uint8_t(cell);
}

void scroll(int lines, uint8_t attr, uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, bool up) {
    bottom = std::min<uint16_t>(bottom, uint16_t(rows() - 1));
    right = std::min<uint16_t>(right, uint16_t(cols() - 1));
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    // Zero lines, or more than the window holds, blank the whole window.
    if (lines == 0 || lines > height) lines = height;
    uint8_t* m = s().mem;
    for (int i = 0; i < height; i++) {
        // Rows are handled from the edge the text moves towards, so each source row is read before
        // it is overwritten. Up by 1 over rows 0 to 24: row 0 takes row 1, and row 24, whose
        // source would be 25, is blanked.
        int row = up ? top + i : bottom - i;
        int src = up ? row + lines : row - lines;
        bool blank = up ? src > bottom : src < top;
        for (uint16_t c = left; c <= right; c++) {
            uint32_t d = pageCell(c, uint16_t(row));
            if (blank) {
                m[d] = ' ';
                m[d + 1] = attr;
            } else {
                uint32_t a = pageCell(c, uint16_t(src));
                m[d] = m[a];
                m[d + 1] = m[a + 1];
            }
        }
    }
}

void teletype(uint8_t ch) {
    uint8_t page = rb(bda::SEG, BDA(activePage));
    uint16_t posOff = uint16_t(BDA(cursorPos) + 2 * page);
    uint16_t pos = rw(bda::SEG, posOff);
    int col = pos & 0xFF, row = pos >> 8;
    switch (ch) {
    case 0x07: recordTone(BEEP_DIVISOR, 9); return;
    case 0x08:
        // Backspace moves the cursor without erasing and stops at the left edge.
        if (col > 0) col--;
        break;
    case 0x0D: col = 0; break;
    case 0x0A: row++; break;
    default: {
        // Writes the character alone; the cell keeps its attribute.
        uint32_t a = pageCell(uint16_t(col), uint16_t(row));
        s().mem[a] = ch;
        if (++col >= cols()) {
            col = 0;
            row++;
        }
    }
    }
    if (row >= rows()) {
        // the new line takes the attribute under the cursor
        uint8_t attr = s().mem[pageCell(uint16_t(col), uint16_t(rows() - 1)) + 1];
        // Runs before the row is pulled back to the last one, so that the row the cursor lands on
        // is the blank one.
        scroll(1, attr, 0, 0, uint16_t(rows() - 1), uint16_t(cols() - 1), true);
        row = rows() - 1;
    }
    ww(bda::SEG, posOff, uint16_t((row << 8) | col));
    setHwCursor();
}

void setCursorShape(uint16_t shape) {
    ww(bda::SEG, BDA(cursorShape), shape);
    s().crtc[0x0A] = uint8_t(shape >> 8);
    s().crtc[0x0B] = uint8_t(shape);
}

// The text rows of `rows` characters `height` scan lines high.
void setTextRows(uint16_t rows, uint16_t height) {
    // The page size is rounded up to a multiple of 256 bytes: 25 rows take 4000 bytes and give
    // 4096.
    ww(bda::SEG, BDA(pageSize), uint16_t((80 * rows * 2 + 0xFF) & ~0xFF));
    if (hasAttrController()) {
        wb(bda::SEG, BDA(rowsMinusOne), uint8_t(rows - 1));
        ww(bda::SEG, BDA(charHeight), height);
    }
}

// AH=00h for the text modes of the adapter (2 and 3 in colour, 7 in monochrome):
// 25 rows, page 0, the cursor home with its usual shape, blinking on, the screen
// cleared unless AL bit 7 is set. Other modes are not offered.
void setMode(uint8_t al) {
    Sim& g = s();
    uint8_t mode = al & 0x7F;
    bool mono = isMono();
    // A mode the adapter lacks returns before anything is written, so AH=0Fh goes on reporting the
    // old one.
    if (mono ? mode != 7 : (mode != 2 && mode != 3)) return;
    Display d = g.cfg.display;
    // A VGA takes the scan lines chosen earlier through AH=12h, BL=30h; that choice has no effect
    // until a mode is set.
    g.scanLines = isVga() ? g.nextScanLines : d == Display::Ega ? 350 : 400;
    uint16_t height = g.scanLines == 350 ? 14 : d == Display::Mcga || isVga() ? 16 : mono ? 14 : 8;
    wb(bda::SEG, BDA(videoMode), mode);
    ww(bda::SEG, BDA(columns), 80);
    ww(bda::SEG, BDA(pageStart), 0);
    wb(bda::SEG, BDA(activePage), 0);
    for (int p = 0; p < 8; p++) ww(bda::SEG, uint16_t(BDA(cursorPos) + 2 * p), 0);
    setTextRows(25, height);
    setCursorShape(mono ? 0x0B0C : 0x0607);
    if (hasAttrController()) g.ac[0x10] = uint8_t(g.ac[0x10] | 0x08);
    if (keepsModeCopy()) wb(bda::SEG, BDA(crtModeReg), uint8_t(rb(bda::SEG, BDA(crtModeReg)) | 0x20));
    if (!(al & 0x80)) {
        uint32_t vb = lin(videoBase(), 0);
        for (uint32_t i = 0; i < (d == Display::Mda ? 0x1000u : 0x8000u); i += 2) {
            g.mem[vb + i] = ' ';
            g.mem[vb + i + 1] = 0x07;
        }
    }
    // Comes last because it reads the cursor position, columns and page start written above.
    setHwCursor();
}

void int10(pc::Regs& r) {
    Display d = s().cfg.display;
    switch (r.ah) {
    case 0x00: setMode(r.al); return;
    case 0x01: setCursorShape(r.cx); return;
    case 0x02:
        ww(bda::SEG, uint16_t(BDA(cursorPos) + 2 * (r.bh & 7)), r.dx);
        // Each of the eight pages keeps its own cursor; the hardware cursor follows the active
        // page alone.
        if ((r.bh & 7) == rb(bda::SEG, BDA(activePage))) setHwCursor();
        return;
    case 0x03:
        r.dx = rw(bda::SEG, uint16_t(BDA(cursorPos) + 2 * (r.bh & 7)));
        r.cx = rw(bda::SEG, BDA(cursorShape));
        return;
    case 0x06:
    case 0x07: scroll(r.al, r.bh, r.ch, r.cl, r.dh, r.dl, r.ah == 0x06); return;
    case 0x08: {
        uint16_t pos = rw(bda::SEG, uint16_t(BDA(cursorPos) + 2 * rb(bda::SEG, BDA(activePage))));
        uint32_t a = pageCell(pos & 0xFF, pos >> 8);
        r.al = s().mem[a];
        r.ah = s().mem[a + 1];
        return;
    }
    case 0x09:
    case 0x0A: {
        uint16_t pos = rw(bda::SEG, uint16_t(BDA(cursorPos) + 2 * rb(bda::SEG, BDA(activePage))));
        uint32_t a = pageCell(pos & 0xFF, pos >> 8);
        // Fills CX cells from the cursor without moving it. Cells are consecutive in memory, so a
        // long run continues on the next row.
        for (uint16_t i = 0; i < r.cx; i++) {
            s().mem[a + 2 * i] = r.al;
            if (r.ah == 0x09) s().mem[a + 2 * i + 1] = r.bl;
        }
        return;
    }
    case 0x0E: teletype(r.al); return;
    case 0x0F:
        r.al = rb(bda::SEG, BDA(videoMode));
        r.ah = uint8_t(cols());
        r.bh = rb(bda::SEG, BDA(activePage));
        return;
    case 0x10:
        if (r.al == 0x03 && hasAttrController()) {
            bool blink = r.bl != 0;
            uint8_t& mode = s().ac[0x10];
            mode = blink ? (mode | 0x08) : (mode & ~0x08);
            uint8_t m = rb(bda::SEG, BDA(crtModeReg));
            if (keepsModeCopy()) wb(bda::SEG, BDA(crtModeReg), blink ? (m | 0x20) : (m & ~0x20));
        }
        return;
    case 0x11:
        // a ROM font with the rows recalculated: 8x14, 8x8 or 8x16 characters in
        // the scan lines of the mode (VGA 400: 28, 50 or 25 rows; 350: 25, 43, 21)
        if (hasEgaBios() && (r.al == 0x11 || r.al == 0x12 || r.al == 0x14)) {
            uint16_t height = r.al == 0x11 ? 14 : r.al == 0x12 ? 8 : 16;
            setTextRows(uint16_t(s().scanLines / height), height);
            // Puts the cursor on the last two scan lines of the character: a height of 8 gives
            // 0607h, 16 gives 0E0Fh.
            setCursorShape(uint16_t(((height - 2) << 8) | (height - 1)));
        }
        return;
    case 0x12:
        if (r.bl == 0x30 && isVga() && r.al <= 2) {
            s().nextScanLines = r.al == 0 ? 200 : r.al == 1 ? 350 : 400;
            r.al = 0x12;
            return;
        }
        if (r.bl == 0x10 && hasEgaBios()) {
            r.bh = isMono() ? 1 : 0;
            r.bl = 3;  // 256 KB
            r.ch = 0;
            r.cl = rb(bda::SEG, BDA(egaSwitches)) & 0x0F;
        }
        return;
    case 0x1A:
        if (r.al == 0x00) {
            // Other adapters leave AL at 0 instead of 1Ah, which is how a program tells that the
            // function is missing.
            if (d == Display::VgaColor || d == Display::VgaMono || d == Display::Mcga) {
                r.al = 0x1A;
                r.bl = d == Display::VgaColor ? 0x08 : d == Display::VgaMono ? 0x07 : 0x0C;
                r.bh = 0;
            }
        }
        return;
    default: return;
    }
}

// ---- INT 17h: printer ----
void int17(pc::Regs& r) {
    uint8_t st = s().cfg.printerStatus;
    if (r.dx != 0) {
        r.ah = 0x30;  // no such port: timeout and I/O error bits as a BIOS shows them
        return;
    }
    // Only a ready printer takes the character. A real BIOS waits for a busy one
    // until its time-out; here every function returns the status at once.
    if (r.ah == 0x00 && st == 0x90) {
        Machine& m = *s().machine;
        // The character is kept in printed and also handed to the hook, if one is set, one byte
        // per call.
        m.printed.push_back(r.al);
        if (m.onPrint) m.onPrint(&r.al, 1);
    }
    r.ah = st;
}

void int1a(pc::Regs& r) {
    if (r.ah == 0x00) {
        r.dx = rw(bda::SEG, TICKS);
        r.cx = rw(bda::SEG, TICKS + 2);
        r.al = rb(bda::SEG, BDA(midnight));
        // Reading the time clears the midnight byte, so just the first caller after midnight is
        // told that the day has changed.
        wb(bda::SEG, BDA(midnight), 0);
    }
}

void setVec(uint8_t n, pc::FarPtr p) {
    ww(0, uint16_t(4 * n), p.off);
    ww(0, uint16_t(4 * n + 2), p.seg);
}

// ---- INT 33h: mouse driver ----
void driverReset(pc::Regs& r) {
    Sim& g = s();
    g.mouseX = 320;
    g.mouseY = 100;
    g.motionX = g.motionY = 0;
    std::fill(g.machine->mouseState.begin(), g.machine->mouseState.end(), 0);
    g.machine->mouseResets++;
    r.ax = 0xFFFF;
    r.bx = 2;
}

// A caller in the host program can pass its buffer as a plain pointer in r.buf, which takes
// precedence over ES:DX. Saving and restoring both copy mouseState.size() bytes.
void* mouseBuffer(pc::Regs& r) {
    if (r.buf) return r.buf;
    return &s().mem[lin(r.es, r.dx)];
}

void int33(pc::Regs& r) {
    Sim& g = s();
    Machine& m = *g.machine;
    switch (r.ax) {
    case 0x00:
    case 0x21: driverReset(r); return;
    case 0x03:
        r.bx = g.buttons;
        r.cx = uint16_t(g.mouseX);
        r.dx = uint16_t(g.mouseY);
        return;
    case 0x0B:
        // Motion is reported as signed 16-bit counts since the last such call, then cleared, so
        // each movement is reported once.
        r.cx = uint16_t(int16_t(g.motionX));
        r.dx = uint16_t(int16_t(g.motionY));
        g.motionX = g.motionY = 0;
        return;
    // Registrations are appended to a list; earlier ones stay in it.
    case 0x0C: m.mouseHandlers.push_back({0x0C, r.cx, pc::FarPtr{r.dx, r.es}}); return;
    case 0x18:
        m.mouseHandlers.push_back({0x18, r.cx, pc::FarPtr{r.dx, r.es}});
        r.ax = 0x18;
        return;
    case 0x15: r.bx = g.cfg.mouseStateSize; return;
    case 0x16:
        memcpy(mouseBuffer(r), m.mouseState.data(), m.mouseState.size());
        return;
    case 0x17:
        memcpy(m.mouseState.data(), mouseBuffer(r), m.mouseState.size());
        return;
    default: return;
    }
}

}  // namespace

bool biosPushKey(uint16_t word) { return kbPush(word); }

bool Machine::lastKeyTyped() const { return sim().lastKeyTyped; }

// Brings memory and adapter registers to their start-up state from the Config, then points the
// interrupt vectors at the native handlers above.
void installBios() {
    Sim& g = s();
    const Config& c = g.cfg;
    Display d = c.display;
    bool mono = isMono();

    // ROM: model byte, the optional "CO" mark, a date
    uint8_t model = c.modelByte;
    // A configured model byte of 0 means choose one by adapter.
    if (!model) model = d == Display::Mcga ? 0xFA : d == Display::CgaSnow ? 0xFE : 0xFC;
    wb(ROM, 0xFFFE, model);
    if (c.romCO) {
        wb(ROM, 0xFFEA, 'C');
        wb(ROM, 0xFFEB, 'O');
    }
    const char* date = "06/10/92";
    for (int i = 0; i < 8; i++) wb(ROM, uint16_t(0xFFF5 + i), uint8_t(date[i]));

    // BIOS data area
    ww(bda::SEG, pc::element(BDA(comPorts), 0), 0x3F8);
    ww(bda::SEG, pc::element(BDA(lptPorts), 0), 0x378);
    ww(bda::SEG, BDA(equipment), uint16_t(0x4001 | (mono ? 0x30 : 0x20)));
    ww(bda::SEG, BDA(memoryKb), 640);
    ww(bda::SEG, BDA(kbdHead), BDA(kbdBuffer));
    ww(bda::SEG, BDA(kbdTail), BDA(kbdBuffer));
    ww(bda::SEG, BDA(kbdStart), BDA(kbdBuffer));
    // The end is one past the buffer's last byte, as the wrap tests in kbPop and kbPush need. Head
    // equal to tail makes the ring start empty.
    ww(bda::SEG, BDA(kbdEnd), uint16_t(BDA(kbdBuffer) + sizeof(bda::Area::kbdBuffer)));
    wb(bda::SEG, BDA(kbdFlags3), 0x10);  // enhanced keyboard
    wb(bda::SEG, BDA(videoMode), mono ? 7 : 3);
    ww(bda::SEG, BDA(columns), 80);
    ww(bda::SEG, BDA(pageSize), uint16_t((80 * c.rows * 2 + 0xFF) & ~0xFF));
    ww(bda::SEG, BDA(pageStart), 0);
    uint16_t shape = mono ? 0x0B0C : 0x0607;
    ww(bda::SEG, BDA(cursorShape), shape);
    wb(bda::SEG, BDA(activePage), 0);
    ww(bda::SEG, BDA(crtPort), crtcPort());
    wb(bda::SEG, BDA(crtModeReg), keepsModeCopy() ? 0x29 : 0x00);
    wb(bda::SEG, BDA(cgaPalette), 0x30);
    bool ega = hasEgaBios(), modern = ega || d == Display::Mcga;
    if (modern) {
        wb(bda::SEG, BDA(rowsMinusOne), uint8_t(c.rows - 1));
        uint8_t height = c.rows > 25 ? 8 : (d == Display::Ega || mono) ? 14 : 16;
        ww(bda::SEG, BDA(charHeight), height);
        // Outside the EGA, 43 rows of 8 lines need 344 and so imply 350 scan lines, while 50 rows
        // fill 400.
        g.scanLines = d == Display::Ega || c.rows == 43 ? 350 : 400;
        // Starts equal to the current value, so a mode set without an earlier choice keeps the
        // scan lines.
        g.nextScanLines = g.scanLines;
    }
    if (ega) {
        wb(bda::SEG, BDA(egaMisc), 0x60);
        wb(bda::SEG, BDA(egaSwitches), mono ? 0x0B : 0x09);
        if (d != Display::Ega) wb(bda::SEG, BDA(vgaFlags), 0x11);
    }

    // video memory and the adapter's registers
    uint32_t vb = lin(videoBase(), 0);
    uint32_t vsize = d == Display::Mda ? 0x1000 : 0x8000;
    for (uint32_t i = 0; i < vsize; i += 2) {
        g.mem[vb + i] = ' ';
        g.mem[vb + i + 1] = 0x07;
    }
    g.crtc[0x0A] = uint8_t(shape >> 8);
    g.crtc[0x0B] = uint8_t(shape);
    g.modeControl = 0x29;
    g.ac[0x10] = mono ? 0x0E : 0x0C;

    setVec(0x08, installNative(int08));
    setVec(0x09, installNative(int09));
    setVec(0x10, installNative(int10));
    setVec(0x11, installNative([](pc::Regs& r) { r.ax = rw(bda::SEG, BDA(equipment)); }));
    setVec(0x12, installNative([](pc::Regs& r) { r.ax = rw(bda::SEG, BDA(memoryKb)); }));
    setVec(0x16, installNative(int16));
    setVec(0x17, installNative(int17));
    setVec(0x1A, installNative(int1a));
    // 1Bh (Ctrl-Break) and 1Ch (user tick) stay at the dummy IRET
}

// Without a mouse the vector is either cleared to 0:0 or left as it was found, depending on
// mouseVectorIret; programs that look for a driver can meet both.
void installMouse() {
    Sim& g = s();
    if (g.cfg.mouse) {
        setVec(0x33, installNative(int33));
    } else if (!g.cfg.mouseVectorIret) {
        setVec(0x33, pc::FarPtr{0, 0});
    }
}

}  // namespace pc::sim
