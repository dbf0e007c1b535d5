#include <gtest/gtest.h>

#include <cstring>

#include "startup/cmdline.h"
#include "startup/inventory.h"
#include "common/settings.h"

namespace {

struct Expect {
    const char* tail;
    uint8_t resident, usage, unload, noScan, vectorSwap, blink, mono, outdent, brief;
    uint8_t mouse, paste;
};

// resident usage unload noScan vswap blink mono outdent brief mouse paste
const Expect cases[] = {
    {"", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},
    {" -H", 1, 1, 0, 0, 0, 1, 0, 1, 0, 12, 1},
    {" -n -h", 0, 1, 0, 0, 0, 1, 0, 1, 0, 12, 1},         // lower case works
    {" /N /H", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},         // slash is no option character
    {" -N-H", 0, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},          // glued: only -N found
    {" -U -H", 1, 0, 1, 0, 0, 1, 0, 1, 0, 12, 1},         // search stops at -U
    {" -N -U", 1, 0, 1, 0, 0, 1, 0, 1, 0, 12, 1},         // -N listed after -U: not seen
    {" -S -U", 1, 0, 1, 1, 0, 1, 0, 1, 0, 12, 1},
    {" -I -BW -O -B3 -V", 1, 0, 0, 0, 1, 0, 1, 0, 1, 12, 1},
    {" -M5", 1, 0, 0, 0, 0, 1, 0, 1, 0, 5, 1},
    {" -M12", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},
    {" -M34", 1, 0, 0, 0, 0, 1, 0, 1, 0, 34, 1},
    {" -M123", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},
    {" -M 5", 1, 0, 0, 0, 0, 1, 0, 1, 0, 5, 1},
    {" -MC", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},
    {" -MC5", 1, 0, 0, 0, 0, 1, 0, 1, 0, 5, 1},
    {" -MC -M5", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},       // first " -M" is the one of -MC
    {" -M0", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},
    {" -M100", 1, 0, 0, 0, 0, 1, 0, 1, 0, 10, 1},
    {" -M7", 1, 0, 0, 0, 0, 1, 0, 1, 0, 7, 1},
    {" -P0", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},
    {" -P9", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 9},
    {" -P12", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},
    {" -P", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},            // nothing after: default stays
    {" -m", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},
    {"-H", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},             // two characters: no search
    {" -C -L -F -MC", 1, 0, 0, 0, 0, 1, 0, 1, 0, 12, 1},  // accepted, no effect
};

TEST(CommandLine, OptionsAndNumberRules) {
    for (const Expect& e : cases) {
        SCOPED_TRACE(e.tail);
        resetEngineState();
        std::strcpy(commandTail, e.tail);
        parseCommandLine();
        EXPECT_EQ(settings.residentMode, e.resident);
        EXPECT_EQ(startupFlags.optUsage, e.usage);
        EXPECT_EQ(startupFlags.optUnload, e.unload);
        EXPECT_EQ(startupFlags.optNoScan, e.noScan);
        EXPECT_EQ(startupFlags.optVectorSwap, e.vectorSwap);
        EXPECT_EQ(settings.blinkSetting, e.blink);
        EXPECT_EQ(settings.monoForced, e.mono);
        EXPECT_EQ(settings.outdentPaste, e.outdent);
        EXPECT_EQ(settings.briefIndent, e.brief);
        EXPECT_EQ(settings.mouseSensitivity, e.mouse);
        EXPECT_EQ(settings.pasteSpeed, e.paste);
    }
}

}  // namespace
