// The resident engine on the simulated PC: plain LV stays in memory, the hot key
// pops the viewer up over an application and gives it everything back; a second
// start finds the loaded copy, -U and Uninstall remove it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "helpdb_builder.h"
#include "common/options.h"
#include "common/settings.h"
#include "common/viewerstate.h"
#include "helpdb/viewstate.h"
#include "kernel/kernel.h"
#include "pc/memory.h"
#include "pc/services.h"
#include "resident_fixture.h"

namespace {

using namespace resident_test;

// Adds nothing to the fixture; it gives these tests a suite name of their own. The queue of steps,
// the configuration and the simulated machine they use are inherited.
class EngineResidentTest : public ResidentFixture {};

// The vector table is copied before the load and compared entry by entry afterwards, so a hook too
// many or too few changes the count of four even if the four named vectors point at the copy.
TEST_F(EngineResidentTest, PlainLvStaysResidentWithItsHeaderAndHooks) {
    auto before = vectors();
    EXPECT_EQ(load(), 0);
    ASSERT_TRUE(m().resident());
    // A Program Segment Prefix is 100h bytes, which is 10h paragraphs, so the program's code
    // segment lies that far above the PSP. The header fields read below are offsets within this
    // segment.
    uint16_t code = uint16_t(m().residentPsp() + 0x10);
    EXPECT_EQ(pc::peekw(code, HEADER(marker)), resident::MARKER_LOADED);
    EXPECT_EQ(pc::peekw(code, HEADER(hotKeySegment)) + 8, code);
    EXPECT_EQ(kernelState(), 0) << "armed";
    for (uint8_t n : {0x08, 0x09, 0x16, 0x28}) EXPECT_EQ(pc::getVector(n).seg, code) << int(n);
    // the Hook List reads 28h, 16h, 08h, 09h
    uint16_t data = pc::peekw(code, HEADER(dataSegment));
    // The header holds the address of the list's head, not the head itself, so two reads lead to
    // the first record: one in the code segment for the address, one in the data segment for the
    // pointer stored there. Both the records and their next links are data segment offsets, and a
    // next link of 0 ends the walk.
    std::vector<uint16_t> order;
    for (uint16_t r = pc::peekw(data, pc::peekw(code, HEADER(hookListHead))); r;
         r = pc::peekw(data, uint16_t(r + HOOK(next))))
        order.push_back(pc::peekw(data, uint16_t(r + HOOK(interrupt))));
    EXPECT_EQ(order, (std::vector<uint16_t>{0x28, 0x16, 0x08, 0x09}));
    auto after = vectors();
    int changed = 0;
    for (int n = 0; n < 256; ++n) changed += before[n] != after[n];
    EXPECT_EQ(changed, 4) << "only the four hooks";
}

// Every case starts from a fresh load and application, because the ordinary-key cases expect
// exactly one key in the application's list and a leftover from an earlier case would break that
// count. The case with both Shifts shows that an extra modifier spoils the match as much as a
// missing one.
TEST_F(EngineResidentTest, TheHotKeyOpensTheViewerOverAnApplicationOnlyWithItsModifiers) {
    struct Case {
        const char* what;
        uint8_t mod, mod2;
        bool opens;
    };
    const Case cases[] = {
        {"left Shift with F1", LSHIFT, 0, true},
        {"right Shift with F1", RSHIFT, 0, false},
        {"both Shifts with F1", LSHIFT, RSHIFT, false},
        {"F1 alone", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(), 0);
        m().startApplication(App::KeyEcho);
        EXPECT_EQ(run(), AppState::Waiting);
        // The second modifier is the fourth argument; the third, false here, says that the key
        // carries no E0h prefix.
        key(F1, c.mod, false, c.mod2);
        EXPECT_EQ(run(), AppState::Waiting);
        EXPECT_EQ(viewerShown(), c.opens);
        if (c.opens) {
            EXPECT_TRUE(m().appKeys.empty()) << "the hot key never reaches the application";
            key(F10);
            EXPECT_EQ(run(), AppState::Waiting);
            EXPECT_FALSE(viewerShown());
        } else {
            EXPECT_EQ(m().appKeys.size(), 1u) << "an ordinary key for the application";
        }
    }
}

// The screen is compared after every popup, so the first run that damages it is named. Cursor,
// blink, mouse and keys are compared once at the end, where anything lost a little per run has
// added up. The long series runs at 25 rows, while 43 and 50 rows get three runs each.
TEST_F(EngineResidentTest, TheApplicationGetsEverythingBackAfterPopupRuns) {
    for (int rows : {25, 43, 50}) {
        SCOPED_TRACE(rows);
        // The row count is part of the machine's configuration, so it has to be set before load()
        // brings the machine up with it.
        cfg.rows = rows;
        ASSERT_EQ(load(), 0);
        m().startApplication(App::Pattern);
        EXPECT_EQ(run(), AppState::Waiting);
        auto screen = m().screenCells();
        auto cursor = m().cursorCell();
        auto shape = m().cursorShape();
        bool blink = m().blinkEnabled();
        std::vector<uint8_t> mouse = m().mouseState;
        int runs = rows == 25 ? 1000 : 3;
        for (int i = 0; i < runs; ++i) {
            hotKey();
            key(DOWN);
            key(F10);
            ASSERT_EQ(run(), AppState::Waiting);
            ASSERT_EQ(m().screenCells(), screen) << "after run " << i;
        }
        EXPECT_EQ(m().cursorCell(), cursor);
        EXPECT_EQ(m().cursorShape(), shape);
        EXPECT_EQ(m().blinkEnabled(), blink);
        EXPECT_EQ(m().mouseState, mouse);
        EXPECT_TRUE(m().appKeys.empty());
        EXPECT_EQ(kernelState(), 0);
    }
}

// The keyboard sends an E0-prefixed key's bytes back to back, and the controller
// hands on the next byte as soon as port 60h is read: the BIOS must still see each
// byte once, the prefix included.
TEST_F(EngineResidentTest, GrayKeysReachTheApplicationOnceWithTheirPrefix) {
    // The scan codes of the gray arrows and of Home, End, Page Down and Page Up. INT 16h function
    // 10h returns such a key with the scan code in the high byte and E0h in the low one, so gray
    // Down, 50h, is expected as 50E0h. A byte seen twice would add a word, and a lost prefix would
    // change the low byte.
    const uint8_t gray[] = {0x50, 0x48, 0x4D, 0x4B, 0x47, 0x4F, 0x51, 0x49};
    const std::vector<uint16_t> want = {0x50E0, 0x48E0, 0x4DE0, 0x4BE0,
                                        0x47E0, 0x4FE0, 0x51E0, 0x49E0};
    // The pass without the resident copy sets the baseline: the same expected words must come from
    // the bare machine, so a difference in the second pass is due to the keyboard hook.
    for (bool resident : {false, true}) {
        SCOPED_TRACE(resident ? "with LV resident" : "without LV");
        if (resident) {
            ASSERT_EQ(load(), 0);
        } else {
            m().reset(cfg);
            play();
        }
        m().startApplication(App::KeyEcho, 0x10);   // AH=10h: the E0 stays in the word
        run();
        for (uint8_t g : gray) {
            event(g, true, true);
            event(g, false, true);
        }
        run();
        EXPECT_EQ(m().appKeys, want);
    }
    // In the viewer one gray Down is one line: Mark & Paste over two of them marks three.
    constexpr uint8_t F7 = 0x41;
    writeLines({"one", "two", "three", "four", "five", "six", "seven"});
    ASSERT_EQ(load(), 0);
    m().startApplication(App::KeyEcho);
    run();
    hotKey();
    key(F7);
    for (int i = 0; i < 2; ++i) {
        event(DOWN, true, true);
        event(DOWN, false, true);
    }
    run();
    // The bounds are inclusive: lines n to n+2 are three marked lines with a difference of 2. If a
    // gray Down were taken twice, the difference would come out larger.
    EXPECT_EQ(marking.lastMarked - marking.firstMarked, 2);
    key(F10);
    run();
}

// Both presses use the same key sequence, but the second arrives while the viewer has the
// keyboard. The application's key list must stay empty, so neither press may leak through, and the
// screen must match the copy taken before the first one.
TEST_F(EngineResidentTest, TheHotKeyInsideTheViewerClosesItAndOpensNothingNew) {
    ASSERT_EQ(load(), 0);
    m().startApplication(App::Pattern);
    run();
    auto screen = m().screenCells();
    hotKey();
    EXPECT_EQ(run(), AppState::Waiting);
    ASSERT_TRUE(viewerShown());
    hotKey();
    EXPECT_EQ(run(), AppState::Waiting);
    EXPECT_FALSE(viewerShown());
    EXPECT_EQ(m().screenCells(), screen);
    EXPECT_TRUE(m().appKeys.empty());
}

// Two ways past the keyboard hook are tried: a hook in front that fills the BIOS buffer itself,
// and a key word written straight into it. In both the hot key has to be recognised when the
// application asks for a key through INT 16h.
TEST_F(EngineResidentTest, AHotKeyThatReachedTheBufferIsCaughtAtInt16) {
    ASSERT_EQ(load(), 0);
    m().startApplication(App::KeyEcho);
    run();
    // another program's keyboard hook in front puts keys into the buffer itself
    int hook = m().hookKeyboardToBuffer();
    hotKey();
    EXPECT_EQ(run(), AppState::Waiting);
    EXPECT_TRUE(viewerShown());
    key(F10);
    run();
    EXPECT_FALSE(viewerShown());
    EXPECT_TRUE(m().appKeys.empty()) << "Shift-F1 never reaches the application";
    key(0x1E);   // a
    run();
    // The word is scan code 1Eh in the high byte and the letter a, 61h, in the low one. It shows
    // that ordinary keys still pass through the same path after the hot key was filtered out.
    EXPECT_EQ(m().appKeys, (std::vector<uint16_t>{0x1E61}));
    m().removeHook(hook);
    // a key word put in the buffer directly, with left Shift held
    event(LSHIFT, true);
    // Queued between the make and the break of left Shift, because steps run in order and the
    // modifier must still be down when the word is looked at. 5400h is what the BIOS stores for
    // Shift-F1: scan code 54h and no character.
    actions.push_back([] { m().bufferKey(0x5400); });
    event(LSHIFT, false);
    run();
    EXPECT_TRUE(viewerShown());
    key(F10);
    run();
    // The one key is the letter typed earlier. A second entry would mean that 5400h got through to
    // the application.
    EXPECT_EQ(m().appKeys.size(), 1u);
}

TEST_F(EngineResidentTest, TheHotKeyAtThePromptWaitsForDosIdle) {
    ASSERT_EQ(load(), 0);
    m().startApplication(App::Prompt);
    run();
    hotKey();
    EXPECT_EQ(run(), AppState::Waiting);
    EXPECT_TRUE(viewerShown()) << "resumed at INT 28h while DOS waits for the line";
    key(F10);
    // These keys are queued behind F10, so they belong to the prompt's line and not to the viewer.
    // 1Eh, 30h and 2Eh are the scan codes of a, b and c. The finished line shows that DOS's
    // interrupted input goes on correctly after the popup.
    for (char c : std::string("abc")) key(c == 'a' ? 0x1E : c == 'b' ? 0x30 : 0x2E);
    key(ENTER);
    run();
    EXPECT_FALSE(viewerShown());
    ASSERT_FALSE(m().appLines.empty());
    EXPECT_EQ(m().appLines.back(), "abc");
}

// The key is pressed while DOS is busy, and the state is then sampled over and over until the wait
// runs out. The queued steps hold references to this test's local variables, so run() has to work
// through them before the function returns.
TEST_F(EngineResidentTest, TheHotKeyDuringALongDiskOperationOnlyBeeps) {
    ASSERT_EQ(load(), 0);
    m().startApplication(App::Disk, 20);
    bool shown = false;
    std::vector<std::pair<uint64_t, uint8_t>> states;   // tick, Kernel State
    uint64_t pressed = 0;
    event(LSHIFT, true);
    // The tick is noted before the key goes in, since the wait may begin inside keyEvent() itself.
    // All the later time limits are counted from this value.
    actions.push_back([&] {
        pressed = m().ticks();
        m().keyEvent(F1, true);
    });
    event(F1, false);
    event(LSHIFT, false);
    for (int i = 0; i < 40; ++i)
        actions.push_back([&] {
            shown |= viewerShown();
            states.push_back({m().ticks(), kernelState()});
        });
    EXPECT_EQ(run(), AppState::Waiting);
    EXPECT_FALSE(shown) << "DOS stayed busy for 5 ticks: the popup gave up";
    EXPECT_FALSE(viewerShown());
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front().second, kernel::KS_SUSPENDED | kernel::KS_POPUP) << "waiting for DOS";
    // Finds the first sample in which the kernel is idle again. That sample and the one before it
    // bracket the moment of giving up. With the key at tick 100, a waiting sample at 104 and an
    // idle one at 106 pass: 6 lies within 5 to 8, and 4 is not above 5.
    auto free = std::find_if(states.begin(), states.end(), [](auto& s) { return s.second == 0; });
    ASSERT_NE(free, states.end());
    // the checks run at the operation's idle calls, a tick or two apart
    EXPECT_GE(free->first - pressed, 5u) << "the budget is 5 ticks";
    EXPECT_LE(free->first - pressed, 8u);
    EXPECT_LE((free - 1)->first - pressed, 5u);
    EXPECT_EQ(states.back().second, 0) << "given up";
    ASSERT_EQ(m().tones.size(), 1u) << "the short beep says the key was seen";
    // The timer chip counts at 1193182 Hz and the tone is that rate over the divisor. The integer
    // division leaves some room: 2711 gives 440.1, and every divisor from 2706 to 2711 comes out
    // as 440.
    EXPECT_EQ(1193182u / m().tones[0].divisor, 440u);
    EXPECT_GE(m().tones[0].startTick, pressed + 5);
    EXPECT_TRUE(m().appKeys.empty());
    hotKey();
    run();
    EXPECT_TRUE(viewerShown()) << "pressed again once DOS is free";
}

