// Applications a resident engine pops up over (the DOS prompt, key echo, a long
// disk operation, a screen pattern) and other programs' hooks in front of it.
#include <string>
#include <vector>

#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/services.h"
#include "sim_fixture.h"

using pc::sim::App;
using pc::sim::AppState;

namespace {

// Runs the simulated machine's applications and checks when control comes back, what the screen
// shows and whether DOS counts as busy. startApplication sets one up, and each runApplication call
// carries it on until it waits for a key, ends or has used up the ticks it was given. Keys pressed
// between two calls stay in the BIOS buffer for the next one. Hooks in front of an interrupt
// record what happens meanwhile, and the last tests check how such hooks chain, come off and put
// keys into the buffer.
struct AppTest : SimTest {
    uint8_t indos() const {
        pc::FarPtr p = m().indosAddress();
        return m().mem()[pc::sim::Machine::linear(p.seg, p.off)];
    }
    std::string trimmed(int row) const {
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
        // empty string.
        std::string t = text(row);
        return t.substr(0, t.find_last_not_of(' ') + 1);
    }
    // DOS keeps a block's control record in the paragraph just below it, hence psp - 1. An owner
    // of 0 marks the block as free.
    uint16_t mcbOwner(uint16_t psp) const { return pc::peekw(uint16_t(psp - 1), MCB(owner)); }
};

TEST_F(AppTest, PromptReadsLinesInsideDosAndCallsTheIdleInterrupt) {
    std::vector<uint8_t> indosAtIdle;
    // Samples the InDOS flag at the moment of the idle call, when a resident program would look at
    // it. Returning true passes the interrupt on to the handler behind.
    m().hookInFront(0x28, [&](pc::Regs&) {
        indosAtIdle.push_back(indos());
        return true;
    });
    m().startApplication(App::Prompt);
    uint16_t psp = m().applicationPsp();
    ASSERT_NE(psp, 0);
    EXPECT_EQ(mcbOwner(psp), psp) << "its own block";
    EXPECT_EQ(m().runApplication(), AppState::Waiting);
    EXPECT_EQ(trimmed(0), "C:\\>");
    EXPECT_EQ(indos(), 1) << "it waits inside DOS";
    EXPECT_EQ(dos::currentPsp(), psp) << "DOS's current PSP is the prompt's";
    ASSERT_FALSE(indosAtIdle.empty());
    for (uint8_t v : indosAtIdle) EXPECT_EQ(v, 1);

    // typed between runs: the keys wait in the BIOS buffer for the next run
    typeText("dirx");
    press(0x0E);  // Backspace takes the x back
    press(0x1C);
    EXPECT_EQ(m().runApplication(), AppState::Waiting);
    EXPECT_EQ(m().appLines, (std::vector<std::string>{"dir"}));
    EXPECT_EQ(trimmed(0), "C:\\>dir");
    EXPECT_EQ(trimmed(1), "Bad command or file name");
    EXPECT_EQ(trimmed(3), "C:\\>");
    // Row 3, column 4: just after the four characters of the prompt.
    EXPECT_EQ(m().cursorCell(), 3 * 80 + 4);

    // typed while it runs: through the idle hook
    std::vector<const char*> lines = {"cls", "exit"};
    size_t next = 0;
    // Types one line per idle call, so "exit" comes only after "cls" has been taken. The lambda
    // refers to locals of this test, which is why it is cleared after the run.
    m().idle = [&] {
        if (next < lines.size()) {
            typeText(lines[next++]);
            press(0x1C);
        }
    };
    EXPECT_EQ(m().runApplication(), AppState::Ended);
    m().idle = nullptr;
    EXPECT_EQ(m().appLines, (std::vector<std::string>{"dir", "cls", "exit"}));
    EXPECT_EQ(trimmed(0), "C:\\>exit") << "CLS cleared the screen";
    EXPECT_EQ(indos(), 0);
    EXPECT_EQ(mcbOwner(psp), 0) << "its memory went back to DOS";
    EXPECT_EQ(m().applicationPsp(), 0);
    EXPECT_NE(dos::currentPsp(), psp);
}

struct EchoCase {
    uint8_t function;       // the application's INT 16h function
    uint8_t scan;
    bool e0, shift;
    // The scan code is in the high byte and the character in the low one. For grey Up, function
    // 10h gives 48E0h, while function 00h turns the E0h into 0 and gives 4800h.
    uint16_t word;
    const char* line;
};

TEST_F(AppTest, KeyEchoShowsEachKeyWithItsScanCode) {
    const EchoCase cases[] = {
        {0x10, 0x1E, false, false, 0x1E61, "key 1E61 'a'"},
        {0x10, 0x1E, false, true, 0x1E41, "key 1E41 'A'"},
        {0x10, 0x3B, false, true, 0x5400, "key 5400"},
        {0x10, 0x48, true, false, 0x48E0, "key 48E0"},
        {0x00, 0x48, true, false, 0x4800, "key 4800"},
        {0x00, 0x1C, false, false, 0x1C0D, "key 1C0D"},
    };
    for (const EchoCase& k : cases) {
        SCOPED_TRACE(k.line);
        boot();
        m().startApplication(App::KeyEcho, k.function);
        EXPECT_EQ(m().runApplication(), AppState::Waiting);
        EXPECT_EQ(indos(), 0) << "the BIOS waits, not DOS";
        if (k.shift) m().keyEvent(0x2A, true);
        press(k.scan, k.e0);
        if (k.shift) m().keyEvent(0x2A, false);
        // A plain "a" after Shift has been released shows that the shift state does not stick to
        // the next key.
        press(0x1E);
        EXPECT_EQ(m().runApplication(), AppState::Waiting);
        EXPECT_EQ(m().appKeys, (std::vector<uint16_t>{k.word, 0x1E61}));
        EXPECT_EQ(trimmed(0), k.line);
        EXPECT_EQ(trimmed(1), "key 1E61 'a'");
    }
}

TEST_F(AppTest, DiskOperationStaysInsideDosForItsTicksWithoutIdleCalls) {
    std::vector<uint8_t> indosAtTick;
    int idleCalls = 0;
    m().hookInFront(0x08, [&](pc::Regs&) {
        indosAtTick.push_back(indos());
        return true;
    });
    m().hookInFront(0x28, [&](pc::Regs&) {
        idleCalls++;
        return true;
    });
    uint64_t start = m().ticks();
    m().startApplication(App::Disk, 20);
    // The run stops after 5 of the 20 ticks with InDOS still set; the next call does the other 15.
    EXPECT_EQ(m().runApplication(5), AppState::TimeUp);
    EXPECT_EQ(m().ticks() - start, 5u);
    EXPECT_EQ(indos(), 1) << "stopped inside the operation";
    EXPECT_EQ(m().runApplication(), AppState::Waiting);
    EXPECT_EQ(m().ticks() - start, 20u);
    // One sample per timer tick, each taken with InDOS set. With no idle interrupt either, a
    // resident program has no moment to pop up before the operation ends.
    EXPECT_EQ(indosAtTick, std::vector<uint8_t>(20, 1));
    EXPECT_EQ(idleCalls, 0);
    EXPECT_EQ(indos(), 0);
    EXPECT_EQ(trimmed(0), "Disk operation: 20 ticks");
    EXPECT_EQ(trimmed(1), "Disk operation done");

    // input during the operation comes through the idle hook, flagged as such
    boot();
    std::vector<bool> timePasses;
    m().idle = [&] {
        timePasses.push_back(m().idleTimePasses);
        // The key arrives on the third of four ticks and stays buffered until the operation is
        // over. The fifth call is the wait after it was read; it brings no key, so the run ends as
        // Waiting.
        if (timePasses.size() == 3) press(0x1E);
    };
    m().startApplication(App::Disk, 4);
    EXPECT_EQ(m().runApplication(), AppState::Waiting);
    m().idle = nullptr;
    EXPECT_EQ(timePasses.size(), 5u) << "four ticks inside DOS, then the key wait";
    EXPECT_EQ(timePasses, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(m().appKeys, (std::vector<uint16_t>{0x1E61})) << "the key typed meanwhile";
}

TEST_F(AppTest, RunWithTicksLetsTheClockGoOnWhileTheApplicationWaits) {
    m().startApplication(App::KeyEcho);
    uint64_t start = m().ticks();
    // With a tick limit, an application that waits for a key does not end the run early: the clock
    // uses up all 7 ticks and the result is TimeUp.
    EXPECT_EQ(m().runApplication(7), AppState::TimeUp);
    EXPECT_EQ(m().ticks() - start, 7u);
    EXPECT_EQ(bda::peekLow(BDA(ticks)), 7) << "through INT 08h";
    EXPECT_EQ(m().runApplication(), AppState::Waiting);
    EXPECT_EQ(m().ticks() - start, 7u) << "without ticks the clock stands";
}

TEST_F(AppTest, PatternFillsTheScreenSetsTheCursorAndKeepsItThroughKeys) {
    m().startApplication(App::Pattern);
    EXPECT_EQ(m().runApplication(), AppState::Waiting);
    auto cells = m().screenCells();
    EXPECT_EQ(ch(0, 0), 'A');
    // The letters advance with both coordinates: 5 + 2 is 7, and H is the seventh letter after A.
    EXPECT_EQ(ch(5, 2), 'H');
    EXPECT_NE(attr(0, 0), attr(1, 0));
    EXPECT_NE(attr(0, 0), attr(0, 1));
    // Cells alternate character and attribute, so the odd indexes are the attributes, where bit 7
    // would mean blinking.
    for (size_t i = 1; i < cells.size(); i += 2) ASSERT_EQ(cells[i] & 0x80, 0) << "no blink bit";
    EXPECT_EQ(m().cursorCell(), 12 * 80 + 34);
    EXPECT_EQ(m().cursorShape(), 0x0307);
    typeText("xy");
    EXPECT_EQ(m().runApplication(), AppState::Waiting);
    EXPECT_EQ(m().appKeys, (std::vector<uint16_t>{0x2D78, 0x1579}));
    EXPECT_EQ(m().screenCells(), cells);
    EXPECT_EQ(m().cursorCell(), 12 * 80 + 34);
}

TEST_F(AppTest, HooksInFrontAreInstalledAndRemoved) {
    pc::FarPtr bios16 = pc::getVector(0x16);
    std::vector<char> seen;
    int first = m().hookInFront(0x16, [&](pc::Regs&) {
        seen.push_back('1');
        return true;
    });
    int second = m().hookInFront(0x16, [&](pc::Regs& r) {
        seen.push_back('2');
        if (r.ah != 0x00) return true;
        r.ax = 0x1234;  // answers itself
        return false;
    });
    press(0x1E);
    // The second hook answers function 00h itself, so the pressed key stays in the buffer. The
    // next read uses another function, passes through both hooks and gets that key.
    EXPECT_EQ(bios::readKey(false), 0x1234);
    EXPECT_EQ(seen, (std::vector<char>{'2'}));
    EXPECT_EQ(bios::readKey(true), 0x1E61) << "passed on through the first to the BIOS";
    EXPECT_EQ(seen, (std::vector<char>{'2', '2', '1'}));

    // the first is behind the second: it can only stand aside
    EXPECT_FALSE(m().removeHook(first));
    seen.clear();
    press(0x1E);
    EXPECT_EQ(bios::readKey(true), 0x1E61);
    EXPECT_EQ(seen, (std::vector<char>{'2'}));
    EXPECT_TRUE(m().removeHook(second));
    EXPECT_NE(pc::getVector(0x16), bios16) << "the first one's entry is back";
    press(0x1E);
    EXPECT_EQ(bios::readKey(true), 0x1E61);
    EXPECT_EQ(seen, (std::vector<char>{'2'}));

    int again = m().hookInFront(0x16, [](pc::Regs&) { return true; });
    pc::FarPtr before = pc::getVector(0x16);
    EXPECT_TRUE(m().removeHook(again));
    EXPECT_NE(pc::getVector(0x16), before);
}

TEST_F(AppTest, KeyboardProgramPutsKeysIntoTheBufferPastTheHandlersBehindIt) {
    // Installed before the keyboard program and therefore behind it, so it sees only the codes
    // that the program passes on.
    std::vector<uint8_t> behind;  // what a handler behind it (the engine's) sees
    m().hookInFront(0x09, [&](pc::Regs&) {
        behind.push_back(pc::inb(0x60));
        return true;
    });
    int id = m().hookKeyboardToBuffer();
    m().keyEvent(0x2A, true);
    press(0x3B);  // Shift+F1
    m().keyEvent(0x2A, false);
    press(0x48, true);  // grey Up
    press(0x1E);
    // Shift down and up give 2Ah and AAh, and grey Up gives one E0h for its press and one for its
    // release. The codes of F1, Up and "a" themselves do not get this far.
    EXPECT_EQ(behind, (std::vector<uint8_t>{0x2A, 0xAA, 0xE0, 0xE0}))
        << "only the shift key and the prefixes";
    EXPECT_EQ(pc::peekb(0x40, BDA(kbdFlags3)) & 0x02, 0) << "no E0 left pending";
    EXPECT_EQ(bios::readKey(true), 0x5400);
    EXPECT_EQ(bios::readKey(true), 0x48E0);
    EXPECT_EQ(bios::readKey(true), 0x1E61);
    EXPECT_TRUE(m().removeHook(id));
    press(0x1F);
    // With the program removed, the handler behind sees ordinary keys again; 9Fh is the release of
    // 1Fh, with bit 7 set.
    EXPECT_EQ(behind.back(), 0x9F);
    EXPECT_EQ(bios::readKey(true), 0x1F73);

    EXPECT_TRUE(m().bufferKey(0x5400));
    EXPECT_EQ(bios::readKey(false), 0x5400);
}

}  // namespace
