// The platform layer on a real PC in real mode.  Far memory goes through FS
// (gcc's code never uses it) or ES for string moves; ES is put back at once,
// because gcc's inline string operations rely on ES = DS.
#include "pc/pc.h"

extern "C" {
// crt0
extern uint16_t lv_pspSeg, lv_codeSeg, lv_dataSeg;
extern char __bss_end[];
extern char __resident_code_end[], __resident_data[];
// crt0: moves the resident data down, switches DS to it and keeps the process
[[noreturn]] void lv_keepResident(uint16_t dataEnd, uint16_t paragraphs, uint16_t code);
// stubs.S
extern char lv_stubEntries[];
extern char lv_countdownEntry[], lv_countdownChain[];
void lv_callFar(pc::Regs* r, uint32_t target);
// read by the stubs
pc::Handler lv_slotHandler[pc::HANDLER_SLOTS];
pc::FarPtr lv_slotChain[pc::HANDLER_SLOTS];
uint16_t lv_outMark;
uint8_t lv_finalCall;   // the next far call does not return
}

namespace pc {

// The assembly takes its offsets from asm-offsets.cpp; what it cannot follow is
// a field's width: it moves the registers and the task's stack pointers as words.
static_assert(sizeof(Regs::ax) == 2 && sizeof(Regs::flags) == 2 && sizeof(Task::taskSp) == 2,
              "stubs.S and task.S move these as words");

namespace {

// Moves a far address so that its offset is below 16: string moves use 32-bit
// offsets, and an offset past FFFFh faults in real mode.
inline void normalise(uint16_t& seg, uint16_t& off) {
    seg = uint16_t(seg + (off >> 4));
    off &= 15;
}

inline uint32_t linear(uint16_t seg, uint16_t off) {
    return (uint32_t(seg) << 4) + off;
}

}  // namespace

uint8_t peekb(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(v)
                 : "r"(seg), "r"(uint32_t(off))
                 : "memory");
    return v;
}

uint16_t peekw(uint16_t seg, uint16_t off) {
    uint16_t v;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(v)
                 : "r"(seg), "r"(uint32_t(off))
                 : "memory");
    return v;
}

void pokeb(uint16_t seg, uint16_t off, uint8_t v) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(seg), "r"(uint32_t(off)), "q"(v)
                 : "memory");
}

void pokew(uint16_t seg, uint16_t off, uint16_t v) {
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
                 :
                 : "r"(seg), "r"(uint32_t(off)), "r"(v)
                 : "memory");
}

void farRead(void* dst, uint16_t seg, uint16_t off, uint16_t n) {
    normalise(seg, off);
    uint32_t d = uint32_t(reinterpret_cast<uintptr_t>(dst)), s = off, c = n;
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
                 : "+D"(d), "+S"(s), "+c"(c)
                 : "r"(seg)
                 : "memory");
}

void farWrite(uint16_t seg, uint16_t off, const void* src, uint16_t n) {
    normalise(seg, off);
    uint32_t d = off, s = uint32_t(reinterpret_cast<uintptr_t>(src)), c = n;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
                 : "+D"(d), "+S"(s), "+c"(c)
                 : "r"(seg)
                 : "memory");
}

LV_STARTUP_ONLY void farFill(uint16_t seg, uint16_t off, uint8_t value, uint16_t n) {
    normalise(seg, off);
    uint32_t d = off, c = n;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep stosb\n\tpopw %%es"
                 : "+D"(d), "+c"(c)
                 : "a"(value), "r"(seg)
                 : "memory");
}

void farFillWords(uint16_t seg, uint16_t off, uint16_t value, uint16_t count) {
    normalise(seg, off);
    uint32_t d = off, c = count;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep stosw\n\tpopw %%es"
                 : "+D"(d), "+c"(c)
                 : "a"(value), "r"(seg)
                 : "memory");
}

void farMove(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n) {
    if (n == 0) return;
    normalise(dseg, doff);
    normalise(sseg, soff);
    uint32_t d = doff, s = soff, c = n;
    // a destination above an overlapping source is copied from the end down
    bool down = linear(dseg, doff) > linear(sseg, soff) &&
                linear(dseg, doff) < linear(sseg, soff) + n;
    if (down) {
        d += n - 1;
        s += n - 1;
        asm volatile(
            "pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%es\n\tmovw %w4, %%ds\n\t"
            "std\n\trep movsb\n\tcld\n\tpopw %%es\n\tpopw %%ds"
            : "+D"(d), "+S"(s), "+c"(c)
            : "r"(dseg), "r"(sseg)
            : "memory");
    } else {
        asm volatile(
            "pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%es\n\tmovw %w4, %%ds\n\t"
            "rep movsb\n\tpopw %%es\n\tpopw %%ds"
            : "+D"(d), "+S"(s), "+c"(c)
            : "r"(dseg), "r"(sseg)
            : "memory");
    }
}

