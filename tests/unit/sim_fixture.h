// SimTest: a GoogleTest fixture around the simulated PC.
//
//   struct MyTest : SimTest {};
//   TEST_F(MyTest, Something) {
//       boot([](pc::sim::Config& c) { c.display = pc::sim::Display::Mda; });  // optional
//       ... call engine code ...
//       EXPECT_EQ(text(0).substr(0, 5), "Hello");
//       EXPECT_EQ(attr(0, 0), 0x1F);
//   }
//
// SetUp resets the machine with a default Config (VGA colour, 25 rows, mouse, the
// host folder "."); boot() resets it again with the Config the lambda edits.
// m() is the machine. text(row) is one screen row's characters (all columns),
// ch()/attr() one cell of the active page. press() sends a key's make and break
// codes, typeText() types printable text with Shift where needed; both go through
// the keyboard controller and INT 09h, so hooks in the vector table see them.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "pc/keymap.h"
#include "pc/sim/machine.h"

class SimTest : public ::testing::Test {
protected:
    void SetUp() override { boot(); }

    template <typename F>
    void boot(F edit) {
        pc::sim::Config c;
        edit(c);
        m().reset(c);
    }
    void boot() { m().reset(pc::sim::Config{}); }

    static pc::sim::Machine& m() { return pc::sim::Machine::current(); }

    std::string text(int row) const {
        auto cells = m().screenCells();
        std::string t;
        int cols = m().columns();
        for (int c = 0; c < cols; c++) t += char(cells[2 * (row * cols + c)]);
        return t;
    }
    uint8_t ch(int col, int row) const { return m().screenCells()[2 * (row * m().columns() + col)]; }
    uint8_t attr(int col, int row) const { return m().screenCells()[2 * (row * m().columns() + col) + 1]; }

    void press(uint8_t scan, bool e0 = false) {
        m().keyEvent(scan, true, e0);
        m().keyEvent(scan, false, e0);
    }
    void typeText(const char* s) {
        for (; *s; s++) {
            uint8_t scan;
            bool shift;
            if (!keymap::charToKey(*s, &scan, &shift)) continue;
            if (shift) m().keyEvent(0x2A, true);
            press(scan);
            if (shift) m().keyEvent(0x2A, false);
        }
    }
};
