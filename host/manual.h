// The installed manual as help databases in lv's data folder.
#pragma once
#include <string>

namespace lvhost {

// Runs the lvman beside lv (lvman --if-changed -q -o DIR, with its progress
// bar when standard error is a terminal) and waits for it: the manual's
// databases are built on the first start and again when the manual changes.
// Ctrl+C stops the build and lv goes on; without lvman nothing happens.
void updateManual(const std::string& dir);

}  // namespace lvhost