// An AT BIOS calls the keyboard intercept with interrupts enabled before its end
// of interrupt: a popup waiting for DOS must not go on from a tick that comes in
// there, where the viewer would wait for keys inside the keyboard's interrupt.
TEST_F(EngineResidentTest, APopupGoesOnOnlyOnceNoHardwareInterruptIsInService) {
    ASSERT_EQ(load(), 0);
    m().startApplication(App::KeyEcho);
    run();
    int ticksInIntercept = 0;
    bool shownInIntercept = false;
    int hook = -1;
    // DOS is marked busy before the hot key arrives, so the popup is accepted but has to suspend.
    // The next step finds it waiting and clears the flag, after which only an interrupt in service
    // can still hold it back.
    actions.push_back([] { m().setInDos(1); });
    hotKey();
    actions.push_back([&] {
        EXPECT_EQ(kernelState(), kernel::KS_SUSPENDED | kernel::KS_POPUP) << "waiting for DOS";
        m().setInDos(0);
        // This hook makes timer ticks arrive during INT 15h function 4Fh, which the keyboard
        // handler calls for each byte. DOS is free by now, so a check of the busy flag alone would
        // let the popup go on right here. The viewer is looked for immediately after each tick,
        // because later it may be shown rightly.
        hook = m().hookInFront(0x15, [&](pc::Regs& r) {
            if (r.ah == 0x4F && ticksInIntercept < 3) {
                ++ticksInIntercept;
                m().tick(1);   // comes in as the intercept returns, IRQ 1 in service
                shownInIntercept |= viewerShown();
            }
            return true;
        });
    });
    // a shift key: every byte passes the intercept, and the viewer reads no key of it
    key(RSHIFT);
    actions.push_back([&] {
        // The right Shift key sends two bytes, make and break, so the intercept ran twice and the
        // hook's limit of three was not reached. A count of 0 would mean that the situation under
        // test did not arise at all.
        EXPECT_EQ(ticksInIntercept, 2);
        EXPECT_FALSE(viewerShown()) << "not from a tick inside the keyboard's interrupt";
        EXPECT_EQ(kernelState(), kernel::KS_SUSPENDED | kernel::KS_POPUP);
        m().removeHook(hook);
        m().tick(1);
    });
    actions.push_back([&] { EXPECT_TRUE(viewerShown()) << "the next tick outside it"; });
    key(F10);
    key(0x1E);   // a
    run();
    EXPECT_FALSE(shownInIntercept);
    EXPECT_FALSE(viewerShown()) << "F10 reached the viewer";
    EXPECT_EQ(m().appKeys, (std::vector<uint16_t>{0x1E61}));
    EXPECT_EQ(kernelState(), 0);
    // Giving up on DOS sounds a beep, so an empty tone list shows that the popup went on within
    // its tick budget instead of being dropped.
    EXPECT_TRUE(m().tones.empty()) << "no budget used up";
}

