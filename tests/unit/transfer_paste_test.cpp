// Mark & Paste on the simulated PC: the marked lines typed into the application
// by the Paste Feeder, a few keys a timer tick, as the application reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/settings.h"
#include "kernel/kernel.h"
#include "pc/memory.h"
#include "resident_fixture.h"
#include "transfer/paste.h"

namespace {

using namespace resident_test;
using Keys = std::vector<uint16_t>;

constexpr uint8_t F7 = 0x41, UP = 0x48;
constexpr uint16_t K_ENTER = 0x1C0D, K_HOME = 0x4700, K_F10 = 0x4400;

Keys chars(const std::string& s) {
    Keys k;
    for (char c : s) k.push_back(uint8_t(c));
    return k;
}
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Keys LINE_END = {K_ENTER, K_HOME};
const Keys BRIEF = Keys{K_F10} + chars("indentx 1") + Keys{K_ENTER};

class PasteTest : public ResidentFixture {
protected:
    // Keys left in the BIOS buffer behind each one the application read (INT 16h
    // AH=00h; the viewer reads with 10h).
    std::vector<int> occupancy;

    static std::vector<std::string> longLines(int n) {
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i) {
            char head[16];
            std::snprintf(head, sizeof head, "L%02d ", i);
            v.push_back(head + std::string(56, char('a' + i % 26)));
        }
        return v;
    }
    // LV loaded with `tail`, KeyEcho or the prompt started, buffer reads watched.
    void start(const char* tail, App app = App::KeyEcho) {
        ASSERT_EQ(load(tail), 0);
        m().startApplication(app);
        run();
        occupancy.clear();
        m().hookInFront(0x16, [this](pc::Regs& r) {
            if (r.ah == 0x00) occupancy.push_back(bufferCount());
            return true;
        });
    }
    static int bufferCount() {
        int head = pc::peekw(bda::SEG, BDA(kbdHead)), tail = pc::peekw(bda::SEG, BDA(kbdTail));
        int size = pc::peekw(bda::SEG, BDA(kbdEnd)) - pc::peekw(bda::SEG, BDA(kbdStart));
        return ((tail - head + size) % size) / 2;
    }
    // Marks lines first..last of the entry (the viewer's bar on line `from`) and
    // confirms Mark & Paste; the viewer closes and the first step runs.
    void markAndPaste(int first, int last, int from = 0) {
        hotKey();
        for (int i = from; i < first; ++i) key(DOWN);
        for (int i = first; i < from; ++i) key(UP);
        key(F7);
        for (int i = first; i < last; ++i) key(DOWN);
        key(ENTER);
        run();
    }
    // Runs the application a tick at a time until `count` keys arrived (or
    // `limit` ticks passed); the ticks it took.
    int runUntil(size_t count, int limit = 5000) {
        int t = 0;
        for (; m().appKeys.size() < count && t < limit; ++t) run(1);
        return t;
    }
    void runTicks(int n) {
        for (; n; --n) run(1);
    }
    bool pasteIdle() const { return !transfer::pasteState.running && !kernel::state.armed; }
};

