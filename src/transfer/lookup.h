// Auto-Lookup: the word under the application's cursor, taken from its screen as
// the viewer opens.
#pragma once
#include <stdint.h>

namespace transfer {

// Take the word: read at the application's cursor while the screen still shows the
// application; it becomes the Auto-Lookup Word of the main loop.
void takeWord();
// Its working place: the byte offset of the cursor row in video memory.
extern uint16_t rowOffset;

}  // namespace transfer
