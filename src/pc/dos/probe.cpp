// The stack probe of the LVPROBE build: the start-up stack and the stub stack
// are filled at start (runOnStack), and STACK.TXT reports at exit how deep each
// was used, with the size of one interrupt stub frame and the kernel's tasks.
// With LVPROBE=CLOBBER in the environment it instead fills everything below SP
// at every outgoing call and every timer tick: any read below SP then shows.
// LVPROBE=LIVEFILL is an experiment: the 96 bytes 40h to A0h below the start-up
// SP are filled at the first wait for a key, while frames live there.
#include "pc/pc.h"
#include "pc/services.h"

extern "C" {
extern char __alloc_end[];   // the start-up stack's bottom
extern char lv_stubStack[], lv_stubStackTop[];
uint16_t lv_probeCallSp;   // the lowest SP pc::intr ran on
uint8_t lv_probeClobber;
}

namespace pc {

namespace {

// the last slot belongs to the countdown entry of the kernel's timer hook
constexpr int PROBE_SLOT = HANDLER_SLOTS - 2;
constexpr uint8_t PROBE_VECTOR = 0x66;   // a user vector, put back at once
constexpr uint8_t TIMER_VECTOR = 0x1C;

struct TaskFigure {
    uint16_t bottom, top, depth, runs;
    uint8_t live;
};

struct Probe {
    uint16_t top;            // the start-up stack's top
    uint16_t nestedFrame;    // one stub frame and an empty handler, same stack
    uint16_t foreignFrame;   // what an interrupt leaves on a foreign stack
    uint16_t foreignStub;    // and what it uses of the stub stack
    uint16_t callFills, tickFills;   // clobber mode: how often it filled
    uint8_t liveFill;                // LIVEFILL: 1 asked, 2 done
    uint16_t liveSp;                 // SP at the live fill
    uint8_t liveBytes[96];           // what the fill overwrote
    uint8_t done;            // STACK.TXT written (or being written)
    FarPtr oldTimer;
    TaskFigure task[STACK_TASK_KINDS];
    uint8_t foreign[160];    // a stack with another segment for the stub
    char text[768];
};
Probe probe;

uint16_t bottom() { return uint16_t(reinterpret_cast<uintptr_t>(__alloc_end)); }
uint16_t offsetOf(const void* p) { return uint16_t(reinterpret_cast<uintptr_t>(p)); }

uint16_t currentSp() {
    uint16_t sp;
    asm volatile("movw %%sp, %0" : "=r"(sp));
    return sp;
}

bool emptyHandler(Regs&) { return false; }

bool tickHandler(Regs&) {
    // nested on the start-up stack: all of it below this frame is free
    if (!probe.done && currentSp() > bottom()) {
        stackFill(bottom());
        ++probe.tickFills;
    }
    return true;
}

// How many bytes one interrupt takes: through the stub into an empty handler,
// once on the engine's stack (nested) and once from a foreign stack.
LV_STARTUP_ONLY void measureInterruptFrames() {
    FarPtr old = getVector(PROBE_VECTOR);
    setHandler(PROBE_SLOT, emptyHandler, old);
    setVector(PROBE_VECTOR, handlerEntry(PROBE_SLOT));

    stackFill(bottom());
    uint16_t sp;
    asm volatile("movw %%sp, %0\n\tint $0x66" : "=r"(sp) : : "memory", "cc");
    probe.nestedFrame = uint16_t(sp - stackLowWater(bottom(), sp));

    // SS one paragraph above DS, so that the stub sees a foreign stack
    uint16_t ftop = uint16_t(offsetOf(probe.foreign) + sizeof probe.foreign);
    __builtin_memset(probe.foreign, STACK_PATTERN, sizeof probe.foreign);
    __builtin_memset(lv_stubStack, STACK_PATTERN, uint16_t(lv_stubStackTop - lv_stubStack));
    uint16_t fss = uint16_t(dataSegment() + 1), fsp = uint16_t(ftop - 16);
    asm volatile(
        "cli\n\t"
        "movw %%sp, %%cx\n\t"
        "movw %w0, %%ss\n\t"
        "movw %w1, %%sp\n\t"
        "int $0x66\n\t"
        "cli\n\t"
        "movw %%ds, %%ax\n\t"
        "movw %%ax, %%ss\n\t"
        "movw %%cx, %%sp\n\t"
        "sti"
        :
        : "r"(fss), "r"(fsp)
        : "ax", "cx", "memory", "cc");
    probe.foreignFrame = uint16_t(ftop - stackLowWater(offsetOf(probe.foreign), ftop));
    uint16_t stubTop = offsetOf(lv_stubStackTop);
    probe.foreignStub = uint16_t(stubTop - stackLowWater(offsetOf(lv_stubStack), stubTop));

    setVector(PROBE_VECTOR, old);
    setHandler(PROBE_SLOT, nullptr, FarPtr{0, 0});
    // the run's own use of the stub stack starts from here
    __builtin_memset(lv_stubStack, STACK_PATTERN, uint16_t(lv_stubStackTop - lv_stubStack));
}

bool envHas(const char* want) {
    uint16_t env = peekw(pspSegment(), 0x2C);
    if (env == 0) return false;
    uint16_t i = 0;
    while (i < 0x8000 && peekb(env, i)) {
        uint16_t j = 0;
        while (want[j] && peekb(env, uint16_t(i + j)) == uint8_t(want[j])) ++j;
        if (!want[j] && peekb(env, uint16_t(i + j)) == 0) return true;
        while (peekb(env, i)) ++i;
        ++i;
    }
    return false;
}

// ---- STACK.TXT ----------------------------------------------------------------

struct Out {
    uint16_t n;
    void str(const char* s) {
        while (*s && n < sizeof probe.text) probe.text[n++] = *s++;
    }
    void hex(uint16_t v) {
        char b[5];
        for (int i = 3; i >= 0; --i, v = uint16_t(v >> 4)) b[i] = "0123456789ABCDEF"[v & 15];
        b[4] = 0;
        str(b);
    }
    void dec(uint16_t v) {
        char b[6];
        int i = 5;
        b[i] = 0;
        do {
            b[--i] = char('0' + v % 10);
            v = uint16_t(v / 10);
        } while (v);
        str(b + i);
    }
};

void writeText(const char* name, uint16_t n) {
    uint16_t saved = lastDosError;
    uint16_t h = dos::create(name, 0);
    if (h != 0xFFFF) {
        dos::write(h, probe.text, n);
        dos::close(h);
    }
    lastDosError = saved;
}

__attribute__((noinline)) void report() {
    probe.done = 1;
    uint16_t exitSp = currentSp();
    uint16_t low = stackLowWater(bottom(), probe.top);
    uint16_t stubBottom = offsetOf(lv_stubStack), stubTop = offsetOf(lv_stubStackTop);
    uint16_t stubLow = stackLowWater(stubBottom, stubTop);
    for (TaskFigure& t : probe.task)
        if (t.live) {
            uint16_t d = uint16_t(t.top - stackLowWater(t.bottom, t.top));
            if (d > t.depth) t.depth = d;
        }
    if (lv_probeClobber) setVector(TIMER_VECTOR, probe.oldTimer);

    Out o{0};
    if (lv_probeClobber) {
        o.str("mode clobber call-fills=");
        o.dec(probe.callFills);
        o.str(" tick-fills=");
        o.dec(probe.tickFills);
        o.str("\r\n");
    } else {
        o.str("mode fill\r\n");
    }
    o.str("startup top=");
    o.hex(probe.top);
    o.str(" bottom=");
    o.hex(bottom());
    o.str(" low=");
    o.hex(low);
    o.str(" depth=");
    o.dec(uint16_t(probe.top - low));
    o.str(" exit-sp=");
    o.hex(exitSp);
    o.str(" call-sp=");
    o.hex(lv_probeCallSp);
    o.str("\r\nstub top=");
    o.hex(stubTop);
    o.str(" bottom=");
    o.hex(stubBottom);
    o.str(" low=");
    o.hex(stubLow);
    o.str(" depth=");
    o.dec(uint16_t(stubTop - stubLow));
    o.str("\r\nnested-frame bytes=");
    o.dec(probe.nestedFrame);
    o.str("\r\nforeign-frame interrupted=");
    o.dec(probe.foreignFrame);
    o.str(" stub=");
    o.dec(probe.foreignStub);
    o.str("\r\n");
    for (int k = 0; k < STACK_TASK_KINDS; ++k) {
        const TaskFigure& t = probe.task[k];
        if (!t.runs) continue;
        o.str("task kind=");
        o.dec(uint16_t(k));
        o.str(" runs=");
        o.dec(t.runs);
        o.str(" top=");
        o.hex(t.top);
        o.str(" bottom=");
        o.hex(t.bottom);
        o.str(" depth=");
        o.dec(t.depth);
        o.str("\r\n");
    }
    writeText("STACK.TXT", o.n);
}

// LIVE.TXT at once: the run may not reach its end.
void writeLive() {
    Out o{0};
    o.str("livefill sp=");
    o.hex(probe.liveSp);
    o.str(" from=");
    o.hex(uint16_t(probe.top - 0xA0));
    o.str(" words=");
    for (int i = 0; i < 96; i += 2) {
        o.hex(uint16_t(probe.liveBytes[i] | probe.liveBytes[i + 1] << 8));
        o.str(i + 2 < 96 ? "," : "\r\n");
    }
    writeText("LIVE.TXT", o.n);
}

}  // namespace

void stackTaskEnter(uint8_t kind, uint16_t bottom, uint16_t top) {
    if (kind >= STACK_TASK_KINDS) return;
    TaskFigure& t = probe.task[kind];
    t.bottom = bottom;
    t.top = top;
    t.live = 1;
    ++t.runs;
    stackFill(bottom);
}

void stackTaskLeave(uint8_t kind) {
    if (kind >= STACK_TASK_KINDS || !probe.task[kind].live) return;
    TaskFigure& t = probe.task[kind];
    uint16_t d = uint16_t(t.top - stackLowWater(t.bottom, t.top));
    if (d > t.depth) t.depth = d;
    t.live = 0;
}

void stackReport() {
    uint8_t was = probe.done;
    report();
    probe.done = was;
}

}  // namespace pc

