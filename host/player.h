// Scripted runs without a terminal: the script's commands played at the engine's
// key waits, snapshots written as NAME.SCR, the last screen as exit.SCR.
#pragma once
#include <string>
#include <vector>

#include "pc/script.h"
#include "pc/sim/machine.h"
#include "screenfile.h"

namespace lvhost {

// The player's own commands beside the shared ones (src/pc/script.h).
enum class HostOp : uint8_t {
    None,      // commands[i] is a shared command
    BiosKey,   // commands[i]'s key as a key word straight into the BIOS buffer
    BiosWord,  // `word` straight into the BIOS buffer
    Second,    // a second start with `tail` as its command tail
    Hook,      // another program's hook in front of vector `word`, passing everything on
    HookBuffer,  // a keyboard program's INT 09h hook that stores the keys itself
    Unhook,    // the script's hook number `word` (from 1) taken out again
};

struct HostStep {
    HostOp op = HostOp::None;
    uint16_t word = 0;
    std::string tail;
};

struct Script {
    std::vector<script::Command> commands;
    std::vector<HostStep> host;  // beside each command
    std::vector<int> lines;      // the script line of each command
    // `app NAME [N]`: the application run once the engine's program has ended
    bool haveApp = false;
    pc::sim::App app = pc::sim::App::Prompt;
    uint16_t appArg = 0;
    int hooks = 0;               // `hook` lines so far
};

// Reads and parses the whole script; on failure `error` is "SCRIPT:LINE: ...".
bool loadScript(const std::string& path, Script& out, std::string& error);

// Plays the script; returns the process's exit status: the engine's exit code,
// 3 when the script ran out while the engine waited for a key, 4 when a snapshot
// could not be written. After the engine's program, the script's application
// runs (the prompt when the engine went resident and the script names none); the
// script ending there is a normal end.
int play(const Script& s, const pc::sim::Config& config, const std::string& snapDir);

// Without a terminal (standard output a pipe or a file): runs the engine with no
// keys and prints its last screen as plain UTF-8 lines, trailing blanks and blank
// rows below the text left out; returns the engine's exit code, 3 (with a word
// on stderr) when it waited for a key.
int runHeadless(const pc::sim::Config& config);

// The screen as plain UTF-8 lines, as runHeadless() prints it.
std::string plainLines(const Screen& s);

}  // namespace lvhost
