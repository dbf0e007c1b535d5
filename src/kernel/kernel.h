// The Resident Kernel: the interrupt hooks that stay in memory once the engine is
// resident (INT 08h, 09h, 16h, 28h), the hot key, the two tasks (the Popup Task
// and the Timer Task) with the DOS-busy wait, and the deferred unload. The kernel
// starts its tasks only through the entries it is given; it never includes the
// layers above it.
#pragma once
#include <stdint.h>

#include "pc/pc.h"

namespace kernel {

// Kernel State (in the Resident Header)
constexpr uint8_t KS_TIMER = 0x01;       // the Timer Task is running or suspended
constexpr uint8_t KS_POPUP = 0x02;       // the Popup Task is running or suspended
constexpr uint8_t KS_SUSPENDED = 0x80;   // a task waits in a DOS-busy wait
constexpr uint8_t KS_NOT_ARMED = 0x7F;   // start-up in progress: every request refused
// Kernel Requests (in the Resident Header)
constexpr uint8_t KR_UNLOAD = 0x01;
constexpr uint8_t KR_IDLE_RESUME = 0x80;

// The ticks both tasks give DOS to become free before they use it.
constexpr uint16_t DOS_WAIT_TICKS = 5;

// Task Frame flags
constexpr uint8_t TF_TIMER = 0x01;       // started or resumed from the timer
constexpr uint8_t TF_IDLE = 0x80;        // resumed by DOS's idle call in this run

// Private Stack Area: each task takes all of it. The deepest popup measured in
// DOSBox used 636 bytes (tests/dos/stack-test.sh); an interrupt arriving inside a
// DOS call then takes 256 more below the caller and 84 for its stub frame, plus
// its handler's and other programs' frames: 2 KB leaves more than 1 KB to spare.
#define LV_PRIVATE_STACK_BYTES 2048
constexpr uint16_t PRIVATE_STACK_SIZE = LV_PRIVATE_STACK_BYTES;
constexpr uint16_t TASK_STACK_SIZE = PRIVATE_STACK_SIZE;

// Hook List records kept in the allocation area (read by a later start).
constexpr uint16_t MAX_HOOKS = 4;
#define LV_HOOK_AREA_BYTES (2 + 8 * 4)
constexpr uint16_t HOOK_AREA_SIZE = LV_HOOK_AREA_BYTES;
static_assert(HOOK_AREA_SIZE == 2 + 8 * MAX_HOOKS);

// The handler slot of each hook, in hook order; it indexes State::chain.
enum : uint8_t { SLOT_09 = 0, SLOT_08 = 1, SLOT_16 = 2, SLOT_28 = 3 };

struct Descriptor {
    pc::TaskEntry entry;
    uint16_t stackSize;
    uint8_t busyBits;
    uint8_t flags;
    uint8_t refusalMask;
};

struct TaskFrame {
    TaskFrame* link;          // 0: the outermost task
    uint8_t savedState;       // Kernel State before the task
    uint8_t taskState;        // the task's own while it is suspended
    uint8_t flags;
    uint16_t top;             // Private Stack Area top before the task took its stack
    const Descriptor* task;
    pc::Task context;
};

struct State {
    uint8_t e0Flag;           // 3 after an E0h prefix byte
    uint8_t lastScanByte;
    Descriptor popup, timer;
    uint16_t stackBottom, stackTop;   // Private Stack Area
    TaskFrame* current;
    TaskFrame frame;          // one task at a time: the area holds one
    uint8_t resumeReason;
    // Timer Schedule (the countdown lives in the Resident Header)
    uint16_t reload;
    uint32_t tickCounter, target;
    uint8_t armed;
    uint16_t savedCountdown, budget, ticksAsked;
    // chaining slots, one per hook: FFFF:FFFF until installed
    pc::FarPtr chain[MAX_HOOKS];
    uint16_t hookArea;        // offset of the Hook List head in the data segment
    uint8_t vectorSwap;       // -V: the Vector Swap Set takes part in the exchange
    pc::FarPtr swapSet[8];
    pc::FarPtr breakStubs[3]; // for INT 1Bh, 23h, 24h
    pc::FarPtr indosWord;
    uint16_t psp;
};
extern State state;

// The load-time state: not armed, no hooks.
void resetState();

// Start-up: where the Hook List lives (HOOK_AREA_SIZE bytes of the data segment),
// the Private Stack Area, the InDOS Word and the Break Stubs' addresses.
void setUp(uint16_t hookArea, uint16_t stackBottom, uint16_t stackSize, pc::FarPtr indos,
           const pc::FarPtr breakStubs[3], uint16_t psp);

// ---- hooks and hot keys (hooks.cpp, hotkey.cpp) --------------------------------------------
// hotKeys: key words ended by one whose low byte is 0 or 80h..FFh.
void installPopupTask(const uint16_t* hotKeys, pc::TaskEntry entry, uint16_t stackSize,
                      uint8_t refusalBits);
void installTimerTask(pc::TaskEntry entry, uint16_t stackSize, uint8_t refusalBits);
void hookInt16();
void hookInt28();
void arm();
void addHotKey(uint16_t key);
void removeHotKey(uint16_t key);
uint8_t takeLastScanByte();
// 1 when every hooked interrupt still points into the engine (code or data segment).
bool checkHooks();
// Every previous vector back into the vector table.
void restoreHooks();
bool anyHook();
// The key word of a hot key for this scan code with the current modifier state, 0
// when it is none.
uint16_t matchHotKey(uint8_t scan);

// ---- tasks (tasks.cpp) ------------------------------------------------------------------------
// Runs the descriptor's entry as a task; returns when it ended or was suspended.
void startTask(const Descriptor& d, uint16_t trigger);
// From inside a task: 0 when DOS may be used, 1 when it stayed busy for `ticks`.
uint8_t dosBusyWait(uint16_t ticks);
void scheduleTimerTask(uint32_t ticks);
void requestUnload();
// Exchanges the Break Stubs (and with -V the Vector Swap Set) with the vector table.
void exchangeTaskVectors();
void prepareVectorSwapSet();
void saveVectorSwapSet();
// The popup request of the keyboard hooks.
void popupRequest(uint16_t key);

// The Resident Header's kernel fields.
uint8_t kernelState();
void setKernelState(uint8_t s);
uint8_t kernelRequests();
void setKernelRequests(uint8_t r);
uint16_t countdown();
void setCountdown(uint16_t c);

// ---- the handlers (for the hooks and the tests) -----------------------------------------------
bool int08(pc::Regs& r);   // only when the countdown ran out
bool int09(pc::Regs& r);
bool int16(pc::Regs& r);
bool int28(pc::Regs& r);

// ---- a loaded copy (resident.cpp) ----------------------------------------------------------
struct LoadedCopy {
    uint16_t code;    // header segment
    uint16_t data;
};
// The memory scan: the version of a loaded copy, 0 when none was found.
uint16_t scanMemory(LoadedCopy* found);
// Unload the copy found by the scan (-U): true on success.
bool unloadCopy(const LoadedCopy& copy);

// Uninstall from the viewer, after the application's screen is back: the unload is
// requested for the next DOS idle call, or refused with a window when another
// program hooked a vector after the kernel (the flag is then cleared).
void uninstall(uint8_t& uninstallRequested);

}  // namespace kernel
