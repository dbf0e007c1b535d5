// Every engine-wide state, with its lifetime, and the one reset built from the
// list. The DOS-only platform variables (src/pc/dos) are not engine state: each
// load gives them a fresh image.
#include "startup/inventory.h"

#include "common/engine.h"
#include "common/settings.h"
#include "common/viewerstate.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/files.h"
#include "helpdb/navigate.h"
#include "helpdb/related.h"
#include "helpdb/search.h"
#include "helpdb/viewstate.h"
#include "kernel/kernel.h"
#include "pc/services.h"
#include "startup/cmdline.h"
#include "transfer/lookup.h"
#include "transfer/paste.h"
#include "viewer/colors.h"
#include "viewer/colorsetup.h"
#include "viewer/viewer.h"

// Pass the variable itself, not a pointer to it: its address and sizeof are both taken here, so
// commandTail, an array, is entered with its full 128 bytes. A reset lambda must hold no comma
// outside parentheses, or the preprocessor would split it into further arguments.
#define ITEM(object, lifetime, reset) {#object, Lifetime::lifetime, &(object), sizeof(object), reset}

// A null reset suits only state whose start value is all zero bytes. pasteState needs its own,
// because three of its flags start at 1.
const StateItem stateInventory[] = {
    // common
    ITEM(settings, Resident, [] { settings = factorySettings; }),
    ITEM(engine, Resident, nullptr),
    ITEM(textBuffer, Working, nullptr),
    ITEM(viewerState, Resident, nullptr),
    ITEM(marking, PerPopup, [] { marking = {}; }),
    // pc
    ITEM(lastDosError, Working, nullptr),
    // console
    ITEM(screen::model, Resident, screen::resetState),
    ITEM(screen::active, Working, screen::resetAttributes),
    ITEM(screen::windowTop, Resident, nullptr),
    ITEM(screen::savedScreen, Working, nullptr),
    ITEM(screen::backdrop, Working, nullptr),
    ITEM(keyboard::state, Resident, keyboard::resetState),
    // kernel
    ITEM(kernel::state, Resident, kernel::resetState),
    // helpdb
    ITEM(helpdb::db, Resident, helpdb::resetState),
    ITEM(helpdb::view, Resident, [] {
        // Cleared first, so that anything resetNavigation stores in the view is not wiped again.
        helpdb::view = {};
        helpdb::resetNavigation();
    }),
    ITEM(helpdb::files, Working, nullptr),
    ITEM(helpdb::relatedMenu, Resident, nullptr),
    ITEM(helpdb::search, Resident, helpdb::resetSearch),
    ITEM(helpdb::skipFrom, Resident, [] { helpdb::skipFrom = helpdb::SKIP_DEFAULT; }),
    ITEM(helpdb::searchWork, Working, nullptr),
    // transfer
    ITEM(transfer::pasteState, Resident, [] { transfer::pasteState = {}; }),
    ITEM(transfer::rowOffset, Working, nullptr),
    // viewer
    ITEM(viewer::stuffed, Working, nullptr),
    ITEM(viewer::engineKey, Working, nullptr),
    ITEM(colors::state, Working, nullptr),
    ITEM(savedBlink, Working, nullptr),
    // startup
    ITEM(startupFlags, StartupOnly, nullptr),
    ITEM(commandTail, StartupOnly, nullptr),
};

// Counted here because the header declares the array without a bound, so sizeof cannot be applied
// to it elsewhere.
const uint16_t STATE_ITEMS = sizeof stateInventory / sizeof stateInventory[0];

// Lifetimes are not consulted: Resident items are reset too. lv_main therefore calls this before
// it stores engine.psp and the allocation top, which a later call would zero.
void resetEngineState() {
    // Items are reset in table order, so a reset function that reads another item finds it already
    // reset only if that item stands higher in the list.
    for (const StateItem& i : stateInventory) {
        if (i.reset)
            i.reset();
        else
            __builtin_memset(i.address, 0, i.size);
    }
}
