// Applications a resident engine pops up over, and other programs' hooks. The
// applications are host code that talks to the PC only as a DOS program does
// (INT 10h, 16h, 21h, video memory); each runs on a stack of its own (ucontext),
// so that a run can stop where it waits for input and a later run go on from
// there, with whatever the engine's handlers were doing inside it.
#include <sys/mman.h>
#include <ucontext.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include "pc/keymap.h"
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

constexpr size_t STACK_SIZE = 1u << 20;   // the engine's pop-up runs on it too
constexpr uint16_t APP_PARAGRAPHS = 0x100;

struct Run {
    bool started = false;   // startApplication was called, the app has not ended
    bool onStack = false;   // control is inside the application now
    int handlerDepth = 0;   // handler calls in progress on its stack
    bool budget = false;    // runApplication was given ticks
    uint64_t deadline = 0;
    App app = App::Prompt;
    uint16_t arg = 0;
    uint16_t psp = 0;
    std::string name;
    std::function<void(Machine&)> body;   // App::Host
    bool interpreter = false;      // INT 2Eh points into the application
    pc::FarPtr previous2e{0, 0};   // what it replaced
    AppState state = AppState::None;
    std::exception_ptr error;
    ucontext_t appCtx, runnerCtx;
};

Run run;
void* stack = nullptr;

// The address sanitizer is told of every switch between the application's stack
// and its runner's (the main stack or a task's), as task.cpp does for tasks.
#ifdef LV_ASAN_FIBERS
void* runnerFake = nullptr;
void* appFake = nullptr;
const void* runnerBottom = nullptr;
size_t runnerSize = 0;
#endif

// On the application's stack, just arrived from the runner.
void arrivedOnAppStack(bool first) {
#ifdef LV_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(first ? nullptr : appFake, &runnerBottom, &runnerSize);
#else
    (void)first;
#endif
}

// From the application's stack to the runner; `leaving`: never to come back.
void appToRunner(bool leaving) {
#ifdef LV_ASAN_FIBERS
    __sanitizer_start_switch_fiber(leaving ? nullptr : &appFake, runnerBottom, runnerSize);
#else
    (void)leaving;
#endif
}

void runnerToApp() {
#ifdef LV_ASAN_FIBERS
    __sanitizer_start_switch_fiber(&runnerFake, stack, STACK_SIZE);
#endif
}

void backOnRunner() {
#ifdef LV_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(runnerFake, nullptr, nullptr);
#endif
}

struct Hook {
    uint8_t n;
    pc::FarPtr entry, previous;
    std::function<bool(pc::Regs&)> fn;
    bool active;
};
std::vector<Hook> hooks;

Sim& g() { return sim(); }

// ---- what the applications use: DOS and BIOS calls ----
void out(const char* s) {
    for (; *s; s++) {
        pc::Regs r = {};
        r.ah = 0x0E;
        r.al = uint8_t(*s);
        r.bh = pc::peekb(bda::SEG, BDA(activePage));
        pc::intr(0x10, r);
    }
}

uint8_t cursorColumn() {
    pc::Regs r = {};
    r.ah = 0x03;
    r.bh = pc::peekb(bda::SEG, BDA(activePage));
    pc::intr(0x10, r);
    return r.dl;
}

int screenRows() {
    uint8_t r = pc::peekb(bda::SEG, BDA(rowsMinusOne));
    return r ? r + 1 : 25;
}

void clearScreen() {
    pc::Regs r = {};
    r.ax = 0x0600;
    r.bh = 0x07;
    r.dh = uint8_t(screenRows() - 1);
    r.dl = uint8_t(pc::peekw(bda::SEG, BDA(columns)) - 1);
    pc::intr(0x10, r);
    r = {};
    r.ah = 0x02;
    r.bh = pc::peekb(bda::SEG, BDA(activePage));
    pc::intr(0x10, r);
}

uint16_t readKey(uint8_t function) {
    pc::Regs r = {};
    r.ah = function;
    pc::intr(0x16, r);
    return r.ax;
}

std::string upper(std::string t) {
    for (char& c : t) c = char(toupper(uint8_t(c)));
    return t;
}

// ---- the applications ----
void prompt(Machine& m) {
    if (cursorColumn() != 0) out("\r\n");
    for (;;) {
        out("C:\\>");
        uint8_t buf[2 + 128] = {128};
        pc::Regs r = {};
        r.ah = 0x0A;
        r.buf = buf;  // DS:DX in the host build
        pc::intr(0x21, r);
        std::string line(reinterpret_cast<char*>(buf + 2), buf[1]);
        m.appLines.push_back(line);
        out("\n");  // DOS echoed the CR
        size_t b = line.find_first_not_of(' '), e = line.find_last_not_of(' ');
        std::string cmd = b == std::string::npos ? "" : upper(line.substr(b, e - b + 1));
        if (cmd == "EXIT") return;
        if (cmd == "CLS") {
            clearScreen();
            continue;
        }
        if (!cmd.empty()) out("Bad command or file name\r\n\r\n");
    }
}

