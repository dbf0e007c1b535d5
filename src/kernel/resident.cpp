// A copy of the engine loaded earlier: found through its Resident Header, and
// removed again (-U) when nothing hooked its interrupts after it.
#include "console/keyboard.h"
#include "console/screen.h"
#include "kernel/kernel.h"
#include "pc/memory.h"
#include "pc/services.h"

namespace kernel {

namespace {

const char signature[4] = {'L', 'V', 'R', 'S'};

LV_STARTUP_ONLY bool matches(uint16_t s) {
    if (pc::peekw(s, HEADER(marker)) != resident::MARKER_LOADED) return false;
    for (uint16_t i = 0; i < 4; ++i)
        if (pc::peekb(s, pc::element(HEADER(signature), i)) != uint8_t(signature[i])) return false;
    return uint16_t(pc::peekw(s, HEADER(hotKeySegment)) + 8) == s;
}

// fn(mcb) for every memory control block, in address order: the first chain and
// (DOS 5 and later) the upper memory blocks', linked to it or not.
template <typename Fn>
LV_STARTUP_ONLY void forEachBlock(Fn fn) {
    pc::FarPtr lol = dos::listOfLists();
    uint16_t chains[2] = {pc::peekw(lol.seg, uint16_t(lol.off + dosmem::LOL_FIRST_MCB)), 0xFFFF};
    if ((dos::version() & 0xFF) >= 5)
        chains[1] = pc::peekw(lol.seg, uint16_t(lol.off + dosmem::LOL_UMB_CHAIN));
    uint16_t last = 0;
    for (uint16_t mcb : chains) {
        if (mcb == 0xFFFF || mcb <= last) continue;   // none, or walked with the first
        for (;;) {
            uint8_t type = pc::peekb(mcb, MCB(type));
            if (type != 'M' && type != 'Z') break;     // damaged: no further
            last = mcb;
            fn(mcb);
            uint16_t next = uint16_t(mcb + pc::peekw(mcb, MCB(paragraphs)) + 1);
            if (type == 'Z' || next <= mcb) break;
            mcb = next;
        }
    }
}

template <typename Fn>
LV_STARTUP_ONLY bool forEachHook(const LoadedCopy& c, Fn fn) {
    uint16_t head = pc::peekw(c.code, HEADER(hookListHead));
    uint16_t n = 0;
    for (uint16_t r = pc::peekw(c.data, head); r; r = pc::peekw(c.data, pc::at(r, HOOK(next)))) {
        if (++n > 64) return false;   // a damaged list must not loop for ever
        if (!fn(r)) return false;
    }
    return true;
}

}  // namespace

// A loaded copy's Resident Header is 10h paragraphs past its PSP, in a block the
// PSP owns: only blocks DOS gave a program are looked at, in conventional and in
// upper memory, so the image of a copy that ended is never taken for one.
LV_STARTUP_ONLY uint16_t scanMemory(LoadedCopy* found) {
    uint16_t psp = pc::pspSegment(), below = 0, above = 0;
    forEachBlock([&](uint16_t mcb) {
        uint16_t owner = uint16_t(mcb + 1);
        if (pc::peekw(mcb, MCB(owner)) != owner || owner == psp) return;
        if (pc::peekw(mcb, MCB(paragraphs)) < 0x12) return;   // no room for a header
        uint16_t s = uint16_t(owner + 0x10);
        if (!matches(s)) return;
        if (owner < psp) below = s;
        else above = s;
    });
    // the nearest below this start (as a rule the copy loaded last), else the highest
    uint16_t s = below ? below : above;
    if (!s) return 0;
    found->code = s;
    found->data = pc::peekw(s, HEADER(dataSegment));
    return pc::peekw(s, HEADER(version));
}

LV_STARTUP_ONLY bool unloadCopy(const LoadedCopy& c) {
    pc::Regs r = {};
    pc::intr(0x28, r);
    uint16_t flags = pc::irqSave();
    if (pc::peekb(c.code, HEADER(kernelState)) != 0) {
        pc::irqRestore(flags);
        return false;
    }
    bool ours = forEachHook(c, [&](uint16_t rec) {
        pc::FarPtr v = pc::getVector(uint8_t(pc::peekw(c.data, pc::at(rec, HOOK(interrupt)))));
        return v.seg == c.code || v.seg == c.data;
    });
    if (!ours) {
        pc::irqRestore(flags);
        return false;
    }
    forEachHook(c, [&](uint16_t rec) {
        pc::setVector(uint8_t(pc::peekw(c.data, pc::at(rec, HOOK(interrupt)))),
                      pc::FarPtr{pc::peekw(c.data, pc::at(rec, HOOK(previousOff))),
                                 pc::peekw(c.data, pc::at(rec, HOOK(previousSeg)))});
        return true;
    });
    pc::irqRestore(flags);

    uint16_t psp = uint16_t(c.code - 0x10), own = dos::currentPsp();
    dos::setCurrentPsp(psp);
    for (uint16_t i = 0; i < dosmem::JOB_FILES; ++i)
        if (pc::peekb(psp, pc::element(PSP(jobFiles), i)) != 0xFF) dos::close(i);
    dos::setCurrentPsp(own);
    pc::pokew(c.code, HEADER(marker), resident::MARKER_UNLOADED);
    uint16_t env = pc::peekw(psp, PSP(envSegment));
    if (env) {
        uint16_t mcb = uint16_t(env - 1);
        if (pc::peekb(mcb, MCB(type)) == 'M' && pc::peekw(mcb, MCB(owner)) == psp)
            dos::freeBlock(env);
    }
    dos::freeBlock(psp);
    return true;
}

void uninstall(uint8_t& uninstallRequested) {
    if (checkHooks()) {
        screen::setAttr(0x07);
        screen::clearScreen();
        screen::openWindow(2, 3, 0, 42, 0x101, 0x0F, 0);
        screen::setAttr(0x0F);
        screen::setPos(3, 3);
        screen::writeString("Lorvane is Unloaded from Memory.");
        screen::setPos(0, uint16_t(screen::model.rows - 1));
        screen::cursorToOutput();
        keyboard::stuffKey(0x3920);
        keyboard::stuffKey(0x1C0D);
#ifdef LV_STACK_PROBE
        pc::stackReport();
#endif
        requestUnload();
        return;
    }
    uninstallRequested = 0;
    screen::openWindow(2, 4, 0, 47, 0x101, 0x0F, 1);
    screen::setAttr(0x0F);
    screen::setPos(3, 3);
    screen::writeString("Unable to unload Lorvane from memory.");
    screen::setPos(11, 4);
    screen::writeString("Press ESC to continue.");
    keyboard::standardBeep();
    while (keyboard::waitKey() != keyboard::KEY_ESC) {
    }
    screen::restoreScreen();
}

}  // namespace kernel
