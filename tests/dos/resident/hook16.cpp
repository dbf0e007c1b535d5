// HOOK16.EXE: a resident program of our own that hooks INT 16h after the engine.
//   HOOK16     hooks INT 16h (counting calls, then chaining) and stays resident
//              with its PSP and code segment only
//   HOOK16 -U  when its handler is still the INT 16h vector: restores the vector,
//              frees its memory and writes "HOOK16 removed, N calls" into
//              HOOK16.TXT; otherwise writes "HOOK16 not on top" and ends with 1
#include "pc/pc.h"
#include "pc/services.h"
#include "pc/memory.h"
#include "report.h"

extern "C" {
extern char h16_signature[], h16_previous[], h16_entry[];
}

namespace {

uint16_t at(const char* symbol) { return uint16_t(uintptr_t(symbol)); }

rt::Report<80> out;

[[noreturn]] void finish(uint8_t code) {
    out.line();
    out.writeTo("HOOK16.TXT");
    dos::terminate(code);
}

[[noreturn]] void unhook() {
    pc::FarPtr v = pc::getVector(0x16);
    uint16_t sig = uint16_t(v.off - (at(h16_entry) - at(h16_signature)));
    static const char want[4] = {'H', 'K', '1', '6'};
    for (uint16_t i = 0; i < 4; ++i) {
        if (pc::peekb(v.seg, uint16_t(sig + i)) != uint8_t(want[i])) {
            out.put("HOOK16 not on top");
            finish(1);
        }
    }
    uint16_t prev = uint16_t(sig + (at(h16_previous) - at(h16_signature)));
    uint16_t calls = pc::peekw(v.seg, uint16_t(prev + 4));
    pc::FarPtr old{pc::peekw(v.seg, prev), pc::peekw(v.seg, uint16_t(prev + 2))};
    pc::setVector(0x16, old);
    // The code segment is PSP + 10h.
    if (!dos::freeBlock(uint16_t(v.seg - 0x10))) {
        out.put("HOOK16 unhooked, but its memory was not freed");
        finish(1);
    }
    out.put("HOOK16 removed, ");
    out.dec(calls);
    out.put(" calls");
    finish(0);
}

}  // namespace

extern "C" void lv_main() {
    char arg[8];
    rt::firstArg(arg, sizeof arg);
    if (arg[0] == '-' && arg[1] == 'U') unhook();
    uint16_t code = pc::codeSegment(), psp = pc::pspSegment();
    pc::FarPtr old = pc::getVector(0x16);
    pc::pokew(code, at(h16_previous), old.off);
    pc::pokew(code, uint16_t(at(h16_previous) + 2), old.seg);
    // Not a loaded copy of the engine for anyone's memory scan.
    pc::pokew(code, HEADER(marker), 0);
    uint16_t env = pc::peekw(psp, PSP(envSegment));
    if (env) {
        dos::freeBlock(env);
        pc::pokew(psp, PSP(envSegment), 0);
    }
    pc::setVector(0x16, pc::FarPtr{at(h16_entry), code});
    dos::keepProcess(uint16_t(pc::dataSegment() - psp), 0);
}
