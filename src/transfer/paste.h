// Typing the marked lines into the application: the Paste Feeder, whose steps run
// as the kernel's Timer Task.
#pragma once
#include <stdint.h>

namespace transfer {

// Paste: the first step, run by the Popup Run once the application's screen is
// back; it hands the rest to the Timer Task.
void paste();

// One step of the Paste Feeder: the Timer Task's entry (the trigger is the tick
// count that started it).
void pasteFeederStep(uint16_t trigger);

}  // namespace transfer
