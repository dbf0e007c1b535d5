#include "viewer/popup.h"

#include "common/engine.h"
#include "common/settings.h"
#include "common/viewerstate.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/files.h"
#include "helpdb/viewstate.h"
#include "kernel/kernel.h"
#include "pc/services.h"
#include "transfer/lookup.h"
#include "transfer/paste.h"
#include "viewer/colorsetup.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

// While the viewer uses DOS, its files belong to the engine's own PSP and Select
// File's searches cannot touch the application's transfer area.
struct DosContext {
    uint16_t psp;
};

DosContext enterDos() {
    DosContext c{dos::currentPsp()};
    dos::setCurrentPsp(engine.psp);
    return c;
}

void leaveDos(const DosContext& c) { dos::setCurrentPsp(c.psp); }

}  // namespace

void popupRun(const PopupRun& run) {
    bool resident = !run.nonResident;
    if (resident && kernel::dosBusyWait(kernel::DOS_WAIT_TICKS)) {
        keyboard::standardBeep();   // the key was seen: DOS stayed busy
        return;
    }
    marking = {};   // no lines are marked as a run begins
    DosContext dosContext{};
    // Keys a running paste put into the BIOS buffer are the application's text:
    // the viewer must not read them as commands. They wait aside while it runs and
    // go back in front of anything pasted later.
    keyboard::HeldKeys held{};
    if (resident) {
        transfer::pasteYieldTextBuffer();
        if (transfer::pasteState.running) keyboard::holdKeys(held);
        dosContext = enterDos();
    }
    screen::refreshModel();
    if (screen::model.rows > 50) screen::model.rows = 50;
    if (keyboard::state.mouseStateSize) keyboard::takeMouse();
    screen::saveCursor();
    screen::hideCursor();
    screen::saveScreen();
    if (run.afterSave) run.afterSave();
    if (resident) {
        colorSetup();
    } else {
        // The start-up's colour set-up already switched the blink mode for -I: the
        // application's own state is the one it learnt then, not the one it left.
        uint8_t applicationBlink = savedBlink;
        colorSetup();
        savedBlink = applicationBlink;
    }
    if (resident && settings.autoLookup && helpdb::view.viewMode == helpdb::VIEW_SHORT_ENTRY)
        transfer::takeWord();
    if (resident) {
        helpdb::openForPopup();
    } else if (lastDosError) {
        helpdb::openFailureScreen();
    } else {
        helpdb::checkDatabaseStamp();
    }
    keyboard::state.pendingHotKey = 0;
    bool ran = !lastDosError;
    if (ran) mainLoop();
    state.exitRequested = 0;
    if (resident || !state.leaveImage) screen::setBlink(savedBlink ? 1 : 0);
    if (!state.leaveImage) screen::restoreScreen();
    screen::restoreCursor();
    if (keyboard::state.mouseInUse) keyboard::giveBackMouse();
    state.leaveImage = 0;
    if (resident || ran) helpdb::closeHelpDatabase();
    if (!resident) return;
    // The paste's first step finds the application's PSP current, as every later
    // step does: the command-interpreter rule looks at it.
    leaveDos(dosContext);
    keyboard::giveBackKeys(held);
    // The paste took the marked lines as a range of the file: the marking ends.
    if (marking.pasteMarking) transfer::paste();
    marking = {};
    if (state.uninstallRequested) {
        screen::setBlink(savedBlink ? 1 : 0);
        kernel::uninstall(state.uninstallRequested);
    }
}

void popupTask(uint16_t) { popupRun(PopupRun{0, nullptr}); }

}  // namespace viewer
