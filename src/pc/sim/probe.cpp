// The stack probe on the simulated PC: the engine's stack is the host's, so
// nothing is filled and every stack looks untouched.
#include "pc/pc.h"

namespace pc {

void stackFill(uint16_t) {}
uint16_t stackLowWater(uint16_t, uint16_t top) { return top; }
void stackTaskEnter(uint8_t, uint16_t, uint16_t) {}
void stackTaskLeave(uint8_t) {}
void stackReport() {}

}  // namespace pc
