/*
 * Exercises the program's start-up on the simulated PC, either as a whole through runProgram or
 * one step at a time by calling a single start-up function. A test fills a Config, passes it to
 * reset on the one shared Machine, runs the code, and then looks at what is left behind: the exit
 * code, the engine, settings and helpdb globals, simulated memory and screen, and files in the
 * host directory. Reset has to come first because the machine and the globals carry over from test
 * to test. Tests that call a step working on engine state also call resetEngineState, since no
 * program start prepares it for them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "startup/inventory.h"
#include "scratch_dir.h"
#include "startup/startup.h"

namespace fs = std::filesystem;

namespace {

using pc::sim::Machine;

// Gives a test a host directory to serve as the simulated disk. Checks that a file is absent, such
// as LV.CLP after a failed start, rely on nothing being left there from an earlier case with the
// same tag.
std::string emptyDir(const char* tag) { return scratch_dir::make(std::string("entry-") + tag).string(); }

// Runs the whole start with blocks of different sizes, in conventional and upper memory, and
// compares the exit code and the stack top.
TEST(MemorySetUp, ExitCodeOneWhenTheDataSegmentDoesNotFit) {
    struct Case {
        const char* what;
        bool high;                 // loaded into an upper memory block (LH)
        uint16_t paragraphs;       // what DOS can give the program's block
        // The stack must stay at least 256 bytes above this offset. With a stack top of 7E80h,
        // 4000h passes, but 7E00h + 100h = 7F00h is too high and the start ends with code 1.
        uint16_t zeroedEnd;
        int code;
        uint16_t stackTop;  // when the start went on
    };
    // The figures fit a data segment that starts 1010h paragraphs into the block, with the stack
    // top 80h bytes below the end. 2010h leaves 1000h paragraphs, a full 64 KB, so the top is
    // FF80h; 1800h leaves 7F0h paragraphs, or 7F00h bytes, so it is 7E80h; 0800h ends before the
    // segment begins.
    const Case cases[] = {
        {"whole 64 KB", false, 0x9000, 0x9000, 0, 0xFF80},
        {"less, enough for the zeroed area", false, 0x1800, 0x4000, 0, 0x7E80},
        {"less, stack below zeroed area + 256", false, 0x1800, 0x7E00, 1, 0},
        {"not even the data segment's start", false, 0x0800, 0x4000, 1, 0},
        {"high, whole 64 KB", true, 0x2010, 0x9000, 0, 0xFF80},
        {"high, less, enough for the zeroed area", true, 0x1800, 0x4000, 0, 0x7E80},
        {"high, less, stack below zeroed area + 256", true, 0x1800, 0x7E00, 1, 0},
        {"high, not even the data segment's start", true, 0x0800, 0x4000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::sim::Config cfg;
        cfg.hostDir = emptyDir("mem");
        cfg.commandTail = " -H";
        if (c.high) {
            // before the block: the environment's MCB and 10h paragraphs, the
            // block's MCB
            cfg.umbSegment = 0xC000;
            cfg.umbParagraphs = uint16_t(c.paragraphs + 0x12);
            cfg.loadHigh = true;
        } else {
            cfg.freeParagraphs = c.paragraphs;
        }
        Machine& m = Machine::current();
        m.reset(cfg);
        // Confirms the set-up before the program runs: the block lies on the intended side of
        // A000h and its MCB, one paragraph below the PSP, records exactly the requested size.
        // Otherwise an exit code of 1 could come from the wrong cause.
        ASSERT_EQ(pc::pspSegment() >= 0xA000, c.high);
        ASSERT_EQ(pc::peekw(uint16_t(pc::pspSegment() - 1), MCB(paragraphs)), c.paragraphs);
        m.setZeroedAreaEnd(c.zeroedEnd);
        EXPECT_EQ(m.runProgram(), c.code);
        if (c.code == 0) {
            EXPECT_EQ(m.stackTop(), c.stackTop);
        } else {
            // no message and no file: the start ended before anything else
            EXPECT_TRUE(m.tones.empty());
            EXPECT_FALSE(fs::exists(fs::path(cfg.hostDir) / "LV.CLP"));
        }
    }
}

// Calls findProgramDirectory directly with a field that has eight extra bytes behind it, so a
// write past PROGRAM_DIR_SIZE shows up as a changed 55h.
TEST(ProgramDirectory, FromTheEnvironmentWithoutOverrunningTheField) {
    const std::string deep = "C:\\" + std::string(55, 'D') + "\\";  // 59 characters
    const std::string tooDeep = "C:\\" + std::string(62, 'D') + "\\";  // 66 characters
    struct Case {
        std::string path;
        uint8_t dosMajor;
        std::string dir;
    };
    const Case cases[] = {
        {"C:\\LV\\LV.EXE", 6, "C:\\LV\\"},
        {"C:\\LV\\LV.EXE", 2, ""},                       // DOS 2: no path in the environment
        {deep + "LONGNAME.EXE", 6, deep},                // path of 71 characters, directory fits
        {tooDeep + "LV.EXE", 6, ""},                     // directory of 66: does not fit
        {"LV.EXE", 6, "LV.EXE"},                         // no backslash: the whole path stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        pc::sim::Config cfg;
        cfg.programPath = c.path;
        cfg.dosMajor = c.dosMajor;
        cfg.hostDir = emptyDir("dir");
        Machine::current().reset(cfg);
        char field[PROGRAM_DIR_SIZE + 8];
        std::memset(field, 0x55, sizeof field);
        // The word at PSP:2Ch is the segment of the environment, where DOS 3 and later store the
        // program's path after the variables.
        uint16_t env = pc::peekw(pc::pspSegment(), 0x2C);
        findProgramDirectory(env, c.dosMajor, field);
        EXPECT_EQ(std::string(field), c.dir);
        for (size_t i = PROGRAM_DIR_SIZE; i < sizeof field; ++i) EXPECT_EQ(field[i], 0x55);
    }
}

TEST(StartUp, OptionsFileInTheProgramsOwnDirectory) {
    pc::sim::Config cfg;
    cfg.hostDir = emptyDir("own");
    cfg.programPath = "C:\\TOOLS\\HELP\\LV.EXE";
    cfg.commandTail = " -H";
    Machine::current().reset(cfg);
    EXPECT_EQ(Machine::current().runProgram(), 0);
    EXPECT_STREQ(engine.programDir, "C:\\TOOLS\\HELP\\");
    // The file is expected directly in hostDir, with no TOOLS or HELP folder below it, although
    // the program's directory is C:\TOOLS\HELP\.
    EXPECT_TRUE(fs::exists(fs::path(cfg.hostDir) / "LV.CLP"));
}

TEST(StartUp, CalibrationFollowsTheTickRate) {
    // The expected results equal readsPerTick / 55, rounded up, a tick being about 55 ms: 3680 /
    // 55 = 66.9 gives 67, 36800 / 55 = 669.1 gives 670, and 55 gives 1.
    const std::pair<uint32_t, uint16_t> cases[] = {{3680, 67}, {36800, 670}, {55, 1}};
    for (auto [readsPerTick, perMs] : cases) {
        pc::sim::Config cfg;
        cfg.readsPerTick = readsPerTick;
        Machine::current().reset(cfg);
        EXPECT_EQ(calibrateDelay(), perMs) << readsPerTick;
    }
    pc::sim::Config still;
    still.readsPerTick = 0;  // the tick count never moves
    Machine::current().reset(still);
    // Calibration must return a fixed value here instead of waiting forever for a tick.
    EXPECT_EQ(calibrateDelay(), 896);
}

}  // namespace

#include <fstream>

#include "helpdb/database.h"
#include "helpdb_builder.h"
#include "common/settings.h"

namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends and is
// complete before the simulated program opens it. An empty vector creates an empty file.
void writeFile(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                             std::streamsize(b.size()));
}

TEST(StartUp, DefaultDatabaseOpenedWithItsStampAndMenusLoaded) {
    helpdb_test::Builder b("NG", 2, "Start-up Guide");
    uint32_t m1 = b.menu("First", {{"One", 0}});
    b.menu("Second", {{"Two", 0}});
    uint32_t entry = b.longEntry({"text"});
    // The entry's offset is known only once it has been built, after the menu that refers to it,
    // so the item is created with 0 and patched here.
    b.patchDword(helpdb_test::Builder::itemEntryAt(m1, 0), entry);
    pc::sim::Config cfg;
    cfg.hostDir = emptyDir("db");
    writeFile(fs::path(cfg.hostDir) / "TARVELL.NG", b.bytes());
    Machine& m = Machine::current();
    m.reset(cfg);
    bool pressed = false;
    // Presses and releases the space bar once, at the first idle call; the flag keeps later calls
    // from typing more keys.
    m.idle = [&] {
        if (pressed) return;
        pressed = true;
        m.keyEvent(0x39, true);
        m.keyEvent(0x39, false);
    };
    EXPECT_EQ(m.runProgram(), 0);
    EXPECT_EQ(helpdb::db.menuCount, 2);
    EXPECT_EQ(helpdb::db.currentMenu, 1);
    EXPECT_NE(helpdb::db.stamp, 0u);
    EXPECT_NE(helpdb::db.stamp, 0xFFFFFFFFu);
}

TEST(StartUp, FirstHelpFileOfTheDirectory) {
    pc::sim::Config cfg;
    cfg.hostDir = emptyDir("find");
    Machine::current().reset(cfg);
    resetEngineState();
    std::strcpy(engine.programDir, "C:\\LV\\");
    settings.defaultHelpFile[0] = 0;
    EXPECT_FALSE(findDefaultHelpFile());
    // ZULU is written first, yet ALPHA must be chosen, and BETA.TXT must not count. Empty files
    // are enough because the choice goes by name.
    writeFile(fs::path(cfg.hostDir) / "ZULU.NG", {});
    writeFile(fs::path(cfg.hostDir) / "ALPHA.NG", {});
    writeFile(fs::path(cfg.hostDir) / "BETA.TXT", {});
    EXPECT_TRUE(findDefaultHelpFile());
    EXPECT_STREQ(settings.defaultHelpFile, "ALPHA.NG");
}

}  // namespace

#include "console/keyboard.h"

namespace {

TEST(StartUp, EnhancedKeyboardFunctionsOnlyWhenTheBiosStoresKeys) {
    for (bool enhanced : {true, false}) {
        pc::sim::Config cfg;
        cfg.enhancedBios = enhanced;
        Machine::current().reset(cfg);
        resetEngineState();
        Machine::current().keyEvent(0x1E, true);  // typed ahead: read away
        Machine::current().keyEvent(0x1E, false);
        detectEnhancedKeyboard();
        EXPECT_EQ(keyboard::state.enhanced, enhanced ? 1 : 0);
        // The probe must also consume the typed-ahead key, with either BIOS, so that it does not
        // reach the program as input.
        EXPECT_FALSE(keyboard::keyInBuffer());
    }
}

TEST(StartUp, InDosWordAndBreakStubs) {
    for (uint8_t major : {uint8_t(2), uint8_t(6)}) {
        pc::sim::Config cfg;
        cfg.dosMajor = major;
        cfg.hostDir = emptyDir("indos");
        cfg.commandTail = " -H";
        Machine& m = Machine::current();
        m.reset(cfg);
        EXPECT_EQ(m.runProgram(), 0);
        pc::FarPtr flag = m.indosAddress();
        // DOS 3 and later: the critical-error flag, then InDOS; DOS 2 the other way
        EXPECT_EQ(engine.indosWord.seg, flag.seg);
        // Either way the word covers both flags: from DOS 3 on it starts one byte before InDOS, on
        // DOS 2 at InDOS itself.
        EXPECT_EQ(engine.indosWord.off, major >= 3 ? flag.off - 1 : flag.off);
        // From here on the checks read memory that the ended program left in place, so they must
        // run before the next reset.
        uint16_t psp = pc::pspSegment();
        EXPECT_EQ(pc::peekb(psp, 0x7D), 0xB0);
        EXPECT_EQ(pc::peekb(psp, 0x7E), 0x03);
        EXPECT_EQ(pc::peekb(psp, 0x7F), 0xCF);
        // Both handlers share the three bytes checked above: entry 2 starts at the first, entry 0
        // at the last.
        EXPECT_EQ(engine.breakHandlers[2].off, 0x7D);
        EXPECT_EQ(engine.breakHandlers[0].off, 0x7F);
        // the image's marker is cleared on the way out, the signature stays
        EXPECT_EQ(pc::peekw(pc::codeSegment(), 0), 0);
        char sig[5] = {};
        pc::farRead(sig, pc::codeSegment(), 2, 4);
        EXPECT_STREQ(sig, "LVRS");
        EXPECT_EQ(pc::peekw(pc::codeSegment(), 6), 109);
        // Eight paragraphs are 80h bytes, so this segment begins right behind the stub's last byte
        // at 7Fh.
        EXPECT_EQ(pc::peekw(pc::codeSegment(), 0x0C), psp + 8);
    }
}

TEST(StartUp, UnloadWithNoScanRefused) {
    pc::sim::Config cfg;
    cfg.hostDir = emptyDir("us");
    cfg.commandTail = " -u -s";
    Machine& m = Machine::current();
    m.reset(cfg);
    EXPECT_EQ(m.runProgram(), 0);
    auto cells = m.screenCells();
    // Each screen cell is a character byte followed by its attribute, 80 cells to a row, hence the
    // factor of 2.
    auto text = [&](int r, int c, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(cells[(r * 80 + c + i) * 2]);
        return s;
    };
    // The message fills columns 3 to 57, which puts the right border in column 58.
    EXPECT_EQ(text(3, 3, 55), "-U with -S not allowed. PopUp LV and use ALT U instead.");
    EXPECT_EQ(text(2, 0, 1), "\xC9");
    EXPECT_EQ(text(2, 58, 1), "\xBB");  // 59 columns wide
    EXPECT_EQ(text(4, 0, 1), "\xC8");
    EXPECT_EQ(cells[(3 * 80 + 3) * 2 + 1], 0x0F);
    EXPECT_EQ(m.tones.size(), 1u);
    EXPECT_EQ(m.cursorCell(), 24 * 80);
}

}  // namespace
