#include "helpdb/filepage.h"

namespace helpdb {

// Filled by the File Selection.
void drawFilePage() {}

}  // namespace helpdb