// The database is deleted before the load, so even the first opening fails, and the copy must stay
// resident all the same. The second pass shows that a failed popup leaves the kernel ready for
// another.
TEST_F(EngineResidentTest, WithoutItsDatabaseItStaysResidentAndShowsTheFailureAtEachPopup) {
    fs::remove(dir / "TARVELL.NG");
    ASSERT_EQ(load(), 0);
    ASSERT_TRUE(m().resident());
    m().startApplication(App::KeyEcho);
    run();
    for (int i = 0; i < 2; ++i) {
        hotKey();
        run();
        EXPECT_TRUE(onScreen("Opening File: TARVELL.NG"));
        EXPECT_TRUE(onScreen("Press Any Key Leave Lorvane."));
        key(0x1E);   // a: looked at, left for the application
        run();
        EXPECT_FALSE(onScreen("Opening File"));
        // One more key for each pass: the a that dismisses the message is not consumed and ends up
        // with the application as well.
        EXPECT_EQ(m().appKeys.size(), size_t(i + 1));
    }
    EXPECT_EQ(kernelState(), 0);
}

// The same copy is met in turn by a plain start, an unload and a second unload. Each of them exits
// with 0, so the outcome has to be read from the message on screen row 3. Comparing the whole
// vector table shows that the unload put back every hook.
TEST_F(EngineResidentTest, ASecondStartAndTheUnloads) {
    auto before = vectors();
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(second(""), 0);
    EXPECT_NE(row(3).find("Lorvane already loaded...Activate by pressing Lt-Shift-F1"),
              std::string::npos)
        << row(3);
    EXPECT_TRUE(m().resident());
    EXPECT_EQ(second(" -U"), 0);
    EXPECT_NE(row(3).find("Lorvane Unloaded from Memory."), std::string::npos) << row(3);
    EXPECT_FALSE(m().resident());
    EXPECT_EQ(vectors(), before);
    EXPECT_EQ(second(" -U"), 0);
    EXPECT_NE(row(3).find("Lorvane is already unloaded from memory."), std::string::npos)
        << row(3);
}

// A second copy (-S) goes resident in front of the first and works beside it, each
// with its own state: the second opens as a fresh copy does, the first comes back
// where it was left once the second is gone.
TEST_F(EngineResidentTest, ASecondCopyStaysResidentBesideTheFirstWithItsOwnState) {
    auto before = vectors();
    ASSERT_EQ(load(), 0);
    uint16_t first = m().residentPsp();
    m().startApplication(App::KeyEcho, 0x10);
    run();
    std::vector<uint8_t> fresh, left, shot;
    // Queues a screen copy between keys, so it is taken at that point of the sequence and not when
    // the line is reached. The target is held by reference and must outlive the following run(),
    // which is why the three vectors are declared ahead of it.
    auto take = [&](std::vector<uint8_t>& into) { actions.push_back([&into] { into = m().screenCells(); }); };
    hotKey();
    take(fresh);
    key(ENTER);
    key(DOWN);
    take(left);
    key(F10);
    EXPECT_EQ(run(), AppState::Waiting);
    ASSERT_FALSE(fresh.empty());
    // Guards the comparisons further down: if Enter and Down changed nothing on the screen, the
    // opening view and the view left behind could not be told apart, and the checks for separate
    // state would prove nothing.
    ASSERT_NE(fresh, left);

    EXPECT_EQ(second(" -S"), 0);
    uint16_t code2 = pc::getVector(0x09).seg;
    EXPECT_NE(code2, first + 0x10) << "the second copy's INT 09h in front";
    EXPECT_EQ(pc::peekw(code2, HEADER(marker)), resident::MARKER_LOADED);
    EXPECT_EQ(m().residentPsp(), first);
    hotKey();
    take(shot);
    key(F10);
    EXPECT_EQ(run(), AppState::Waiting);
    EXPECT_EQ(shot, fresh) << "the second copy opens at its own start";
    EXPECT_TRUE(m().appKeys.empty());

    // With two copies loaded, a plain -U takes out the one whose hooks are in front. INT 09h then
    // leads to the first copy again, and a further -U is needed to remove that one.
    EXPECT_EQ(second(" -U"), 0);
    EXPECT_TRUE(onScreen("Lorvane Unloaded from Memory."));
    EXPECT_EQ(pc::getVector(0x09).seg, first + 0x10);
    hotKey();
    take(shot);
    key(F10);
    EXPECT_EQ(run(), AppState::Waiting);
    EXPECT_EQ(shot, left) << "the first copy where it was left";
    EXPECT_EQ(second(" -U"), 0);
    EXPECT_FALSE(m().resident());
    // The application is still running and holds INT 2Eh, so the copy taken before it started
    // cannot match there. Taking over the current value leaves the other 255 vectors to be
    // compared strictly.
    before[0x2E] = pc::getVector(0x2E);
    EXPECT_EQ(vectors(), before);
}

