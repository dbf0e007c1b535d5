// The platform layer: everything the engine asks of the PC, and the only way it
// touches the machine. Two implementations: src/pc/dos (real mode) and
// src/pc/sim (the simulated PC of the host build).
#pragma once
#include <stdint.h>
#include <stddef.h>

// A function only the start-up calls: the real-mode build links it after the
// resident code, so going resident drops it (src/pc/dos/lv.ld, which refuses a
// reference to it from resident code or data).
#ifdef LV_DOS
#define LV_STARTUP_ONLY __attribute__((section(".lvstartup")))
#else
#define LV_STARTUP_ONLY
#endif

namespace pc {

// Register block for software interrupts and for the engine's interrupt handlers.
struct Regs {
    union { uint16_t ax; struct { uint8_t al, ah; }; };
    union { uint16_t bx; struct { uint8_t bl, bh; }; };
    union { uint16_t cx; struct { uint8_t cl, ch; }; };
    union { uint16_t dx; struct { uint8_t dl, dh; }; };
    uint16_t si, di, bp, ds, es, flags;
    // Host build only: the near buffer a call passes in DS:DX / ES:DX / ES:DI, as
    // set by pointTo(). The real-mode build never reads it.
    void* buf;
};

constexpr uint16_t FLAG_CF = 0x0001;
constexpr uint16_t FLAG_ZF = 0x0040;
constexpr uint16_t FLAG_IF = 0x0200;
constexpr uint16_t FLAG_DF = 0x0400;
// Flags a handler hands back to its caller; the rest stay as the caller had them.
constexpr uint16_t FLAGS_STATUS = 0x08D5;

// A far address as the vector table stores it: offset, then segment.
struct FarPtr {
    uint16_t off, seg;
};
inline bool operator==(FarPtr a, FarPtr b) { return a.off == b.off && a.seg == b.seg; }
inline bool operator!=(FarPtr a, FarPtr b) { return !(a == b); }

// ---- far memory -------------------------------------------------------------
uint8_t peekb(uint16_t seg, uint16_t off);
uint16_t peekw(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t v);
void pokew(uint16_t seg, uint16_t off, uint16_t v);
void farRead(void* dst, uint16_t seg, uint16_t off, uint16_t n);
void farWrite(uint16_t seg, uint16_t off, const void* src, uint16_t n);
void farFill(uint16_t seg, uint16_t off, uint8_t value, uint16_t n);
// count words of `value` (video cells: character low byte, attribute high byte)
void farFillWords(uint16_t seg, uint16_t off, uint16_t value, uint16_t count);
// overlapping ranges are allowed (either direction)
void farMove(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n);

// ---- ports and the interrupt flag --------------------------------------------
uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t v);
void cli();
void sti();
// disable interrupts, returning the flags to hand to irqRestore
uint16_t irqSave();
void irqRestore(uint16_t flags);

// ---- software interrupts, always through the vector table ---------------------
void intr(uint8_t n, Regs& r);
FarPtr getVector(uint8_t n);
void setVector(uint8_t n, FarPtr v);
// Calls the handler at h as INT does (flags pushed, interrupts off): for chaining
// and for "call the previous handler first".
void callHandler(FarPtr h, Regs& r);

// ---- where the engine lives ---------------------------------------------------
uint16_t pspSegment();
uint16_t codeSegment();   // PSP + 10h: the code image starts with the Resident Header
uint16_t dataSegment();
// Points seg:off of a call's register block at a near buffer of the engine.
void pointTo(Regs& r, uint16_t& seg, uint16_t& off, void* p);
// The near buffer at offset `off` of the data segment: one of the allocation
// area behind the zeroed data, to pass with pointTo.
void* dataPointer(uint16_t off);

// ---- the engine's interrupt handlers ------------------------------------------
// A handler gets the interrupted registers (flags = the interrupted flags). It
// returns true to pass the interrupt on to its chain address with the registers as
// it left them, false to return to the interrupted code with them (status flags
// from r.flags, the rest as they were).
using Handler = bool (*)(Regs& r);
constexpr int HANDLER_SLOTS = 8;
// The fixed entry of a slot, inside the engine's code segment: the address that
// goes into the vector table.
FarPtr handlerEntry(int slot);
void setHandler(int slot, Handler fn, FarPtr chainTo);

// A countdown entry, for the timer hook whose ordinary tick must cost next to
// nothing: it calls chainTo first (as INT does), then decrements the word at
// offset `countdown` of the code segment, and calls fn only when that word
// reaches 0; fn's result is ignored (the previous handler has run already). One
// such entry exists; it takes the last handler slot for fn.
FarPtr countdownEntry();
void setCountdownHandler(Handler fn, FarPtr chainTo, uint16_t countdown);

