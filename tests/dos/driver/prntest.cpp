// PRNTEST.EXE: the program LVTEST's printer test drives. For every key (INT 16h
// AH=00h) it reads LPT1's status (INT 17h 02h), prints the key's character (00h)
// and initialises the port (01h), and logs the three statuses in hex, one line a
// key, into PRNLOG.TXT. At Esc it logs "2:" and LPT2's status, then ends. F1
// prints 16400 'x' (more than LVTEST keeps) and logs "F1:" and the last status.
#include "pc/pc.h"
#include "pc/services.h"

namespace {
char log[600];
uint16_t logLen;

void putHex(uint8_t v) {
    log[logLen++] = "0123456789ABCDEF"[v >> 4];
    log[logLen++] = "0123456789ABCDEF"[v & 15];
}

uint8_t initPort(uint16_t port) {
    pc::Regs r{};
    r.ax = 0x0100;
    r.dx = port;
    pc::intr(0x17, r);
    return r.ah;
}

void endLine() {
    log[logLen++] = '\r';
    log[logLen++] = '\n';
}
}  // namespace

extern "C" void lv_main() {
    while (logLen < sizeof log - 16) {
        uint16_t key = bios::readKey(false);
        if (key == 0x011B) {
            log[logLen++] = '2';
            log[logLen++] = ':';
            putHex(bios::printerStatus(1));
            endLine();
            break;
        }
        if (key == 0x3B00) {
            uint8_t st = 0;
            for (uint16_t i = 0; i < 16400; ++i) st = bios::printChar(0, 'x');
            log[logLen++] = 'F';
            log[logLen++] = '1';
            log[logLen++] = ':';
            putHex(st);
            endLine();
            continue;
        }
        putHex(bios::printerStatus(0));
        log[logLen++] = ' ';
        putHex(bios::printChar(0, uint8_t(key)));
        log[logLen++] = ' ';
        putHex(initPort(0));
        endLine();
    }
    uint16_t h = dos::create("PRNLOG.TXT", 0);
    dos::write(h, log, logLen);
    dos::close(h);
    dos::terminate(0);
}
