#include "transfer/lookup.h"

namespace transfer {

// No word is taken yet: the main loop then has nothing to look up.
void takeWord() {}

}  // namespace transfer
