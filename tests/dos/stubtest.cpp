// STUBTEST.EXE: the real-mode platform layer in a real DOS. Writes
// "STUBTEST OK ..." or the first failure into STUBTEST.TXT; exit code 0 or 1.
#include "pc/pc.h"
#include "pc/services.h"
#include "resident/report.h"

extern "C" {
// Returns 0 when the registers survived the wait; testTimer takes any other value as a failure.
uint16_t st_spinForeign(uint16_t ss, uint16_t sp, uint16_t ticks);
void st_fakeDos();
extern uint16_t st_dataSeg;
extern uint16_t st_fakeSs, st_fakeSp;
extern char lv_stubStackTop[];
}

namespace {

struct State {
    uint8_t vectors[1024];
    // Incremented before it is stored, so a 0 left in seenAt means that handler never ran.
    uint16_t seq;           // order in which the chained handlers ran
    uint16_t seenAt[3];
    pc::Regs seen;          // what the INT 61h handler got
    uint16_t liveFlags61;      // the flags the INT 61h handler ran with
    uint16_t ticks08, ticks1C;
    // Lowest and highest offset of the handler's scratch array. Setting ticks1C to 0 is enough to
    // start a new range.
    uint16_t lowSp1C, highSp1C;   // stack range the INT 1Ch handler ran in
};
State st;

rt::Report<200> report;

void put(const char* s) { report.put(s); }

void putHex(uint16_t v) {
    report.putc(' ');
    report.hex(v);
}

[[noreturn]] void finish(bool ok) {
    put(ok ? "\r\n" : " FAILED\r\n");
    report.writeTo("STUBTEST.TXT");
    dos::terminate(ok ? 0 : 1);
}

void check(bool cond, const char* what) {
    if (!cond) {
        put("STUBTEST ");
        put(what);
        finish(false);
    }
}

// Keeps the low 16 bits, the offset within the segment. Offsets of stack objects can thus be
// compared with each other and with lv_stubStackTop.
uint16_t nearOff(const void* p) { return uint16_t(reinterpret_cast<uintptr_t>(p)); }

// INT 61h: record what came in, hand back changed registers and status flags.
uint16_t liveFlags() {
    uint32_t f;
    asm volatile("pushfl\n\tpopl %0" : "=r"(f));
    return uint16_t(f);
}

// Copies the registers before changing any, so the test can compare what arrived with what it
// sent. Returning false ends the chain here, which is why slot 0 can have 0:0 as its next handler.
bool onInt61(pc::Regs& r) {
    st.seen = r;
    st.liveFlags61 = liveFlags();
    r.ax = 0xABCD;
    r.si = 0x0F0F;
    r.bp = 0x0BAD;
    r.es = 0x4321;
    // CF taken from bx's request; ZF the other way; TF, IF and DF must not leak
    r.flags = (r.bx & 1) ? uint16_t(pc::FLAG_CF | 0x0700) : uint16_t(pc::FLAG_ZF | 0x0700);
    return false;
}

// INT 62h: slot 1 chains to slot 2 with the registers it changed.
bool onInt62First(pc::Regs& r) {
    st.seenAt[0] = ++st.seq;
    r.bx = uint16_t(r.bx + 1);
    return true;
}
bool onInt62Second(pc::Regs& r) {
    st.seenAt[1] = ++st.seq;
    // Depends on the bx changed by the first handler: 20 becomes 21 there, so cx must come back as
    // 42. A stale bx would give 40.
    r.cx = uint16_t(r.bx * 2);
    r.flags |= pc::FLAG_CF;
    return false;
}

// Must return true: the old handler behind it advances the BIOS tick count, and testTimer's loop
// waits on that count.
bool onTimer(pc::Regs&) {
    ++st.ticks08;
    return true;
}

// Uses a good deal of stack, so that running on the interrupted one would show.
bool onUserTick(pc::Regs&) {
    // Volatile, so that the writes really reach the stack. 300 bytes is more than the 160 that
    // testTimer leaves unchecked at the top of the foreign stack.
    volatile uint8_t scratch[300];
    for (uint16_t i = 0; i < sizeof scratch; ++i) scratch[i] = uint8_t(i);
    uint16_t sp = nearOff(const_cast<uint8_t*>(&scratch[0]));
    if (st.ticks1C == 0 || sp < st.lowSp1C) st.lowSp1C = sp;
    if (st.ticks1C == 0 || sp > st.highSp1C) st.highSp1C = sp;
    ++st.ticks1C;
    return true;
}

uint16_t biosTicks() { return pc::peekw(0x40, 0x6C); }

void testSoftwareInterrupt() {
    pc::setHandler(0, onInt61, pc::FarPtr{0, 0});
    pc::setVector(0x61, pc::handlerEntry(0));
    // Pass 0 sends bx = 2222h and expects ZF back, pass 1 sends 2223h and expects CF, so both
    // flags are seen set and clear.
    for (uint16_t carry = 0; carry < 2; ++carry) {
        pc::Regs r = {};
        r.ax = 0x1111;
        r.bx = uint16_t(0x2222 | carry);
        r.cx = 0x3333;
        r.dx = 0x4444;
        r.si = 0x5555;
        r.di = 0x6666;
        r.bp = 0x7777;
        r.ds = pc::dataSegment();
        r.es = 0x1234;
        pc::intr(0x61, r);
        const pc::Regs& s = st.seen;
        check(s.ax == 0x1111 && s.bx == uint16_t(0x2222 | carry) && s.cx == 0x3333 &&
                  s.dx == 0x4444 && s.si == 0x5555 && s.di == 0x6666 && s.bp == 0x7777,
              "INT 61h handler saw wrong registers");
        check(s.ds == pc::dataSegment() && s.es == 0x1234, "INT 61h handler saw wrong DS/ES");
        // Two sets of flags: s.flags are those of the interrupted code, with interrupts on; the
        // live ones are the handler's own, where IF and DF must be clear.
        check((s.flags & pc::FLAG_IF) && !(st.liveFlags61 & (pc::FLAG_IF | pc::FLAG_DF)),
              "INT 61h: wrong interrupted or live flags");
        check(r.ax == 0xABCD && r.si == 0x0F0F && r.bp == 0x0BAD && r.es == 0x4321,
              "changed registers did not come back");
        check(r.bx == uint16_t(0x2222 | carry) && r.cx == 0x3333 && r.dx == 0x4444 &&
                  r.di == 0x6666 && r.ds == pc::dataSegment(),
              "unchanged registers did not survive");
        if (carry)
            check((r.flags & pc::FLAG_CF) && !(r.flags & pc::FLAG_ZF), "CF set / ZF clear lost");
        else
            check(!(r.flags & pc::FLAG_CF) && (r.flags & pc::FLAG_ZF), "ZF set / CF clear lost");
        // The CPU's flags now, not those in r: the 0700h the handler returned must not have
        // reached the running code.
        uint16_t f = liveFlags();
        check((f & pc::FLAG_IF) && !(f & (pc::FLAG_DF | 0x0100)), "handler's IF/DF/TF leaked");
    }
}

void testChaining() {
    // Slot 1 names slot 2's entry as its next handler. The vector is set last, when both slots are
    // filled.
    pc::setHandler(1, onInt62First, pc::handlerEntry(2));
    pc::setHandler(2, onInt62Second, pc::FarPtr{0, 0});
    pc::setVector(0x62, pc::handlerEntry(1));
    pc::Regs r = {};
    r.bx = 20;
    r.cx = 1;
    pc::intr(0x62, r);
    check(st.seenAt[0] == 1 && st.seenAt[1] == 2, "chained handlers did not both run in order");
    check(r.bx == 21 && r.cx == 42 && (r.flags & pc::FLAG_CF), "chained registers lost");
}

void testTimer() {
    // Read before the hooks go in, as they serve both as chain targets and as the values to
    // restore at the end.
    pc::FarPtr old08 = pc::getVector(0x08), old1C = pc::getVector(0x1C);
    pc::setHandler(3, onTimer, old08);
    pc::setHandler(4, onUserTick, old1C);
    // Interrupts stay off across both changes, so no tick can find only one of the two hooks in
    // place.
    uint16_t f = pc::irqSave();
    pc::setVector(0x08, pc::handlerEntry(3));
    pc::setVector(0x1C, pc::handlerEntry(4));
    pc::irqRestore(f);

    // on the engine's own stack, while calling DOS
    uint16_t start = biosTicks();
    // The 16-bit difference stays right when the count wraps: from FFFCh to 0005h is 9.
    while (uint16_t(biosTicks() - start) < 9) {
        pc::Regs r = {};
        r.ah = 0x2C;
        pc::intr(0x21, r);
        dos::version();
    }
    check(st.ticks08 >= 8 && st.ticks08 <= 11, "INT 08h hook missed ticks");
    check(st.ticks1C >= 8 && st.ticks1C <= 11, "INT 1Ch hook missed ticks");

    // on a foreign stack (an alias of our own memory), DS = 0040h
    uint16_t fseg = uint16_t(pc::dataSegment() + 0x0E00);
    // A known pattern over the whole foreign stack; any byte changed below its top 160 shows that
    // a handler ran there.
    pc::farFill(fseg, 0, 0xA5, 0x1000);
    st.ticks1C = 0;
    uint16_t lost = st_spinForeign(fseg, 0x1000, 4);
    check(lost == 0, "registers did not survive interrupts on a foreign stack");
    check(st.ticks1C >= 3, "no ticks on a foreign stack");
    for (uint16_t i = 0; i < 0x1000 - 160; ++i)
        check(pc::peekb(fseg, i) == 0xA5, "handler ran on the interrupted stack");
    uint16_t top = nearOff(lv_stubStackTop);
    // The range checked is the 2048 bytes below lv_stubStackTop.
    check(st.highSp1C < top && st.lowSp1C > top - 2048, "foreign-stack handler not on the stub stack");

    // inside an outgoing call that moved to its own stack: below the caller
    st_fakeSs = fseg;
    st_fakeSp = 0x0800;
    // The vector points straight at the assembly routine, not at a handler slot, so INT 64h enters
    // it as a call to DOS would enter DOS.
    pc::setVector(0x64, pc::FarPtr{nearOff(reinterpret_cast<void*>(st_fakeDos)), pc::codeSegment()});
    st.ticks1C = 0;
    // Only its address matters: it marks where this frame lies, and a handler running below the
    // caller must have lower offsets.
    uint8_t marker;
    pc::Regs r = {};
    pc::intr(0x64, r);
    check(st.ticks1C >= 1, "no ticks during the outgoing call");
    check(st.highSp1C < nearOff(&marker) - 200, "handler overlapped the caller's frame");
    check(st.highSp1C > top || st.lowSp1C < top - 2048, "handler did not use the caller's stack");

    f = pc::irqSave();
    pc::setVector(0x08, old08);
    pc::setVector(0x1C, old1C);
    pc::irqRestore(f);
}

void testFarMemory() {
    static uint8_t buf[64];
    uint16_t seg = uint16_t(pc::dataSegment() + 0x0E00);
    for (uint8_t i = 0; i < 32; ++i) buf[i] = i;
    pc::farWrite(seg, 0x10, buf, 32);
    // Source 10h-2Fh and target 14h-33h overlap, so the copy must run from the end; from the start
    // it would repeat the first four bytes. The next move needs the opposite direction.
    pc::farMove(seg, 0x14, seg, 0x10, 32);     // up, overlapping
    pc::farMove(seg, 0x12, seg, 0x14, 32);     // down, overlapping
    pc::farRead(buf, seg, 0x12, 32);
    for (uint8_t i = 0; i < 32; ++i) check(buf[i] == i, "overlapping farMove");
    // Fills 100h-105h, and the byte fill starts right after at 106h, so a wrong count or unit
    // shows at the border.
    pc::farFillWords(seg, 0x100, 0x1E41, 3);
    pc::farFill(seg, 0x106, 0x7F, 1);
    check(pc::peekw(seg, 0x102) == 0x1E41 && pc::peekb(seg, 0x104) == 0x41 &&
              pc::peekb(seg, 0x106) == 0x7F,
          "farFill/farFillWords");
    // a far address given with a large offset reaches the same bytes
    check(pc::peekw(uint16_t(seg - 0x10), 0x102 + 0x100) == 0x1E41, "segment arithmetic");
}

}  // namespace

