/*
 * Recomputes the menu columns, then points the List Entry and Menu Position at the current menu's
 * first item, with nothing selected.
 */
#include "helpdb/viewerhooks.h"

#include "helpdb/database.h"
#include "helpdb/viewstate.h"
#include "viewer/viewer.h"

namespace helpdb {

void databaseReloaded() {
    viewer::computeMenuColumns();
    view.listEntry = db.menus[db.currentMenu].itemEntry[0];
    view.menuSlot = uint8_t(db.currentMenu);
    view.menuItem = 0;
    view.listLine = 0;
    viewer::state.menuSelection = viewer::state.menuSelectionOld = 0;
}

}  // namespace helpdb
