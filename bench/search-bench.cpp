// The all-short-entries search over a large database on the simulated PC: time,
// DOS reads and bytes read, against one sequential read of the same file in
// pieces of the Text Buffer's size. Built and run by bench/search-bench.sh (and
// bench/lvman-bench.sh, with a database and a word of its own).
//   search-bench DIR_WITH_BIG.NG [FILE.NG WORD]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/navigate.h"
#include "helpdb/search.h"
#include "helpdb/viewstate.h"
#include "pc/services.h"
#include "pc/sim/machine.h"
#include "common/settings.h"
#include "startup/startup.h"
#include "viewer/viewer.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: search-bench DIR [FILE.NG WORD] (DIR holding BIG.NG or FILE.NG)\n");
        return 2;
    }
    const char* file = argc == 4 ? argv[2] : "BIG.NG";
    const char* word = argc == 4 ? argv[3] : "needle";
    pc::sim::Machine& m = pc::sim::Machine::current();
    pc::sim::Config cfg;
    cfg.hostDir = argv[1];
    m.reset(cfg);
    screen::resetState();
    keyboard::resetState();
    screen::detectDisplay();
    settings = factorySettings;
    std::snprintf(settings.defaultHelpFile, sizeof settings.defaultHelpFile, "%s", file);
    engine = {};
    std::strcpy(engine.programDir, "C:\\LV\\");
    screen::active = {0x07, 0x70, 0x0F, 0x01, 0x30};
    helpdb::resetState();
    screen::windowTop = 0;
    helpdb::view.listHeight = 7;
    helpdb::openHelpDatabase(true);
    if (lastDosError) {
        std::fprintf(stderr, "search-bench: cannot open %s\n", file);
        return 1;
    }
    helpdb::loadMenus();
    helpdb::readMenuCount();
    viewer::resetState();
    helpdb::resetSearch();

    // The walk polls the keyboard as it goes; a key comes only once "Not Found"
    // waits for one.
    uint32_t polls = 0;
    bool notFound = false;
    uint32_t counterCell = pc::sim::Machine::linear(0xB800, 0) +
                           2u * ((screen::windowTop + helpdb::view.listHeight + 4u) * 80u + 70u);
    m.idle = [&] {
        ++polls;
        if (m.mem()[counterCell] == 'N') {
            notFound = true;
            m.keyEvent(0x47, true);
            m.keyEvent(0x47, false);
        }
    };

    // Five rounds of the walk and of one sequential read of the file (2048 bytes a
    // call, as the Text Buffer takes them); the fastest of each counts, so that a
    // cold cache or a busy host does not decide the ratio.
    static uint8_t buf[TEXT_BUFFER_SIZE];
    double walkMs = 1e30, seqMs = 1e30;
    uint32_t walkReads = 0, seqReads = 0, steps = 0, walkPolls = 0;
    uint64_t walkBytes = 0, seqBytes = 0;
    for (int round = 0; round < 5; ++round) {
        helpdb::startEntry();
        std::snprintf(helpdb::search.text, sizeof helpdb::search.text, "%s", word);
        uint32_t reads0 = m.dosReads, polls0 = polls;
        uint64_t bytes0 = m.dosBytesRead;
        viewer::state.lookupPlacement = 1;   // Auto-Lookup's way in: F2 without the dialog
        Clock::time_point t0 = Clock::now();
        helpdb::runSearch(false);
        double ms = msSince(t0);
        viewer::state.lookupPlacement = 0;
        if (ms < walkMs) walkMs = ms;
        walkReads = m.dosReads - reads0;
        walkBytes = m.dosBytesRead - bytes0;
        walkPolls = polls - polls0;
        steps = helpdb::search.walkSteps;

        char path[32];
        std::snprintf(path, sizeof path, "C:\\LV\\%s", file);
        uint16_t h = dos::open(path, 0);
        reads0 = m.dosReads;
        bytes0 = m.dosBytesRead;
        t0 = Clock::now();
        while (dos::read(h, buf, sizeof buf) == sizeof buf) {
        }
        ms = msSince(t0);
        if (ms < seqMs) seqMs = ms;
        seqReads = m.dosReads - reads0;
        seqBytes = m.dosBytesRead - bytes0;
        dos::close(h);
    }
    if (notFound)
        std::printf("\"%s\": not found\n", word);
    else
        std::printf("\"%s\": found on line %u of the list at offset %lu\n", word, unsigned(helpdb::view.listLine),
                    (unsigned long)helpdb::db.current.offset);
    helpdb::closeHelpDatabase();

    std::printf("all-short-entries walk: %.2f ms, %u DOS reads, %llu bytes read, %u key polls, "
                "%u walk steps\n",
                walkMs, walkReads, (unsigned long long)walkBytes, walkPolls, steps);
    std::printf("sequential read:        %.2f ms, %u DOS reads, %llu bytes read\n", seqMs, seqReads,
                (unsigned long long)seqBytes);
    std::printf("ratio to the sequential read: %.2f x the time, %.2f x the reads, %.2f x the bytes\n",
                walkMs / seqMs, double(walkReads) / seqReads, double(walkBytes) / double(seqBytes));
    return 0;
}
