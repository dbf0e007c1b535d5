// The Set Hot-Key dialog inside the Options / Help window: captures a new hot key
// from the keyboard, shows what the keyboard sent, and installs it in the kernel.
#pragma once
#include <stdint.h>

namespace viewer {

// Runs its own key loop until Enter (accept) or Esc (abandon).
void hotKeyDialog();

}  // namespace viewer
