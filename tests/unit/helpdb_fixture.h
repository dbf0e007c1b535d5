// A fresh simulated PC whose program directory is a temporary host folder holding
// the database under test as TEST.NG.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "console_fixture.h"
#include "helpdb/database.h"
#include "helpdb/entry.h"
#include "helpdb/viewstate.h"
#include "helpdb_builder.h"
#include "pc/services.h"
#include "common/settings.h"
#include "startup/startup.h"
#include "scratch_dir.h"

namespace helpdb_test {

namespace fs = std::filesystem;
using helpdb::db;
using helpdb::view;

// Attributes distinct enough to tell every text mode apart on the screen.
constexpr uint8_t NORMAL = 0x07, BAR = 0x70, BOLD = 0x0F, UNDER = 0x01, MENU = 0x30;

class HelpDbTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        dir = scratch_dir::make("helpdb");
        pc::sim::Config cfg;
        cfg.hostDir = dir.string();
        console_test::startMachine(cfg);
        std::strcpy(settings.defaultHelpFile, "TEST.NG");
        std::strcpy(engine.programDir, "C:\\LV\\");
        screen::active = {NORMAL, BAR, BOLD, UNDER, MENU};
        view.listHeight = 7;
    }
    void TearDown() override {
        helpdb::closeHelpDatabase();
        fs::remove_all(dir);
    }

    // Every key wait brings a Home: a search's walk drops it, "Not Found" carries
    // it out as a command later.
    static void homeAtEveryKeyWait() {
        console_test::machine().idle = [] {
            console_test::machine().keyEvent(0x47, true);
            console_test::machine().keyEvent(0x47, false);
        };
    }

    void install(const Bytes& b, const char* name = "TEST.NG") {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // Writes the database and opens it, taking the stamp.
    void open(const Builder& b) {
        install(b.bytes());
        helpdb::openHelpDatabase(true);
        ASSERT_EQ(lastDosError, 0);
    }
};

}  // namespace helpdb_test
