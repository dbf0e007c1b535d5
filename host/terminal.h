// The engine's text screen in a real terminal (ncursesw): rendering at every key
// wait, terminal keys and mouse turned into scan codes and INT 33h input, timer
// ticks in real time.
#pragma once
#include <string>

#include "pc/sim/machine.h"

namespace lvhost {

struct TerminalOptions {
    bool mouse = true;
    bool keyTest = false;  // the key test instead of the engine
    // the simulated DOS prompt after the engine's program, resident or not
    // (without it: only after the engine went resident)
    bool prompt = false;
    // lv --over: this command (through `shell -c`) in a pseudo-terminal as the
    // application under the resident engine, instead of the prompt
    std::string over;
    std::string shell = "/bin/sh";
    // the PC screen's rows follow the terminal's (25, 43 or 50) as it is resized
    bool followSize = false;
};

// The most text rows of a PC screen (50, 43, 25) a terminal of terminalRows shows.
int fittingRows(int terminalRows);

// Runs the engine in the terminal (and the simulated DOS prompt after it, see
// TerminalOptions::prompt); returns the engine's exit code, or 130 when the user quit lv with
// its own quit key. The last screen stays in the terminal afterwards. With
// TerminalOptions::over it returns the program's exit status (the engine's code
// when it did not stay resident), and the terminal shows what it showed before
// (with the program's last screen after a failure).
int runInTerminal(const pc::sim::Config& config, const TerminalOptions& options);

}  // namespace lvhost
