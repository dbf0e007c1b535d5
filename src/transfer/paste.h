// Typing the marked lines into the application: the Paste Feeder, whose steps run
// as the kernel's Timer Task.
#pragma once
#include <stdint.h>

namespace transfer {

// One step of the Paste Feeder: the Timer Task's entry (the trigger is the tick
// count that started it).
void pasteFeederStep(uint16_t trigger);

}  // namespace transfer
