// Scripted runs without a terminal: the script's commands played at the engine's
// key waits, snapshots written as NAME.SCR, the last screen as exit.SCR.
#pragma once
#include <string>
#include <vector>

#include "pc/script.h"
#include "pc/sim/machine.h"

namespace lvhost {

struct Script {
    std::vector<script::Command> commands;
    std::vector<int> lines;  // the script line of each command
};

// Reads and parses the whole script; on failure `error` is "SCRIPT:LINE: ...".
bool loadScript(const std::string& path, Script& out, std::string& error);

// Plays the script; returns the process's exit status: the engine's exit code,
// 3 when the script ran out while the engine waited for a key, 4 when a snapshot
// could not be written.
int play(const Script& s, const pc::sim::Config& config, const std::string& snapDir);

}  // namespace lvhost
