// Every engine-wide state, with its lifetime, and the one reset built from the
// list. DOS gives a fresh image at each start; the simulated PC runs the engine
// many times in one process, so each start puts every item back to its load-time
// value through this list.
#include "common/engine.h"
#include "common/settings.h"
#include "common/viewerstate.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/files.h"
#include "helpdb/related.h"
#include "helpdb/search.h"
#include "kernel/kernel.h"
#include "pc/services.h"
#include "startup/cmdline.h"
#include "transfer/paste.h"
#include "startup/startup.h"
#include "viewer/colors.h"
#include "viewer/colorsetup.h"
#include "viewer/viewer.h"

namespace {

enum class Lifetime : uint8_t {
    Resident,     // kept from one Popup Run to the next while the engine is loaded
    PerRun,       // set during a Popup Run and cleared by its own steps
    StartupOnly,  // meaningless once the engine is resident
};

struct Item {
    const char* name;
    Lifetime lifetime;
    void (*reset)();
};

const Item inventory[] = {
    {"Settings record", Lifetime::Resident, [] { settings = factorySettings; }},
    {"start-up flags", Lifetime::StartupOnly, [] { startupFlags = {}; }},
    {"Command Tail", Lifetime::StartupOnly, [] { commandTail[0] = 0; }},
    {"engine facts and Program Directory", Lifetime::Resident, [] { engine = {}; }},
    {"last DOS error", Lifetime::PerRun, [] { lastDosError = 0; }},
    {"Screen Model, attributes, Saved Screen, Backdrop", Lifetime::Resident,
     [] { screen::resetState(); }},
    {"keyboard, mouse, `pendingHotKey`", Lifetime::Resident, [] { keyboard::resetState(); }},
    {"help database tables and navigation", Lifetime::Resident, [] { helpdb::resetState(); }},
    {"search state", Lifetime::Resident, [] { helpdb::resetSearch(); }},
    {"Viewer State, Related Topics menu, file list", Lifetime::Resident,
     [] { viewer::resetState(); }},
    {"Marked Range, Paste and Print Marking", Lifetime::PerRun, [] { marking = {}; }},
    {"Paste State", Lifetime::Resident, [] { transfer::pasteState = {}; }},
    {"Set Colors dialog", Lifetime::PerRun, [] { colors::state = {}; }},
    {"application's blink state", Lifetime::PerRun, [] { savedBlink = 0; }},
    {"Resident Kernel", Lifetime::Resident, [] { kernel::resetState(); }},
};

}  // namespace

void resetEngineState() {
    for (const Item& i : inventory) i.reset();
}