// Memory control blocks as (segment, owner, paragraphs), from the chain's first to
// its 'Z' block: DOS's first chain (conventional memory) or the upper memory
// blocks', through the list of lists.
std::vector<std::array<uint16_t, 3>> chain(bool upper) {
    // The list of lists is DOS's internal table, and the start of either chain is read from it. A
    // start of FFFFh means that there is no such chain, and the result is then empty.
    pc::FarPtr lol = dos::listOfLists();
    uint16_t mcb = pc::peekw(lol.seg, uint16_t(lol.off + (upper ? dosmem::LOL_UMB_CHAIN
                                                                : dosmem::LOL_FIRST_MCB)));
    std::vector<std::array<uint16_t, 3>> blocks;
    // The block is stored before its type is tested, so the last one is included. A header takes
    // one paragraph in front of its block, hence the extra 1: a header at 0800h with 0100h
    // paragraphs is followed by one at 0901h. The limit of 100 keeps a chain that loops from
    // hanging the test.
    for (int n = 0; n < 100 && mcb != 0xFFFF; ++n) {
        uint8_t type = pc::peekb(mcb, MCB(type));
        blocks.push_back({mcb, pc::peekw(mcb, MCB(owner)), pc::peekw(mcb, MCB(paragraphs))});
        if (type != 'M') break;
        mcb = uint16_t(mcb + pc::peekw(mcb, MCB(paragraphs)) + 1);
    }
    return blocks;
}

// A copy still starting (its Welcome Screen waits for a key) is no loaded copy
// yet: a -U then must not free the memory it runs in.
TEST_F(EngineResidentTest, ACopyAtItsWelcomeScreenIsNotFoundUntilItStaysResident) {
    m().reset(cfg);
    play();
    int code = -1;
    std::string said;
    // This step runs while the first program is still waiting inside runProgram(), so the second
    // start is nested in it. Its message has to be kept at once, because the first copy goes on to
    // use the screen. The results are checked after runProgram() has returned.
    actions.push_back([&] {
        EXPECT_EQ(pc::peekw(pc::codeSegment(), HEADER(marker)), resident::MARKER_NOT_RESIDENT);
        code = second(" -U");
        said = row(3);
    });
    actions.push_back([] { m().keyEvent(SPACE, true); });
    actions.push_back([] { m().keyEvent(SPACE, false); });
    ASSERT_EQ(m().runProgram(), 0);
    EXPECT_EQ(code, 0);
    EXPECT_NE(said.find("Lorvane is already unloaded from memory."), std::string::npos) << said;
    ASSERT_TRUE(m().resident());
    uint16_t psp = m().residentPsp();
    EXPECT_EQ(pc::peekw(uint16_t(psp + 0x10), HEADER(marker)), resident::MARKER_LOADED);
    // The memory control block sits one paragraph below the PSP. Its owner being the PSP shows
    // that the early -U did not free the block the copy went on to run in.
    EXPECT_EQ(pc::peekw(uint16_t(psp - 1), MCB(owner)), psp);
    EXPECT_EQ(second(" -U"), 0);
    EXPECT_FALSE(m().resident());
}

TEST_F(EngineResidentTest, LoadedHighItRunsFromUpperMemoryAndLeavesConventionalMemoryAlone) {
    cfg.umbParagraphs = 0x2000;   // D000h-EFFFh
    // The machine is brought up with loading high still off, so the program counts as loaded low
    // and the conventional chain has its three usual blocks. Loading high is switched on only
    // after this reference has been taken.
    m().reset(cfg);
    auto conventional = chain(false);
    ASSERT_EQ(conventional.size(), 3u) << "the command interpreter, the program's environment and block";
    conventional.resize(1);   // before the program: the command interpreter, then free memory
    conventional.push_back({uint16_t(conventional[0][0] + conventional[0][2] + 1), 0, 0});
    auto before = vectors();
    cfg.loadHigh = true;
    ASSERT_EQ(load(), 0);
    uint16_t psp = m().residentPsp();
    ASSERT_GE(psp, 0xA000);
    for (uint8_t n : {0x08, 0x09, 0x16, 0x28}) EXPECT_EQ(pc::getVector(n).seg, psp + 0x10) << int(n);
    auto now = chain(false);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], conventional[0]);
    EXPECT_EQ(now[1][1], 0) << "the rest of conventional memory is free";
    bool inUpper = false;
    // The copy's block is recognised by two facts together: it is owned by the PSP and its header
    // lies one paragraph below it. An environment block with the same owner would fail the second
    // condition.
    for (auto& b : chain(true)) inUpper |= b[1] == psp && b[0] == psp - 1;
    EXPECT_TRUE(inUpper);

    m().startApplication(App::Pattern);
    run();
    auto screen = m().screenCells();
    auto cursor = m().cursorCell();
    hotKey();
    key(DOWN);
    key(F10);
    EXPECT_EQ(run(), AppState::Waiting);
    EXPECT_EQ(m().screenCells(), screen);
    EXPECT_EQ(m().cursorCell(), cursor);
    EXPECT_TRUE(m().appKeys.empty());

    m().setLoadHigh(false);   // plain LV -U: it finds the copy from conventional memory
    EXPECT_EQ(second(""), 0);
    EXPECT_TRUE(onScreen("Lorvane already loaded...Activate by pressing Lt-Shift-F1"));
    EXPECT_EQ(second(" -U"), 0);
    EXPECT_TRUE(onScreen("Lorvane Unloaded from Memory."));
    EXPECT_FALSE(m().resident());
    before[0x2E] = pc::getVector(0x2E);   // the application holds it
    EXPECT_EQ(vectors(), before);
    for (auto& b : chain(true))
        if (b[0] != chain(true)[0][0]) EXPECT_EQ(b[1], 0) << "upper memory all free again at " << b[0];
}

// The four combinations of where the copy and the later starts are loaded. The copy's position is
// fixed by the configuration before load(), and setLoadHigh() then changes it for the later starts
// alone. Both the plain start and the -U must find the copy from either side.
TEST_F(EngineResidentTest, ASecondStartFindsTheCopyLowOrHighWhereverItRuns) {
    struct Case {
        bool copyHigh, secondHigh;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.copyHigh ? "copy high" : "copy low") +
                     (c.secondHigh ? ", second start high" : ", second start low"));
        // room for both in upper memory
        cfg.umbSegment = 0xA000;
        // 5000h paragraphs from A000h reach up to EFFFh, which is 320 KB.
        cfg.umbParagraphs = 0x5000;
        cfg.loadHigh = c.copyHigh;
        auto before = vectors();
        ASSERT_EQ(load(), 0);
        ASSERT_EQ(m().residentPsp() >= 0xA000, c.copyHigh);
        m().setLoadHigh(c.secondHigh);
        EXPECT_EQ(second(""), 0);
        EXPECT_TRUE(onScreen("Lorvane already loaded...Activate by pressing Lt-Shift-F1"));
        EXPECT_TRUE(m().resident());
        EXPECT_EQ(second(" -U"), 0);
        EXPECT_TRUE(onScreen("Lorvane Unloaded from Memory."));
        EXPECT_FALSE(m().resident());
        EXPECT_EQ(vectors(), before);
    }
}

