// The task switch on the simulated PC: a ucontext with a host stack of its own per
// task. The records and their stacks live as long as the process and are reused,
// so a reset that abandons a suspended task costs nothing more than the record.
// Exceptions never cross a context: one escaping the entry is caught on the task's
// stack and thrown again in the resumer.
#include <ucontext.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include "pc/sim/internal.h"

#if defined(__SANITIZE_ADDRESS__)
#define LV_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LV_ASAN_FIBERS 1
#endif
#endif
#ifdef LV_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace pc::sim {

namespace {

constexpr size_t HOST_STACK = 512 * 1024;

struct HostTask {
    ucontext_t self{}, resumer{};
    std::unique_ptr<char[]> stack{new char[HOST_STACK]};
    pc::Task* owner = nullptr;       // null: free for any task
    uint32_t generation = 0;         // the machine's reset count when taken
    pc::TaskEntry entry = nullptr;
    uint16_t arg = 0;
    bool ended = false;
    std::exception_ptr error;
    HostTask* outer = nullptr;       // the task running when this one was entered
    int handlerDepth = 0;            // handler calls in progress on its stack
#ifdef LV_ASAN_FIBERS
    void* fakeStack = nullptr;
    const void* resumerBottom = nullptr;
    size_t resumerSize = 0;
#endif
};

std::vector<std::unique_ptr<HostTask>> pool;
uint32_t generation = 0;
HostTask* starting = nullptr;
HostTask* running = nullptr;     // the task whose stack is in use, null: the main one

// Switches from one context to the other, telling the address sanitizer which
// stack is in use. `toTask`: the target is h's own stack.
void switchTo(HostTask* h, ucontext_t* from, ucontext_t* to, bool toTask, bool leaving = false) {
    if (toTask) {
        h->outer = running;
        running = h;
    } else {
        running = h->outer;
    }
#ifdef LV_ASAN_FIBERS
    void* fake = nullptr;
    if (toTask) __sanitizer_start_switch_fiber(&fake, h->stack.get(), HOST_STACK);
    else __sanitizer_start_switch_fiber(leaving ? nullptr : &h->fakeStack, h->resumerBottom, h->resumerSize);
    swapcontext(from, to);
    if (toTask) __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
    else __sanitizer_finish_switch_fiber(h->fakeStack, &h->resumerBottom, &h->resumerSize);
#else
    (void)h;
    (void)toTask;
    (void)leaving;
    swapcontext(from, to);
#endif
}

void trampoline() {
    HostTask* h = starting;
#ifdef LV_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(nullptr, &h->resumerBottom, &h->resumerSize);
#endif
    try {
        h->entry(h->arg);
    } catch (...) {
        h->error = std::current_exception();
    }
    h->ended = true;
    switchTo(h, &h->self, &h->resumer, false, true);
    std::terminate();  // an ended context is never switched to again
}

HostTask* recordOf(const pc::Task& t) {
    for (auto& p : pool)
        if (p.get() == t.host && p->owner == &t && p->generation == generation) return p.get();
    return nullptr;
}

// Back in the resumer after the task suspended itself or ended.
bool afterSwitch(pc::Task& t, HostTask* h) {
    if (!h->ended) return false;
    t.state = pc::TASK_IDLE;
    if (h->error) {
        std::exception_ptr e = h->error;
        h->error = nullptr;
        std::rethrow_exception(e);
    }
    return true;
}

}  // namespace

int* taskHandlerDepth() { return running ? &running->handlerDepth : nullptr; }

void resetTasks() {
    generation++;
    for (auto& p : pool) p->owner = nullptr;
    running = nullptr;
}

}  // namespace pc::sim

namespace pc {

using namespace pc::sim;

bool taskStart(Task& t, uint16_t stackTop, TaskEntry entry, uint16_t arg) {
    Machine::current();
    HostTask* h = recordOf(t);
    if (h && t.state != TASK_IDLE) throw std::logic_error("sim: taskStart of a task that is running or suspended");
    if (!h) {
        for (auto& p : pool)
            if (!p->owner) h = p.get();
        if (!h) h = pool.emplace_back(std::make_unique<HostTask>()).get();
        h->owner = &t;
        h->generation = generation;
        t.host = h;
    }
    (void)stackTop;  // the entry's locals live on the host stack
    h->entry = entry;
    h->arg = arg;
    h->ended = false;
    h->error = nullptr;
    h->handlerDepth = 0;
    getcontext(&h->self);
    h->self.uc_stack.ss_sp = h->stack.get();
    h->self.uc_stack.ss_size = HOST_STACK;
    h->self.uc_link = nullptr;
    makecontext(&h->self, trampoline, 0);
    t.state = TASK_RUNNING;
    starting = h;
    switchTo(h, &h->resumer, &h->self, true);
    return afterSwitch(t, h);
}

void taskSuspend(Task& t) {
    HostTask* h = recordOf(t);
    if (!h || t.state != TASK_RUNNING || running != h)
        throw std::logic_error("sim: taskSuspend outside the task's own stack");
    t.state = TASK_SUSPENDED;
    switchTo(h, &h->self, &h->resumer, false);
}

bool taskResume(Task& t) {
    HostTask* h = recordOf(t);
    if (!h || t.state != TASK_SUSPENDED) throw std::logic_error("sim: taskResume of a task that is not suspended");
    t.state = TASK_RUNNING;
    switchTo(h, &h->resumer, &h->self, true);
    return afterSwitch(t, h);
}

}  // namespace pc
