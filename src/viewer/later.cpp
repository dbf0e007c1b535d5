#include "viewer/later.h"

namespace later {

void openSetHotKey() {}

}  // namespace later