// The marker is written back by hand into memory that has already been freed. A search that
// trusted the marker alone would report a loaded copy, so the expected message shows that the
// state of the memory block counts too.
TEST_F(EngineResidentTest, TheImageOfACopyWhoseBlockWasFreedIsNoLoadedCopy) {
    // in upper memory, where the second starts (loaded low) leave the image alone
    cfg.umbParagraphs = 0x2000;
    cfg.loadHigh = true;
    ASSERT_EQ(load(), 0);
    uint16_t code = uint16_t(m().residentPsp() + 0x10);
    m().setLoadHigh(false);
    EXPECT_EQ(second(" -U"), 0);
    ASSERT_FALSE(m().resident());
    // as a copy ended without clearing its marker would leave it
    pc::pokew(code, HEADER(marker), resident::MARKER_LOADED);
    EXPECT_EQ(second(" -U"), 0);
    EXPECT_TRUE(onScreen("Lorvane is already unloaded from memory."));
}

// While another hook is in front, INT 16h no longer points at the copy, and restoring the vector
// would cut that hook off. The refusal must leave the copy intact, which the second -U proves by
// succeeding once the hook is gone.
TEST_F(EngineResidentTest, UnloadIsRefusedWhileALaterHookSitsInFront) {
    ASSERT_EQ(load(), 0);
    int hook = m().hookInFront(0x16, [](pc::Regs&) { return true; });
    EXPECT_EQ(second(" -U"), 0);
    EXPECT_NE(row(3).find("Unable to unload Lorvane from memory."), std::string::npos) << row(3);
    EXPECT_TRUE(m().resident());
    EXPECT_TRUE(m().removeHook(hook));
    EXPECT_EQ(second(" -U"), 0);
    EXPECT_NE(row(3).find("Lorvane Unloaded from Memory."), std::string::npos) << row(3);
    EXPECT_FALSE(m().resident());
}

TEST_F(EngineResidentTest, ANonResidentRunLeavesNoMarkerAndUWithSIsRefused) {
    // Queued ahead of load() because a run with -N shows its viewer and ends inside that call.
    // With no key to close it, the viewer would have nothing to end on.
    key(F10);
    EXPECT_EQ(load(" -N"), 0);
    EXPECT_FALSE(m().resident());
    EXPECT_EQ(pc::peekw(pc::codeSegment(), HEADER(marker)), resident::MARKER_NOT_RESIDENT);
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(second(" -S -U"), 0);
    EXPECT_NE(row(3).find("-U with -S not allowed. PopUp LV and use ALT U instead."),
              std::string::npos);
    EXPECT_EQ(second(" -U"), 0);
    EXPECT_FALSE(m().resident());
}

// Alt-U is given inside the viewer, whose own code lies in the memory to be freed, so the release
// has to wait for DOS's idle call. The prompt supplies that call within the same run(), and the
// block, the vectors and the marker can be checked straight afterwards.
TEST_F(EngineResidentTest, UninstallAtThePromptFreesTheMemoryAtTheNextIdleCall) {
    auto before = vectors();
    ASSERT_EQ(load(), 0);
    uint16_t psp = m().residentPsp();
    m().startApplication(App::Prompt);
    before[0x2E] = pc::getVector(0x2E);   // the prompt holds it while it runs
    run();
    hotKey();
    key(U, ALT);
    EXPECT_EQ(run(), AppState::Waiting);
    EXPECT_TRUE(onScreen("Lorvane is Unloaded from Memory."));
    EXPECT_FALSE(m().resident()) << "freed at the prompt's next INT 28h";
    EXPECT_EQ(vectors(), before);
    uint16_t mcb = uint16_t(psp - 1);
    EXPECT_EQ(pc::peekw(mcb, MCB(owner)), 0) << "the block is free";
    EXPECT_EQ(pc::peekw(uint16_t(psp + 0x10), HEADER(marker)), resident::MARKER_UNLOADED);
    EXPECT_EQ(m().appLines.size(), 1u) << "the stuffed Space and Enter give a fresh prompt";
    EXPECT_EQ(second(" -U"), 0);
    EXPECT_NE(row(3).find("Lorvane is already unloaded from memory."), std::string::npos);
}

// Alt-U ends the viewer from whatever box is open (the Text Search box takes it
// as a key of its line instead). The next viewing starts idle
// when the unload was refused, and only shows the Unloaded box again when it is
// still to come (at DOS's next idle call): the File Selection's list, drawn with
// the window's height instead of its own, overran its tables.
TEST_F(EngineResidentTest, AltUFromAnOpenBoxLeavesNoBoxOpen) {
    constexpr uint8_t D = 0x20, RIGHT = 0x4D;
    for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "GOLF", "HOTEL"})
        writeDatabase((std::string(name) + ".NG").c_str(), name);
    struct Case {
        const char* what;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"File Selection", [&] { key(D, ALT); }},
        {"Options / Help", [&] { key(F1); }},
        {"a pull-down", [&] { key(RIGHT); }},
    };
    for (const Case& c : cases) {
        for (bool refused : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (refused ? ", refused" : ", accepted"));
            ASSERT_EQ(load(), 0);
            m().startApplication(App::KeyEcho, 0x10);
            run();
            // A hook in front of INT 08h is what makes the unload fail in the refused half of the
            // cases. The -1 of the other half is not used, since the hook is removed in the
            // refused branch.
            int hook = refused ? m().hookInFront(0x08, [](pc::Regs&) { return true; }) : -1;
            hotKey();
            c.open();
            key(U, ALT);
            // A refusal puts up a window that waits for Esc. An accepted unload ends the viewer by
            // itself, so an Esc queued there would go to the application.
            if (refused) key(ESC);
            run();
            // The three values are joined with OR, so a single comparison with 0 demands that all
            // of them are clear.
            EXPECT_EQ(viewerState.fileListOpen | viewerState.optionsOpen | viewerState.menuSelection, 0);
            EXPECT_NE(helpdb::view.viewMode, helpdb::VIEW_FILE_LIST);
            hotKey();   // KeyEcho never idles in DOS: an accepted unload still waits
            run();
            if (refused) {
                EXPECT_TRUE(viewerShown());
                EXPECT_TRUE(onScreen("first line"));
                key(F10);
                run();
                EXPECT_FALSE(viewerShown()) << "F10 closes an idle viewer";
                m().removeHook(hook);
            } else {
                EXPECT_TRUE(onScreen("Lorvane is Unloaded from Memory."));
                EXPECT_NE(helpdb::view.viewMode, helpdb::VIEW_FILE_LIST);
            }
        }
    }
}

TEST_F(EngineResidentTest, UninstallWithALaterHookShowsTheFailureWindowAndStays) {
    ASSERT_EQ(load(), 0);
    m().startApplication(App::Pattern);
    run();
    auto screen = m().screenCells();
    int hook = m().hookInFront(0x08, [](pc::Regs&) { return true; });
    hotKey();
    key(U, ALT);
    EXPECT_EQ(run(), AppState::Waiting);
    EXPECT_NE(row(3).find("Unable to unload Lorvane from memory."), std::string::npos) << row(3);
    EXPECT_NE(row(4).find("Press ESC to continue."), std::string::npos);
    key(ENTER);
    key(ESC);
    run();
    EXPECT_EQ(m().screenCells(), screen);
    EXPECT_TRUE(m().resident());
    m().removeHook(hook);
}

