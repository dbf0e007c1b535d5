// TASKTEST.EXE: the task switch in a real DOS. INT 08h starts a task on a stack of
// its own; the task suspends itself and is resumed alternately at INT 28h (issued
// by an assembly "application" on a foreign stack, once by the engine itself on
// its own stack) and at a later tick, until it ends. Writes "TASKTEST OK ..." or
// the first failure into TASKTEST.TXT; exit code 0 or 1.
#include "pc/pc.h"
#include "pc/services.h"
#include "resident/report.h"

extern "C" {
uint16_t tt_app(uint16_t ss, uint16_t maxRounds);
uint16_t tt_guard(void (*fn)(), uint32_t salt);
extern uint16_t tt_dataSeg;
extern uint8_t tt_stop;
extern uint16_t tt_roundsDone;
}

namespace {

// What the task waits for at each of its suspensions, in order.
enum Want : uint8_t { WANT_NONE, WANT_TICK, WANT_APP_IDLE, WANT_ENGINE_IDLE };
constexpr Want SCHEDULE[] = {WANT_APP_IDLE, WANT_TICK, WANT_APP_IDLE, WANT_ENGINE_IDLE,
                             WANT_TICK, WANT_APP_IDLE};
constexpr uint16_t LAPS = sizeof SCHEDULE;
constexpr uint16_t TASK_STACK = 2048;

alignas(16) uint8_t taskStack[TASK_STACK];
pc::Task task;

struct State {
    uint8_t vectors[1024];
    const char* failure;        // first failure seen inside a handler or the task
    uint16_t failMask;
    bool armed, started, ended, engineCall, startNext, lastResult;
    Want want, resumedBy;
    uint16_t laps;              // suspensions the task came back from
    uint16_t ticks, nested, resumes08, resumesApp, resumesEngine, switches;
    uint16_t resumerSps[4];
    uint16_t resumerSpCount;
};
State st;

rt::Report<240> report;

void put(const char* s) { report.put(s); }

void putHex(uint16_t v) {
    report.putc(' ');
    report.hex(v);
}

[[noreturn]] void finish(bool ok) {
    put(ok ? "\r\n" : " FAILED\r\n");
    report.writeTo("TASKTEST.TXT");
    dos::terminate(ok ? 0 : 1);
}

void restoreVectors() {
    uint16_t f = pc::irqSave();
    pc::farWrite(0, 0x08 * 4, st.vectors + 0x08 * 4, 4);
    pc::farWrite(0, 0x28 * 4, st.vectors + 0x28 * 4, 4);
    pc::irqRestore(f);
}

void check(bool cond, const char* what) {
    if (!cond) {
        restoreVectors();
        put("TASKTEST ");
        put(what);
        finish(false);
    }
}

// Inside handlers and the task: remember the first failure for lv_main.
void note(bool cond, const char* what, uint16_t mask = 0) {
    if (!cond && !st.failure) {
        st.failure = what;
        st.failMask = mask;
    }
}

void checkNoFailure() {
    if (st.failure) {
        restoreVectors();
        put("TASKTEST ");
        put(st.failure);
        put(", mask");
        putHex(st.failMask);
        finish(false);
    }
}

uint16_t nearOff(const void* p) { return uint16_t(reinterpret_cast<uintptr_t>(p)); }
bool onTaskStack(const void* p) {
    return nearOff(p) >= nearOff(taskStack) && nearOff(p) < nearOff(taskStack) + TASK_STACK;
}
uint16_t biosTicks() { return pc::peekw(0x40, 0x6C); }

void suspendHere() { pc::taskSuspend(task); }

void taskEntry(uint16_t arg) {
    volatile uint8_t local[32];
    for (uint16_t i = 0; i < sizeof local; ++i) local[i] = uint8_t(arg * 3 + i * 5);
    uint16_t counter = 0;
    note(onTaskStack(const_cast<uint8_t*>(&local[0])), "task not on its own stack");
    for (uint16_t lap = 0; lap < LAPS; ++lap) {
        st.want = SCHEDULE[lap];
        pc::cli();
        uint16_t mask = tt_guard(suspendHere, 0x7A5A0000u + lap);
        note(mask == 0, "task's registers or flags changed across its suspension", mask);
        note(st.resumedBy == SCHEDULE[lap], "task resumed by the wrong event");
        note(counter == lap, "task's counter changed");
        for (uint16_t i = 0; i < sizeof local; ++i)
            note(local[i] == uint8_t(arg * 3 + i * 5), "task's local array changed");
        ++counter;
        ++st.laps;
        if (st.resumedBy != WANT_TICK) {
            // interrupts on: a tick arrives on the task's stack
            uint16_t before = st.nested, t0 = biosTicks();
            pc::sti();
            for (uint32_t n = 0; biosTicks() == t0 && n < 50000000u; ++n) {
            }
            pc::cli();
            note(st.nested > before, "no tick arrived while the task ran");
        }
    }
    st.want = WANT_NONE;
}

void switchNow() {
    st.lastResult = st.startNext ? pc::taskStart(task, nearOff(taskStack) + TASK_STACK, taskEntry, 0x2A)
                                 : pc::taskResume(task);
}

// Starts or resumes the task from a handler and checks what came back.
void switchTask(bool start, Want by) {
    st.startNext = start;
    st.resumedBy = by;
    uint16_t mask = tt_guard(switchNow, 0x31C70000u + st.switches++);
    note(mask == 0, "resumer's registers or flags changed across the switch", mask);
    uint16_t sp = task.resumerSp, i = 0;
    while (i < st.resumerSpCount && st.resumerSps[i] != sp) ++i;
    if (i == st.resumerSpCount && i < 4) st.resumerSps[st.resumerSpCount++] = sp;
    if (st.lastResult) {
        note(task.state == pc::TASK_IDLE && st.laps == LAPS, "task ended early or not idle");
        st.ended = true;
        tt_stop = 1;
    } else {
        note(task.state == pc::TASK_SUSPENDED, "task not suspended after the switch");
        if (st.want == WANT_ENGINE_IDLE) tt_stop = 1;
    }
}

bool onTimer(pc::Regs&) {
    ++st.ticks;
    uint8_t here;
    if (task.state == pc::TASK_RUNNING) {
        ++st.nested;
        note(onTaskStack(&here), "nested tick not on the task's stack");
    } else if (task.state == pc::TASK_IDLE && st.armed && !st.started) {
        st.started = true;
        switchTask(true, WANT_NONE);
    } else if (task.state == pc::TASK_SUSPENDED && st.want == WANT_TICK) {
        ++st.resumes08;
        switchTask(false, WANT_TICK);
    }
    return true;
}

bool onIdle(pc::Regs&) {
    Want by = st.engineCall ? WANT_ENGINE_IDLE : WANT_APP_IDLE;
    if (task.state == pc::TASK_SUSPENDED && st.want == by) {
        ++(st.engineCall ? st.resumesEngine : st.resumesApp);
        switchTask(false, by);
    }
    return true;
}

// The application's segment: 64 KB past the data segment, inside our block.
void runApp(uint16_t seg, const char* phase) {
    tt_stop = 0;
    uint16_t code = tt_app(seg, 300);
    if (code != 0) {
        restoreVectors();
        put("TASKTEST application check");
        putHex(code);
        put(" failed in round");
        putHex(tt_roundsDone);
        put(" of phase ");
        put(phase);
        finish(false);
    }
    checkNoFailure();
}

}  // namespace

