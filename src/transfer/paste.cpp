#include "transfer/paste.h"

namespace transfer {

// Nothing is typed into the application yet.
void paste() {}

// Nothing is pasted yet: the Timer Task starts only when a paste schedules it.
void pasteFeederStep(uint16_t) {}

}  // namespace transfer