TEST_F(EngineResidentTest, ARightCtrlHotKeyNeedsItsPrefix) {
    constexpr uint8_t F12 = 0x58, A = 0x1E;
    struct Case {
        const char* what;
        std::function<void()> press;
        bool opens;
    };
    auto ev = [this](uint8_t s, bool make, bool e0 = false) { event(s, make, e0); };
    const Case cases[] = {
        {"right Ctrl (E0h prefix) with F12", [&] {
             // The comma operator queues the events from left to right. The Ctrl key is held
             // across F12, and both its make and its break carry the E0h prefix that sets it apart
             // from the left one.
             ev(CTRL, true, true), ev(F12, true), ev(F12, false), ev(CTRL, false, true);
         }, true},
        {"left Ctrl with F12", [&] { key(F12, CTRL); }, false},
        {"right Ctrl, a break code since its prefix, F12", [&] {
             // Right Ctrl is still down when F12 comes, yet the hot key must not fire: the release
             // of A in between has ended what was known from the prefix. The kernel therefore
             // needs the prefix to be recent, not merely the Ctrl state to be set.
             ev(CTRL, true, true), ev(A, true), ev(A, false), ev(F12, true), ev(F12, false),
                 ev(CTRL, false, true);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(), 0);
        // The low byte is the scan code of the key, 58h for F12, and the high byte selects the
        // modifier, 07h for right Ctrl, which gives 0758h. It is added after load(), so it works
        // beside the hot key that is set up there.
        kernel::addHotKey(0x0700 | F12);
        m().startApplication(App::KeyEcho);
        run();
        c.press();
        run();
        EXPECT_EQ(viewerShown(), c.opens);
        key(F10);
        run();
    }
}

// The recording hook has to be installed before the program runs, so that the kernel's own INT 09h
// hook ends up in front of it. load() would reset the machine and drop the hook, so its steps are
// done by hand here.
TEST_F(EngineResidentTest, TheHotKeysBreakCodeReachesTheBios) {
    cfg.commandTail = "";
    m().reset(cfg);
    std::vector<uint8_t> seen;   // what the handler behind the kernel gets
    m().hookInFront(0x09, [&](pc::Regs&) {
        seen.push_back(pc::inb(0x60));
        return true;
    });
    play();
    key(SPACE);
    ASSERT_EQ(m().runProgram(), 0);
    m().startApplication(App::KeyEcho);
    run();
    // Drops the bytes of the Space that dismissed the Welcome Screen, leaving those of the hot key
    // alone.
    seen.clear();
    hotKey();
    run();
    EXPECT_TRUE(viewerShown());
    // A break code is the make code with bit 7 set: F1 is 3Bh, so its release is BBh. Passing it
    // on is harmless to the BIOS, while the make code would have put a key into the buffer.
    EXPECT_EQ(seen, (std::vector<uint8_t>{LSHIFT, F1 | 0x80, LSHIFT | 0x80}))
        << "the make code of F1 is swallowed, its break code and the Shift's pass on";
}

// Ctrl with Scroll Lock is Ctrl-Break, for which the BIOS calls INT 1Bh. The same keys are sent
// twice, inside the viewer and after it. The second time proves that the counter works at all, so
// the 0 before it means something.
TEST_F(EngineResidentTest, CtrlBreakInTheViewerNeverReachesTheApplication) {
    ASSERT_EQ(load(), 0);
    m().startApplication(App::KeyEcho);
    run();
    int breaks = 0;
    m().hookInFront(0x1B, [&](pc::Regs&) {
        ++breaks;
        return false;
    });
    hotKey();
    key(SCROLL_LOCK, CTRL);
    run();
    EXPECT_TRUE(viewerShown());
    EXPECT_EQ(breaks, 0);
    key(F10);
    run();
    key(SCROLL_LOCK, CTRL);
    run();
    EXPECT_EQ(breaks, 1) << "the application's handler is back";
}

TEST_F(EngineResidentTest, WithVTheVectorsOfTheResidentLoadHoldWhileATaskRuns) {
    ASSERT_EQ(load(" -V"), 0);
    // Taken before the application hooks INT 1Ch, so this is the value that the viewer should see
    // again. The value taken after the hook is the one that must be back when the viewer has
    // closed.
    pc::FarPtr atLoad = pc::getVector(0x1C);
    m().startApplication(App::KeyEcho);
    run();
    int userTicks = 0;
    m().hookInFront(0x1C, [&](pc::Regs&) {
        ++userTicks;
        return true;
    });
    pc::FarPtr application = pc::getVector(0x1C);
    pc::FarPtr during{0, 0};
    hotKey();
    actions.push_back([&] {
        during = pc::getVector(0x1C);
        userTicks = 0;
        m().tick(3);
    });
    int ticksInViewer = -1;
    // The count is read in a step of its own, after the three ticks and before F10 closes the
    // viewer. Ticks that the application rightly receives later cannot spoil it.
    actions.push_back([&] { ticksInViewer = userTicks; });
    key(F10);
    run();
    EXPECT_EQ(during, atLoad);
    EXPECT_EQ(ticksInViewer, 0) << "the application's tick handler is out while the viewer runs";
    EXPECT_EQ(pc::getVector(0x1C), application);
    m().tick(2);
    EXPECT_EQ(userTicks, 2);
}

TEST_F(EngineResidentTest, BlinkColoursAndLeaveImage) {
    struct Case {
        const char* tail;
        uint8_t exitScan;
        bool blinkInViewer;
        uint8_t normal;      // the viewer's text attribute
        bool imageStays;
    };
    const Case cases[] = {
        {"", F10, true, 0x1F, false},
        {" -I", F10, false, 0x1F, false},
        {" -BW", F10, true, 0x07, false},
        {"", F5, true, 0x1F, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tail) + " exit " + std::to_string(c.exitScan));
        ASSERT_EQ(load(c.tail), 0);
        m().startApplication(App::Pattern);
        run();
        auto screen = m().screenCells();
        auto cursor = m().cursorCell();
        bool blink = m().blinkEnabled();
        hotKey();
        run();
        ASSERT_TRUE(viewerShown());
        EXPECT_EQ(m().blinkEnabled(), c.blinkInViewer);
        // A text cell is a character byte followed by its attribute, with 80 cells to a row. Row
        // 6, column 5, both counted from 0, is cell 485, and its attribute is byte 971. 1Fh is
        // bright white on blue, 07h light grey on black.
        EXPECT_EQ(m().screenCells()[2 * (6 * 80 + 5) + 1], c.normal) << "a blank of the list";
        key(c.exitScan);
        run();
        EXPECT_EQ(viewerShown(), c.imageStays);
        if (!c.imageStays) EXPECT_EQ(m().screenCells(), screen);
        EXPECT_EQ(m().cursorCell(), cursor);
        EXPECT_EQ(m().blinkEnabled(), blink);
    }
}

// What the BIOS keeps about the screen: 40:49h-40:66h and 40:84h-40:8Ah.
std::vector<uint8_t> videoBda() {
    std::vector<uint8_t> b;
    for (uint16_t o = 0x49; o <= 0x66; ++o) b.push_back(pc::peekb(bda::SEG, o));
    for (uint16_t o = 0x84; o <= 0x8A; ++o) b.push_back(pc::peekb(bda::SEG, o));
    return b;
}

