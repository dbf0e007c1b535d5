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
        if (pc::peekb(s, uint16_t(HEADER(signature) + i)) != uint8_t(signature[i])) return false;
    return uint16_t(pc::peekw(s, HEADER(hotKeySegment)) + 8) == s;
}

// Downwards from `from` to `to`, both included; 0 when nothing matched.
LV_STARTUP_ONLY uint16_t scanRange(uint16_t from, uint16_t to) {
    for (uint16_t s = from;; --s) {
        if (matches(s)) return s;
        if (s == to) return 0;
    }
}

template <typename Fn>
LV_STARTUP_ONLY bool forEachHook(const LoadedCopy& c, Fn fn) {
    uint16_t head = pc::peekw(c.code, HEADER(hookListHead));
    uint16_t n = 0;
    for (uint16_t r = pc::peekw(c.data, head); r; r = pc::peekw(c.data, uint16_t(r + HOOK(next)))) {
        if (++n > 64) return false;   // a damaged list must not loop for ever
        if (!fn(r)) return false;
    }
    return true;
}

}  // namespace

// The lowest segment a program's header can have. DOSBox loads the first program
// at about 0190h, so the scan reaches down to just above the BIOS data area
// instead of stopping at 0201h.
constexpr uint16_t LOWEST_PROGRAM = 0x0050;

LV_STARTUP_ONLY uint16_t scanMemory(LoadedCopy* found) {
    uint16_t psp = pc::pspSegment(), own = pc::codeSegment(), s;
    if (own >= 0xC011)
        s = scanRange(psp, 0xC001) ?: scanRange(0x8001, LOWEST_PROGRAM);
    else
        s = scanRange(psp, LOWEST_PROGRAM) ?: scanRange(0xEFDF, 0xC001);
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
        pc::FarPtr v = pc::getVector(uint8_t(pc::peekw(c.data, uint16_t(rec + HOOK(interrupt)))));
        return v.seg == c.code || v.seg == c.data;
    });
    if (!ours) {
        pc::irqRestore(flags);
        return false;
    }
    forEachHook(c, [&](uint16_t rec) {
        pc::setVector(uint8_t(pc::peekw(c.data, uint16_t(rec + HOOK(interrupt)))),
                      pc::FarPtr{pc::peekw(c.data, uint16_t(rec + HOOK(previousOff))),
                                 pc::peekw(c.data, uint16_t(rec + HOOK(previousSeg)))});
        return true;
    });
    pc::irqRestore(flags);

    uint16_t psp = uint16_t(c.code - 0x10), own = dos::currentPsp();
    dos::setCurrentPsp(psp);
    for (uint16_t i = 0; i < dosmem::JOB_FILES; ++i)
        if (pc::peekb(psp, uint16_t(PSP(jobFiles) + i)) != 0xFF) dos::close(i);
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
