/*
 * Checks the usage, welcome and sign-on screens by reading characters and attributes back from the
 * simulated machine's screen memory. The StartupScreens tests go through run(), which resets the
 * machine, sets the command tail and runs the whole program; the SignOn tests prepare the engine
 * with start() and call one screen function directly. A screen that waits is released by the
 * machine's idle callback, which a test installs before the call and which feeds in a key or a
 * mouse button.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "pc/sim/machine.h"
#include "startup/inventory.h"
#include "common/settings.h"
#include "startup/signon.h"
#include "startup/startup.h"
#include "scratch_dir.h"

namespace {

using pc::sim::Machine;

// A cell is two bytes, the character and then its attribute, with 80 cells to a row. Row 2, column
// 1 is cell 161, so its character is byte 322.
std::string row(int r, int from = 0, int n = 80) {
    auto cells = Machine::current().screenCells();
    std::string s;
    for (int c = from; c < from + n; ++c) s += char(cells[(r * 80 + c) * 2]);
    return s;
}
// Takes the column first, the reverse of row(): attr(1, 2) belongs to the character at row(2, 1,
// 1).
uint8_t attr(int c, int r) { return Machine::current().screenCells()[(r * 80 + c) * 2 + 1]; }

// Presses one key the first time the engine waits.
void pressOnce(uint8_t scan) {
    auto& m = Machine::current();
    // The callback outlives this function, so the flag is held by shared ownership and not as a
    // local.
    auto sent = std::make_shared<bool>(false);
    m.idle = [&m, sent, scan] {
        if (*sent) return;
        *sent = true;
        m.keyEvent(scan, true);
        m.keyEvent(scan, false);
    };
}

// A program directory of its own, so that the Options File lands there.
std::string programDir() {
    // Made on the first call and then shared, so a later start in the same process finds what an
    // earlier one left there.
    static std::string dir = scratch_dir::make("startup").string();
    return dir;
}

int run(const char* tail, pc::sim::Display d = pc::sim::Display::VgaColor) {
    pc::sim::Config cfg;
    cfg.hostDir = programDir();
    cfg.commandTail = tail;
    cfg.display = d;
    Machine::current().reset(cfg);
    pressOnce(0x39);
    return Machine::current().runProgram();
}

TEST(StartupScreens, UsageScreenBeepsAndLeavesTheCursorBelow) {
    EXPECT_EQ(run(" -h"), 0);
    auto& m = Machine::current();
    EXPECT_EQ(row(2, 1, 3), "\xC9\xCD\xCD");
    EXPECT_EQ(row(3, 2, 77), usageLines[0]);
    // Nineteen lines fill rows 3 to 21, which leaves row 22 for the bottom of the frame.
    EXPECT_EQ(row(21, 2, 77), usageLines[18]);
    EXPECT_EQ(row(4, 2, 77), "  " + std::string(74, '\xC4') + " ");
    EXPECT_EQ(row(22, 1, 1), "\xC8");
    EXPECT_EQ(attr(1, 2), 0x1F);
    EXPECT_EQ(attr(2, 3), 0x1E);
    ASSERT_EQ(m.tones.size(), 1u);
    EXPECT_EQ(m.tones[0].divisor, 0x0A97u);
    EXPECT_EQ(m.cursorCell(), 24 * 80);
    // The table ends with an empty string, not a null pointer.
    for (const char* const* l = usageLines; **l; ++l) EXPECT_EQ(std::strlen(*l), 77u);
}

TEST(StartupScreens, UsageScreenOnMonochrome) {
    EXPECT_EQ(run(" -H", pc::sim::Display::Mda), 0);
    EXPECT_EQ(attr(1, 2), 0x07);
    EXPECT_EQ(attr(2, 3), 0x0F);
}

TEST(StartupScreens, WelcomeThenSignOnWithTheHotKeyCentred) {
    EXPECT_EQ(run(""), 0);
    // The sign-on box stays: frame at row 2 column 1, 34 wide and 14 high.
    EXPECT_EQ(row(2, 1, 1), "\xC9");
    EXPECT_EQ(row(2, 34, 1), "\xBB");
    EXPECT_EQ(row(15, 1, 1), "\xC8");
    EXPECT_EQ(row(3, 2, 32), "    Lorvane Hypertext System    ");
    EXPECT_EQ(row(4, 2, 32), "   " + std::string(26, '\xC4') + "   ");
    EXPECT_EQ(row(9, 12, 12), "Version 1.09");
    EXPECT_EQ(row(13, 11, 15), "Default Hot Key");
    // Centred in the 32 columns inside the frame: (32 - 11) / 2 = 10, and 2 + 10 gives column 12.
    EXPECT_EQ(row(14, 12, 11), "Lt-Shift-F1");
    EXPECT_EQ(attr(12, 14), 0x1F);
    EXPECT_EQ(attr(2, 3), 0x1F);
    EXPECT_EQ(attr(5, 4), 0x1E);
    EXPECT_EQ(attr(33, 7), 0x1A);  // padded to the box's right edge in its colour
}

class SignOn : public ::testing::Test {
protected:
    void start(pc::sim::Display d) {
        pc::sim::Config cfg;
        cfg.display = d;
        cfg.hostDir = programDir();
        Machine::current().reset(cfg);
        resetEngineState();
        // Has to follow the machine's reset, so that it detects the display configured above.
        screen::detectDisplay();
        screen::setAttr(0x07);
    }
};

TEST_F(SignOn, LongHotKeyNameStillInsideTheFrame) {
    start(pc::sim::Display::VgaColor);
    std::strcpy(settings.hotKeyName, "Rt-Ctrl-Minus(Pad)!");  // 19 characters
    pressOnce(0x1C);
    showSignOn();
    // The same centring with 19 characters: (32 - 19) / 2 = 6, so the name starts at column 8 and
    // ends at column 26.
    EXPECT_EQ(row(14, 8, 19), settings.hotKeyName);
    EXPECT_EQ(row(14, 34, 1), "\xBA");
    EXPECT_EQ(screen::model.outRow, 24);
    EXPECT_EQ(screen::model.outCol, 0);
}

TEST_F(SignOn, MonochromeUsesTheMonochromeTable) {
    start(pc::sim::Display::Hercules);
    pressOnce(0x01);
    showSignOn();
    for (int r = 3; r <= 14; ++r)
        for (int c = 2; c < 34; ++c) {
            uint8_t a = attr(c, r);
            EXPECT_TRUE(a == 0x0F || a == 0x07) << c << "," << r << " " << int(a);
        }
}

TEST_F(SignOn, WelcomeScreenLeftWithAMouseButton) {
    start(pc::sim::Display::VgaColor);
    auto& m = Machine::current();
    int polls = 0;
    m.idle = [&] {
        // The button goes down on the third wait, when the screen is already up and polling.
        if (++polls == 3) m.setMouseButtons(1);
        if (polls > 50) FAIL() << "welcome screen not left by the button";
    };
    // waitKeyOrButton asks the driver only when one was found at start-up
    engine.mouseStateSize = 320;
    showWelcomeScreen();
    EXPECT_LE(polls, 50);
    EXPECT_EQ(row(0, 0, 1), " ");  // cleared with attribute 07h
    EXPECT_EQ(attr(0, 0), 0x07);
}

TEST_F(SignOn, WelcomeTextFitsItsFrame) {
    start(pc::sim::Display::VgaColor);
    pressOnce(0x39);
    // Snapshot the screen while it waits: every text row ends at the frame.
    auto& m = Machine::current();
    std::string right, left;
    bool seen = false;
    m.idle = [&] {
        if (seen) return;
        seen = true;
        // Rows 0 and 24 are left out, so 23 side pieces are expected on each edge.
        for (int r = 1; r <= 23; ++r) {
            right += row(r, 79, 1);
            left += row(r, 0, 1);
        }
        m.keyEvent(0x39, true);
        m.keyEvent(0x39, false);
    };
    showWelcomeScreen();
    EXPECT_EQ(right, std::string(23, '\xBA'));
    EXPECT_EQ(left, std::string(23, '\xBA'));
}

}  // namespace