uint8_t inb(uint16_t port) {
    uint8_t v;
    asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void outb(uint16_t port, uint8_t v) {
    asm volatile("outb %0, %w1" : : "a"(v), "Nd"(port));
}

void cli() { asm volatile("cli" ::: "memory"); }
void sti() { asm volatile("sti" ::: "memory"); }

uint16_t irqSave() {
    uint32_t f;
    asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(f) : : "memory");
    return uint16_t(f);
}

void irqRestore(uint16_t flags) {
    if (flags & FLAG_IF) sti();
}

FarPtr getVector(uint8_t n) {
    uint16_t f = irqSave();
    FarPtr v{peekw(0, uint16_t(n * 4)), peekw(0, uint16_t(n * 4 + 2))};
    irqRestore(f);
    return v;
}

void setVector(uint8_t n, FarPtr v) {
    uint16_t f = irqSave();
    pokew(0, uint16_t(n * 4), v.off);
    pokew(0, uint16_t(n * 4 + 2), v.seg);
    irqRestore(f);
}

void callHandler(FarPtr h, Regs& r) {
    lv_callFar(&r, (uint32_t(h.seg) << 16) | h.off);
}

#ifdef LV_STACK_PROBE
// PROBE_LAST: the call that ends the program; PROBE_KEY_WAIT: INT 16h waiting.
// One small argument, so that intr's frame stays as LV.EXE has it.
enum : uint8_t { PROBE_OTHER, PROBE_LAST, PROBE_KEY_WAIT };
extern "C" void lv_stackProbeCall(uint8_t what);
#endif

void intr(uint8_t n, Regs& r) {
    // terminate and Keep Process never come back to clear their stack mark
    bool last = n == 0x21 && (r.ah == 0x00 || r.ah == 0x31 || r.ah == 0x4C);
#ifdef LV_STACK_PROBE
    lv_stackProbeCall(last                                    ? PROBE_LAST
                      : n == 0x16 && (r.ah == 0x00 || r.ah == 0x10) ? PROBE_KEY_WAIT
                                                                : PROBE_OTHER);
#endif
    lv_finalCall = last;
    callHandler(getVector(n), r);
    lv_finalCall = 0;
}

uint16_t pspSegment() { return lv_pspSeg; }
uint16_t codeSegment() { return lv_codeSeg; }
uint16_t dataSegment() { return lv_dataSeg; }

void pointTo(Regs& r, uint16_t& seg, uint16_t& off, void* p) {
    seg = lv_dataSeg;
    off = uint16_t(reinterpret_cast<uintptr_t>(p));
    r.buf = p;
}

LV_STARTUP_ONLY LV_STARTUP_ONLY void* dataPointer(uint16_t off) { return reinterpret_cast<void*>(uintptr_t(off)); }

FarPtr handlerEntry(int slot) {
    return FarPtr{uint16_t(reinterpret_cast<uintptr_t>(lv_stubEntries) + slot * 8), lv_codeSeg};
}

LV_STARTUP_ONLY void setHandler(int slot, Handler fn, FarPtr chainTo) {
    uint16_t f = irqSave();
    lv_slotHandler[slot] = fn;
    lv_slotChain[slot] = chainTo;
    irqRestore(f);
}

LV_STARTUP_ONLY FarPtr countdownEntry() {
    return FarPtr{uint16_t(reinterpret_cast<uintptr_t>(lv_countdownEntry)), lv_codeSeg};
}

LV_STARTUP_ONLY void setCountdownHandler(Handler fn, FarPtr chainTo, uint16_t countdown) {
    (void)countdown;   // stubs.S decrements code segment offset 10h, the header's
    uint16_t f = irqSave();
    uint16_t chain = uint16_t(reinterpret_cast<uintptr_t>(lv_countdownChain));
    pokew(lv_codeSeg, chain, chainTo.off);
    pokew(lv_codeSeg, uint16_t(chain + 2), chainTo.seg);
    lv_slotHandler[HANDLER_SLOTS - 1] = fn;
    lv_slotChain[HANDLER_SLOTS - 1] = chainTo;
    irqRestore(f);
}

namespace {
uint16_t residentDataSegment() {
    uint16_t codeBytes = uint16_t(reinterpret_cast<uintptr_t>(__resident_code_end));
    uint16_t dataStart = uint16_t(reinterpret_cast<uintptr_t>(__resident_data));
    return uint16_t(lv_codeSeg + (codeBytes - dataStart) / 16);
}
}  // namespace

LV_STARTUP_ONLY uint16_t residentParagraphs(uint16_t dataEnd) {
    return uint16_t(residentDataSegment() - lv_pspSeg + (uint32_t(dataEnd) + 15) / 16);
}

LV_STARTUP_ONLY void keepResident(uint16_t dataEnd, uint8_t code) {
    lv_keepResident(dataEnd, residentParagraphs(dataEnd), code);
}

LV_STARTUP_ONLY uint16_t zeroedAreaEnd() {
    return uint16_t(reinterpret_cast<uintptr_t>(__bss_end));
}

}  // namespace pc