// crOnly: each line ends with a carriage return alone, so the cursor rests on the
// "key" of the line just written (a word for Auto-Lookup to take).
void keyEcho(Machine& m, uint8_t function, bool crOnly = false) {
    const char* end = crOnly ? "\r" : "\r\n";
    for (;;) {
        uint16_t k = readKey(function);
        m.appKeys.push_back(k);
        char line[32];
        uint8_t c = uint8_t(k);
        if (c >= 0x20 && c < 0x7F) snprintf(line, sizeof line, "key %04X '%c'%s", k, c, end);
        else snprintf(line, sizeof line, "key %04X%s", k, end);
        out(line);
    }
}

void disk(Machine& m, uint16_t ticks) {
    char line[48];
    snprintf(line, sizeof line, "Disk operation: %u ticks\r\n", ticks);
    out(line);
    pc::Regs r = {};
    r.ah = Machine::DOS_DISK_OPERATION;
    r.cx = ticks;
    pc::intr(0x21, r);
    out("Disk operation done\r\n");
    keyEcho(m, 0x10);
}

// Every cell a character and attribute of its own (no blink bit), the cursor at
// row 12, column 34 with a shape of lines 3 to 7; keys change nothing.
void pattern(Machine& m) {
    uint16_t cols = pc::peekw(bda::SEG, BDA(columns));
    uint16_t seg = pc::peekw(bda::SEG, BDA(crtPort)) == 0x3B4 ? 0xB000 : 0xB800;
    uint16_t start = pc::peekw(bda::SEG, BDA(pageStart));
    for (int row = 0; row < screenRows(); row++)
        for (int col = 0; col < cols; col++) {
            uint8_t ch = uint8_t('A' + (row + col) % 26);
            uint8_t attr = uint8_t(((row % 7) << 4) | (1 + (row * 3 + col) % 15));
            pc::pokew(seg, uint16_t(start + 2 * (row * cols + col)), uint16_t((attr << 8) | ch));
        }
    pc::Regs r = {};
    r.ah = 0x02;
    r.bh = pc::peekb(bda::SEG, BDA(activePage));
    r.dx = 0x0C22;
    pc::intr(0x10, r);
    r = {};
    r.ah = 0x01;
    r.cx = 0x0307;
    pc::intr(0x10, r);
    for (;;) m.appKeys.push_back(readKey(0x00));
}

const char* appName(App a) {
    switch (a) {
    case App::Prompt: return "PROMPT";
    case App::KeyEcho: return "KEYECHO";
    case App::Disk: return "DISK";
    case App::Pattern: return "PATTERN";
    case App::Host: return run.name.c_str();
    }
    return "APP";
}

// A command interpreter started as a program takes INT 2Eh into its own
// segment, as a second COMMAND.COM does, and gives it back at its end.
constexpr uint16_t PROMPT_2E = 0x0105;

void claimInterpreter(bool on) {
    Sim& s = g();
    if (on == run.interpreter || !run.psp) return;
    run.interpreter = on;
    if (on) {
        run.previous2e = pc::getVector(0x2E);
        s.natives[lin(run.psp, PROMPT_2E)] = [](pc::Regs&) {};
        wb(run.psp, PROMPT_2E, 0xFB);
        pc::setVector(0x2E, pc::FarPtr{PROMPT_2E, run.psp});
    } else {
        s.natives.erase(lin(run.psp, PROMPT_2E));
        pc::setVector(0x2E, run.previous2e);
    }
}

void endApplication() {
    Sim& s = g();
    uint16_t psp = run.psp;
    claimInterpreter(false);
    run.body = nullptr;
    closeProcessFiles(psp);
    freeProgram(psp);
    s.curPsp = rw(psp, PSP(parentPsp));
    run.psp = 0;
}

void appEntry() {
    arrivedOnAppStack(true);
    Machine& m = *g().machine;
    try {
        switch (run.app) {
        case App::Prompt: prompt(m); break;
        case App::KeyEcho:
            keyEcho(m, (run.arg & 0xFF) == 0 ? 0x00 : 0x10, (run.arg & KEYECHO_CR_ONLY) != 0);
            break;
        case App::Disk: disk(m, run.arg); break;
        case App::Pattern: pattern(m); break;
        case App::Host: run.body(m); break;
        }
    } catch (...) {
        run.error = std::current_exception();
    }
    endApplication();
    run.started = false;
    run.onStack = false;
    run.state = AppState::Ended;
    appToRunner(true);
    setcontext(&run.runnerCtx);
}

}  // namespace

void resetApplications() {
    if (run.onStack) throw std::logic_error("sim: reset inside an application");
    // a suspended application is dropped with its stack as it stands
    run.started = false;
    run.state = AppState::None;
    run.error = nullptr;
    run.psp = 0;
    run.body = nullptr;
    run.interpreter = false;
    hooks.clear();
}

int* appHandlerDepth() { return run.onStack ? &run.handlerDepth : nullptr; }

bool suspendApplication() {
    if (!run.onStack || g().secondStarts) return false;
    run.onStack = false;
    appToRunner(false);
    swapcontext(&run.appCtx, &run.runnerCtx);
    arrivedOnAppStack(false);
    run.onStack = true;
    return true;
}

