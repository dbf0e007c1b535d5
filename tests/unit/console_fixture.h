// A fresh simulated PC with every engine state at its start value and the display
// detected, and helpers that read the screen back.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "startup/inventory.h"

namespace console_test {

inline pc::sim::Machine& machine() { return pc::sim::Machine::current(); }

inline void startMachine(const pc::sim::Config& cfg = {}) {
    machine().reset(cfg);
    machine().idle = nullptr;
    resetEngineState();
    screen::detectDisplay();
}

inline uint8_t charAt(int col, int row) {
    return uint8_t(machine().screenCells()[size_t((row * machine().columns() + col) * 2)]);
}
inline uint8_t attrAt(int col, int row) {
    return uint8_t(machine().screenCells()[size_t((row * machine().columns() + col) * 2 + 1)]);
}
// The characters of columns [col, col + n) of a row.
inline std::string textAt(int col, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(charAt(col + i, row));
    return s;
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { startMachine(); }
};

}  // namespace console_test
