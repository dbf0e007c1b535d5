// The Cut and Print dialog of the resident engine with a hot key pressed inside
// it: the key the kernel records while the viewer runs must neither hide the
// user's Esc behind it nor keep the "Finished" wait spinning.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/viewerstate.h"
#include "console/keyboard.h"
#include "resident_fixture.h"

namespace {

using namespace resident_test;

constexpr uint8_t F8 = 0x42;

class PrintDialogTest : public ResidentFixture {
protected:
    // The viewer over KeyEcho with the printer as `status` and the list's first
    // line marked for printing and confirmed: the dialog is up.
    void printFirstLine(uint8_t status) {
        ASSERT_EQ(load(), 0);
        m().startApplication(App::KeyEcho, 0x10);
        run();
        m().setPrinterStatus(status);
        hotKey();
        key(F8);
        key(ENTER);
        run();
        ASSERT_TRUE(onScreen(" Cut and Print "));
    }
};

// The hot key is refused while marking, in the dialog too: it is dropped, and Esc
// still stops the dialog.
TEST_F(PrintDialogTest, AHotKeyInTheDialogIsDroppedAndEscStillStopsIt) {
    struct Case {
        const char* what;
        uint8_t status;
        const char* shown;   // what the dialog shows while the hot keys come
        size_t printed;
    };
    const Case cases[] = {
        {"waiting for the printer", 0x10, "Busy", 0},
        {"finished", 0x90, "Finished", 12},   // "first line" and its line end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printFirstLine(c.status);
        hotKey();
        hotKey();
        run();
        EXPECT_TRUE(onScreen(c.shown)) << "the hot key is refused";
        key(ESC);
        run();
        EXPECT_FALSE(onScreen(" Cut and Print ")) << "Esc stops the dialog";
        EXPECT_EQ(keyboard::state.pendingHotKey, 0);
        EXPECT_EQ(marking.printMarking, 0);
        EXPECT_EQ(m().printed.size(), c.printed);
        ASSERT_TRUE(viewerShown()) << "the viewer is still up";
        key(F10);
        run();
        EXPECT_FALSE(viewerShown());
        EXPECT_TRUE(m().appKeys.empty());
    }
}

}  // namespace
