// MEMSNAP.EXE FILE: writes the memory control block chain, from the first block
// (the word before the DOS list of lists, INT 21h AH=52h) to the 'Z' block, then
// after a line "UMB" the chain of upper memory blocks when DOS has one, and the
// 256 interrupt vectors. A shell test compares a snapshot taken before a
// resident program with one taken after it was removed.
#include "pc/pc.h"
#include "pc/services.h"
#include "pc/memory.h"
#include "report.h"

namespace {

rt::Report<6000> out;

// One line a block from `mcb` to the chain's 'Z' block.
void walk(uint16_t mcb) {
    for (uint16_t n = 0; n < 200; ++n) {
        char type = char(pc::peekb(mcb, MCB(type)));
        uint16_t owner = pc::peekw(mcb, MCB(owner));
        uint16_t size = pc::peekw(mcb, MCB(paragraphs));
        out.put("MCB ");
        out.hex(mcb);
        out.putc(' ');
        out.putc(type == 'M' || type == 'Z' ? type : '?');
        out.putc(' ');
        out.hex(owner);
        out.putc(' ');
        out.hex(size);
        // The name of a free block is whatever its last owner left there.
        if (owner != 0) {
            out.putc(' ');
            for (uint16_t i = 0; i < 8; ++i) {
                uint8_t c = pc::peekb(mcb, uint16_t(MCB(name) + i));
                if (c == 0) break;
                out.putc(c > ' ' && c < 0x7F ? char(c) : '.');
            }
        }
        out.line();
        if (type != 'M') break;
        mcb = uint16_t(mcb + size + 1);
    }
}

}  // namespace

extern "C" void lv_main() {
    char name[64];
    rt::firstArg(name, sizeof name);
    if (!name[0]) dos::terminate(2);
    pc::Regs r = {};
    r.ax = 0x5200;
    pc::intr(0x21, r);
    walk(pc::peekw(r.es, uint16_t(r.bx - 2)));
    // DOS 5 and later: the upper memory blocks' chain, whether linked or not, starts
    // at the segment in the list of lists at 66h (FFFFh: none)
    uint16_t umb = (dos::version() & 0xFF) >= 5 ? pc::peekw(r.es, uint16_t(r.bx + 0x66)) : 0xFFFF;
    if (umb != 0xFFFF) {
        out.put("UMB");
        out.line();
        walk(umb);
    }
    for (uint16_t v = 0; v < 256; ++v) {
        pc::FarPtr p = pc::getVector(uint8_t(v));
        out.put("INT ");
        out.hex(v, 2);
        out.putc(' ');
        out.hex(p.seg);
        out.putc(':');
        out.hex(p.off);
        out.line();
    }
    dos::terminate(out.writeTo(name) ? 0 : 1);
}
