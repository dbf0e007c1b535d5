// Resident programs on the simulated PC: handler slots of several programs, and a
// second start beside the first on the same PC, with its own image of the engine's state.
#include <cstring>
#include <string>

#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/services.h"
#include "sim_fixture.h"

using pc::sim::App;
using pc::sim::AppState;

namespace {

struct ResidentTest : SimTest {};

// The handlers of two programs, each in its slot 0.
int callsA = 0, callsB = 0;
bool handlerA(pc::Regs& r) {
    callsA++;
    r.bx = 0xAAAA;
    return false;
}
bool handlerB(pc::Regs& r) {
    callsB++;
    r.bx = 0xBBBB;
    return false;
}

TEST_F(ResidentTest, SlotsOfTwoProgramsDispatchToTheirOwnHandlers) {
    callsA = callsB = 0;
    pc::FarPtr entryA{0, 0};
    EXPECT_EQ(m().runProgram([&] {
        pc::setHandler(0, handlerA, pc::getVector(0x60));
        entryA = pc::handlerEntry(0);
        pc::setVector(0x60, entryA);
        dos::keepProcess(0x100, 3);
    }), 3);
    ASSERT_TRUE(m().resident());
    uint16_t pspA = m().residentPsp();
    EXPECT_EQ(entryA.seg, pspA + 0x10);

    pc::Regs r = {};
    EXPECT_EQ(m().runProgram([&] {
        EXPECT_NE(pc::pspSegment(), pspA) << "loaded above the resident one";
        pc::FarPtr previous = pc::getVector(0x61);
        pc::setHandler(0, handlerB, previous);
        EXPECT_NE(pc::handlerEntry(0), entryA);
        pc::setVector(0x61, pc::handlerEntry(0));
        pc::intr(0x60, r);
        EXPECT_EQ(r.bx, 0xAAAA);
        pc::intr(0x61, r);
        EXPECT_EQ(r.bx, 0xBBBB);
        pc::setVector(0x61, previous);
        dos::terminate(0);
    }), 0);
    EXPECT_EQ(callsA, 1);
    EXPECT_EQ(callsB, 1);
    EXPECT_TRUE(m().resident()) << "the first one still is";
    pc::intr(0x60, r);
    EXPECT_EQ(callsA, 2) << "after the second ended";
}

// A stand-in for a resident engine: hooks INT 16h through its slot 0, leaves a
// Resident Header and a Hook Record as the engine does, and stays resident.
int residentCalls = 0;
bool residentKeyHandler(pc::Regs&) {
    residentCalls++;
    return true;
}

constexpr uint16_t HOOK_LIST = 0x0100;
constexpr uint16_t KEEP = 0x1010 + 0x20;   // through the first paragraphs of its data
constexpr uint16_t ICA = 0x00F0;           // 0040:00F0, the inter-application area

void residentStandIn() {
    uint16_t code = pc::codeSegment(), data = pc::dataSegment();
    pc::FarPtr previous = pc::getVector(0x16);
    pc::setHandler(0, residentKeyHandler, previous);
    pc::setVector(0x16, pc::handlerEntry(0));
    pc::farWrite(code, HEADER(signature), "LVRS", 4);
    pc::pokew(code, HEADER(dataSegment), data);
    pc::pokew(code, HEADER(hookListHead), HOOK_LIST);
    pc::pokew(data, uint16_t(HOOK_LIST + HOOK(next)), 0);
    pc::pokew(data, uint16_t(HOOK_LIST + HOOK(previousOff)), previous.off);
    pc::pokew(data, uint16_t(HOOK_LIST + HOOK(previousSeg)), previous.seg);
    pc::pokew(data, uint16_t(HOOK_LIST + HOOK(interrupt)), 0x16);
    // the environment goes, as a resident program's does: a hole below it
    dos::freeBlock(pc::peekw(pc::pspSegment(), PSP(envSegment)));
    pc::pokew(pc::pspSegment(), PSP(envSegment), 0);
    dos::keepProcess(KEEP, 0);
}

// The second start's part of -U, as a stand-in: find the loaded copy through the
// memory blocks, call it, put its vectors back, free its memory.
void unloadStandIn() {
    pc::pokew(0x40, uint16_t(ICA + 2), pc::pspSegment());
    pc::pokew(0x40, uint16_t(ICA + 4), pc::peekw(pc::pspSegment(), PSP(envSegment)));
    uint16_t found = 0;
    for (uint16_t mcb = 0x0A00;;) {
        char type = char(pc::peekb(mcb, MCB(type)));
        uint16_t owner = pc::peekw(mcb, MCB(owner));
        char sig[5] = {};
        if (owner == mcb + 1) pc::farRead(sig, uint16_t(owner + 0x10), HEADER(signature), 4);
        if (owner == mcb + 1 && owner != pc::pspSegment() && std::strcmp(sig, "LVRS") == 0) found = owner;
        if (type != 'M') break;
        mcb = uint16_t(mcb + pc::peekw(mcb, MCB(paragraphs)) + 1);
    }
    if (!found) dos::terminate(1);
    pc::Regs r = {};
    r.ah = 0x01;
    pc::intr(0x16, r);  // through the resident copy's handler
    uint16_t code = uint16_t(found + 0x10), data = pc::peekw(code, HEADER(dataSegment));
    for (uint16_t rec = pc::peekw(code, HEADER(hookListHead)); rec; rec = pc::peekw(data, rec)) {
        pc::setVector(uint8_t(pc::peekw(data, uint16_t(rec + HOOK(interrupt)))),
                      pc::FarPtr{pc::peekw(data, uint16_t(rec + HOOK(previousOff))),
                                 pc::peekw(data, uint16_t(rec + HOOK(previousSeg)))});
    }
    r = {};
    pc::intr(0x28, r);
    dos::freeBlock(found);
    for (const char* t = "unloaded"; *t; t++) bios::teletype(uint8_t(*t));
    dos::terminate(7);
}

TEST_F(ResidentTest, SecondStartSeesAndChangesTheResidentProgramsMemory) {
    residentCalls = 0;
    pc::FarPtr bios16 = pc::getVector(0x16);
    // an INT 28h hook that counts in PC memory, which both processes share
    m().hookInFront(0x28, [](pc::Regs&) {
        pc::pokeb(0x40, ICA, uint8_t(pc::peekb(0x40, ICA) + 1));
        return true;
    });
    EXPECT_EQ(m().runProgram(residentStandIn), 0);
    ASSERT_TRUE(m().resident());
    uint16_t psp = m().residentPsp();
    EXPECT_EQ(pc::peekw(uint16_t(psp - 1), MCB(paragraphs)), KEEP);

    // the prompt runs over it; the second start is started from there
    m().startApplication(App::Prompt);
    ASSERT_EQ(m().runApplication(), AppState::Waiting);
    EXPECT_GT(residentCalls, 0) << "DOS's console input reads through the hook";
    int before = residentCalls;
    uint16_t promptPsp = m().applicationPsp();
    EXPECT_GT(promptPsp, psp);
    EXPECT_LT(pc::peekw(promptPsp, PSP(envSegment)), psp) << "its environment in the hole below";

    pc::pokeb(0x40, ICA, 0);
    EXPECT_EQ(m().runSecondStart(" -U", unloadStandIn), 7);
    EXPECT_EQ(residentCalls, before + 1) << "its INT 16h call ran the parent's handler";
    EXPECT_EQ(pc::peekb(0x40, ICA), 1) << "the second start's INT 28h";
    uint16_t secondPsp = pc::peekw(0x40, uint16_t(ICA + 2));
    EXPECT_GT(secondPsp, promptPsp) << "loaded into the free memory above both";
    uint16_t secondEnv = pc::peekw(0x40, uint16_t(ICA + 4));
    EXPECT_GT(secondEnv, promptPsp);
    EXPECT_EQ(pc::peekw(uint16_t(secondEnv - 1), MCB(owner)), 0);
    EXPECT_EQ(pc::getVector(0x16), bios16) << "the vector table as the second start left it";
    EXPECT_EQ(pc::peekw(uint16_t(psp - 1), MCB(owner)), 0);
    EXPECT_EQ(pc::peekw(uint16_t(secondPsp - 1), MCB(owner)), 0) << "its own memory freed at its end";
    EXPECT_FALSE(m().resident());
    EXPECT_EQ(m().residentPsp(), 0);
    EXPECT_NE(text(0).find("unloaded"), std::string::npos) << "its output on the shared screen";
    EXPECT_EQ(dos::currentPsp(), promptPsp) << "the parent's DOS state is its own";

    // the prompt goes on over a PC without it
    typeText("exit");
    press(0x1C);
    EXPECT_EQ(m().runApplication(), AppState::Ended);
    EXPECT_EQ(residentCalls, before + 1);
}

TEST_F(ResidentTest, SecondStartThatWaitsForAKeyGetsItsOwnInput) {
    // without input for it, the second start ends at its first key wait
    EXPECT_EQ(m().runSecondStart("", [] {
        bios::readKey(false);
        dos::terminate(0);
    }), 255);
    int presses = 0, parentCalls = 0;
    m().idle = [&] { parentCalls++; };
    EXPECT_EQ(m().runSecondStart("", [] { dos::terminate(uint8_t(bios::readKey(false) >> 8)); },
                                 [&] {
                                     presses++;
                                     m().keyEvent(0x1C, true);
                                 }),
              0x1C);
    EXPECT_EQ(presses, 1) << "its key wait called its own idle hook";
    EXPECT_EQ(parentCalls, 0);
    ASSERT_TRUE(m().idle);
    m().idle();
    EXPECT_EQ(parentCalls, 1) << "the caller's idle hook is back";
}

// A stand-in for a resident pop-up: its INT 09h handler takes a Shift+F1 the BIOS
// just stored back out of the buffer; at DOS's next idle call a line on row 0 waits for Esc, then
// gives the row back.
pc::FarPtr popupPrevious09{0, 0}, popupPrevious16{0, 0};
bool popupPending = false;
int popups = 0;
bool popupKeyHandler(pc::Regs& k) {
    pc::callHandler(popupPrevious09, k);
    // the key the BIOS just stored, at the tail
    uint16_t head = pc::peekw(0x40, BDA(kbdHead)), tail = pc::peekw(0x40, BDA(kbdTail));
    if (head == tail) return false;
    uint16_t last = tail == pc::peekw(0x40, BDA(kbdStart)) ? pc::peekw(0x40, BDA(kbdEnd)) : tail;
    last = uint16_t(last - 2);
    if (pc::peekw(0x40, last) == 0x5400) {
        pc::pokew(0x40, BDA(kbdTail), last);
        popupPending = true;
    }
    return false;
}
bool popupIdleHandler(pc::Regs&) {
    if (!popupPending) return true;
    popupPending = false;
    popups++;
    uint8_t saved[160];
    pc::farRead(saved, 0xB800, 0, 160);
    for (int i = 0; i < 80; i++) pc::pokew(0xB800, uint16_t(2 * i), uint16_t(0x7000 | uint8_t(" POPUP "[i < 7 ? i : 0])));
    pc::Regs r;
    do {
        r = {};
        r.ah = 0x10;
        pc::callHandler(popupPrevious16, r);  // waits: the application's run stops here
    } while (r.ax != 0x011B);
    pc::farWrite(0xB800, 0, saved, 160);
    return true;
}

TEST_F(ResidentTest, PopUpOverTheApplicationWaitsAcrossRuns) {
    popups = 0;
    popupPending = false;
    EXPECT_EQ(m().runProgram([] {
        popupPrevious16 = pc::getVector(0x16);
        popupPrevious09 = pc::getVector(0x09);
        pc::setHandler(0, popupKeyHandler, popupPrevious09);
        pc::setVector(0x09, pc::handlerEntry(0));
        pc::setHandler(1, popupIdleHandler, pc::getVector(0x28));
        pc::setVector(0x28, pc::handlerEntry(1));
        dos::keepProcess(0x100, 0);
    }), 0);
    m().startApplication(App::Prompt);
    EXPECT_EQ(m().runApplication(), AppState::Waiting);
    typeText("ab");
    m().keyEvent(0x2A, true);
    press(0x3B);  // the hot key
    m().keyEvent(0x2A, false);
    EXPECT_EQ(m().runApplication(), AppState::Waiting);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(text(0).substr(0, 7), " POPUP ") << "popped up over the prompt, waiting";
    typeText("x");  // read by the pop-up, not the prompt
    press(0x01);
    EXPECT_EQ(m().runApplication(), AppState::Waiting);
    EXPECT_EQ(text(0).substr(0, 7), "C:\\>ab ") << "the row given back";
    press(0x1C);
    EXPECT_EQ(m().runApplication(), AppState::Waiting);
    EXPECT_EQ(m().appLines, (std::vector<std::string>{"ab"}));
}

}  // namespace
