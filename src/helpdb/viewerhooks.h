// Calls from the database readers into the viewer, for the state they do not own.
#pragma once

namespace helpdb {

// The open database changed on disk and its menus were loaded again: the viewer
// recomputes the menu-bar positions and the Menu Position, sets List Line to 0,
// closes any pull-down menu and selects the "Expand" slot.
void databaseReloaded();

}  // namespace helpdb
