// The Options File reader on any file content: the settings it takes over stay
// inside their fields, and an invalid file is recreated as a valid one.
#include <stdint.h>

#include <cstring>

#include "fuzz_machine.h"
#include "common/options.h"
#include "startup/readoptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::freshMachine();
    fuzz::writeFile("LV.CLP", data, size);
    readOptionsFile();
    if (strnlen(settings.hotKeyName, sizeof settings.hotKeyName) == sizeof settings.hotKeyName)
        __builtin_trap();
    if (strnlen(settings.defaultHelpFile, sizeof settings.defaultHelpFile) ==
        sizeof settings.defaultHelpFile)
        __builtin_trap();
    // Whatever was read, a second start finds a valid file and takes the same
    // settings from it.
    Settings first = settings;
    fuzz::freshMachine();
    readOptionsFile();
    if (first.hotKey != settings.hotKey || first.fullScreen != settings.fullScreen ||
        first.autoLookup != settings.autoLookup ||
        std::memcmp(first.colorSet, settings.colorSet, sizeof first.colorSet) != 0 ||
        std::strcmp(first.hotKeyName, settings.hotKeyName) != 0)
        __builtin_trap();
    return 0;
}
