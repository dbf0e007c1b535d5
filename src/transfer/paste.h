// Typing the marked lines into the application: the Paste Feeder, whose steps run
// as the kernel's Timer Task.
#pragma once
#include <stdint.h>

namespace transfer {

// Paste State: what survives from one step to the next. A paste is kept as file
// offsets, not Line Table indices, so that a Popup Run between two steps may show
// another entry and mark other lines without changing the text being typed.
struct PasteState {
    uint8_t running = 0;        // a paste has been started and has not finished
    uint8_t startPending = 1;   // the next step is the first of the paste
    uint8_t blockUsedUp = 1;    // the Text Buffer holds no unsent bytes
    uint8_t linesLeft = 1;      // marked bytes remain unread in the file
    uint16_t blockPos = 0;      // next unsent byte in the Text Buffer
    uint16_t blockLen = 0;
    uint32_t filePos = 0;       // the byte after the block: the first unread one
    uint32_t end = 0;           // the byte after the last marked line
    uint16_t pendingSpaces = 0; // of a space run, still to be sent
    // A Mark & Paste confirmed while this one runs: it starts when this one ends.
    uint8_t waiting = 0;
    uint32_t waitStart = 0, waitEnd = 0;
};
extern PasteState pasteState;

// Paste: the first step, run by the Popup Run once the application's screen is
// back, the database closed and the application's PSP current again; it hands
// the rest to the Timer Task.
void paste();

// One step of the Paste Feeder: the Timer Task's entry (the trigger is the tick
// count that started it).
void pasteFeederStep(uint16_t trigger);

// A Popup Run is about to use the Text Buffer: the unsent bytes of the block are
// read again from the file at the next step.
void pasteYieldTextBuffer();

}  // namespace transfer
