// The viewer's answers to what the database readers and the marking report.
#include "common/viewerstate.h"
#include "transfer/marking.h"
#include "viewer/viewer.h"

namespace {

void menuBarReset() {
    viewer::state.menuSelection = viewer::state.menuSelectionOld = 0;
    viewer::drawMenuBar();
}

}  // namespace

const ViewerEvents viewerEvents = {
    viewer::drawFrame,
    viewer::drawEntryFrame,
    viewer::drawTitleLine,
    menuBarReset,
    viewer::computeMenuColumns,
    viewer::closePullDownIfOpen,
    transfer::afterNavigation,
};
