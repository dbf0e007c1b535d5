// Shared state of the simulated PC's parts (core, BIOS, DOS, mouse). Host build only.
#pragma once
#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/memory.h"
#include "pc/sim/machine.h"

namespace pc::sim {

constexpr uint32_t MEM_SIZE = 0x110000;   // 1 MB and the wrap area above it
constexpr uint16_t ROM = 0xF000;
constexpr uint16_t IRET_OFF = 0xFF53;     // the ROM's dummy IRET
constexpr uint16_t DOS_DATA = 0x0070;     // DOS's data segment (InDOS lives here)
constexpr uint16_t COMMAND_PSP = 0x0A01;  // the command interpreter's PSP
constexpr uint16_t FIRST_FREE = 0x0B00;   // first MCB after the command interpreter
constexpr uint16_t LIST_OF_LISTS = 0x0100; // DOS's list of lists at DOS_DATA:0100h
constexpr uint16_t SLOT_ENTRIES = 0x0040; // handler slot entries in a program's code segment
constexpr uint16_t SLOT_SIZE = 8;

struct OpenFile {
    bool used = false;
    int fd = -1;
    uint32_t pos = 0;
    uint8_t mode = 0;
    uint8_t refs = 0;
};

struct FoundEntry {
    std::string name;       // 8.3, upper case
    uint8_t attr;
    uint16_t time, date;
    uint32_t size;
};

struct Sim {
    Config cfg;
    uint8_t* mem = nullptr;      // MEM_SIZE bytes, shared with a second start's process
    std::map<uint32_t, std::function<void(pc::Regs&)>> natives;
    uint16_t nextNative = 0;
    // Handler slots of every program that set one, by the linear address of the
    // slot's entry in that program's code segment. `owner`: the PSP of the
    // program that set it, whose image of the engine's state the call runs with.
    // `countdown`: a countdown entry's word in the code segment (0: an ordinary slot).
    struct Slot {
        pc::Handler fn = nullptr;
        pc::FarPtr chain{0, 0};
        uint16_t owner = 0;
        uint16_t countdown = 0;
    };
    std::map<uint32_t, Slot> slots;

    // The program: the engine (or a stand-in) whose PSP pc::pspSegment() reports.
    // residentPsp: the last program that ended with Keep Process.
    uint16_t psp = 0, env = 0, curPsp = 0;
    bool needLoad = false;
    uint16_t residentPsp = 0;
    uint16_t zeroedEnd = 0x9000, stackTop = 0;
    uint16_t memTop = 0xA000;    // first paragraph past conventional memory
    uint16_t umbChain = 0xFFFF;  // first block of the upper memory blocks' chain, or none

    // interrupts
    bool intFlag = true;
    uint8_t inService = 0;       // PIC in-service bits: 1 IRQ0, 2 IRQ1
    bool readInService = false;  // OCW3's choice for reads of port 20h (request register)
    uint32_t pendingTicks = 0;
    // The keyboard controller as QEMU's: a byte moves from the keyboard's queue
    // into the output buffer (port 60h) as soon as the buffer is read, with an
    // IRQ 1 edge each time; command ADh holds the queue until AEh. A handler that
    // reads port 60h before the BIOS does thus takes the byte the BIOS should see.
    std::deque<uint8_t> kbdQueue;
    uint8_t port60 = 0;
    bool outputFull = false;
    bool kbdHeld = false;
    bool irq1Pending = false;
    uint8_t port61 = 0x30;
    uint64_t progress = 0;       // input or time events, for the wait loops
    // Buffer slots (their offsets) the BIOS filled while the keyboard's interrupt
    // was in service, with the word; what INT 16h handed out last was one.
    std::map<uint16_t, uint16_t> typedSlots;
    bool lastKeyTyped = false;
    uint32_t idlePolls = 0;
    // Interrupts the engine issued other than its key and mouse polls, and their
    // count at the last idle call: unchanged means the engine only polls, idly.
    uint64_t work = 0, workAtIdle = 0;

    // time
    uint64_t ticks = 0;
    uint32_t tickReads = 0;

    // PIT channel 2 and speaker
    bool pitLowNext = true;
    uint16_t pitDivisor = 0;
    bool toneOn = false;

    // video hardware
    uint16_t scanLines = 400;      // of the text mode now (VGA 400 or 350, EGA 350)
    uint16_t nextScanLines = 400;  // VGA: for the next mode set (INT 10h AH=12h BL=30h)
    uint8_t crtcIndex = 0;
    uint8_t crtc[32] = {};
    uint8_t modeControl = 0x29;
    bool acData = false;         // attribute controller flip-flop: next write is data
    uint8_t acIndex = 0x20;
    uint8_t ac[32] = {};
    uint32_t statusReads = 0;
    bool lastHRetrace = false;
    bool retraceArmed = false;
    uint32_t unsynced = 0, synced = 0;

    // mouse
    int mouseX = 320, mouseY = 100;
    int motionX = 0, motionY = 0;
    uint16_t buttons = 0;

    // DOS
    uint8_t breakFlag = 1;
    pc::FarPtr dta{0x80, 0};
    void* dtaHost = nullptr;
    std::vector<OpenFile> sft;
    std::vector<std::vector<FoundEntry>> searches;
    uint16_t nextSearch = 0;

    // Second starts running now (one inside another's key wait counts twice).
    int secondStarts = 0;
    // Commands (second starts) that wait for the resident programs' handlers on
    // the stack in use to return (Machine::runAsCommand).
    std::vector<std::function<void()>> commands;

