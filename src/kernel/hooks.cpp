// Hooking interrupts, the Hook List a later start reads, and the hot-key table in
// the PSP.
#include "kernel/kernel.h"
#include "pc/memory.h"

// Puts the kernel's handlers into the interrupt vector table, links a record of each replaced
// vector into a list in the data segment, and keeps the hot keys in a 128-byte table in the PSP
// indexed by scan code. resetState() and then setUp() have to run before an install call: hook()
// relies on the empty chain slots and the list head, and the key table is addressed through
// state.psp. Later, checkHooks() and restoreHooks() walk the same records to test the vectors and
// to exchange them back.
static_assert(HEADER(countdown) == 0x10, "the countdown entry decrements offset 10h");

namespace kernel {

State state;

namespace {

constexpr pc::FarPtr NOT_INSTALLED = {0xFFFF, 0xFFFF};

uint16_t hotKeySeg() { return state.psp; }
uint16_t hotKeyOff(uint8_t scan) { return uint16_t(PSP(tail) + scan); }

// Exchanges the vector with the handler's address and records the previous one.
// The timer's goes through the countdown entry, so that an ordinary tick costs one
// decrement after the previous handler.
LV_STARTUP_ONLY void hook(uint8_t slot, uint8_t interrupt, pc::Handler fn) {
    // A second hook of the same slot would record the kernel's own entry as the previous handler,
    // and chaining would then call itself.
    if (state.chain[slot] != NOT_INSTALLED) return;
    uint16_t flags = pc::irqSave();
    pc::FarPtr previous = pc::getVector(interrupt);
    state.chain[slot] = previous;
    if (slot == SLOT_08) {
        pc::setCountdownHandler(fn, previous, HEADER(countdown));
        pc::setVector(interrupt, pc::countdownEntry());
    } else {
        pc::setHandler(slot, fn, previous);
        pc::setVector(interrupt, pc::handlerEntry(slot));
    }
    uint16_t ds = pc::dataSegment(), head = state.hookArea;
    // Each slot has a fixed place after the 2-byte head: slot 2 lies at head + 18. The links run
    // from the latest hook to the first.
    uint16_t record = uint16_t(head + 2 + 8 * slot);
    pc::pokew(ds, pc::at(record, HOOK(next)), pc::peekw(ds, head));
    pc::pokew(ds, pc::at(record, HOOK(previousOff)), previous.off);
    pc::pokew(ds, pc::at(record, HOOK(previousSeg)), previous.seg);
    pc::pokew(ds, pc::at(record, HOOK(interrupt)), interrupt);
    pc::pokew(ds, head, record);
    pc::irqRestore(flags);
}

// The link is read after fn returns, so fn must leave it intact. A link of 0 ends the walk.
template <typename Fn>
void forEachRecord(Fn fn) {
    uint16_t ds = pc::dataSegment();
    if (!state.hookArea) return;
    for (uint16_t r = pc::peekw(ds, state.hookArea); r; r = pc::peekw(ds, pc::at(r, HOOK(next))))
        fn(ds, r);
}

}  // namespace

LV_STARTUP_ONLY void resetState() {
    state = {};
    // An all-zero slot would pass for an installed vector, and hook() would do nothing.
    for (pc::FarPtr& c : state.chain) c = NOT_INSTALLED;
}

LV_STARTUP_ONLY
void setUp(uint16_t hookArea, uint16_t stackBottom, uint16_t stackSize, pc::FarPtr indos,
           const pc::FarPtr breakStubs[3], uint16_t psp) {
    state.hookArea = hookArea;
    pc::pokew(pc::dataSegment(), hookArea, 0);
    state.stackBottom = stackBottom;
    state.stackTop = uint16_t(stackBottom + stackSize);
    state.indosWord = indos;
    for (int i = 0; i < 3; ++i) state.breakStubs[i] = breakStubs[i];
    state.psp = psp;
    setKernelState(KS_NOT_ARMED);
    setKernelRequests(0);
    setCountdown(0);
    pc::pokew(pc::codeSegment(), HEADER(hookListHead), hookArea);
}

LV_STARTUP_ONLY
void installPopupTask(const uint16_t* hotKeys, pc::TaskEntry entry, uint16_t stackSize,
                      uint8_t refusalBits) {
    pc::farFill(hotKeySeg(), hotKeyOff(0), 0xFF, 128);
    for (const uint16_t* k = hotKeys; (*k & 0xFF) && !(*k & 0x80); ++k) addHotKey(*k);
    // Bit 80h is KS_SUSPENDED, so popupRequest() refuses a popup while a task is suspended,
    // whatever the caller's bits.
    state.popup = Descriptor{entry, stackSize, KS_POPUP, TF_TIMER, uint8_t(refusalBits | 0x80)};
    hook(SLOT_09, 0x09, int09);
}

LV_STARTUP_ONLY
void installTimerTask(pc::TaskEntry entry, uint16_t stackSize, uint8_t refusalBits) {
    // Installing starts nothing yet: int08() leaves the task alone until scheduleTimerTask() sets
    // state.armed.
    state.timer = Descriptor{entry, stackSize, KS_TIMER, TF_TIMER, uint8_t(refusalBits | 0x80)};
    hook(SLOT_08, 0x08, int08);
}

LV_STARTUP_ONLY void hookInt16() { hook(SLOT_16, 0x16, int16); }
LV_STARTUP_ONLY void hookInt28() { hook(SLOT_28, 0x28, int28); }

LV_STARTUP_ONLY void arm() {
    uint16_t flags = pc::irqSave();
    setKernelState(0);
    pc::irqRestore(flags);
}

// restoreHooks() leaves the chain slots alone, so this stays true after the vectors went back.
LV_STARTUP_ONLY bool anyHook() {
    for (const pc::FarPtr& c : state.chain)
        if (c != NOT_INSTALLED) return true;
    return false;
}

// An entry holds two modifier sets, one per nibble, and FFh is an empty one. For scan code 1Eh,
// adding modifiers 8 turns FFh into F8h, and adding 4 then gives 48h; a further set replaces the
// high nibble.
void addHotKey(uint16_t key) {
    uint8_t s = uint8_t(key), k = uint8_t((key >> 8) & 0x0F);
    if (s == 0 || s >= 0x80) return;
    uint8_t e = pc::peekb(hotKeySeg(), hotKeyOff(s));
    e = e == 0xFF ? uint8_t(0xF0 | k) : uint8_t((e & 0x0F) | (k << 4));
    pc::pokeb(hotKeySeg(), hotKeyOff(s), e);
}

void removeHotKey(uint16_t key) {
    uint8_t s = uint8_t(key), k = uint8_t((key >> 8) & 0x0F);
    if (s == 0 || s >= 0x80) return;
    uint8_t e = pc::peekb(hotKeySeg(), hotKeyOff(s));
    // A removed set becomes Fh: 48h without 8 is 4Fh, and without 4 as well it is FFh, empty
    // again.
    if ((e & 0x0F) == k) e = uint8_t(e | 0x0F);
    else if ((e >> 4) == k) e = uint8_t(e | 0xF0);
    pc::pokeb(hotKeySeg(), hotKeyOff(s), e);
}

uint16_t matchHotKey(uint8_t scan) {
    if (scan == 0 || scan >= 0x80) return 0;
    // An E0h prefix counts as both Shift bits, so a prefixed key with Ctrl (4) is looked up as 7.
    uint8_t m = uint8_t((bda::peekLow(BDA(kbdFlags)) & 0x0F) | state.e0Flag);
    uint8_t e = pc::peekb(hotKeySeg(), hotKeyOff(scan));
    if (e == 0xFF) return 0;
    if (m == (e & 0x0F)) return uint16_t(scan | (m << 8));
    if (m == (e >> 4)) return uint16_t(scan | (m << 8));
    return 0;
}

uint8_t takeLastScanByte() {
    // With interrupts on, a byte int09() stored between the read and the clearing would be lost.
    uint16_t flags = pc::irqSave();
    uint8_t s = state.lastScanByte;
    state.lastScanByte = 0;
    pc::irqRestore(flags);
    return s;
}

bool checkHooks() {
    bool ok = true;
    uint16_t cs = pc::codeSegment(), ds = pc::dataSegment();
    // inside a task the table shows the application's vectors only after the exchange
    bool inTask = state.current != nullptr;
    if (inTask) exchangeTaskVectors();
    forEachRecord([&](uint16_t d, uint16_t r) {
        pc::FarPtr v = pc::getVector(uint8_t(pc::peekw(d, pc::at(r, HOOK(interrupt)))));
        if (v.seg != cs && v.seg != ds) ok = false;
    });
    if (inTask) exchangeTaskVectors();
    return ok;
}

// Because each record and its vector trade places, a second call would hook the interrupts again.
// int28() calls this only after checkHooks() succeeds, since otherwise a program hooked in later
// would be cut off.
void restoreHooks() {
    uint16_t flags = pc::irqSave();
    forEachRecord([](uint16_t d, uint16_t r) {
        uint8_t n = uint8_t(pc::peekw(d, pc::at(r, HOOK(interrupt))));
        pc::FarPtr previous{pc::peekw(d, pc::at(r, HOOK(previousOff))),
                            pc::peekw(d, pc::at(r, HOOK(previousSeg)))};
        // the record keeps what it replaced: the kernel's own address
        pc::FarPtr now = pc::getVector(n);
        pc::setVector(n, previous);
        pc::pokew(d, pc::at(r, HOOK(previousOff)), now.off);
        pc::pokew(d, pc::at(r, HOOK(previousSeg)), now.seg);
    });
    pc::irqRestore(flags);
}

}  // namespace kernel