// ---- stacks ---------------------------------------------------------------------
// Continues on a new stack at top (in the data segment) and calls fn, which must
// not return. (This and the task switch and stack probe below are assembly in the
// real-mode build: they have C names, which the .S files use.)
extern "C" [[noreturn]] void runOnStack(uint16_t top, void (*fn)());

// ---- tasks ------------------------------------------------------------------------
// A task runs an entry routine on a stack of its own inside an interrupt handler.
// It can suspend itself: control goes back to the caller of taskStart or
// taskResume, the interrupted program continues, and the task stays frozen on its
// stack until a later handler resumes it. Only the switch lives here; the kernel
// owns the bookkeeping (which stack, which task, interrupts on or off).
// A switch saves and restores only what a call preserves (EBX, ESI, EDI, EBP, SP)
// and never touches IF: each side goes on with the interrupt flag the other side
// left. A Task starts zeroed (Task{}) and may be started again once idle.
struct Task {
    uint16_t taskSp;      // real mode: the task's SP while it is suspended
    uint16_t resumerSp;   // real mode: SP of the code that started or resumed it
    uint8_t state;        // TASK_IDLE, TASK_RUNNING, TASK_SUSPENDED
    uint8_t spare;
    void* host;           // host build: the simulated PC's context for the task
};
enum : uint8_t { TASK_IDLE = 0, TASK_RUNNING = 1, TASK_SUSPENDED = 2 };
using TaskEntry = void (*)(uint16_t arg);
// Runs entry(arg) on the stack below stackTop (an offset in the data segment, a
// multiple of 16 keeps gcc's alignment). The area below it is the task's until
// the entry returns; nested interrupts that arrive while the task runs put their
// frames there too. Returns true when the entry returned, false when the task
// suspended itself. The host build runs the entry on a host stack of its own.
extern "C" bool taskStart(Task& t, uint16_t stackTop, TaskEntry entry, uint16_t arg);
// Called inside the task, with interrupts disabled: returns to the caller of
// taskStart or taskResume, whose call then returns false; comes back when a later
// taskResume continues the task.
extern "C" void taskSuspend(Task& t);
// Continues a suspended task after its taskSuspend; returns as taskStart does.
// Any stack may resume it: the resumer's frame is recorded anew each time.
extern "C" bool taskResume(Task& t);

// ---- going resident ---------------------------------------------------------------
// Ends the program with Keep Process. Kept: the PSP, the code up to the end of the
// resident routines, and the data from its first resident byte up to dataEnd (the
// end of the allocation area). The start-up's own code and texts are dropped: in
// real mode the resident data moves down behind the resident code, and the data
// segment with it, so nothing of the start-up may run afterwards.
[[noreturn]] void keepResident(uint16_t dataEnd, uint8_t code);
// The paragraphs keepResident keeps for dataEnd.
uint16_t residentParagraphs(uint16_t dataEnd);

// Bytes of the data segment in use by initialised and zeroed data: the end of the
// zeroed area, where the allocation area starts.
uint16_t zeroedAreaEnd();


// ---- stack probe --------------------------------------------------------------
// Measures stack depth: fill the free part of a stack, run, then find how far
// down the pattern was overwritten. The LVPROBE build (LV_STACK_PROBE) fills the
// start-up and stub stacks at start and writes STACK.TXT at exit; the host build
// has no real stack and only keeps the calls well-formed.
constexpr uint8_t STACK_PATTERN = 0xA5;
// Fills [bottom, SP) of the data segment with STACK_PATTERN, SP being the
// caller's; nothing when SP <= bottom. It uses no stack below its return address.
extern "C" void stackFill(uint16_t bottom);
// The lowest address in [bottom, top) no longer holding the pattern; top if none.
extern "C" uint16_t stackLowWater(uint16_t bottom, uint16_t top);
// For the kernel's tasks: stackTaskEnter first thing on the task's stack (it
// fills below the caller), stackTaskLeave when the entry has returned; STACK.TXT
// lists the deepest use per kind. A task still running at exit is measured then.
constexpr int STACK_TASK_KINDS = 8;
void stackTaskEnter(uint8_t kind, uint16_t bottom, uint16_t top);
void stackTaskLeave(uint8_t kind);
// Writes STACK.TXT now: for a resident engine, whose figures grow after Keep
// Process (the kernel calls it at Uninstall, while DOS may be called).
void stackReport();

}  // namespace pc

// The engine's program entry, called by crt0 (real mode) or the simulated loader.
extern "C" void lv_main();
