// KEYECHO.EXE: the program LVTEST drives in its own test. Reads keys with INT 16h
// AH=00h, shows each character on row 0 (attribute 1Eh) with the cursor on row 2
// after it, and logs "key shift-flags" per key into KEYS.TXT; Esc ends it.
#include "pc/pc.h"
#include "pc/services.h"

namespace {
char log[600];
uint16_t logLen;

void putHex(uint16_t v) {
    for (int s = 12; s >= 0; s -= 4) log[logLen++] = "0123456789ABCDEF"[(v >> s) & 15];
}
}  // namespace

extern "C" void lv_main() {
    for (uint8_t col = 0; logLen < sizeof log - 16; ++col) {
        uint16_t key = bios::readKey(false);
        uint16_t flags = uint16_t(pc::peekb(0x40, 0x17) | pc::peekb(0x40, 0x18) << 8);
        putHex(key);
        log[logLen++] = ' ';
        putHex(flags & 0x030F);
        log[logLen++] = '\r';
        log[logLen++] = '\n';
        if (key == 0x011B) break;
        pc::pokew(0xB800, uint16_t(col * 2), uint16_t(0x1E00 | (key & 0xFF)));
        bios::setCursorPos(0, uint8_t(col + 1), 2);
    }
    uint16_t h = dos::create("KEYS.TXT", 0);
    dos::write(h, log, logLen);
    dos::close(h);
    dos::terminate(0);
}
