// VMEXIT.EXE: the FreeDOS tests' "exit". DOS's buffers go to the disk (INT 21h
// AH=0Dh), then a byte to QEMU's isa-debug-exit port ends QEMU with status 33, so
// that the files on the disk image are complete and the harness knows the end was
// ours.
#include "pc/pc.h"
#include "pc/services.h"

extern "C" void lv_main() {
    pc::Regs r = {};
    r.ax = 0x0D00;
    pc::intr(0x21, r);
    pc::outb(0xF4, 0x10);   // QEMU exits with (10h << 1) | 1
    dos::terminate(1);      // not under QEMU
}
