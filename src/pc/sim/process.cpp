// A second start of the engine on the same PC, and each program's own image of
// the engine's state. The engine's C++ state is static: one set of variables for
// every copy of the engine the PC runs. The linker gathers it in one range
// (cmake/engine-state.ld.in), which holds one program's state at a time; the
// images of the others are kept here. A handler runs with its program's image in
// place (AsProgram, around every slot's call), as a real copy's code runs with its
// own data segment; so a second start runs in this process beside a resident
// copy, calls its handlers, and may stay resident beside it.
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

#include "pc/sim/internal.h"

// The engine's entry is linked in only by programs that contain the start-up.
#pragma weak lv_main

// The range of cmake/engine-state.ld.in; absent in programs linked without it.
extern "C" {
extern uint8_t lv_engine_state_start[] __attribute__((weak));
extern uint8_t lv_engine_state_end[] __attribute__((weak));
}

namespace pc::sim {

namespace {

size_t stateSize() {
    if (!lv_engine_state_start || !lv_engine_state_end) return 0;
    return size_t(lv_engine_state_end - lv_engine_state_start);
}

// The range holds the address sanitizer's red zones between the variables: it is
// copied word by word, past the sanitizer's checks, and not by a call of memcpy,
// which the sanitizer checks (the linker script aligns it to 16 bytes at both
// ends).
__attribute__((no_sanitize("address"), optimize("no-tree-loop-distribute-patterns"))) void copyState(
    uint8_t* to, const uint8_t* from, size_t n) {
    auto* d = reinterpret_cast<uint64_t*>(to);
    auto* s = reinterpret_cast<const uint64_t*>(from);
    for (size_t i = 0; i < n / 8; ++i) d[i] = s[i];
}

struct States {
    std::vector<uint8_t> loadTime;   // the image as loaded: a new program's
    std::map<uint16_t, std::vector<uint8_t>> saved;   // by PSP, the programs not in place
    uint16_t owner = 0;              // the program whose state is in place
};

States& states() {
    static States s;
    return s;
}

// Taken before main, before any of the engine's code ran.
struct LoadTimeImage {
    LoadTimeImage() {
        size_t n = stateSize();
        states().loadTime.resize(n);
        if (n) copyState(states().loadTime.data(), lv_engine_state_start, n);
    }
} loadTimeImage;

void save(std::vector<uint8_t>& image) {
    image.resize(stateSize());
    copyState(image.data(), lv_engine_state_start, stateSize());
}

// psp's image in place, the one in place saved for its owner. A program with no
// saved image shares the state in place (programs run one after the other).
void bringIn(uint16_t psp) {
    States& st = states();
    if (psp == st.owner) return;
    auto it = st.saved.find(psp);
    if (it == st.saved.end()) return;
    std::vector<uint8_t> image = std::move(it->second);
    st.saved.erase(it);
    save(st.saved[st.owner]);
    copyState(lv_engine_state_start, image.data(), stateSize());
    st.owner = psp;
}

}  // namespace

void programOwnsEngineState(uint16_t psp) {
    states().saved.erase(psp);
    states().owner = psp;
}

void forgetEngineStates() {
    states().saved.clear();
    states().owner = 0;
}

AsProgram::AsProgram(uint16_t psp) : owner_(states().owner), psp_(sim().psp) {
    bringIn(psp);
    sim().psp = psp;
}

AsProgram::~AsProgram() {
    bringIn(owner_);
    sim().psp = psp_;
}

int Machine::runSecondStart(const std::string& commandTail, std::function<void()> entry,
                            std::function<void()> childIdle) {
    Sim& g = sim();
    States& st = states();
    if (!stateSize())
        throw std::logic_error("sim: a second start needs the engine's state in one range (cmake/engine-state.ld.in)");
    if (!entry && !lv_main) throw std::logic_error("sim: a second start without the engine's start-up linked in");
    releaseUnrunProgram();
    // What the program in place keeps: it goes on once the second start has ended.
    const uint16_t parent = st.owner;
    std::vector<uint8_t> parentImage;
    save(parentImage);
    st.saved[parent] = parentImage;
    copyState(lv_engine_state_start, st.loadTime.data(), stateSize());
    st.owner = 0;
    struct {
        uint16_t psp, env, curPsp, residentPsp;
        bool needLoad;
        pc::FarPtr dta;
        void* dtaHost;
        std::string tail;
    } kept = {g.psp, g.env, g.curPsp, g.residentPsp, g.needLoad, g.dta, g.dtaHost, g.cfg.commandTail};
    std::function<void()> parentIdle = idle;
    // its key waits are its own: not those of a long operation it was started in
    bool parentTimePasses = idleTimePasses, parentReleasesSlice = idleReleasesSlice;
    idleTimePasses = false;
    idleReleasesSlice = false;
    // a program starts with interrupts enabled, wherever the command came
    bool parentIf = g.intFlag;
    g.intFlag = true;
    // The second start is a program the command interpreter started: DOS has left
    // the call that started it, whatever the running application was doing.
    pc::FarPtr in = indosAddress();
    uint8_t indos = rb(in.seg, in.off);
    wb(in.seg, in.off, 0);
    idle = childIdle;
    g.cfg.commandTail = commandTail;
    g.needLoad = true;
    g.secondStarts++;

    int code = 255;
    bool stays = false, ended = false;
    // the second start's PSP once it is loaded (it may be the one the parent had,
    // when that had ended)
    auto child = [&] { return st.owner; };
    auto back = [&] {
        uint16_t c = child();
        // a program that did not end through DOS: its memory goes back as at an end
        if (!ended && c && ownsBlock(c)) {
            closeProcessFiles(c);
            freeProgram(c);
        }
        // the parent's image as its handlers left it (called from the second
        // start), or as it was (the second start took the PSP of a parent that
        // had ended)
        std::vector<uint8_t> image = parentImage;
        auto it = st.saved.find(parent);
        if (it != st.saved.end()) {
            image = std::move(it->second);
            st.saved.erase(it);
        }
        if (stays) save(st.saved[c]);
        copyState(lv_engine_state_start, image.data(), stateSize());
        st.owner = c == parent && stays ? 0 : parent;
        g.secondStarts--;
        g.psp = kept.psp;
        g.env = kept.env;
        g.curPsp = kept.curPsp;
        g.residentPsp = kept.residentPsp;
        g.needLoad = kept.needLoad;
        g.dta = kept.dta;
        g.dtaHost = kept.dtaHost;
        g.cfg.commandTail = kept.tail;
        idle = parentIdle;
        idleTimePasses = parentTimePasses;
        idleReleasesSlice = parentReleasesSlice;
        g.intFlag = parentIf;
        wb(in.seg, in.off, indos);
        g.progress++;  // the PC's memory changed under whoever waits
    };
    try {
        code = runProgram(entry ? entry : std::function<void()>(lv_main));
        ended = true;
        stays = child() && g.residentPsp == child() && ownsBlock(child());
    } catch (const NoInputLeft&) {
        std::fprintf(stderr, "sim: the second start waits for a key and no input is left\n");
        code = 255;
    } catch (...) {
        back();
        throw;
    }
    back();
    // a resident program whose block the second start freed is gone
    if (g.residentPsp && !ownsBlock(g.residentPsp)) dropSlots(g.residentPsp);
    return code;
}

}  // namespace pc::sim
