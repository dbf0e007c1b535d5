/*
 * Drives the start-up reading of the stored options and their saving against real files in a
 * scratch directory. The directory serves as the simulated machine's host directory, so a test
 * plants LV.CLP there, calls readOptionsFile() and then compares the global settings, the active
 * screen attributes and the bytes left on disk. Files are planted from image(), which lays the
 * format out by hand, while factoryImage() asks the program's own builder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/screen.h"
#include "pc/sim/machine.h"
#include "startup/inventory.h"
#include "common/options.h"
#include "startup/readoptions.h"
#include "common/settings.h"
#include "startup/startup.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class OptionsFile : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = scratch_dir::make("options");
        pc::sim::Config cfg;
        cfg.hostDir = dir.string();
        pc::sim::Machine::current().reset(cfg);
        resetEngineState();
        // The directory is stored in the options image as it stands, so the expected bytes 46 to
        // 51 depend on this exact text, with its final backslash.
        std::strcpy(engine.programDir, "C:\\LV\\");
        // In the order Normal, Bar, Bold, Underline, Menu; the file keeps them as Bold, Bar,
        // Normal, Menu, Underline.
        screen::active = {0x1F, 0x4F, 0x1E, 0x1D, 0x3F};
    }
    void TearDown() override {
        // ReadOnlyDirectoryKeepsFactorySettings takes the write permission away, and without it
        // remove_all() could not delete entries in the directory.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    // A file that cannot be opened gives an empty result, the same as an empty file.
    Bytes file(const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void put(const char* name, const Bytes& b) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                          std::streamsize(b.size()));
    }
    // A stored file as another start with these settings would have written it.
    static Bytes image(const char* name, uint16_t hotKey, uint8_t normal) {
        Bytes b(1024, 0);
        std::string head = "LV103 ";
        std::memcpy(b.data(), head.data(), 6);
        b[6] = 0 ^ OPTIONS_MASK;  // fullScreen off
        b[7] = ' ';
        b[8] = 1 ^ OPTIONS_MASK;  // autoLookup on
        const uint8_t attrs[] = {0x2E, 0x5F, normal, 0x30, 0x2D};  // Bold Bar Normal Menu Underline
        for (int i = 0; i < 5; ++i) {
            b[9 + 2 * i] = ' ';
            // Attributes are stored unmasked, unlike the flags and the hot key: Normal is i = 2
            // and lands at byte 14.
            b[10 + 2 * i] = attrs[i];
        }
        b[19] = ' ';
        // Low byte first: 0x0B3F puts 3F at byte 20 and 0B at byte 21, each masked.
        b[20] = uint8_t(hotKey) ^ OPTIONS_MASK;
        b[21] = uint8_t(hotKey >> 8) ^ OPTIONS_MASK;
        b[22] = ' ';
        std::memcpy(&b[23], name, std::strlen(name));
        b[23 + std::strlen(name)] = ' ';
        return b;
    }
    static Bytes factoryImage() {
        Bytes b(1024);
        // buildOptionsImage() takes no settings argument, so the globals are swapped for the call
        // and put back afterwards.
        Settings keep = settings;
        settings = factorySettings;
        buildOptionsImage(b.data());
        settings = keep;
        return b;
    }
};

TEST_F(OptionsFile, MissingOrInvalidFileIsRecreatedWithFactorySettings) {
    Bytes v102 = image("Rt-Alt-F5", 0x0B3F, 0x17);
    v102[4] = '2';
    Bytes badMagic = image("Rt-Alt-F5", 0x0B3F, 0x17);
    badMagic[0] = 'N';
    const std::pair<const char*, Bytes> cases[] = {
        {"missing", {}}, {"short", Bytes{'L', 'V'}}, {"empty", Bytes{}},
        {"version 102", v102}, {"wrong magic", badMagic},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        fs::remove(dir / "LV.CLP");
        if (std::string(what) != "missing") put("LV.CLP", content);
        settings = factorySettings;
        readOptionsFile();
        EXPECT_EQ(settings.hotKey, 0x023B);
        EXPECT_STREQ(settings.hotKeyName, "Lt-Shift-F1");
        EXPECT_EQ(file("LV.CLP"), factoryImage());
    }
    Bytes f = file("LV.CLP");
    // The hot key's name starts at byte 23 and has 11 characters, so this part ends at byte 34.
    // Both flags are the opposite of those image() writes.
    EXPECT_EQ(std::string(f.begin(), f.begin() + 23 + 11),
              std::string("LV103 ") + char(1 ^ OPTIONS_MASK) + ' ' + char(0 ^ OPTIONS_MASK) +
                  " \x1E \x4F \x1F \x3F \x1D " + char(0x3B ^ OPTIONS_MASK) +
                  char(0x02 ^ OPTIONS_MASK) + " Lt-Shift-F1");
    EXPECT_EQ(std::string(f.begin() + 34, f.begin() + 52), " TARVELL.NG C:\\LV\\");
    EXPECT_EQ(f[52], 0);
}

TEST_F(OptionsFile, ValidFileSetsHotKeyFlagsAndColoursEverywhere) {
    put("LV.CLP", image("Rt-Alt-F5", 0x0B3F, 0x17));
    readOptionsFile();
    EXPECT_EQ(settings.hotKey, 0x0B3F);
    EXPECT_STREQ(settings.hotKeyName, "Rt-Alt-F5");
    EXPECT_EQ(settings.fullScreen, 0);
    EXPECT_EQ(settings.autoLookup, 1);
    // Memory order again, so Bold 0x2E, first in the file, is expected third here.
    const uint8_t want[5] = {0x17, 0x5F, 0x2E, 0x2D, 0x30};
    EXPECT_EQ(Bytes(settings.colorSet, settings.colorSet + 5), Bytes(want, want + 5));
    EXPECT_EQ(Bytes(settings.monoSet, settings.monoSet + 5), Bytes(want, want + 5));
    EXPECT_EQ(screen::active.attrNormal, 0x17);
    EXPECT_EQ(screen::active.attrMenu, 0x30);
}

TEST_F(OptionsFile, HotKeyNameLengths) {
    const std::pair<const char*, const char*> cases[] = {
        {"Rt-Ctrl-Minus(Pad)x", "Rt-Ctrl-Minus(Pad)x"},          // 19: read whole
        {"Rt-Ctrl-Minus(Pad)xyzzy-more", "Rt-Ctrl-Minus(Pad)x"},  // longer: cut at 19
    };
    for (const auto& [stored, read] : cases) {
        SCOPED_TRACE(stored);
        put("LV.CLP", image(stored, 0x0B3F, 0x17));
        // The filler holds no zero byte, so the comparison fails unless the reader terminates the
        // name itself.
        std::memset(settings.hotKeyName, 0x55, sizeof settings.hotKeyName);
        readOptionsFile();
        EXPECT_STREQ(settings.hotKeyName, read);
    }
}

TEST_F(OptionsFile, ReadOnlyDirectoryKeepsFactorySettings) {
    if (geteuid() == 0) {
        // root writes anyway; make the name a directory so that the create fails
        fs::create_directory(dir / "LV.CLP");
    } else {
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    }
    readOptionsFile();
    EXPECT_EQ(settings.hotKey, 0x023B);
    // Holds for both branches: no file was created, or the name is still the directory made for
    // root.
    EXPECT_TRUE(!fs::is_regular_file(dir / "LV.CLP"));
}

TEST_F(OptionsFile, SaveOptionsWritesTheSavedFileAndLiftsZeroAttributes) {
    put("LV.CLP", image("Rt-Alt-F5", 0x0B3F, 0x17));
    Bytes before = file("LV.CLP");
    screen::active.attrNormal = 0;
    saveOptions();
    EXPECT_EQ(screen::active.attrNormal, 0x80);
    Bytes saved = file("LV.RCM");
    ASSERT_EQ(saved.size(), 1024u);
    // Byte 14 is the Normal attribute, so the lifted value reaches the file as well as the screen
    // state.
    EXPECT_EQ(saved[14], 0x80);
    EXPECT_EQ(file("LV.CLP"), before);
}

}  // namespace
