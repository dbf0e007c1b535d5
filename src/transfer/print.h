// Mark & Print: the Cut and Print Dialog, sending the Marked Range to LPT1
// through the BIOS printer service.
#pragma once
#include <stdint.h>

namespace transfer {

void cutAndPrint();

}  // namespace transfer
