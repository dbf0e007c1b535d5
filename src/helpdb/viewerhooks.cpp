#include "helpdb/viewerhooks.h"

namespace helpdb {

// Nothing to do until the viewer's menu bar and navigation exist.
void databaseReloaded() {}

}  // namespace helpdb