// Going resident, a popup (also with -I and Leave Image) and a run with -N leave
// every video byte of the BIOS data area as it was, on a BIOS that keeps its copy
// of the mode-control register and on one that leaves it at 00h (SeaBIOS).
TEST_F(EngineResidentTest, TheBiosDataAreasVideoBytesComeBack) {
    using pc::sim::Display;
    struct Case {
        const char* what;
        Display display;
        bool keepsCopy;
        const char* tail;
        uint8_t exitScan;
    };
    const Case cases[] = {
        {"VGA", Display::VgaColor, true, "", F10},
        {"VGA, SeaBIOS", Display::VgaColor, false, "", F10},
        {"VGA, SeaBIOS, -I", Display::VgaColor, false, " -I", F10},
        {"VGA, SeaBIOS, Leave Image", Display::VgaColor, false, "", F5},
        {"EGA", Display::Ega, true, " -I", F10},
        {"CGA", Display::CgaNoEga, true, "", F10},
        {"MDA", Display::Mda, true, "", F10},
    };
    for (const Case& c : cases) {
        for (bool nonResident : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (nonResident ? " -N" : " resident"));
            cfg.display = c.display;
            cfg.biosKeepsModeCopy = c.keepsCopy;
            cfg.commandTail = std::string(c.tail) + (nonResident ? " -N" : "");
            m().reset(cfg);
            auto before = videoBda();
            play();
            key(SPACE);
            // A run with -N shows the viewer inside runProgram(), so its exit key must be queued
            // beforehand. A resident start returns without one, and a key left over would go to
            // the application.
            if (nonResident) key(c.exitScan);
            ASSERT_EQ(m().runProgram(), 0);
            EXPECT_EQ(videoBda(), before) << (nonResident ? "after -N" : "going resident");
            if (nonResident) continue;
            m().startApplication(App::Pattern);
            run();
            // A new reference, because the application has set up its own screen since the first
            // one. The popup has to bring back the application's values, not those from before the
            // load.
            before = videoBda();
            hotKey();
            key(DOWN);
            key(c.exitScan);
            run();
            EXPECT_EQ(videoBda(), before) << "after a popup";
        }
    }
}

TEST_F(EngineResidentTest, ADatabaseReplacedOnDiskIsReloadedAnUnchangedOneResumed) {
    ASSERT_EQ(load(), 0);
    m().startApplication(App::KeyEcho);
    run();
    // Tells whether the selection bar is on screen row r by the attribute of column 3, where 4Fh
    // is the bar's colour. For row 4 that is byte 2 * 323 + 1 = 647. The entry's first line is on
    // row 3.
    auto barOn = [this](int r) { return m().screenCells()[2 * (r * 80 + 3) + 1] == 0x4F; };
    hotKey();
    key(DOWN);
    key(F10);
    run();
    hotKey();
    run();
    EXPECT_TRUE(barOn(4)) << "resumed on the second line";
    EXPECT_NE(row(3).find("first line"), std::string::npos);
    key(F10);
    run();
    writeDatabase("TARVELL.NG", "a new first line");
    // File times may be too coarse to tell two writes close together apart; DOS itself keeps them
    // in steps of two seconds. Moving the time on by an hour makes the stamp differ for certain.
    fs::last_write_time(dir / "TARVELL.NG", fs::last_write_time(dir / "TARVELL.NG") + std::chrono::hours(1));
    hotKey();
    run();
    EXPECT_NE(row(3).find("a new first line"), std::string::npos) << row(3);
    EXPECT_TRUE(barOn(3)) << "from the Start Entry";
    key(F10);
    run();
}

// Follows the new key through every place that has to know it: the setting and its name, the
// running kernel, the old key's return to the application, and the saved options file.
TEST_F(EngineResidentTest, SetHotKeyMakesTheNewKeyWorkAtOnceAndTheOldOneOrdinary) {
    constexpr uint8_t H = 0x23;
    ASSERT_EQ(load(), 0);
    m().startApplication(App::KeyEcho);
    run();
    hotKey();
    key(F1);                                   // the Options / Help window
    for (int i = 0; i < 9; ++i) key(DOWN);     // to "Set Hot-Key"
    key(ENTER);
    run();
    ASSERT_TRUE(onScreen(" Select New Hot Key "));
    EXPECT_TRUE(onScreen("Old Hot Key: Lt-Shift-F1"));
    key(H, ALT);
    run();
    EXPECT_TRUE(onScreen("Lt-Alt-H"));
    EXPECT_TRUE(onScreen("Kbd Port: 23  Scan/Ascii: 2300")) << "the last byte the keyboard sent";
    key(ENTER);
    key(ESC);
    key(F10);
    run();
    EXPECT_FALSE(viewerShown());
    // The high byte 08h stands for left Alt and the low byte is the scan code of H, so the value
    // is 0823h.
    EXPECT_EQ(settings.hotKey, 0x0800 | H);
    EXPECT_STREQ(settings.hotKeyName, "Lt-Alt-H");
    hotKey();
    run();
    EXPECT_FALSE(viewerShown()) << "Shift-F1 is an ordinary key again";
    EXPECT_EQ(m().appKeys, (std::vector<uint16_t>{0x5400}));
    key(H, ALT);
    run();
    EXPECT_TRUE(viewerShown());
    // Save Options keeps it
    key(F1);
    for (int i = 0; i < 11; ++i) key(DOWN);
    key(ENTER);
    key(ESC);
    key(F10);
    run();
    std::ifstream saved(dir / "LV.RCM", std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(saved)), {});
    ASSERT_EQ(image.size(), 1024u);
    // The hot key is stored low byte first and XORed with the options mask: 0823h gives 23h at
    // byte 20 and 08h at byte 21. The name that starts at byte 23 is compared as plain text,
    // without the mask.
    EXPECT_EQ(image[20] ^ OPTIONS_MASK, H);
    EXPECT_EQ(image[21] ^ OPTIONS_MASK, 0x08);
    EXPECT_EQ(std::string(image.begin() + 23, image.begin() + 31), "Lt-Alt-H");
}

TEST_F(EngineResidentTest, MarkAndPasteIsOfferedInTheResidentRun) {
    constexpr uint8_t F7 = 0x41;
    ASSERT_EQ(load(), 0);
    m().startApplication(App::KeyEcho);
    run();
    hotKey();
    key(F7);
    key(DOWN);
    run();
    EXPECT_EQ(marking.pasteMarking, 1);
    // One Down from the starting line marks two lines, as both bounds are included.
    EXPECT_EQ(marking.lastMarked - marking.firstMarked, 1);
    key(ENTER);
    run();
    EXPECT_FALSE(viewerShown()) << "Enter ends the viewer to paste";
    EXPECT_EQ(marking.pasteMarking, 0);
    EXPECT_EQ(kernelState(), 0);
}

