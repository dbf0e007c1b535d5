// KEYECHO.EXE: the program LVTEST drives in its own test. Reads keys with INT 16h
// AH=00h, shows each character on row 0 (attribute 1Eh) with the cursor on row 2
// after it, and logs "key shift-flags" per key into KEYS.TXT; Esc ends it.
//   KEYECHO 10 | KEYECHO 00: the simulated PC's keyecho application instead, so
// that screens over it match: reads with INT 16h AH=10h (or 00h) and writes
// "key 1E61 'a'" lines through INT 10h AH=0Eh; KEYS.TXT and Esc as above.
//   KEYECHO CR: as 10, each line ended by a carriage return alone, so the cursor
// rests on the line's "key".
#include "pc/pc.h"
#include "pc/services.h"

namespace {
char log[600];
uint16_t logLen;

void putHex(char* to, uint16_t& n, uint16_t v) {
    for (int s = 12; s >= 0; s -= 4) to[n++] = "0123456789ABCDEF"[(v >> s) & 15];
}

bool crOnly;

// The command tail's first two characters: "10", "00" or "CR" ask for the line
// mode.
int lineMode() {
    uint16_t psp = pc::pspSegment();
    uint8_t len = pc::peekb(psp, 0x80);
    uint16_t i = 0x81;
    while (len && pc::peekb(psp, i) == ' ') ++i, --len;
    if (len < 2) return -1;
    uint8_t c = pc::peekb(psp, i), d = pc::peekb(psp, uint16_t(i + 1));
    if ((c | 0x20) == 'c' && (d | 0x20) == 'r') {
        crOnly = true;
        return 1;
    }
    if (d != '0') return -1;
    return c == '1' ? 1 : c == '0' ? 0 : -1;
}

void echoLine(uint16_t key) {
    char line[20];
    uint16_t n = 0;
    for (const char* p = "key "; *p;) line[n++] = *p++;
    putHex(line, n, key);
    uint8_t c = uint8_t(key);
    if (c >= 0x20 && c < 0x7F) {
        line[n++] = ' ';
        line[n++] = '\'';
        line[n++] = char(c);
        line[n++] = '\'';
    }
    line[n++] = '\r';
    if (!crOnly) line[n++] = '\n';
    for (uint16_t i = 0; i < n; ++i) bios::teletype(uint8_t(line[i]));
}
}  // namespace

extern "C" void lv_main() {
    int mode = lineMode();
    for (uint8_t col = 0; logLen < sizeof log - 16; ++col) {
        uint16_t key = bios::readKey(mode == 1);
        uint16_t flags = uint16_t(pc::peekb(0x40, 0x17) | pc::peekb(0x40, 0x18) << 8);
        putHex(log, logLen, key);
        log[logLen++] = ' ';
        putHex(log, logLen, flags & 0x030F);
        log[logLen++] = '\r';
        log[logLen++] = '\n';
        if (key == 0x011B) break;
        if (mode >= 0) {
            echoLine(key);
            continue;
        }
        pc::pokew(0xB800, uint16_t(col * 2), uint16_t(0x1E00 | (key & 0xFF)));
        bios::setCursorPos(0, uint8_t(col + 1), 2);
    }
    uint16_t h = dos::create("KEYS.TXT", 0);
    dos::write(h, log, logLen);
    dos::close(h);
    dos::terminate(0);
}
