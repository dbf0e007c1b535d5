// Marking lines of the entry shown for Mark & Paste and Mark & Print: only line
// numbers are kept; the text is read again from the file when it is used.
#pragma once
#include <stdint.h>

#include "common/viewerstate.h"

namespace transfer {

// F7/Alt-C (paste) or F8/Alt-P (print), with the refusals.
void toggleMarking(bool paste);
// Whatever the navigator did while marking: after a movement the block follows
// the Current Line (or marking is cancelled above its first line); after Keep Bar
// Row it is drawn again.
void afterNavigation(int16_t code);
void drawBlock();

}  // namespace transfer