// In these cases the dialog is given one key, confirmed with Enter and left. Expected are the raw
// codes where they are listed, the name, and the setting that results. Where Shift and Ctrl are
// held together, Shift alone goes into both the name and the value.
TEST_F(EngineResidentTest, SetHotKeyNamesWhatTheKeyboardSent) {
    constexpr uint8_t F12 = 0x58, A = 0x1E, PAD7 = 0x47;
    struct Case {
        const char* what;
        uint8_t scan, mod, mod2;
        bool e0;
        const char* line;
        const char* name;
        uint16_t hotKey;   // after Enter; 0: unchanged
    };
    const Case cases[] = {
        {"the old hot key itself", F1, LSHIFT, 0, false, "Kbd Port: 3B  Scan/Ascii: 5400",
         "Lt-Shift-F1", 0x023B},
        {"Shift and Ctrl get the Shift prefix", A, LSHIFT, CTRL, false, nullptr, "Lt-Shift-A",
         0x021E},
        {"F12 alone", F12, 0, 0, false, "Kbd Port: 58  Scan/Ascii: 8600", "F12", 0x0058},
        {"left Alt with a keypad key", PAD7, ALT, 0, false, nullptr, "Invalid", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(), 0);
        m().startApplication(App::KeyEcho);
        run();
        hotKey();
        key(F1);
        for (int i = 0; i < 9; ++i) key(DOWN);
        key(ENTER);
        key(c.scan, c.mod, c.e0, c.mod2);
        run();
        if (c.line) EXPECT_TRUE(onScreen(c.line));
        EXPECT_TRUE(onScreen(std::string("New Hot Key: ") + " " + c.name) || onScreen(c.name));
        key(ENTER);
        key(ESC);
        key(F10);
        run();
        // A 0 in the table stands for an unchanged setting, which is 023Bh, left Shift with F1.
        // The last case relies on load() bringing this value back, as the case before it has set
        // 0058h.
        EXPECT_EQ(settings.hotKey, c.hotKey ? c.hotKey : 0x023B);
    }
}

// The Timer Schedule with a test entry in place of the Paste Feeder's step.
struct TimerRun {
    uint64_t tick;
    uint16_t trigger;
    uint8_t state;
    int waited = -1;   // what the DOS-busy wait answered
};
// The timer entry is a free function without access to a test's local variables, so its results
// and its switch are kept here. They outlast a single test: whoever uses them clears the list
// first and sets the switch as needed.
std::vector<TimerRun> timerRuns;
bool timerWaits = false;
// Tick, trigger and state are taken on entry, but the record is added only after the wait has been
// answered. While the task is suspended the list therefore stays empty, and the tests use this to
// see whether it has finished.
void timerEntry(uint16_t trigger) {
    TimerRun r{Machine::current().ticks(), trigger,
               pc::peekb(pc::codeSegment(), HEADER(kernelState))};
    if (timerWaits) r.waited = kernel::dosBusyWait(5);
    timerRuns.push_back(r);
}

TEST_F(EngineResidentTest, TheTimerScheduleStartsItsTaskOnceAtTheTargetTick) {
    ASSERT_EQ(load(), 0);
    timerRuns.clear();
    timerWaits = false;
    kernel::state.timer.entry = timerEntry;
    uint16_t idle = kernel::countdown();
    m().tick(1);
    EXPECT_EQ(kernel::countdown(), uint16_t(idle - 1)) << "an ordinary tick: one decrement";
    kernel::scheduleTimerTask(3);
    uint64_t at = m().ticks();
    // Two ticks more than needed: the task must start on the third and not again on the fourth or
    // fifth.
    m().tick(5);
    ASSERT_EQ(timerRuns.size(), 1u);
    EXPECT_EQ(timerRuns[0].tick, at + 3);
    EXPECT_EQ(timerRuns[0].state, kernel::KS_TIMER) << "the Timer Task runs";
    EXPECT_EQ(kernel::kernelState(), 0);
    // The bound allows for the ticks that have gone by since the expiry: FFFAh is five below
    // FFFFh.
    EXPECT_GE(kernel::countdown(), 0xFFFA) << "nothing scheduled: next expiry far away";
    // a long schedule reloads the countdown in steps of at most FFFFh
    kernel::scheduleTimerTask(0x12345);
    // 12345h ticks do not fit into the 16-bit countdown, so the first stretch is the longest
    // possible one, and 2346h remain for later.
    EXPECT_EQ(kernel::countdown(), 0xFFFF);
}

// The task starts while DOS is busy and suspends in its wait of up to 5 ticks. One case frees DOS
// within that time and is answered with 0; the other lets the time run out and is answered with 1.
TEST_F(EngineResidentTest, TheTimerTaskWaitsWhileDosIsBusyAndRefusesTheHotKey) {
    struct Case {
        const char* what;
        int busyTicks;
        int answer;
    };
    const Case cases[] = {{"DOS free after 2 ticks", 2, 0}, {"DOS busy for good", 100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(), 0);
        timerRuns.clear();
        timerWaits = true;
        kernel::state.timer.entry = timerEntry;
        m().setInDos(1);
        kernel::scheduleTimerTask(1);
        m().tick(1);
        EXPECT_EQ(kernel::kernelState(), kernel::KS_SUSPENDED | kernel::KS_TIMER);
        EXPECT_TRUE(timerRuns.empty());
        // The key events go to the machine directly instead of through the queue, so the hot key
        // is handled at once, while the task is certain to be still suspended.
        m().keyEvent(LSHIFT, true);
        m().keyEvent(F1, true);
        m().keyEvent(F1, false);
        m().keyEvent(LSHIFT, false);
        EXPECT_FALSE(viewerShown()) << "refused while a task exists";
        // The flag is cleared just before the tick with the case's number, so with 2 the third
        // pass is the first to find DOS free. With 100 that point is not reached: the wait expires
        // first, and the 8 passes leave it enough room.
        for (int t = 0; t < 8 && timerRuns.empty(); ++t) {
            if (t == c.busyTicks) m().setInDos(0);
            m().tick(1);
        }
        ASSERT_EQ(timerRuns.size(), 1u);
        EXPECT_EQ(timerRuns[0].waited, c.answer);
        EXPECT_EQ(kernel::kernelState(), 0);
        // Clears the flag again for the case in which DOS stayed busy to the end, so that the next
        // load does not start with it set.
        m().setInDos(0);
    }
    timerWaits = false;
}

// The copy cannot be removed while a task of its own is suspended in it. The answer 0 shows that
// the task was resumed normally during the -U and did not run into its time limit, although the
// busy flag is still set at that point.
TEST_F(EngineResidentTest, UnloadFirstLetsTheCopyFinishATaskWaitingForDos) {
    ASSERT_EQ(load(), 0);
    timerRuns.clear();
    timerWaits = true;
    kernel::state.timer.entry = timerEntry;
    m().setInDos(1);
    kernel::scheduleTimerTask(1);
    m().tick(1);
    ASSERT_EQ(kernel::kernelState(), kernel::KS_SUSPENDED | kernel::KS_TIMER);
    // -U's DOS idle call resumes the task, which ends; then the unload goes ahead
    EXPECT_EQ(second(" -U"), 0);
    ASSERT_EQ(timerRuns.size(), 1u);
    EXPECT_EQ(timerRuns[0].waited, 0);
    EXPECT_TRUE(onScreen("Lorvane Unloaded from Memory."));
    EXPECT_FALSE(m().resident());
    timerWaits = false;
    m().setInDos(0);
}

}  // namespace