// runOnStack, on the new stack before it fills it: the figures that need the
// stack still unused.
extern "C" LV_STARTUP_ONLY void lv_stackProbeStart(uint16_t top) {
    using namespace pc;
    probe.top = top;
    lv_probeCallSp = top;
    measureInterruptFrames();
    if (envHas("LVPROBE=LIVEFILL")) probe.liveFill = 1;
    if (envHas("LVPROBE=CLOBBER")) {
        lv_probeClobber = 1;
        probe.oldTimer = getVector(TIMER_VECTOR);
        setHandler(PROBE_SLOT, tickHandler, probe.oldTimer);
        setVector(TIMER_VECTOR, handlerEntry(PROBE_SLOT));
    }
}

// pc::intr, before every call out (its frame is gone before the call goes
// deeper). The call that ends the program writes STACK.TXT.
// what: 1 for the call that ends the program, 2 for INT 16h waiting for a key
extern "C" void lv_stackProbeCall(uint8_t what) {
    using namespace pc;
    if (probe.done) return;
    bool last = what == 1;
    if (probe.liveFill == 1 && what == 2) {
        probe.liveFill = 2;
        probe.liveSp = currentSp();
        char* from = reinterpret_cast<char*>(uintptr_t(probe.top - 0xA0));
        __builtin_memcpy(probe.liveBytes, from, 96);
        writeLive();
        __builtin_memset(from, STACK_PATTERN, 96);
    }
    if (last) {
        report();
        return;
    }
    // the caller's SP: above our saved EBP and return address
    uint16_t sp = uint16_t(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + 8);
    if (sp < lv_probeCallSp) lv_probeCallSp = sp;
    if (lv_probeClobber) {
        stackFill(bottom());
        ++probe.callFills;
    }
}
