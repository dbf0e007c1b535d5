// The resident engine on the simulated PC for tests: LV loaded from a folder of
// its own with a small database, an application started over it, and keys played
// one event per idle call of whatever waits (the application or the viewer).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "helpdb_builder.h"
#include "pc/memory.h"
#include "pc/sim/machine.h"
#include "scratch_dir.h"

namespace resident_test {

namespace fs = std::filesystem;
using helpdb_test::Builder;
using helpdb_test::NONE;
using pc::sim::App;
using pc::sim::AppState;
using pc::sim::Machine;

constexpr uint8_t LSHIFT = 0x2A, RSHIFT = 0x36, CTRL = 0x1D, ALT = 0x38, F1 = 0x3B, F10 = 0x44,
                  ESC = 0x01, ENTER = 0x1C, DOWN = 0x50, SPACE = 0x39, F5 = 0x3F, U = 0x16,
                  SCROLL_LOCK = 0x46;
const char TITLE[] = "Resident Guide";

class ResidentFixture : public ::testing::Test {
protected:
    pc::sim::Config cfg;
    fs::path dir;
    // What the idle hook plays, one action a call; with none left the running
    // application (or the viewer over it) waits.
    std::deque<std::function<void()>> actions;

    static Machine& m() { return Machine::current(); }

    void SetUp() override {
        dir = scratch_dir::make("res");
        cfg.hostDir = dir.string();
        writeDatabase("TARVELL.NG", "first line");
    }
    void TearDown() override {
        m().idle = nullptr;
        m().reset(pc::sim::Config{});
        fs::remove_all(dir);
    }

    // A database of one menu item leading to a list of `lines`.
    void writeLines(const std::vector<std::string>& lines, const char* name = "TARVELL.NG") {
        Builder b("NG", 1, TITLE);
        uint32_t menu = b.menu("Menu", {{"Item", 0}});
        std::vector<std::pair<std::string, uint32_t>> l;
        for (const std::string& line : lines) l.push_back({line, NONE});
        b.patchDword(Builder::itemEntryAt(menu, 0), b.shortEntry(l));
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.bytes().data()), std::streamsize(b.bytes().size()));
    }
    void writeDatabase(const char* name, const char* firstLine) {
        writeLines({firstLine, "second line", "third"}, name);
    }

    void play() {
        m().idle = [this] {
            if (actions.empty()) return;
            auto a = actions.front();
            actions.pop_front();
            a();
        };
    }
    // A key as a person presses it: each make and break code at an idle call of
    // its own, so that what runs in between (the viewer) sees the modifier
    // released only after the key.
    void event(uint8_t scan, bool make, bool e0 = false) {
        actions.push_back([=] { m().keyEvent(scan, make, e0); });
    }
    void key(uint8_t scan, uint8_t mod = 0, bool e0 = false, uint8_t mod2 = 0) {
        if (mod) event(mod, true, e0);
        if (mod2) event(mod2, true);
        event(scan, true);
        event(scan, false);
        if (mod2) event(mod2, false);
        if (mod) event(mod, false, e0);
    }
    void hotKey() { key(F1, LSHIFT); }

    // LV with the tail, past the Welcome Screen; returns its exit code.
    int load(const char* tail = "") {
        cfg.commandTail = tail;
        m().reset(cfg);
        play();
        // the Welcome Screen's key comes before any queued for the run
        actions.push_front([] { m().keyEvent(SPACE, false); });
        actions.push_front([] { m().keyEvent(SPACE, true); });
        return m().runProgram();
    }
    // A second start; the Welcome Screen takes its key from the second start's
    // idle hook, then `keys`.
    int second(const char* tail, std::vector<uint8_t> keys = {}) {
        keys.insert(keys.begin(), SPACE);
        auto next = std::make_shared<size_t>(0);
        return m().runSecondStart(tail, {}, [keys, next] {
            if (*next == keys.size()) return;
            uint8_t k = keys[(*next)++];
            Machine::current().keyEvent(k, true);
            Machine::current().keyEvent(k, false);
        });
    }
    AppState run(uint32_t ticks = 0) { return m().runApplication(ticks); }

    std::string row(int r) const {
        auto cells = m().screenCells();
        std::string s;
        for (int c = 0; c < m().columns(); ++c) s += char(cells[size_t(2 * (r * m().columns() + c))]);
        return s;
    }
    bool onScreen(const std::string& text) const {
        for (int r = 0; r < m().rows(); ++r)
            if (row(r).find(text) != std::string::npos) return true;
        return false;
    }
    bool viewerShown() const { return row(0).find(TITLE) != std::string::npos; }
    std::vector<pc::FarPtr> vectors() const {
        std::vector<pc::FarPtr> v;
        for (int n = 0; n < 256; ++n) v.push_back(pc::getVector(uint8_t(n)));
        return v;
    }
    uint8_t kernelState() const {
        return pc::peekb(uint16_t(m().residentPsp() + 0x10), HEADER(kernelState));
    }
};

}  // namespace resident_test
