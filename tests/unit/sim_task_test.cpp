// The task switch on the simulated PC: start, suspend and resume from plain code
// and from interrupt handlers, exceptions that leave a task, resets that abandon
// one.
#include <set>
#include <stdexcept>
#include <string>

#include "pc/pc.h"
#include "pc/services.h"
#include "sim_fixture.h"

namespace {

struct TaskTest : SimTest {};

// What the tasks of these tests do and saw, reset by each test.
struct Seen {
    std::string log;
    int laps = 0;                 // suspensions to make before returning
    bool localsIntact = true;
    std::string ifs;              // the simulated IF each time the task came back
    int nestedTicks = 0;          // INT 08h calls while the task was running
    int throwAfter = -1;          // suspensions before the entry throws
};
Seen seen;
pc::Task task;

// Suspends seen.laps times; a counter and a local array must survive each time.
void lapper(uint16_t arg) {
    uint8_t local[64];
    for (int i = 0; i < 64; i++) local[i] = uint8_t(arg + 3 * i);
    for (int lap = 0; lap < seen.laps; lap++) {
        if (lap == seen.throwAfter) throw std::runtime_error("task failed");
        seen.log += "s" + std::to_string(lap);
        pc::cli();
        pc::taskSuspend(task);
        seen.ifs += pc::sim::Machine::current().interruptsEnabled() ? '1' : '0';
        for (int i = 0; i < 64; i++) seen.localsIntact = seen.localsIntact && local[i] == uint8_t(arg + 3 * i);
        seen.log += "r" + std::to_string(lap);
    }
    if (seen.throwAfter == seen.laps) throw std::runtime_error("task failed");
    seen.log += "e";
}

TEST_F(TaskTest, SuspendsAndResumesUntilTheEntryReturns) {
    seen = Seen{};
    task = pc::Task{};
    seen.laps = 2;
    ASSERT_TRUE(m().interruptsEnabled());
    EXPECT_FALSE(pc::taskStart(task, 0x8000, lapper, 7));
    EXPECT_EQ(task.state, pc::TASK_SUSPENDED);
    EXPECT_FALSE(m().interruptsEnabled()) << "the task's cli holds in the resumer";
    seen.log += "|";
    pc::sti();
    EXPECT_FALSE(pc::taskResume(task));
    seen.log += "|";
    EXPECT_TRUE(pc::taskResume(task));
    EXPECT_EQ(task.state, pc::TASK_IDLE);
    EXPECT_EQ(seen.log, "s0|r0s1|r1e");
    EXPECT_EQ(seen.ifs, "10") << "the resumer's IF holds in the task";
    EXPECT_TRUE(seen.localsIntact);
    pc::sti();
    EXPECT_THROW(pc::taskResume(task), std::logic_error) << "an ended task";
    EXPECT_THROW(pc::taskSuspend(task), std::logic_error) << "outside the task";

    // the same task runs again, straight through
    seen.log.clear();
    seen.laps = 0;
    EXPECT_TRUE(pc::taskStart(task, 0x8000, lapper, 1));
    EXPECT_EQ(seen.log, "e");
}

// INT 08h starts the task (or resumes one waiting for a tick), INT 28h resumes one
// waiting for it; the task alternates between the two.
bool wantTick = false;
pc::FarPtr old08, old28;

bool resumeOrStart(bool tick) {
    if (task.state == pc::TASK_RUNNING) {
        seen.nestedTicks += tick;
        return true;
    }
    bool ended;
    if (task.state == pc::TASK_IDLE && tick && seen.log.empty()) ended = pc::taskStart(task, 0x8000, lapper, 9);
    else if (task.state == pc::TASK_SUSPENDED && wantTick == tick) ended = pc::taskResume(task);
    else return true;
    EXPECT_FALSE(pc::sim::Machine::current().interruptsEnabled()) << "the switch leaves IF alone";
    seen.log += ended ? "E" : (tick ? "T" : "I");
    wantTick = !tick;
    return true;
}
bool onTick(pc::Regs&) { return resumeOrStart(true); }
bool onIdle(pc::Regs&) { return resumeOrStart(false); }

TEST_F(TaskTest, RunsInsideInterruptHandlers) {
    seen = Seen{};
    task = pc::Task{};
    seen.laps = 3;
    wantTick = false;
    pc::setHandler(0, onTick, pc::getVector(0x08));
    pc::setHandler(1, onIdle, pc::getVector(0x28));
    pc::setVector(0x08, pc::handlerEntry(0));
    pc::setVector(0x28, pc::handlerEntry(1));
    pc::Regs r = {};
    pc::intr(0x28, r);               // nothing to resume yet
    m().tick();                      // start; waits for INT 28h
    m().tick();                      // not for this one
    pc::intr(0x28, r);               // resumed; waits for a tick
    seen.log += "|";
    m().tick();                      // resumed; waits for INT 28h
    pc::intr(0x28, r);               // resumed; ends
    EXPECT_EQ(seen.log, "s0T" "r0s1I" "|" "r1s2T" "r2eE");
    EXPECT_EQ(task.state, pc::TASK_IDLE);
    EXPECT_TRUE(seen.localsIntact);
    EXPECT_EQ(seen.ifs, "000") << "resumed inside a handler: interrupts off";
    EXPECT_TRUE(m().interruptsEnabled());
    EXPECT_EQ(pc::peekw(0x40, 0x6C), 3) << "every tick reached the BIOS";
}

// A task that enables interrupts sees ticks arrive on its own stack.
void tickWaiter(uint16_t) {
    pc::cli();
    pc::taskSuspend(task);
    pc::sti();
    pc::sim::Machine::current().tick(2);
    pc::cli();
    pc::taskSuspend(task);
}

TEST_F(TaskTest, NestedInterruptsWhileTheTaskRuns) {
    seen = Seen{};
    task = pc::Task{};
    seen.log = "x";                  // the tick handler must not start a task
    pc::setHandler(0, onTick, pc::getVector(0x08));
    pc::setVector(0x08, pc::handlerEntry(0));
    pc::setHandler(1, [](pc::Regs&) {
        if (task.state == pc::TASK_SUSPENDED) seen.log += pc::taskResume(task) ? "E" : "S";
        seen.ifs += pc::sim::Machine::current().interruptsEnabled() ? '1' : '0';
        return true;
    }, pc::getVector(0x28));
    pc::setVector(0x28, pc::handlerEntry(1));
    EXPECT_FALSE(pc::taskStart(task, 0x8000, tickWaiter, 0));
    pc::Regs r = {};
    pc::intr(0x28, r);
    EXPECT_EQ(seen.nestedTicks, 2);
    EXPECT_EQ(pc::peekw(0x40, 0x6C), 2);
    pc::intr(0x28, r);
    EXPECT_EQ(seen.log, "xSE");
    EXPECT_EQ(seen.ifs, "00");
}

TEST_F(TaskTest, ExceptionsReachTheResumer) {
    struct Case {
        int throwAfter;   // suspensions before the throw
        int laps;
    };
    for (Case k : {Case{0, 2}, Case{1, 2}, Case{2, 2}}) {
        SCOPED_TRACE(k.throwAfter);
        seen = Seen{};
        seen.laps = k.laps;
        seen.throwAfter = k.throwAfter;
        bool ended = false;
        try {
            ended = pc::taskStart(task, 0x8000, lapper, 0);
            for (int i = 0; i < k.laps && !ended; i++) ended = pc::taskResume(task);
        } catch (const std::runtime_error& e) {
            seen.log += "!";
        }
        EXPECT_FALSE(ended);
        EXPECT_EQ(seen.log.back(), '!') << seen.log;
        EXPECT_EQ(seen.log.size(), size_t(4 * k.throwAfter + 1)) << seen.log;
        EXPECT_EQ(task.state, pc::TASK_IDLE);
    }

    // the simulated PC's own: a key wait with no input left, inside the task
    task = pc::Task{};
    EXPECT_FALSE(pc::taskStart(task, 0x8000, [](uint16_t) {
        pc::taskSuspend(task);
        bios::readKey(false);
    }, 0));
    EXPECT_THROW(pc::taskResume(task), pc::sim::NoInputLeft);
    EXPECT_EQ(task.state, pc::TASK_IDLE);
    EXPECT_TRUE(pc::taskStart(task, 0x8000, [](uint16_t) {}, 0)) << "usable again";
}

TEST_F(TaskTest, ResetAbandonsASuspendedTask) {
    std::set<void*> records;
    for (int i = 0; i < 20; i++) {
        seen = Seen{};
        seen.laps = 1;
        EXPECT_FALSE(pc::taskStart(task, 0x8000, lapper, 0));
        records.insert(task.host);
        boot();
        EXPECT_THROW(pc::taskResume(task), std::logic_error) << "gone with the reset";
    }
    EXPECT_EQ(records.size(), 1u) << "the host stack is reused, not leaked";
    seen = Seen{};
    task = pc::Task{};
    seen.laps = 1;
    EXPECT_FALSE(pc::taskStart(task, 0x8000, lapper, 0));
    EXPECT_TRUE(pc::taskResume(task));
}

}  // namespace