TEST_F(PasteTest, LinesArriveWithTheirLineEnds) {
    struct Case {
        const char* what;
        const char* tail;
        App app;
        Keys expected;
    };
    const Case cases[] = {
        {"an editor: Enter and Home after each line", "", App::KeyEcho,
         chars("one") + LINE_END + chars("two") + LINE_END + chars("six") + LINE_END},
        {"-O: Enter without Home", " -O", App::KeyEcho,
         chars("one") + Keys{K_ENTER} + chars("two") + Keys{K_ENTER} + chars("six") + Keys{K_ENTER}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeLines({"one", "two", "six"});
        start(c.tail, c.app);
        markAndPaste(0, 2);
        runUntil(c.expected.size() + 1, 60);
        EXPECT_EQ(m().appKeys, c.expected);
        EXPECT_TRUE(pasteIdle());
        EXPECT_LE(*std::max_element(occupancy.begin(), occupancy.end()), 14);
    }
}

TEST_F(PasteTest, AtThePromptTheLinesJoinIntoOneCommandLine) {
    writeLines({"one", "two", "six"});
    start("", App::Prompt);
    markAndPaste(0, 2);
    runTicks(40);
    EXPECT_TRUE(m().appLines.empty()) << "no Enter: nothing is executed";
    EXPECT_TRUE(onScreen("C:\\>one two six ")) << row(0);
    EXPECT_TRUE(pasteIdle());
    key(ENTER);
    run();
    ASSERT_EQ(m().appLines.size(), 1u);
    EXPECT_EQ(m().appLines[0], "one two six ");
}

TEST_F(PasteTest, AProgramThatIsItsOwnParentCountsAsTheCommandInterpreter) {
    // DOSBox's shell: vector 2Eh stays in the ROM, its PSP is its own parent
    writeLines({"one", "two"});
    start("");
    uint16_t psp = m().applicationPsp();
    pc::pokew(psp, PSP(parentPsp), psp);
    markAndPaste(0, 1);
    runTicks(20);
    EXPECT_EQ(m().appKeys, chars("one two "));
}

TEST_F(PasteTest, StoredCodesArriveAsPlainText) {
    writeLines({"a^Bb^^c^C41d", "^C07", "^Zx", "", std::string("sp\xFF\x0C") + "end"});
    start("");
    markAndPaste(0, 4);
    // a step at a time: the twelve spaces cannot come in one
    std::vector<size_t> perTick;
    for (int t = 0; t < 40; ++t) {
        size_t before = m().appKeys.size();
        run(1);
        perTick.push_back(m().appKeys.size() - before);
    }
    Keys expected = chars("ab^cAd") + LINE_END + chars(" ") + LINE_END + chars("Zx") + LINE_END +
                    LINE_END + chars("sp" + std::string(12, ' ') + "end") + LINE_END;
    EXPECT_EQ(m().appKeys, expected);
    EXPECT_LE(*std::max_element(perTick.begin(), perTick.end()), 10u);
    EXPECT_TRUE(pasteIdle());
}

TEST_F(PasteTest, OneEmptyLineGivesOneLineEnd) {
    writeLines({"", "next"});
    start("");
    markAndPaste(0, 0);
    runTicks(20);
    EXPECT_EQ(m().appKeys, LINE_END);
    EXPECT_TRUE(pasteIdle());
}

TEST_F(PasteTest, TheBriefMacroComesBeforeAndOnlyAfterEverythingWasRead) {
    writeLines({"one", "two", "six"});
    start(" -B3");
    markAndPaste(0, 1);
    runTicks(40);
    Keys text = chars("one") + LINE_END + chars("two") + LINE_END;
    EXPECT_EQ(m().appKeys, BRIEF + text + BRIEF);
    // the closing macro came into an empty buffer, once the application had read
    // every pasted key, and its eleven keys came together
    ASSERT_EQ(occupancy.size(), m().appKeys.size());
    size_t closing = BRIEF.size() + text.size();
    EXPECT_EQ(occupancy[closing - 1], 0);
    EXPECT_EQ(occupancy[closing], 10);
    EXPECT_EQ(*std::max_element(occupancy.begin(), occupancy.end()), 10);
    EXPECT_TRUE(pasteIdle());
}

TEST_F(PasteTest, TypingIntoTheApplicationHoldsThePasteBack) {
    writeLines({"abcdefghijklmnopqrstuvwxyz"});
    start("");
    markAndPaste(0, 0);
    size_t first = m().appKeys.size();
    ASSERT_GT(first, 0u);
    // a key typed while the application does not run: the steps find it waiting
    ASSERT_TRUE(m().bufferKey(0x2C7A));
    m().tick(4);
    EXPECT_EQ(bufferCount(), 1) << "nothing pasted while the buffer is not empty";
    runTicks(30);
    Keys text = chars("abcdefghijklmnopqrstuvwxyz") + LINE_END;
    Keys expected(text.begin(), text.begin() + long(first));
    expected.push_back(0x2C7A);
    expected.insert(expected.end(), text.begin() + long(first), text.end());
    EXPECT_EQ(m().appKeys, expected);
}

TEST_F(PasteTest, ABlockLargerThanTheTextBufferArrivesWholeAndInOrder) {
    auto lines = longLines(40);   // 40 x 61 stored bytes
    writeLines(lines);
    start("");
    Keys expected;
    for (const std::string& l : lines) expected = expected + chars(l) + LINE_END;
    markAndPaste(0, 39);
    int ticks = runUntil(expected.size());
    runTicks(5);
    EXPECT_EQ(m().appKeys, expected);
    EXPECT_TRUE(pasteIdle());
    EXPECT_LE(*std::max_element(occupancy.begin(), occupancy.end()), 8);
    // a step stops once five counted keys went out (a line end may take it to
    // nine): the quota, not the file, sets the rate
    double perSecond = double(expected.size()) / ticks * 18.2;
    RecordProperty("keysPerSecondP1", std::to_string(perSecond));
    std::printf("[ paste  ] -P1: %zu keys in %d ticks, %.1f keys/s\n", expected.size(), ticks,
                perSecond);
    EXPECT_GT(perSecond, 70.0);
    EXPECT_LE(perSecond, 9 * 18.2);
}

TEST_F(PasteTest, PasteSpeedSpacesTheSteps) {
    auto lines = longLines(4);
    int took[2] = {};
    const char* tails[2] = {" -P1", " -P3"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(tails[i]);
        writeLines(lines);
        start(tails[i]);
        markAndPaste(0, 3);
        took[i] = runUntil(4 * 62);
        EXPECT_EQ(m().appKeys.size(), 4u * 62);
    }
    EXPECT_GE(took[1], 3 * took[0] - 3);
    EXPECT_LE(took[1], 3 * took[0] + 3);
}

TEST_F(PasteTest, ADatabaseTakenAwayStopsThePasteWithOneBeep) {
    writeLines(longLines(40));
    start("");
    markAndPaste(0, 39);
    runTicks(20);
    size_t sent = m().appKeys.size();
    ASSERT_GT(sent, 50u);
    size_t tones = m().tones.size();
    fs::remove(dir / "TARVELL.NG");
    runTicks(20);
    EXPECT_TRUE(onScreen("DOS Error:99"));
    EXPECT_TRUE(onScreen("Text Pasting Aborted"));
    EXPECT_EQ(m().tones.size(), tones + 1);
    EXPECT_TRUE(pasteIdle());
    size_t stopped = m().appKeys.size();
    EXPECT_LE(stopped, sent + 10);
    runTicks(20);
    EXPECT_EQ(m().appKeys.size(), stopped);
    EXPECT_EQ(m().tones.size(), tones + 1);
}

// The viewer between two steps draws with the Text Buffer and marks other lines:
// the running paste goes on whole afterwards, and the new one comes after it.
TEST_F(PasteTest, APopupBetweenStepsKeepsBothTextsWhole) {
    auto lines = longLines(40);
    writeLines(lines);
    start("");
    markAndPaste(0, 39);
    runTicks(30);
    ASSERT_FALSE(pasteIdle());
    markAndPaste(34, 35, 39);
    EXPECT_TRUE(transfer::pasteState.waiting);
    Keys expected;
    for (const std::string& l : lines) expected = expected + chars(l) + LINE_END;
    expected = expected + chars(lines[34]) + LINE_END + chars(lines[35]) + LINE_END;
    runUntil(expected.size());
    runTicks(5);
    EXPECT_EQ(m().appKeys, expected);
    EXPECT_TRUE(pasteIdle());
}

// A file that ends inside the marked lines: only whole lines of what DOS
// delivered are typed, never what the Text Buffer held before.
TEST_F(PasteTest, PastedKeysWaitingInTheBufferAreNotReadAsCommands) {
    // The lines begin with letters the viewer would take as commands (first-letter
    // selection) and Esc-free text; F10 closes the popup.
    std::vector<std::string> lines = {"expand every line", "right after", "end"};
    writeLines(lines);
    start("");
    markAndPaste(0, 2);
    // a step stuffs keys at the tick, and the hot key comes before the application
    // has read them
    actions.push_back([&] {
        m().tick(1);
        ASSERT_GT(bufferCount(), 0);
        m().keyEvent(LSHIFT, true);
        m().keyEvent(F1, true);
    });
    event(F1, false);
    event(LSHIFT, false);
    run();
    EXPECT_TRUE(viewerShown());
    EXPECT_EQ(bufferCount(), 0) << "held aside while the viewer runs";
    key(F10);
    run();
    EXPECT_FALSE(viewerShown());
    Keys expected;
    for (const std::string& l : lines) expected = expected + chars(l) + LINE_END;
    runUntil(expected.size());
    EXPECT_EQ(m().appKeys, expected);
}

TEST_F(PasteTest, ADatabaseReplacedDuringAPasteIsLoadedAgainAtTheNextPopup) {
    auto lines = longLines(20);
    writeLines(lines);
    start("");
    markAndPaste(0, 19);
    runTicks(5);
    ASSERT_FALSE(pasteIdle());
    writeLines({"a new first line", "and a second"});
    fs::last_write_time(dir / "TARVELL.NG", fs::last_write_time(dir / "TARVELL.NG") + std::chrono::hours(1));
    runTicks(3);   // steps open the new file
    hotKey();
    run();
    EXPECT_TRUE(onScreen("a new first line")) << "the viewer starts from the new Start Entry";
    key(F10);
    run();
}

TEST_F(PasteTest, AShortReadSendsOnlyTheWholeLinesRead) {
    writeLines({"one", "two", "six"});
    fs::resize_file(dir / "TARVELL.NG", fs::file_size(dir / "TARVELL.NG") - 2);
    start("");
    markAndPaste(0, 2);
    runTicks(20);
    EXPECT_EQ(m().appKeys, chars("one") + LINE_END + chars("two") + LINE_END);
    EXPECT_TRUE(pasteIdle());
}

}  // namespace

