// A fresh simulated PC for each fuzz input, its program directory a temporary host
// folder made once per process.
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "pc/sim/machine.h"
#include "startup/inventory.h"
#include "common/settings.h"
#include "startup/startup.h"

namespace fuzz {

inline const char* hostDir() {
    // A plain array: the clean-up at exit runs after static strings are gone.
    // In memory where there is a /dev/shm: every input is written, opened and read.
    static char dir[32];
    static bool made = [] {
        std::strcpy(dir, "/dev/shm/lv-fuzz-XXXXXX");
        if (!mkdtemp(dir)) {
            std::strcpy(dir, "/tmp/lv-fuzz-XXXXXX");
            if (!mkdtemp(dir)) abort();
        }
        atexit([] { std::filesystem::remove_all(dir); });
        return true;
    }();
    (void)made;
    return dir;
}

inline void writeFile(const char* name, const uint8_t* data, size_t size) {
    std::ofstream(std::string(hostDir()) + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// The machine as after boot, the engine's settings and screen as after start-up.
inline void freshMachine() {
    pc::sim::Config cfg;
    cfg.hostDir = hostDir();
    pc::sim::Machine::current().reset(cfg);
    pc::sim::Machine::current().idle = nullptr;
    resetEngineState();
    std::strcpy(engine.programDir, "C:\\LV\\");
    // The Screen Model's start value already describes the colour 80 x 25 screen
    // of a fresh machine.
}

}  // namespace fuzz
