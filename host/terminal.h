// The engine's text screen in a real terminal (ncursesw): rendering at every key
// wait, terminal keys and mouse turned into scan codes and INT 33h input, timer
// ticks in real time.
#pragma once
#include "pc/sim/machine.h"

namespace lvhost {

struct TerminalOptions {
    bool mouse = true;
    bool keyTest = false;  // the key test instead of the engine
};

// Runs the engine in the terminal (and the resident prompt after it went
// resident); returns the engine's exit code, or 130 when the user quit lv with
// its own quit key. The last screen stays in the terminal afterwards.
int runInTerminal(const pc::sim::Config& config, const TerminalOptions& options);

}  // namespace lvhost