extern "C" void lv_main() {
    pc::farRead(st.vectors, 0, 0, sizeof st.vectors);
    pc::pokew(pc::codeSegment(), nearOff(&st_dataSeg), pc::dataSegment());
    // the marker stays clear until the engine goes resident; "LVRS" and the version follow it
    check(pc::peekw(pc::codeSegment(), 0) == 0 && pc::peekb(pc::codeSegment(), 2) == 'L' &&
              pc::peekb(pc::codeSegment(), 5) == 'S' && pc::peekw(pc::codeSegment(), 6) == 109,
          "Resident Header not at the start of the code");
    check(pc::codeSegment() == pc::pspSegment() + 0x10, "code segment is not PSP + 10h");
    check(pc::peekw(pc::codeSegment(), 0x0A) == pc::dataSegment(), "data segment not in the header");
    testFarMemory();
    testSoftwareInterrupt();
    testChaining();
    testTimer();
    uint16_t f = pc::irqSave();
    pc::farWrite(0, 0x61 * 4, st.vectors + 0x61 * 4, 4);
    pc::farWrite(0, 0x62 * 4, st.vectors + 0x62 * 4, 4);
    pc::farWrite(0, 0x64 * 4, st.vectors + 0x64 * 4, 4);
    pc::irqRestore(f);
    static uint8_t now[1024];
    pc::farRead(now, 0, 0, sizeof now);
    for (uint16_t i = 0; i < sizeof now; ++i) {
        if (now[i] != st.vectors[i]) {
            put("STUBTEST vector table differs at");
            putHex(i);
            finish(false);
        }
    }
    put("STUBTEST OK ticks");
    putHex(st.ticks08);
    finish(true);
}
