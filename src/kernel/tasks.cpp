// The kernel's tasks: Start Task on the Private Stack Area, the vector exchange
// around a task, the DOS-busy wait that suspends a task while DOS is busy, the
// timer and DOS-idle hooks that resume it, the Timer Schedule and the deferred
// unload.
#include "kernel/kernel.h"
#include "pc/memory.h"
#include "pc/services.h"

namespace kernel {

namespace {

constexpr uint8_t SWAP_VECTORS[8] = {0x08, 0x09, 0x15, 0x16, 0x1C, 0x28, 0x29, 0x2A};
constexpr uint8_t BREAK_VECTORS[3] = {0x1B, 0x23, 0x24};

bool dosFree() {
    return pc::peekw(state.indosWord.seg, state.indosWord.off) == 0;
}

// A hardware interrupt in service at the master controller (a slave's shows as
// IRQ 2). An AT BIOS calls the keyboard intercept (INT 15h AH=4Fh) with
// interrupts enabled before its end of interrupt, so a tick can come in there: a
// task going on from that tick would run inside the keyboard's interrupt, where
// no key reaches it. The read register goes back to the request register, the
// one a BIOS leaves selected.
bool irqInService() {
    uint16_t flags = pc::irqSave();
    pc::outb(0x20, 0x0B);
    uint8_t isr = pc::inb(0x20);
    pc::outb(0x20, 0x0A);
    pc::irqRestore(flags);
    return isr != 0;
}

// A task may use DOS now: DOS is free and no hardware interrupt is in service.
bool mayGoOn() { return dosFree() && !irqInService(); }

void exchange(uint8_t n, pc::FarPtr& saved) {
    pc::FarPtr v = pc::getVector(n);
    pc::setVector(n, saved);
    saved = v;
}

// The entry runs with interrupts enabled; the kernel's own steps around it do not.
void taskMain(uint16_t trigger) {
#ifdef LV_STACK_PROBE
    pc::stackTaskEnter(state.frame.task->busyBits, state.stackTop, state.frame.top);
#endif
    pc::sti();
    state.frame.task->entry(trigger);
    pc::cli();
}

// The task's entry has returned: its stack is released and the state before it
// comes back.
void finishTask() {
    TaskFrame& f = state.frame;
#ifdef LV_STACK_PROBE
    pc::stackTaskLeave(f.task->busyBits);
#endif
    state.current = f.link;
    if (!f.link) exchangeTaskVectors();
    setKernelState(f.savedState);
    state.stackTop = f.top;
}

// Continues the suspended task with reason r (0 DOS free, 1 budget used up);
// flags f: TF_TIMER from the timer, TF_IDLE from DOS's idle call.
void resume(uint8_t r, uint8_t f) {
    TaskFrame& fr = state.frame;
    setKernelRequests(uint8_t(kernelRequests() & ~KR_IDLE_RESUME));
    fr.flags = f;
    setKernelState(fr.taskState);
    if (!fr.link) exchangeTaskVectors();
    uint16_t elapsed = uint16_t(state.ticksAsked - state.budget);
    uint16_t c = state.savedCountdown > elapsed ? uint16_t(state.savedCountdown - elapsed) : 1;
    setCountdown(c);
    state.reload = c;
    state.resumeReason = r;
    if (pc::taskResume(fr.context)) finishTask();
}

}  // namespace

uint8_t kernelState() { return pc::peekb(pc::codeSegment(), HEADER(kernelState)); }
void setKernelState(uint8_t s) { pc::pokeb(pc::codeSegment(), HEADER(kernelState), s); }
uint8_t kernelRequests() { return pc::peekb(pc::codeSegment(), HEADER(kernelRequests)); }
void setKernelRequests(uint8_t r) { pc::pokeb(pc::codeSegment(), HEADER(kernelRequests), r); }
uint16_t countdown() { return pc::peekw(pc::codeSegment(), HEADER(countdown)); }
void setCountdown(uint16_t c) { pc::pokew(pc::codeSegment(), HEADER(countdown), c); }

void exchangeTaskVectors() {
    uint16_t flags = pc::irqSave();
    if (state.vectorSwap)
        for (int i = 0; i < 8; ++i) exchange(SWAP_VECTORS[i], state.swapSet[i]);
    for (int i = 0; i < 3; ++i) exchange(BREAK_VECTORS[i], state.breakStubs[i]);
    pc::irqRestore(flags);
}

LV_STARTUP_ONLY void prepareVectorSwapSet() {
    state.vectorSwap = 1;
    saveVectorSwapSet();
}

LV_STARTUP_ONLY void saveVectorSwapSet() {
    for (int i = 0; i < 8; ++i) state.swapSet[i] = pc::getVector(SWAP_VECTORS[i]);
}

// Called with interrupts disabled.
void startTask(const Descriptor& d, uint16_t trigger) {
    if (state.stackTop < d.stackSize || uint16_t(state.stackTop - d.stackSize) < state.stackBottom)
        return;
    TaskFrame& f = state.frame;
    uint16_t top = state.stackTop;
    f.top = top;
    state.stackTop = uint16_t(top - d.stackSize);
    f.savedState = kernelState();
    f.flags = d.flags;
    f.task = &d;
    setKernelState(uint8_t(f.savedState | d.busyBits));
    f.link = state.current;
    state.current = &f;
    if (!f.link) exchangeTaskVectors();
    if (pc::taskStart(f.context, top, taskMain, trigger)) finishTask();
}

uint8_t dosBusyWait(uint16_t ticks) {
    if (mayGoOn()) return 0;
    TaskFrame& f = state.frame;
    if (f.flags & TF_IDLE) return 0;
    if (ticks == 0) return 1;
    pc::cli();
    uint16_t c = countdown();
    state.savedCountdown = c;
    state.tickCounter += uint16_t(state.reload - c);
    setCountdown(1);
    state.reload = 1;
    state.budget = ticks;
    state.ticksAsked = ticks;
    if (!f.link) exchangeTaskVectors();
    setKernelRequests(uint8_t(kernelRequests() | KR_IDLE_RESUME));
    // suspended: 82h or 81h, which refuses every start; the state before the task
    // stays in the frame for its end
    f.taskState = kernelState();
    setKernelState(uint8_t(f.taskState | KS_SUSPENDED));
    pc::taskSuspend(f.context);
    // resumed, interrupts still disabled
    uint8_t r = state.resumeReason;
    pc::sti();
    return r;
}

void scheduleTimerTask(uint32_t ticks) {
    uint16_t flags = pc::irqSave();
    state.tickCounter = 0;
    state.target = ticks;
    uint16_t c = ticks < 0x10000u ? uint16_t(ticks) : 0xFFFF;
    if (c == 0) c = 1;
    setCountdown(c);
    state.reload = c;
    state.armed = 1;
    pc::irqRestore(flags);
}

void requestUnload() {
    uint16_t flags = pc::irqSave();
    setKernelRequests(uint8_t(kernelRequests() | KR_UNLOAD));
    pc::irqRestore(flags);
}

// The countdown entry called the previous handler and found the countdown run
// out.
bool int08(pc::Regs&) {
    pc::cli();
    state.tickCounter += state.reload;
    uint8_t ks = kernelState();
    if (ks) {
        setCountdown(1);
        state.reload = 1;
        // a tick inside another hardware interrupt is not counted: the task
        // goes on, either way, only from a tick outside one
        if ((ks & KS_SUSPENDED) && !irqInService()) {
            if (dosFree()) resume(0, TF_TIMER);
            else if (--state.budget == 0) resume(1, TF_TIMER);
        }
        return false;
    }
    uint16_t next;
    bool started = false;
    if (!state.armed) {
        next = 0xFFFF;
    } else if (state.stackTop < state.timer.stackSize ||
               uint16_t(state.stackTop - state.timer.stackSize) < state.stackBottom) {
        next = 1;
    } else if (state.tickCounter >= state.target) {
        state.armed = 0;
        started = true;
        next = 0;
    } else {
        uint32_t missing = state.target - state.tickCounter;
        next = missing > 0xFFFFu ? 0xFFFF : uint16_t(missing);
    }
    setCountdown(next);
    if (started) {
        startTask(state.timer, uint16_t(state.tickCounter));
    } else {
        state.reload = next;
    }
    return false;
}

bool int28(pc::Regs&) {
    uint8_t req = kernelRequests();
    if (!req) return true;
    if (req & KR_IDLE_RESUME) {
        pc::cli();
        // inside a hardware interrupt the request stays for a later idle call or tick
        if (irqInService()) return true;
        if (kernelState() & KS_SUSPENDED) resume(0, TF_IDLE);
        setKernelRequests(uint8_t(kernelRequests() & KR_UNLOAD));
        return true;
    }
    // a program hooked in front since the request (a second copy): putting the
    // vectors back would cut it off, so the unload waits until it is gone
    if (!checkHooks()) return true;
    restoreHooks();
    setKernelRequests(0);
    pc::pokew(pc::codeSegment(), HEADER(marker), resident::MARKER_UNLOADED);
    dos::freeBlock(state.psp);
    return true;
}

}  // namespace kernel