    Machine* machine = nullptr;
};

Sim& sim();
inline uint32_t lin(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 4) + off; }
inline uint8_t rb(uint16_t seg, uint16_t off) { return sim().mem[lin(seg, off)]; }
inline uint16_t rw(uint16_t seg, uint16_t off) {
    return uint16_t(rb(seg, off) | (rb(seg, uint16_t(off + 1)) << 8));
}
inline void wb(uint16_t seg, uint16_t off, uint8_t v) { sim().mem[lin(seg, off)] = v; }
inline void ww(uint16_t seg, uint16_t off, uint16_t v) {
    wb(seg, off, uint8_t(v));
    wb(seg, uint16_t(off + 1), uint8_t(v >> 8));
}
// A typed field only at its own width; rbLow is the low byte of a word field.
template <typename T>
uint8_t rb(uint16_t seg, pc::Field<T> f) {
    static_assert(sizeof(T) == 1, "a byte read of a wider field: rbLow()");
    return rb(seg, f.off);
}
template <typename T>
uint8_t rbLow(uint16_t seg, pc::Field<T> f) {
    static_assert(sizeof(T) == 2, "rbLow() reads the low byte of a word field");
    return rb(seg, f.off);
}
template <typename T>
uint16_t rw(uint16_t seg, pc::Field<T> f) {
    static_assert(sizeof(T) == 2, "a word read of a field of another width");
    return rw(seg, f.off);
}
template <typename T>
void wb(uint16_t seg, pc::Field<T> f, uint8_t v) {
    static_assert(sizeof(T) == 1, "a byte write of a wider field");
    wb(seg, f.off, v);
}
template <typename T>
void ww(uint16_t seg, pc::Field<T> f, uint16_t v) {
    static_assert(sizeof(T) == 2, "a word write of a field of another width");
    ww(seg, f.off, v);
}

// core
pc::FarPtr installNative(std::function<void(pc::Regs&)> fn);
// deliverAfter: pending interrupts are delivered as it returns (not for an
// interrupt's own handler: the delivery loop goes on with the next, and a
// handler that ends with its EOI nests none in its frame).
void dispatch(pc::FarPtr h, pc::Regs& r, bool deliverAfter = true);
void deliverPending();
uint8_t portIn(uint16_t port);
void portOut(uint16_t port, uint8_t v);
void recordTone(uint32_t divisor, uint64_t length);
bool isMono();
bool hasEgaBios();     // EGA, VGA (either monitor)
bool hasAttrController();
bool isVga();          // VGA, either monitor
// Text rows now: the BIOS's count on adapters that keep one, else 25.
uint16_t textRows();
uint16_t videoBase();
uint16_t crtcPort();
// Lets the waiting BIOS or DOS code run the idle hook; throws NoInputLeft when the
// hook is missing or brings nothing new (only when `mustProgress`).
void waitForInput(bool mustProgress);
// INT 2Fh AX=1680h: the idle hook once (idleReleasesSlice set); when that brought
// nothing, the clock goes on in a run with ticks, else the application is
// suspended until its next run.
void releaseTimeSlice();

// BIOS and DOS set-up, called by reset
void installBios();
void installMouse();
void installDos();
void loadProgram();
// A new process: environment (with `path`) and a block of `paragraphs` (0: the
// largest free block) with its PSP, the parent the current PSP; `high`: both in
// upper memory when they fit there (LH). Returns the PSP.
uint16_t createProcess(const std::string& path, const std::string& tail, uint16_t paragraphs,
                       const char* name, bool high = false);
void freeProgram(uint16_t psp);
// The block at psp is a live program's: its MCB is valid and owned by it.
bool ownsBlock(uint16_t psp);
// A program loaded by reset that never ran gives its memory back (it is loaded
// again when it runs).
void releaseUnrunProgram();
// Drops the handler slots whose entries lie in psp's code segment.
void dropSlots(uint16_t psp);

// Applications and second starts (apps.cpp, process.cpp)
void resetApplications();
// Inside an application: gives control back to runApplication's caller for now.
// Returns false outside one (the caller then raises NoInputLeft).
bool suspendApplication();
// Inside an application run with a tick budget: true when it is used up.
bool applicationTimeUp();
// Inside an application run with ticks left: its clock runs while it waits.
bool applicationKeepsTime();
// A key word at the tail of the BIOS buffer; false when the buffer is full.
bool biosPushKey(uint16_t word);
// The engine's state of each program (process.cpp): the program that owns the
// state in the engine's own variables now, and the saved images of the others.
// A program just loaded owns it (loadProgram).
void programOwnsEngineState(uint16_t psp);
// A fresh machine: no saved images.
void forgetEngineStates();
// While it lives, `psp`'s handler runs: its image in the engine's variables and
// its PSP the program's (pc::pspSegment()); the caller's come back after.
class AsProgram {
public:
    explicit AsProgram(uint16_t psp);
    ~AsProgram();
    AsProgram(const AsProgram&) = delete;
    AsProgram& operator=(const AsProgram&) = delete;

private:
    uint16_t owner_, psp_;
};
void closeProcessFiles(uint16_t psp);
// Abandons every task, suspended or not (their host stacks are kept for reuse).
void resetTasks();
// The count of handler calls in progress on the stack in use: a task's, the
// application's, or null for either when not on it (task.cpp, apps.cpp).
int* taskHandlerDepth();
int* appHandlerDepth();
int& handlerDepth();
// Thrown from an idle call inside a handler to abandon the application's call of
// it: the command waiting runs, then the call is made again (pc::intr).
struct AbandonedCall {};
// Runs the commands that wait, when no handler is in progress on this stack;
// inside one, outside a task, abandons its call. True when some ran.
bool runWaitingCommands();

}  // namespace pc::sim
