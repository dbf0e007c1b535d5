// The simulated PC's core: memory, ports, the interrupt flag and IRQ delivery,
// dispatch through the vector table, and the platform layer's free functions.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "pc/sim/internal.h"

// The engine's entry is linked in only by programs that contain the start-up.
#pragma weak lv_main

namespace pc::sim {

namespace {
Sim g;
Machine* theMachine = nullptr;

constexpr uint32_t TICK_LIN = (uint32_t(bda::SEG) << 4) + BDA(ticks);  // four bytes
constexpr uint32_t SNOW_LO = 0xB8000, SNOW_HI = 0xBC000;

std::string hex(uint16_t seg, uint16_t off) {
    char b[16];
    snprintf(b, sizeof b, "%04X:%04X", seg, off);
    return b;
}

// Restores IF when a handler unwinds by an exception (ProgramEnd, NoInputLeft).
struct IfGuard {
    bool saved;
    bool done = false;
    explicit IfGuard(bool s) : saved(s) {}
    ~IfGuard() {
        if (!done) g.intFlag = saved;
    }
};

void deliverIrq(int irq) {
    uint8_t bit = uint8_t(1u << irq);
    g.inService |= bit;
    pc::Regs r = {};
    r.flags = pc::FLAG_IF;
    try {
        dispatch(pc::FarPtr{rw(0, uint16_t(4 * (8 + irq))), rw(0, uint16_t(4 * (8 + irq) + 2))}, r, false);
    } catch (...) {
        g.inService &= uint8_t(~bit);
        throw;
    }
    g.inService &= uint8_t(~bit);  // a handler that forgot its EOI
}

// Counts the reads of the tick count and lets time pass every readsPerTick.
void countTickRead(uint32_t a, uint32_t n) {
    if (g.cfg.readsPerTick == 0) return;
    if (a + n <= TICK_LIN || a >= TICK_LIN + 4) return;
    if (++g.tickReads >= g.cfg.readsPerTick) {
        g.tickReads = 0;
        theMachine->tick(1);
    }
}

// Snow CGA: an access counts as synchronised when the last status read saw the
// horizontal retrace begin (bit 0 went from 0 to 1) and nothing touched video
// memory since. A block access of n bytes is n/2 cell accesses, of which only the
// first can be synchronised.
void countVideo(uint32_t a, uint32_t n) {
    if (g.cfg.display != Display::CgaSnow || n == 0) return;
    if (a + n <= SNOW_LO || a >= SNOW_HI) return;
    uint32_t cells = (n + 1) / 2;
    if (g.retraceArmed) {
        g.synced++;
        cells--;
        g.retraceArmed = false;
    }
    g.unsynced += cells;
}

// Byte i of a far range, with the offset wrapping inside the segment as string
// instructions do.
uint32_t linAt(uint16_t seg, uint16_t off, uint32_t i) { return lin(seg, uint16_t(off + i)); }

uint8_t statusValue() {
    uint32_t k = g.statusReads++;
    bool v = (k % 256) >= 240;           // vertical retrace
    bool h = v || (k % 8) >= 5;          // display disabled: horizontal retrace
    uint8_t s = uint8_t((h ? 1 : 0) | (v ? 8 : 0));
    if (g.cfg.display == Display::Hercules) {
        if ((k / 64) & 1) s |= 0x80;
    } else if (g.cfg.display == Display::Mda) {
        s |= 0xF0;  // never changes
    }
    if (!g.lastHRetrace && h) g.retraceArmed = true;
    if (!h) g.retraceArmed = false;
    g.lastHRetrace = h;
    if (hasAttrController()) g.acData = false;
    return s;
}

}  // namespace

Sim& sim() { return g; }

bool isMono() {
    Display d = g.cfg.display;
    return d == Display::Mda || d == Display::Hercules || d == Display::VgaMono;
}
bool hasEgaBios() {
    Display d = g.cfg.display;
    return d == Display::VgaColor || d == Display::VgaMono || d == Display::Ega;
}
bool hasAttrController() { return hasEgaBios() || g.cfg.display == Display::Mcga; }
bool isVga() { return g.cfg.display == Display::VgaColor || g.cfg.display == Display::VgaMono; }
uint16_t textRows() {
    if (!hasAttrController()) return 25;
    uint8_t last = rb(bda::SEG, BDA(rowsMinusOne));
    return last ? uint16_t(last + 1) : 25;
}
uint16_t videoBase() { return isMono() ? 0xB000 : 0xB800; }
uint16_t crtcPort() { return isMono() ? 0x3B4 : 0x3D4; }

pc::FarPtr installNative(std::function<void(pc::Regs&)> fn) {
    pc::FarPtr p{uint16_t(0xE000 + 16 * g.nextNative++), ROM};
    if (p.off >= 0xFE00) throw std::logic_error("sim: too many native handlers");
    uint32_t a = lin(p.seg, p.off);
    g.mem[a] = 0xFB;  // STI: a handler's first byte is never IRET
    g.mem[a + 1] = 0x90;
    g.natives[a] = std::move(fn);
    return p;
}

void dispatch(pc::FarPtr h, pc::Regs& r, bool deliverAfter) {
    uint32_t a = lin(h.seg, h.off);
    bool savedIf = g.intFlag;
    uint16_t callerFlags = uint16_t((r.flags & ~pc::FLAG_IF) | (savedIf ? pc::FLAG_IF : 0));
    r.flags = callerFlags;
    IfGuard guard(savedIf);
    g.intFlag = false;

    bool done = false;
    auto slot = g.slots.find(a);
    if (slot != g.slots.end()) {
        if (!slot->second.fn) throw std::logic_error("sim: handler slot at " + hex(h.seg, h.off) + " has no handler");
        Sim::Slot sl = slot->second;  // the handler may set slots
        struct Depth {
            int& d = handlerDepth();
            Depth() { d++; }
            ~Depth() { d--; }
        };
        bool passOn;
        if (sl.countdown) {
            dispatch(sl.chain, r);
            uint16_t c = uint16_t(rw(h.seg, sl.countdown) - 1);
            ww(h.seg, sl.countdown, c);
            if (c) {
                passOn = false;
            } else {
                Depth depth;
                AsProgram as(sl.owner);
                sl.fn(r);
                passOn = false;
            }
        } else {
            Depth depth;
            AsProgram as(sl.owner);
            passOn = sl.fn(r);
        }
        if (passOn) dispatch(sl.chain, r);
        done = true;
    }
    if (!done) {
        auto it = g.natives.find(a);
        if (it != g.natives.end()) {
            auto fn = it->second;  // the handler may add natives
            fn(r);
        } else if (g.mem[a] != 0xCF) {
            throw std::logic_error("sim: call of " + hex(h.seg, h.off) + ", where no handler lives");
        }
    }
    r.flags = uint16_t((callerFlags & ~pc::FLAGS_STATUS) | (r.flags & pc::FLAGS_STATUS));
    guard.done = true;
    g.intFlag = savedIf;
    if (deliverAfter) deliverPending();
}

void deliverPending() {
    for (;;) {
        if (!g.intFlag) return;
        if (g.pendingTicks && !(g.inService & 1)) {
            g.pendingTicks--;
            deliverIrq(0);
            continue;
        }
        if (g.irq1Pending && !(g.inService & 3)) {
            g.irq1Pending = false;
            deliverIrq(1);
            continue;
        }
        return;
    }
}

void loadKeyboardOutput() {
    if (g.outputFull || g.kbdHeld || g.kbdQueue.empty()) return;
    g.port60 = g.kbdQueue.front();
    g.kbdQueue.pop_front();
    g.outputFull = true;
    g.irq1Pending = true;
}

void recordTone(uint32_t divisor, uint64_t length) {
    theMachine->tones.push_back(Tone{divisor, g.ticks, g.ticks + length});
}

uint8_t portIn(uint16_t port) {
    uint16_t crtc = crtcPort();
    switch (port) {
    case 0x60: {
        uint8_t v = g.port60;
        if (g.outputFull) {
            g.outputFull = false;
            loadKeyboardOutput();
        }
        return v;
    }
    case 0x64: return uint8_t(0x1C | (g.outputFull ? 1 : 0));
    case 0x20:
        return g.readInService ? g.inService
                               : uint8_t((g.pendingTicks ? 1 : 0) | (g.irq1Pending ? 2 : 0));
    case 0x61: return g.port61;
    case 0x3C1: return g.ac[g.acIndex & 0x1F];
    }
    if (port == crtc + 1) return g.crtc[g.crtcIndex & 0x1F];
    if (port == crtc) return g.crtcIndex;
    if (port == crtc + 6) return statusValue();
    if (port == crtc + 4) return g.modeControl;
    return 0xFF;
}

void portOut(uint16_t port, uint8_t v) {
    uint16_t crtc = crtcPort();
    switch (port) {
    case 0x20:
        if ((v & 0x18) == 0x08) {
            // OCW3: bit 1 set chooses the register a read of port 20h gives
            if (v & 0x02) g.readInService = v & 0x01;
            return;
        }
        if (v == 0x20) {
            // non-specific EOI: the highest priority in-service IRQ ends
            if (g.inService & 1) g.inService &= uint8_t(~1);
            else g.inService &= uint8_t(~2);
            deliverPending();
        }
        return;
    case 0x61: {
        bool was = (g.port61 & 3) == 3;
        g.port61 = uint8_t((g.port61 & 0x30) | (v & 0xCF));
        bool on = (g.port61 & 3) == 3;
        if (on && !was) {
            theMachine->tones.push_back(Tone{g.pitDivisor ? g.pitDivisor : 65536u, g.ticks, 0});
            g.toneOn = true;
        } else if (!on && was && g.toneOn) {
            theMachine->tones.back().endTick = g.ticks;
            g.toneOn = false;
        }
        return;
    }
    case 0x43:
        if ((v & 0xC0) == 0x80) g.pitLowNext = true;  // channel 2 programmed anew
        return;
    case 0x42:
        if (g.pitLowNext) g.pitDivisor = uint16_t((g.pitDivisor & 0xFF00) | v);
        else g.pitDivisor = uint16_t((g.pitDivisor & 0x00FF) | (v << 8));
        g.pitLowNext = !g.pitLowNext;
        return;
    case 0x64:
        if (v == 0xAD) g.kbdHeld = true;
        if (v == 0xAE) {
            g.kbdHeld = false;
            loadKeyboardOutput();
        }
        return;
    case 0x3C0:
        if (!hasAttrController()) return;
        if (!g.acData) g.acIndex = v;
        else g.ac[g.acIndex & 0x1F] = v;
        g.acData = !g.acData;
        return;
    }
    if (port == crtc) g.crtcIndex = v;
    else if (port == crtc + 1) g.crtc[g.crtcIndex & 0x1F] = v;
    else if (port == crtc + 4) g.modeControl = v;
}

// The BIOS and DOS wait with interrupts enabled; as before once the wait returns.
struct InterruptsOn {
    bool saved = g.intFlag;
    InterruptsOn() { g.intFlag = true; }
    ~InterruptsOn() { g.intFlag = saved; }
};

// Pending interrupts, then the idle hook when they brought nothing; it may block
// when `waits`, or when the engine did nothing but poll since the last idle call.
// Returns the progress count from before.
uint64_t callIdle(bool waits, bool releasesSlice) {
    uint64_t before = g.progress;
    deliverPending();
    // a command that waits for the handlers: now, where they allow it
    if (!g.commands.empty() && runWaitingCommands()) return before;
    if (g.progress == before && theMachine->idle) {
        theMachine->idleMayBlock = waits || g.work == g.workAtIdle;
        theMachine->idleReleasesSlice = releasesSlice;
        g.workAtIdle = g.work;
        struct Reset {
            ~Reset() { theMachine->idleReleasesSlice = false; }
        } reset;
        auto hook = theMachine->idle;  // a second start it plays sets another
        hook();
        deliverPending();
    }
    return before;
}

void waitForInput(bool mustProgress) {
    InterruptsOn on;
    uint64_t before = callIdle(mustProgress, false);
    bool quiet = g.progress == before && (mustProgress || g.idlePolls + 1 > 200000);
    // an application's run with ticks: the PC's clock goes on while nothing comes
    if (quiet && applicationKeepsTime()) theMachine->tick(1);
    if (g.progress != before) {
        g.idlePolls = 0;
        // stopped here, interrupts on, as the BIOS waits
        if (applicationTimeUp()) suspendApplication();
        return;
    }
    // a polling engine gets many chances; a waiting one none
    if (mustProgress || ++g.idlePolls > 200000) {
        g.idlePolls = 0;
        // an application waits until its next run; the program alone ends here
        if (!suspendApplication()) throw NoInputLeft();
    }
}

int& handlerDepth() {
    static int mainDepth = 0;
    if (int* t = taskHandlerDepth()) return *t;
    if (int* a = appHandlerDepth()) return *a;
    return mainDepth;
}

bool runWaitingCommands() {
    if (g.commands.empty() || taskHandlerDepth() || g.secondStarts) return false;
    if (handlerDepth() > 0) throw AbandonedCall{};
    std::vector<std::function<void()>> now;
    now.swap(g.commands);
    for (auto& c : now) c();
    return true;
}

bool Machine::runAsCommand(std::function<void()> fn) {
    g.commands.push_back(std::move(fn));
    return runWaitingCommands();
}

void releaseTimeSlice() {
    InterruptsOn on;
    uint64_t before = callIdle(true, true);
    // nothing came: the clock goes on in a run with ticks, else the application
    // waits for its next run (its caller may have outside input for it)
    if (g.progress == before) {
        if (applicationKeepsTime()) theMachine->tick(1);
        else suspendApplication();
    }
    if (applicationTimeUp()) suspendApplication();
}

// ---- Machine ------------------------------------------------------------------

Machine& Machine::current() {
    static Machine m;
    if (!theMachine) {
        theMachine = &m;
        m.reset(Config{});
    }
    return m;
}

const Config& Machine::config() const { return g.cfg; }
bool Machine::resident() const { return g.residentPsp && ownsBlock(g.residentPsp); }
uint16_t Machine::residentPsp() const { return resident() ? g.residentPsp : 0; }
uint8_t* Machine::mem() { return g.mem; }
uint64_t Machine::ticks() const { return g.ticks; }
void Machine::setZeroedAreaEnd(uint16_t end) { g.zeroedEnd = end; }
void Machine::setLoadHigh(bool high) { g.cfg.loadHigh = high; }
uint16_t Machine::stackTop() const { return g.stackTop; }
bool Machine::interruptsEnabled() const { return g.intFlag; }
uint8_t Machine::crtcRegister(uint8_t index) const { return g.crtc[index & 0x1F]; }

pc::FarPtr Machine::indosAddress() const {
    return pc::FarPtr{uint16_t(g.cfg.dosMajor >= 3 ? 0x0321 : 0x0320), DOS_DATA};
}
void Machine::setInDos(uint8_t count) {
    pc::FarPtr p = indosAddress();
    wb(p.seg, p.off, count);
}

pc::FarPtr Machine::addNativeHandler(std::function<void(pc::Regs&)> fn) { return installNative(std::move(fn)); }

void Machine::reset(const Config& config) {
    theMachine = this;
    resetTasks();
    resetApplications();
    // Mapped once, for the life of the process.
    static uint8_t* memory = static_cast<uint8_t*>(
        mmap(nullptr, MEM_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (memory == MAP_FAILED) throw std::runtime_error("sim: cannot map the PC's memory");
    g = Sim();
    g.mem = memory;
    g.machine = this;
    g.cfg = config;
    Config& c = g.cfg;
    bool tall = c.display == Display::VgaColor || c.display == Display::VgaMono || c.display == Display::Ega;
    if (!tall || (c.rows != 43 && c.rows != 50)) c.rows = 25;
    if (c.display == Display::Ega && c.rows == 50) c.rows = 43;
    memset(g.mem, 0, MEM_SIZE);
    idle = nullptr;  // a fresh machine: whoever drives it sets its hook again
    tones.clear();
    dosReads = 0;
    dosBytesRead = 0;
    mouseHandlers.clear();
    printed.clear();
    consoleOutput.clear();
    mouseResets = 0;
    mouseState.assign(c.mouseStateSize, 0);

    // every vector at the ROM's dummy IRET until a service claims it
    g.mem[lin(ROM, IRET_OFF)] = 0xCF;
    for (int n = 0; n < 256; n++) {
        ww(0, uint16_t(4 * n), IRET_OFF);
        ww(0, uint16_t(4 * n + 2), ROM);
    }
    installBios();
    installMouse();
    installDos();
    forgetEngineStates();
    loadProgram();
}

int Machine::runProgram() {
    if (!lv_main) throw std::logic_error("sim: runProgram without the engine's start-up linked in");
    return runProgram(lv_main);
}

int Machine::runProgram(const std::function<void()>& entry) {
    if (g.needLoad) loadProgram();
    g.needLoad = true;
    try {
        entry();
    } catch (const ProgramEnd& e) {
        if (e.resident) g.residentPsp = g.psp;
        return e.code;
    }
    // returned without a DOS exit: ends as INT 21h AH=4Ch would
    closeProcessFiles(g.psp);
    freeProgram(g.psp);
    g.curPsp = rw(g.psp, PSP(parentPsp));
    return 0;
}

void Machine::keyEvent(uint8_t scan, bool make, bool e0) {
    if (e0) g.kbdQueue.push_back(0xE0);
    g.kbdQueue.push_back(uint8_t(make ? scan & 0x7F : scan | 0x80));
    loadKeyboardOutput();
    g.progress++;
    deliverPending();
}

void Machine::tick(int n) {
    for (int i = 0; i < n; i++) {
        g.ticks++;
        g.pendingTicks++;
        g.progress++;
        deliverPending();
    }
}

void Machine::setMouse(const MouseInput& m) {
    addMouseMotion(m.dx, m.dy);
    setMouseButtons(m.buttons);
}
void Machine::addMouseMotion(int dx, int dy) {
    g.motionX += dx;
    g.motionY += dy;
    g.mouseX = std::min(639, std::max(0, g.mouseX + dx));
    g.mouseY = std::min(199, std::max(0, g.mouseY + dy));
    g.progress++;
}
void Machine::setMouseButtons(uint16_t buttons) {
    g.buttons = buttons;
    g.progress++;
}

void Machine::setPrinterStatus(uint8_t status) {
    g.cfg.printerStatus = status;
    g.progress++;  // a scripted change is the input of the wait it is played at
}

int Machine::rows() const { return textRows(); }
int Machine::columns() const { return rbLow(bda::SEG, BDA(columns)); }

std::vector<uint8_t> Machine::screenCells() const {
    size_t n = size_t(rows()) * columns() * 2;
    uint32_t a = lin(videoBase(), 0) + rw(bda::SEG, BDA(pageStart));
    return std::vector<uint8_t>(g.mem + a, g.mem + a + n);
}

uint16_t Machine::cursorCell() const {
    return uint16_t((g.crtc[0x0E] << 8) | g.crtc[0x0F]) - uint16_t(rw(bda::SEG, BDA(pageStart)) / 2);
}
uint16_t Machine::cursorShape() const { return uint16_t((g.crtc[0x0A] << 8) | g.crtc[0x0B]); }
bool Machine::cursorVisible() const {
    uint8_t s = g.crtc[0x0A], e = g.crtc[0x0B];
    return !(s & 0x20) && (s & 0x1F) <= (e & 0x1F);
}
bool Machine::blinkEnabled() const {
    if (hasAttrController()) return (g.ac[0x10] & 0x08) != 0;
    return (g.modeControl & 0x20) != 0;
}
bool Machine::retraceSynchronised() const { return g.unsynced == 0; }
uint32_t Machine::unsyncedVideoAccesses() const { return g.unsynced; }

}  // namespace pc::sim

// ---- the platform layer on the simulated PC ---------------------------------------

namespace pc {

using namespace pc::sim;

namespace {
Sim& S() {
    Machine::current();
    return pc::sim::sim();
}
}  // namespace

uint8_t peekb(uint16_t seg, uint16_t off) {
    uint32_t a = lin(seg, off);
    uint8_t v = S().mem[a];
    countVideo(a, 1);
    countTickRead(a, 1);
    return v;
}
uint16_t peekw(uint16_t seg, uint16_t off) {
    uint32_t a = lin(seg, off);
    uint16_t v = rw(seg, off);
    S();
    countVideo(a, 2);
    countTickRead(a, 2);
    return v;
}
void pokeb(uint16_t seg, uint16_t off, uint8_t v) {
    uint32_t a = lin(seg, off);
    S().mem[a] = v;
    countVideo(a, 1);
}
void pokew(uint16_t seg, uint16_t off, uint16_t v) {
    S();
    ww(seg, off, v);
    countVideo(lin(seg, off), 2);
}
void farRead(void* dst, uint16_t seg, uint16_t off, uint16_t n) {
    Sim& s = S();
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (uint32_t i = 0; i < n; i++) d[i] = s.mem[linAt(seg, off, i)];
    countVideo(lin(seg, off), n);
    countTickRead(lin(seg, off), n);
}
void farWrite(uint16_t seg, uint16_t off, const void* src, uint16_t n) {
    Sim& s = S();
    const uint8_t* p = static_cast<const uint8_t*>(src);
    for (uint32_t i = 0; i < n; i++) s.mem[linAt(seg, off, i)] = p[i];
    countVideo(lin(seg, off), n);
}
void farFill(uint16_t seg, uint16_t off, uint8_t value, uint16_t n) {
    Sim& s = S();
    for (uint32_t i = 0; i < n; i++) s.mem[linAt(seg, off, i)] = value;
    countVideo(lin(seg, off), n);
}
void farFillWords(uint16_t seg, uint16_t off, uint16_t value, uint16_t count) {
    Sim& s = S();
    for (uint32_t i = 0; i < count; i++) {
        s.mem[linAt(seg, off, 2 * i)] = uint8_t(value);
        s.mem[linAt(seg, off, 2 * i + 1)] = uint8_t(value >> 8);
    }
    countVideo(lin(seg, off), 2u * count);
}
void farMove(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n) {
    Sim& s = S();
    std::vector<uint8_t> tmp(n);
    for (uint32_t i = 0; i < n; i++) tmp[i] = s.mem[linAt(sseg, soff, i)];
    countVideo(lin(sseg, soff), n);
    countTickRead(lin(sseg, soff), n);
    for (uint32_t i = 0; i < n; i++) s.mem[linAt(dseg, doff, i)] = tmp[i];
    countVideo(lin(dseg, doff), n);
}

uint8_t inb(uint16_t port) {
    S();
    return portIn(port);
}
void outb(uint16_t port, uint8_t v) {
    S();
    portOut(port, v);
}
void cli() { S().intFlag = false; }
void sti() {
    S().intFlag = true;
    deliverPending();
}
uint16_t irqSave() {
    Sim& s = S();
    uint16_t f = s.intFlag ? FLAG_IF : 0;
    s.intFlag = false;
    return f;
}
void irqRestore(uint16_t flags) {
    S().intFlag = (flags & FLAG_IF) != 0;
    deliverPending();
}

FarPtr getVector(uint8_t n) {
    S();
    return FarPtr{rw(0, uint16_t(4 * n)), rw(0, uint16_t(4 * n + 2))};
}
void setVector(uint8_t n, FarPtr v) {
    S();
    ww(0, uint16_t(4 * n), v.off);
    ww(0, uint16_t(4 * n + 2), v.seg);
}
void intr(uint8_t n, Regs& r) {
    // key and mouse polls and the printer's status are what an idle loop asks
    if (n != 0x16 && n != 0x33 && !(n == 0x17 && r.ah == 0x02)) ++S().work;
    Regs asked = r;
    for (;;) {
        try {
            dispatch(getVector(n), r);
            break;
        } catch (const AbandonedCall&) {
            // a command waits for the handlers this call reached: it runs, and
            // the call is made again, through the vector as it is then
            if (handlerDepth() > 0) throw;
            r = asked;
            runWaitingCommands();
        }
    }
    if (!S().commands.empty() && !taskHandlerDepth() && handlerDepth() == 0) runWaitingCommands();
}
void callHandler(FarPtr h, Regs& r) {
    S();
    dispatch(h, r);
}

uint16_t pspSegment() { return S().psp; }
uint16_t codeSegment() { return uint16_t(S().psp + 0x10); }
// The engine's data segment follows a full 64 KB code segment.
uint16_t dataSegment() { return uint16_t(S().psp + 0x1010); }
void pointTo(Regs& r, uint16_t& seg, uint16_t& off, void* p) {
    seg = dataSegment();
    off = 0;
    r.buf = p;
}

void* dataPointer(uint16_t off) { return &S().mem[lin(dataSegment(), off)]; }

FarPtr handlerEntry(int slot) { return FarPtr{uint16_t(SLOT_ENTRIES + SLOT_SIZE * slot), codeSegment()}; }
// At the entry's address: another program with slots of its own finds its own
// handlers there, whichever program is running when the interrupt comes.
void setHandler(int slot, Handler fn, FarPtr chainTo) {
    if (slot < 0 || slot >= HANDLER_SLOTS) throw std::logic_error("sim: bad handler slot");
    FarPtr e = handlerEntry(slot);
    S().slots[lin(e.seg, e.off)] = Sim::Slot{fn, chainTo, S().psp};
}

FarPtr countdownEntry() { return handlerEntry(HANDLER_SLOTS); }
void setCountdownHandler(Handler fn, FarPtr chainTo, uint16_t countdown) {
    FarPtr e = countdownEntry();
    S().slots[lin(e.seg, e.off)] = Sim::Slot{fn, chainTo, S().psp, countdown};
}

void runOnStack(uint16_t top, void (*fn)()) {
    S().stackTop = top;
    fn();
    throw std::logic_error("sim: a function run on a new stack returned");
}

uint16_t zeroedAreaEnd() { return S().zeroedEnd; }

// Nothing moves on the simulated PC: the block keeps the PSP, the code segment and
// the data up to dataEnd.
uint16_t residentParagraphs(uint16_t dataEnd) {
    return uint16_t(dataSegment() - S().psp + (uint32_t(dataEnd) + 15) / 16);
}

void keepResident(uint16_t dataEnd, uint8_t code) {
    Regs r = {};
    r.ax = uint16_t(0x3100 | code);
    r.dx = residentParagraphs(dataEnd);
    intr(0x21, r);
    throw std::logic_error("sim: Keep Process returned");
}

}  // namespace pc