bool applicationTimeUp() {
    return run.onStack && !g().secondStarts && run.budget && g().ticks >= run.deadline;
}

bool applicationKeepsTime() {
    return run.onStack && !g().secondStarts && run.budget && g().ticks < run.deadline;
}

void Machine::startApplication(App app, uint16_t arg) {
    Sim& s = g();
    if (run.started) throw std::logic_error("sim: an application runs already");
    releaseUnrunProgram();
    appLines.clear();
    appKeys.clear();
    std::string path = std::string("C:\\") + appName(app) + ".COM";
    run.psp = createProcess(path, "", APP_PARAGRAPHS, appName(app));
    s.curPsp = run.psp;
    s.dta = pc::FarPtr{PSP(tail), run.psp};
    s.dtaHost = nullptr;
    if (!stack) {
        stack = mmap(nullptr, STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (stack == MAP_FAILED) {
            stack = nullptr;
            throw std::runtime_error("sim: no stack for an application");
        }
    }
    getcontext(&run.appCtx);
    run.appCtx.uc_stack.ss_sp = stack;
    run.appCtx.uc_stack.ss_size = STACK_SIZE;
    run.appCtx.uc_link = nullptr;
    makecontext(&run.appCtx, appEntry, 0);
    run.app = app;
    run.interpreter = false;
    if (app == App::Prompt) claimInterpreter(true);
    run.arg = arg;
    run.error = nullptr;
    run.handlerDepth = 0;
    run.started = true;
    run.state = AppState::Waiting;
}

void Machine::startApplication(const std::string& name, std::function<void(Machine&)> body) {
    if (run.started) throw std::logic_error("sim: an application runs already");
    run.name = name;
    startApplication(App::Host);
    run.body = std::move(body);
}

void Machine::setApplicationInterpreter(bool interpreter) {
    if (run.started) claimInterpreter(interpreter);
}

AppState Machine::runApplication(uint32_t ticks) {
    if (!run.started) return run.state;
    if (run.onStack) throw std::logic_error("sim: runApplication inside the application");
    Sim& s = g();
    run.budget = ticks > 0;
    run.deadline = s.ticks + ticks;
    run.onStack = true;
    runnerToApp();
    swapcontext(&run.runnerCtx, &run.appCtx);
    backOnRunner();
    if (!run.started) {
        if (run.error) {
            std::exception_ptr e = run.error;
            run.error = nullptr;
            std::rethrow_exception(e);
        }
        return run.state;
    }
    run.state = run.budget && s.ticks >= run.deadline ? AppState::TimeUp : AppState::Waiting;
    return run.state;
}

AppState Machine::applicationState() const { return run.state; }
uint16_t Machine::applicationPsp() const { return run.started ? run.psp : 0; }

// ---- other programs' hooks ----
int Machine::hookInFront(uint8_t n, std::function<bool(pc::Regs&)> fn) {
    int id = int(hooks.size());
    Hook h{n, {0, 0}, pc::getVector(n), std::move(fn), true};
    h.entry = installNative([id](pc::Regs& r) {
        Hook copy = hooks[size_t(id)];  // the hook may add hooks
        if (!copy.active || copy.fn(r)) dispatch(copy.previous, r);
    });
    hooks.push_back(h);
    pc::setVector(n, h.entry);
    return id;
}

bool Machine::removeHook(int id) {
    if (id < 0 || size_t(id) >= hooks.size()) return false;
    Hook& h = hooks[size_t(id)];
    h.active = false;
    if (pc::getVector(h.n) != h.entry) return false;
    pc::setVector(h.n, h.previous);
    return true;
}

int Machine::hookKeyboardToBuffer() {
    // A careful keyboard program: it holds the keyboard interface while it and the
    // handlers behind it read the byte, as the engine does.
    auto self = std::make_shared<int>(-1);
    int id = hookInFront(0x09, [self](pc::Regs& r) {
        pc::outb(0x64, 0xAD);
        uint8_t b = pc::inb(0x60);
        uint8_t sc = b & 0x7F;
        // prefixes, shift and lock keys: the BIOS keeps the shift state
        if (b == 0xE0 || b == 0xE1 || sc == 0x2A || sc == 0x36 || sc == 0x1D || sc == 0x38 ||
            sc == 0x3A || sc == 0x45 || sc == 0x46) {
            dispatch(hooks[size_t(*self)].previous, r);
            pc::outb(0x64, 0xAE);
            return false;
        }
        uint8_t f3 = pc::peekb(bda::SEG, BDA(kbdFlags3));
        if (!(b & 0x80)) {
            uint16_t w = keymap::keyWord(sc, f3 & 0x02, pc::peekw(bda::SEG, BDA(kbdFlags)));
            if (w) biosPushKey(w);
        }
        pc::pokeb(bda::SEG, BDA(kbdFlags3), uint8_t(f3 & ~0x02));  // the BIOS saw the E0 only
        pc::outb(0x64, 0xAE);
        pc::outb(0x20, 0x20);
        return false;
    });
    *self = id;
    return id;
}

bool Machine::bufferKey(uint16_t word) { return biosPushKey(word); }

}  // namespace pc::sim