// The first step runs as the viewer closes; then a step every `pasteSpeed` ticks
// while the application takes its keys at once (counted here as read or waiting
// in the buffer: a run stops right after its tick).
TEST_F(PasteTest, TheScheduleHoldsTickByTick) {
    writeLines({"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "dddddddddd"});
    for (int speed : {1, 9}) {
        SCOPED_TRACE(speed);
        std::string tail = " -P" + std::to_string(speed);
        start(tail.c_str());
        markAndPaste(0, 3);
        EXPECT_FALSE(viewerShown());
        EXPECT_EQ(m().appKeys, chars("aaaaa")) << "the first step, before any tick";
        for (int t = 1; t <= 3 * speed; ++t) {
            run(1);
            size_t delivered = m().appKeys.size() + size_t(bufferCount());
            EXPECT_EQ(delivered, size_t(5 * (1 + t / speed))) << "after tick " << t;
        }
    }
}

// Between two steps nothing runs (Kernel State 0): -U from a second start unloads
// the engine, and the paste ends with it.
TEST_F(PasteTest, UnloadingBetweenTwoStepsEndsThePaste) {
    writeLines(longLines(10));
    ASSERT_EQ(load(), 0);   // without start()'s watch on INT 16h, which would refuse -U
    m().startApplication(App::KeyEcho);
    run();
    markAndPaste(0, 9);
    runTicks(3);
    ASSERT_TRUE(transfer::pasteState.running);
    ASSERT_EQ(kernelState(), 0);
    EXPECT_EQ(second(" -U"), 0);
    EXPECT_NE(row(3).find("Lorvane Unloaded from Memory."), std::string::npos) << row(3);
    EXPECT_FALSE(m().resident());
    size_t typed = m().appKeys.size() + size_t(bufferCount());
    runTicks(20);
    EXPECT_EQ(m().appKeys.size(), typed) << "no step after the unload";
}
