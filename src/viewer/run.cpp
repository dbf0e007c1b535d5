// The non-resident run (-N): the viewer once over the screen as it was, which
// comes back afterwards.
#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/files.h"
#include "helpdb/viewstate.h"
#include "pc/services.h"
#include "startup/settings.h"
#include "startup/signon.h"
#include "startup/startup.h"
#include "viewer/colorsetup.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {
// The driver's state while the viewer owns the mouse; sizes of 512 bytes and more
// are not taken.
constexpr uint16_t MOUSE_STATE_LIMIT = 512;
uint8_t mouseState[MOUSE_STATE_LIMIT];
}  // namespace

void nonResidentRun() {
    resetState();
    uint16_t size = startup.mouseStateSize;
    if (size > 0 && size < MOUSE_STATE_LIMIT) {
        keyboard::state.mouseStateSize = size;
        keyboard::state.mouseStateBuffer = mouseState;
        keyboard::takeMouse();
    } else {
        startup.mouseStateSize = 0;
    }
    detectEnhancedKeyboard();
    settings.autoLookup = 0;
    state.lookupPlacement = 0;

    screen::refreshModel();
    if (screen::model.rows > 50) screen::model.rows = 50;
    screen::saveCursor();
    screen::hideCursor();
    screen::saveScreen();
    showSignOn();
    // The start-up's colour set-up already switched the blink mode for -I: the
    // application's own state is the one it learnt then, not the one it left.
    uint8_t applicationBlink = savedBlink;
    colorSetup();
    savedBlink = applicationBlink;

    // Start-up loaded the database: the viewer starts at its Start Entry.
    helpdb::view.viewMode = helpdb::VIEW_SHORT_ENTRY;
    helpdb::view.reloadRequest = 1;
    if (lastDosError)
        helpdb::openFailureScreen();
    else
        helpdb::checkDatabaseStamp();
    if (!lastDosError) {
        mainLoop();
        helpdb::closeHelpDatabase();
    }
    if (!state.leaveImage) {
        screen::setBlink(savedBlink ? 1 : 0);
        screen::restoreScreen();
    }
    screen::restoreCursor();
    if (keyboard::state.mouseInUse) keyboard::giveBackMouse();
    dos::freeBlock(startup.envSegment);
    terminateProgram(0);
}

}  // namespace viewer