extern "C" void lv_main() {
    pc::farRead(st.vectors, 0, 0, sizeof st.vectors);
    pc::pokew(pc::codeSegment(), nearOff(&tt_dataSeg), pc::dataSegment());
    uint16_t appSeg = uint16_t(pc::dataSegment() + 0x1000);
    check(pc::peekw(pc::pspSegment(), 2) > appSeg + 0x200, "not enough memory for the application");
    for (uint16_t i = 0; i < 0x1100; i += 2) pc::pokew(appSeg, i, uint16_t(i ^ 0x5A5A));

    pc::setHandler(0, onTimer, pc::getVector(0x08));
    pc::setHandler(1, onIdle, pc::getVector(0x28));
    uint16_t f = pc::irqSave();
    pc::setVector(0x08, pc::handlerEntry(0));
    pc::setVector(0x28, pc::handlerEntry(1));
    st.armed = true;
    pc::irqRestore(f);

    // started at a tick; resumed by the application's INT 28h and by ticks
    runApp(appSeg, "A");
    uint16_t roundsA = tt_roundsDone;
    check(st.started && task.state == pc::TASK_SUSPENDED && st.want == WANT_ENGINE_IDLE,
          "task did not reach its wait for the engine's INT 28h");
    // resumed from the engine's own stack
    st.engineCall = true;
    pc::Regs r = {};
    pc::intr(0x28, r);
    st.engineCall = false;
    checkNoFailure();
    check(st.resumesEngine == 1 && st.want == WANT_TICK, "the engine's INT 28h did not resume the task");
    // the rest, until the task ends
    runApp(appSeg, "C");
    check(st.ended && task.state == pc::TASK_IDLE, "task did not end");
    check(st.resumes08 == 2 && st.resumesApp == 3, "wrong number of resumptions");
    check(st.nested >= 4, "too few ticks on the task's stack");
    check(st.resumerSpCount >= 2, "every resumption came from the same stack");

    restoreVectors();
    static uint8_t now[1024];
    pc::farRead(now, 0, 0, sizeof now);
    for (uint16_t i = 0; i < sizeof now; ++i) {
        if (now[i] != st.vectors[i]) {
            put("TASKTEST vector table differs at");
            putHex(i);
            finish(false);
        }
    }
    put("TASKTEST OK rounds");
    putHex(roundsA);
    putHex(tt_roundsDone);
    put(" ticks");
    putHex(st.ticks);
    put(" nested");
    putHex(st.nested);
    put(" resumer SPs");
    for (uint16_t i = 0; i < st.resumerSpCount; ++i) putHex(st.resumerSps[i]);
    finish(true);
}
