// The keyboard side of the kernel: the hot key seen at INT 09h, and caught again
// at INT 16h when it reached the BIOS buffer some other way.
#include "console/keyboard.h"
#include "kernel/kernel.h"

namespace kernel {

void popupRequest(uint16_t key) {
    keyboard::state.pendingHotKey = key;
    uint16_t flags = pc::irqSave();
    if (!(kernelState() & state.popup.refusalMask)) startTask(state.popup, key);
    pc::irqRestore(flags);
}

namespace {

// A command to the keyboard controller, once its input buffer has room.
void controllerCommand(uint8_t command) {
    for (uint16_t i = 0; i < 0x8000 && (pc::inb(0x64) & 0x02); ++i) {
    }
    pc::outb(0x64, command);
}

}  // namespace

// The byte is read with the keyboard interface held (ADh), as an AT BIOS reads it,
// and the BIOS is called from here and the interface released after it: a
// controller that moves the next byte into port 60h as soon as it is read (QEMU's
// does) would otherwise hand the BIOS the byte after ours, so that an E0-prefixed
// key lost its prefix and came twice.
bool int09(pc::Regs&) {
    controllerCommand(0xAD);
    uint8_t b = pc::inb(0x60);
    if (b != 0xFA) {
        state.lastScanByte = b;
        if (b >= 0x80) {
            state.e0Flag = b == 0xE0 ? 3 : 0;
        } else if (uint16_t key = matchHotKey(b)) {
            // Swallowed: the keyboard and the interrupt controller are told it was taken.
            uint8_t p = pc::inb(0x61);
            pc::outb(0x61, uint8_t(p | 0x80));
            pc::outb(0x61, p);
            controllerCommand(0xAE);
            pc::outb(0x20, 0x20);
            popupRequest(key);
            return false;
        }
    }
    pc::Regs bios = {};   // the interrupted program's registers stay as they were
    pc::callHandler(state.chain[SLOT_09], bios);
    controllerCommand(0xAE);
    return false;
}

namespace {

// The BIOS hands function keys with Shift, Ctrl or Alt, Alt with a digit and Ctrl
// with a cursor key back under scan codes of their own (Shift-F1 is 5400h): the
// make code is what the hot key was defined with.
uint8_t makeCode(uint8_t s) {
    if (s >= 0x54 && s <= 0x71) return uint8_t(0x3B + (s - 0x54) % 10);
    if (s >= 0x85 && s <= 0x8C) return uint8_t(0x57 + (s - 0x85) % 2);
    if (s >= 0x78 && s <= 0x83) return uint8_t(0x02 + (s - 0x78));
    static const uint8_t ctrlCursor[][2] = {{0x73, 0x4B}, {0x74, 0x4D}, {0x75, 0x4F},
                                           {0x76, 0x51}, {0x77, 0x47}, {0x84, 0x49}};
    for (const auto& c : ctrlCursor)
        if (c[0] == s) return c[1];
    return s;
}

// Status through the previous handler: the waiting key, or 0 when none.
uint16_t previousStatus(uint8_t function, uint16_t* key) {
    pc::Regs s = {};
    s.ah = function;
    pc::callHandler(state.chain[SLOT_16], s);
    *key = s.ax;
    return (s.flags & pc::FLAG_ZF) ? 0 : 1;
}

void readAway() {
    pc::Regs s = {};
    s.ah = 0x00;
    pc::callHandler(state.chain[SLOT_16], s);
}

}  // namespace

bool int16(pc::Regs& r) {
    uint8_t f = r.ah;
    if (f == 0x01 || f == 0x11) {
        uint16_t key;
        if (!previousStatus(f, &key)) {
            r.flags |= pc::FLAG_ZF;
            return false;
        }
        uint16_t hot = matchHotKey(makeCode(uint8_t(key >> 8)));
        if (hot) {
            readAway();
            popupRequest(hot);
            r.flags |= pc::FLAG_ZF;
            return false;
        }
        r.ax = key;
        r.flags = uint16_t(r.flags & ~pc::FLAG_ZF);
        return false;
    }
    if (f != 0x00 && f != 0x10) return true;
    uint8_t status = f == 0x00 ? 0x01 : 0x11;
    for (;;) {
        pc::sti();
        uint16_t key;
        if (!previousStatus(status, &key)) continue;
        uint16_t hot = matchHotKey(makeCode(uint8_t(key >> 8)));
        if (!hot) return true;   // the previous handler returns that key
        readAway();
        popupRequest(hot);
    }
}

}  // namespace kernel
