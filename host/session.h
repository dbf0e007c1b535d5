// What lv's interactive and scripted runs share: pressing a key with its
// modifiers, taking a snapshot, the key test.
#pragma once
#include <stdint.h>

#include <string>

#include "keydecoder.h"
#include "pc/sim/machine.h"
#include "screenfile.h"

namespace lvhost {

// Make and break codes into the machine's keyboard controller.
ScanSink sinkTo(pc::sim::Machine& m);

// Make and break codes of one key with the modifiers (script::LSHIFT ...) made
// before it and broken after it, in reverse order.
void pressKey(pc::sim::Machine& m, uint8_t scan, bool e0, uint8_t mods);
// The same with the key and its modifiers left held (a later releaseKey breaks
// them), so that the engine sees the shift state beside the key it reads, and the
// make code at the keyboard port, as on a PC.
void pressKeyHeld(pc::sim::Machine& m, uint8_t scan, bool e0, uint8_t mods);
// The make codes of the modifiers alone.
void pressModifiers(pc::sim::Machine& m, uint8_t mods);
void releaseKey(pc::sim::Machine& m, uint8_t scan, bool e0, uint8_t mods);

// The active page as an 80-column snapshot with the hardware cursor.
Screen snapshot(pc::sim::Machine& m);

// Instead of the engine: shows the key word and shift flags of every key the BIOS
// hands out (INT 16h function 10h), to check what the terminal's keys become.
void runKeyTest(pc::sim::Machine& m);

}  // namespace lvhost
