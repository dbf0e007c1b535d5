// Keys, Key Stuffing, the mouse as keys, the speaker, the Delay Loop, the Line
// Editor with the First-Key Filter, and the key names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pc/memory.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console_fixture.h"
#include "pc/services.h"

using namespace console_test;
using namespace keyboard;
using pc::sim::Config;

namespace {

using ConsoleKeys = ConsoleTest;

// The BIOS buffer between start and end, empty with its head and tail at `at`.
struct Layout {
    // Offsets in the BIOS data segment. The end is exclusive: 0x1E to 0x3E is 32 bytes, or 16
    // slots of one key word each.
    uint16_t start, end, at;
};
// Head equal to tail means empty. Only the four pointers are written, so old words stay in the
// slots.
void layBuffer(Layout b) {
    pc::pokew(bda::SEG, BDA(kbdStart), b.start);
    pc::pokew(bda::SEG, BDA(kbdEnd), b.end);
    pc::pokew(bda::SEG, BDA(kbdHead), b.at);
    pc::pokew(bda::SEG, BDA(kbdTail), b.at);
}

// ---- Key Stuffing -------------------------------------------------------------

TEST_F(ConsoleKeys, StuffingFillsTheStandardBufferWithFifteenKeys) {
    // One of the 16 slots must stay free, because a completely filled buffer would have head equal
    // to tail and look empty. That leaves room for 15 keys.
    for (uint16_t i = 0; i < 15; ++i) EXPECT_EQ(stuffKey(uint16_t(0x1E61 + i)), 1) << i;
    EXPECT_EQ(stuffKey(0x1E7A), 0);   // the 16th: the buffer is full
    for (uint16_t i = 0; i < 15; ++i) EXPECT_EQ(waitKey(), 0x1E61 + i);
    EXPECT_EQ(keyAvailable(), 0);
    // Interrupts must be on again once the buffer has been worked on, or no further key would
    // arrive.
    EXPECT_TRUE(machine().interruptsEnabled());
}

TEST_F(ConsoleKeys, StuffingHonoursARelocatedBuffer) {
    // 8 slots at 40:0100..0110, head and tail in the last slot: the tail wraps
    layBuffer({0x100, 0x110, 0x10E});
    uint16_t stored = 0;
    // stuffKey returns 1 or 0, so the sum counts the keys that were stored: 7 of 9, since one of
    // the 8 slots stays free.
    for (uint16_t i = 0; i < 9; ++i) stored = uint16_t(stored + stuffKey(uint16_t(0x3000 + i)));
    EXPECT_EQ(stored, 7);
    // The first key goes into the last slot, 0x10E, and the second wraps to 0x100. The seventh
    // lands at 0x100 + 5 * 2 = 0x10A, which leaves the tail at 0x10C, one slot short of the head.
    EXPECT_EQ(pc::peekw(bda::SEG, 0x10E), 0x3000);
    EXPECT_EQ(pc::peekw(bda::SEG, 0x100), 0x3001);
    EXPECT_EQ(pc::peekw(bda::SEG, 0x10A), 0x3006);
    EXPECT_EQ(pc::peekw(bda::SEG, BDA(kbdTail)), 0x10C);
    // the standard buffer was not touched
    EXPECT_EQ(pc::peekw(bda::SEG, 0x1E), 0);
}

// Held keys leave the buffer empty and come back in their order, wherever the
// buffer lies and wherever its head stands.
TEST_F(ConsoleKeys, HeldKeysLeaveTheBufferAndComeBackInTheirOrder) {
    struct Case {
        const char* what;
        Layout buffer;
        uint16_t keys;
    };
    // In the wrapped case six keys fill 0x38, 0x3A and 0x3C and go on at 0x1E, 0x20 and 0x22. In
    // the full case seven keys take all the slots that eight allow.
    const Case cases[] = {
        {"standard", {0x1E, 0x3E, 0x1E}, 3},
        {"standard, wrapping past its end", {0x1E, 0x3E, 0x38}, 6},
        {"relocated and full", {0x100, 0x110, 0x108}, 7},
        {"empty", {0x1E, 0x3E, 0x2A}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startMachine();
        layBuffer(c.buffer);
        for (uint16_t i = 0; i < c.keys; ++i) ASSERT_EQ(stuffKey(uint16_t(0x1E61 + i)), 1) << i;
        // Read before the keys are held, because holding empties the buffer by bringing the head
        // up to this tail and leaves the tail where it was.
        uint16_t tail = bufferTail();

        HeldKeys held;
        holdKeys(held);
        ASSERT_EQ(held.count, c.keys);
        for (uint16_t i = 0; i < c.keys; ++i) EXPECT_EQ(held.key[i], 0x1E61 + i) << i;
        EXPECT_FALSE(keyInBuffer());
        EXPECT_EQ(bufferHead(), tail);
        EXPECT_EQ(keyAvailable(), 0) << "the BIOS sees none either";

        giveBackKeys(held);
        for (uint16_t i = 0; i < c.keys; ++i) EXPECT_EQ(waitKey(), 0x1E61 + i) << i;
        EXPECT_EQ(keyAvailable(), 0);
        // The tail must stay a valid slot address after the keys are put back. A tail equal to the
        // end already lies outside and would have to wrap to the start.
        EXPECT_GE(bufferTail(), c.buffer.start);
        EXPECT_LT(bufferTail(), c.buffer.end);
        EXPECT_TRUE(machine().interruptsEnabled());
    }
}

// Start-up repairs only a buffer whose tail lies outside it.
TEST_F(ConsoleKeys, RepairSetsBackOnlyABufferWhoseTailIsOutside) {
    // Head and tail share one value in each case. The end is exclusive, so a tail of 0x110 in a
    // buffer ending at 0x110 counts as outside, while 0x10E is the last valid slot.
    const std::pair<Layout, bool> cases[] = {   // the buffer, and whether it is repaired
        {{0x1E, 0x3E, 0x2A}, false},     // standard
        {{0x100, 0x110, 0x10E}, false},  // relocated, tail in its last slot
        {{0x100, 0x110, 0x0FE}, true},   // tail below the start
        {{0x100, 0x110, 0x110}, true},   // tail at the end
    };
    for (const auto& [buffer, repaired] : cases) {
        SCOPED_TRACE(buffer.at);
        layBuffer(buffer);
        repairBuffer();
        // A repair resets start and end as well as head and tail, so a relocated buffer becomes
        // the empty standard one. A buffer that needs no repair keeps all four words.
        Layout want = repaired ? Layout{0x1E, 0x3E, 0x1E} : buffer;
        EXPECT_EQ(pc::peekw(bda::SEG, BDA(kbdStart)), want.start);
        EXPECT_EQ(pc::peekw(bda::SEG, BDA(kbdEnd)), want.end);
        EXPECT_EQ(bufferHead(), want.at);
        EXPECT_EQ(bufferTail(), want.at);
    }
}

// ---- Get Key ------------------------------------------------------------------

TEST_F(ConsoleKeys, GetKeyNeverReturnsE0AsCharacter) {
    // In enhanced mode the BIOS marks the grey keys with E0 in the low byte. getKey clears that
    // byte and keeps the scan code, so 0x1CE0 comes back as 0x1C00, while the ordinary 0x1E61
    // passes unchanged.
    state.enhanced = 1;
    machine().keyEvent(0x48, true, true);    // grey Up
    machine().keyEvent(0x48, false, true);
    stuffKey(0x1CE0);                       // keypad Enter's scan with E0
    stuffKey(0x1E61);
    EXPECT_EQ(getKey(), 0x4800);
    EXPECT_EQ(getKey(), 0x1C00);
    EXPECT_EQ(getKey(), 0x1E61);
}

TEST_F(ConsoleKeys, KeyAvailableReportsACodeOfZeroAsFFFF) {
    state.enhanced = 1;
    EXPECT_EQ(keyAvailable(), 0);
    // A return of 0 already means that no key waits, so a waiting key word of 0 has to be reported
    // as another value. waitKey still delivers the real word.
    stuffKey(0x0000);
    EXPECT_EQ(keyAvailable(), 0xFFFF);
    EXPECT_EQ(waitKey(), 0x0000);
}

TEST_F(ConsoleKeys, KeyAvailableRefreshesTheFlagsWord) {
    // Both bytes of the word are set, to show that the whole word is copied. No key waits here, so
    // the refresh does not depend on one.
    pc::pokew(bda::SEG, BDA(kbdFlags), 0x0102);
    keyAvailable();
    EXPECT_EQ(state.flags, 0x0102);
}

TEST_F(ConsoleKeys, PendingHotKeyComesFirstAndIsSwallowedInFields) {
    stuffKey(0x1E61);
    // getKey hands out the pending hot key ahead of the buffer and leaves it set, so a second
    // getKey would return it again. getFieldKey clears it and returns 0 instead, and only the call
    // after that reaches the stuffed key.
    state.pendingHotKey = 0x023B;
    EXPECT_EQ(getKey(), 0x023B);
    EXPECT_EQ(state.pendingHotKey, 0x023B);   // the caller handles it
    EXPECT_EQ(getFieldKey(nullptr), 0);
    EXPECT_EQ(state.pendingHotKey, 0);
    EXPECT_EQ(getFieldKey(nullptr), 0x1E61);
}

// ---- mouse ----------------------------------------------------------------------

uint8_t mouseBuffer[320];

class ConsoleMouse : public ConsoleTest {
protected:
    // The state buffer has to be set before takeMouse, which leaves the mouse alone when there is
    // none.
    void SetUp() override {
        ConsoleTest::SetUp();
        state.mouseStateBuffer = mouseBuffer;
        state.mouseStateSize = sizeof mouseBuffer;
        takeMouse();
    }
    // Feeds one poll. The motion is relative, but buttons is the complete state after the poll,
    // with 1 for left, 2 for right and 4 for middle, so a release is passed as a value without
    // that bit.
    uint16_t poll(int dx, int dy, uint16_t buttons) {
        machine().addMouseMotion(dx, dy);
        machine().setMouseButtons(buttons);
        return mouseKey();
    }
};

TEST_F(ConsoleMouse, TakeMouseSavesTheDriverAndSilencesTheHandlers) {
    EXPECT_EQ(state.mouseInUse, 1);
    ASSERT_EQ(machine().mouseHandlers.size(), 4u);
    // The two arrays run in step: entry i is the function and the mask of the i-th installation.
    // All four must share one handler, which lies in the data segment.
    const uint16_t functions[] = {0x0C, 0x0C, 0x0C, 0x18}, masks[] = {0x20, 0x40, 0x80, 0};
    for (size_t i = 0; i < 4; ++i) {
        const auto& h = machine().mouseHandlers[i];
        EXPECT_EQ(h.function, functions[i]);
        EXPECT_EQ(h.mask, masks[i]);
        EXPECT_EQ(h.handler, machine().mouseHandlers[0].handler);
    }
    pc::FarPtr h = machine().mouseHandlers[0].handler;
    EXPECT_EQ(h.seg, pc::dataSegment());
    EXPECT_EQ(machine().mouseResets, 1);
}

// Uses no fixture, because the driver state must be filled in before the mouse is taken.
TEST(ConsoleMouseState, GiveBackRestoresTheApplicationsSettings) {
    startMachine();
    // Multiplying by 7 and cutting to a byte repeats only after 256 entries, so a shifted or
    // partly restored state would show.
    for (size_t i = 0; i < machine().mouseState.size(); ++i) machine().mouseState[i] = uint8_t(i * 7);
    std::vector<uint8_t> before = machine().mouseState;
    state.mouseStateBuffer = mouseBuffer;
    state.mouseStateSize = sizeof mouseBuffer;
    takeMouse();
    EXPECT_NE(machine().mouseState, before);   // the reset cleared them
    giveBackMouse();
    EXPECT_EQ(machine().mouseState, before);

    // no buffer: the mouse stays the application's
    startMachine();
    // The restart reset the engine state and with it the buffer set above, so takeMouse must
    // neither mark the mouse as in use nor install a handler.
    takeMouse();
    EXPECT_EQ(state.mouseInUse, 0);
    EXPECT_TRUE(machine().mouseHandlers.empty());
}

// A cursor key to the side costs 96 units of motion and a line up or down costs 12. What is left
// stays in accX and accY with its sign, so slow movement adds up over several polls and a fast one
// is paid out one key per poll: 30 down gives Down with 18 left, then Down with 6 left, then
// nothing.
TEST_F(ConsoleMouse, MotionBecomesCursorKeys) {
    struct Step {
        // The motion fed in before the poll. The key and the two rests below are what must be
        // found after it.
        int dx, dy;
        uint16_t key;
        int16_t accX, accY;
    };
    // The direction is chosen from the motion of the poll itself, not from the stored rests: 80 to
    // the side are waiting, yet 13 down win and clear them. Sideways motion must exceed four times
    // the vertical, so 96 against 24 still counts as down. The rest is kept below four lines: 200
    // down less one line is 188, and 188 modulo 48 leaves 44.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"100 right gives Right and leaves 4", {{100, 0, KEY_RIGHT, 4, 0}}},
        {"90 right gives nothing", {{90, 0, 0, 90, 0}, {0, 0, 0, 90, 0}}},
        {"90 then 10 right", {{90, 0, 0, 90, 0}, {10, 0, KEY_RIGHT, 4, 0}}},
        {"100 left keeps the sign", {{-100, 0, KEY_LEFT, -4, 0}}},
        {"30 down: Down twice", {{0, 30, KEY_DOWN, 0, 18}, {0, 0, KEY_DOWN, 0, 6}, {0, 0, 0, 0, 6}}},
        {"30 up", {{0, -30, KEY_UP, 0, -18}, {0, 0, KEY_UP, 0, -6}}},
        {"diagonal counts only vertically", {{50, 20, KEY_DOWN, 0, 8}}},
        {"more than four times vertical counts horizontally", {{100, 24, KEY_RIGHT, 4, 0}}},
        {"exactly four times counts vertically", {{96, 24, KEY_DOWN, 0, 12}}},
        {"vertical clears the horizontal rest", {{80, 0, 0, 80, 0}, {0, 13, KEY_DOWN, 0, 1}}},
        {"at most four lines wait", {{0, 200, KEY_DOWN, 0, 44}, {0, 0, KEY_DOWN, 0, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case but not for each step, since the steps build on the rest that the
        // one before them left.
        state.accX = state.accY = 0;
        int i = 0;
        for (const Step& s : c.steps) {
            EXPECT_EQ(poll(s.dx, s.dy, 0), s.key) << "step " << i;
            EXPECT_EQ(state.accX, s.accX) << "step " << i;
            EXPECT_EQ(state.accY, s.accY) << "step " << i;
            ++i;
        }
    }
}

TEST_F(ConsoleMouse, SensitivityScalesTheThresholds) {
    // With a sensitivity of 1 a line costs a single unit, so 2 down give Down and leave 1. That
    // rest is again taken modulo four lines, which here means modulo 4.
    state.mouseSensitivity = 1;
    EXPECT_EQ(poll(0, 2, 0), KEY_DOWN);
    EXPECT_EQ(state.accY, 1 % 4);
    EXPECT_EQ(poll(9, 0, 0), KEY_RIGHT);
    EXPECT_EQ(state.accX, 0);
}

// prevButtons remembers what was down at the last poll, and a key is due when a button held then
// is gone. Both outer buttons together give F10 at once and clear prevButtons, so letting go of
// them later adds no Enter or Esc. A middle button joining the left one gives Enter while the left
// is still down, and prevButtons then keeps both, 1 + 4 = 5.
TEST_F(ConsoleMouse, ButtonsActOnRelease) {
    struct Case {
        const char* name;
        std::vector<uint16_t> buttons;   // one poll each
        std::vector<uint16_t> keys;
        uint16_t prevAfter;
    } cases[] = {
        {"left click gives Enter", {1, 1, 0}, {0, 0, KEY_ENTER}, 0},
        {"right click gives Esc", {2, 0}, {0, KEY_ESC}, 0},
        {"middle click gives F1", {4, 0}, {0, KEY_F1}, 0},
        {"left held, right pressed: F10 at once", {1, 3}, {0, KEY_F10}, 0},
        {"right held, left pressed: F10 at once", {2, 3}, {0, KEY_F10}, 0},
        {"left then middle down: Enter", {1, 5}, {0, KEY_ENTER}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case leaves buttons behind, so each one has to start with none down.
        state.prevButtons = 0;
        for (size_t i = 0; i < c.buttons.size(); ++i)
            EXPECT_EQ(poll(0, 0, c.buttons[i]), c.keys[i]) << "poll " << i;
        EXPECT_EQ(state.prevButtons, c.prevAfter);
    }
}

TEST_F(ConsoleMouse, AButtonKeyReplacesTheMotionKey) {
    // Left goes down here and is released in the next poll together with 30 down. Enter takes the
    // place of the Down, but the line is still paid for, 30 - 12 = 18. The third poll brings no
    // new motion and gets its Down from that rest.
    poll(0, 0, 1);
    EXPECT_EQ(poll(0, 30, 0), KEY_ENTER);
    EXPECT_EQ(state.accY, 18);   // the motion was still taken in
    // a button going down keeps the motion key
    EXPECT_EQ(poll(0, 0, 2), KEY_DOWN);
}

TEST_F(ConsoleMouse, GetKeyReadsTheMouseWhenNoKeyWaits) {
    // The mouse is asked only when the keyboard has nothing. Motion that is already waiting
    // therefore loses to a stuffed key, and its Down comes with the call after that.
    machine().addMouseMotion(0, 30);
    EXPECT_EQ(getKey(), KEY_DOWN);
    stuffKey(0x1E61);
    machine().addMouseMotion(0, 30);
    EXPECT_EQ(getKey(), 0x1E61);   // the keyboard first
    EXPECT_EQ(getKey(), KEY_DOWN);
}

// ---- speaker and delay ------------------------------------------------------------

TEST_F(ConsoleKeys, ToneDivisors) {
    // The divisor is the timer clock of 1193182 Hz divided by the frequency and cut to a whole
    // number: 1193182 / 440 gives 2711, or 0x0A97. At 18 Hz the result, 66287, no longer fits the
    // 16-bit counter, so 65536, the longest period, is used. It also serves for 0 Hz, where no
    // division is possible.
    struct Case {
        uint16_t hz;
        uint32_t divisor;
    } cases[] = {{440, 0x0A97}, {1000, 1193}, {19, 62799}, {18, 65536}, {0, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        tone(c.hz);
        ASSERT_FALSE(machine().tones.empty());
        EXPECT_EQ(machine().tones.back().divisor, c.divisor);
        EXPECT_EQ(machine().tones.back().endTick, 0u);   // still sounding
        silence();
        // The two low bits of port 61h connect the timer to the speaker, and both must be off for
        // silence.
        EXPECT_EQ(pc::inb(0x61) & 3, 0);
    }
}

TEST_F(ConsoleKeys, DelayLoopPollsTheTickCount) {
    state.loopsPerMs = 67;   // 3680 reads make one tick in the simulated PC
    uint64_t t0 = machine().ticks();
    delay(1100);             // 73700 reads: 20 ticks
    // 73700 / 3680 is just over 20 ticks. Depending on where in a tick the delay begins, one more
    // boundary can be crossed, hence the upper limit of 21.
    uint64_t elapsed = machine().ticks() - t0;
    EXPECT_GE(elapsed, 20u);
    EXPECT_LE(elapsed, 21u);

    // Drops earlier tones, so that the beep is the only entry to count and measure.
    machine().tones.clear();
    state.loopsPerMs = 3680;   // one tick per millisecond makes the beep measurable
    standardBeep();
    ASSERT_EQ(machine().tones.size(), 1u);
    EXPECT_EQ(machine().tones[0].divisor, 0x0A97u);
    // At one tick per millisecond the length in ticks is the length in milliseconds, so the beep
    // lasts 50, with one tick of tolerance for where it starts.
    uint64_t len = machine().tones[0].endTick - machine().tones[0].startTick;
    EXPECT_GE(len, 50u);
    EXPECT_LE(len, 51u);
}

// ---- Line Editor ------------------------------------------------------------------

// The key source of a case: hands out its keys one by one and records the cursor
// it was shown each time.
struct Script {
    // Points into the key list of the running case and does not own it, so that list must outlive
    // the edit.
    const uint16_t* keys;
    size_t next, count;
    std::vector<int16_t> cursors;
    // The twelve cells from column 4 of row 3, taken before each key is handed out. They show the
    // field only if the edit was started at that position.
    std::vector<std::string> screens;
};
// Global because the editor passes its key source nothing but the cursor, so the source has no
// other way to find its keys.
Script script;
uint16_t scriptedKeys(int16_t* cursor) {
    script.cursors.push_back(*cursor);
    script.screens.push_back(textAt(4, 3, 12));
    // Returning Esc ends the edit, so a case with too few keys is reported as a failure and
    // neither reads past the list nor loops.
    if (script.next >= script.count) {
        ADD_FAILURE() << "the Line Editor asked for more keys than the case has";
        return KEY_ESC;
    }
    return script.keys[script.next++];
}

struct EditCase {
    const char* name;
    const char* text;
    // The length N counts the cells of the field without the closing zero byte. The starting
    // cursor may lie outside the field, which some cases use on purpose.
    int16_t length, cursor;
    uint8_t insert;
    std::vector<uint16_t> keys;
    const char* result;
    int16_t cursorAfter;
    std::vector<int16_t> cursors;   // as shown to each key, when given
};

// Each key list closes with the key that must end the edit, so the last entry in cursors is the
// position shown to that key. The position handed back can be smaller, since it is cut to the end
// of the text. With "  ab" in four cells and the cursor at 3, the first two Rights each push out a
// leading space, the third finds none, and the cursor goes from 3 to 2. With " ab" in three cells,
// 'c' replaces the 'b' and the text scrolls to "ac", so 'd' then fills the freed last place.
const EditCase editCases[] = {
    {"typing into an empty field", "", 60, 0, 0, {'a', 'b', 'c', KEY_ENTER}, "abc", 3, {0, 1, 2, 3}},
    {"overwrite", "hello", 10, 1, 0, {'E', 'L', KEY_ESC}, "hELlo", 3},
    {"insert", "hello", 10, 1, 1, {'x', 'y', KEY_ESC}, "hxyello", 3},
    {"insert drops the last character", "abcd", 4, 0, 1, {'x', KEY_ESC}, "xabc", 1},
    {"Right at the end moves leading spaces out", "  ab", 4, 3, 0,
     {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ESC}, "ab", 2, {3, 3, 3, 3}},
    {"Left at the start moves text right", "ab", 4, 0, 0, {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_ESC},
     "  ab", 0},
    {"Right and Left move the cursor", "abc", 5, 1, 0, {KEY_RIGHT, KEY_RIGHT, KEY_LEFT, KEY_ESC},
     "abc", 2, {1, 2, 3, 2}},
    {"Backspace", "abc", 5, 2, 0, {KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_ESC}, "c", 0,
     {2, 1, 0, 0}},
    {"Del", "abc", 5, 1, 0, {KEY_DEL, KEY_DEL, KEY_DEL, KEY_ESC}, "a", 1},
    {"Home: start of text, then 0", "   ab  ", 8, 6, 0, {KEY_HOME, KEY_HOME, KEY_HOME, KEY_ESC},
     "   ab", 0, {6, 3, 0, 0}},
    {"End: end of text, then N-1", "  ab", 8, 0, 0, {KEY_END, KEY_END, KEY_END, KEY_ESC}, "  ab", 4,
     {0, 4, 7, 7}},
    {"Tab stops", "  ab", 8, 0, 0, {KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_ESC}, "  ab", 4,
     {0, 2, 4, 7, 7}},
    {"Shift-Tab stops", "  ab", 8, 7, 0,
     {KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_ESC}, "  ab", 0,
     {7, 4, 2, 0, 0}},
    {"typing at the last place scrolls leading spaces", " ab", 3, 2, 0, {'c', 'd', KEY_ESC}, "acd", 2,
     {2, 2, 2}},
    {"typing at the last place of a full field overwrites it", "abc", 3, 2, 0, {'x', 'y', KEY_ESC},
     "aby", 2},
    {"a cursor past the field starts at the end of text", "ab", 6, 99, 0, {KEY_ESC}, "ab", 2, {2}},
    {"a negative cursor starts at the start of text", "  ab", 6, -1, 0, {KEY_ESC}, "  ab", 2, {2}},
    {"scan code 22h is typed even below 20h", "", 5, 0, 0, {0x2207, KEY_ESC}, "\x07", 1},
    {"control keys end editing", "ab", 5, 0, 0, {0x2D00}, "ab", 0},
    {"codes from 8000h up end editing", "ab", 5, 0, 0, {0x8041}, "ab", 0},
    {"the cursor ends at most at the end of text", "ab", 6, 5, 0, {KEY_ENTER}, "ab", 2},
};

TEST_F(ConsoleKeys, EditFieldKeys) {
    for (const EditCase& c : editCases) {
        SCOPED_TRACE(c.name);
        // The editor works in place, so each case gets its own copy, with room for the longest
        // field of 60 and its zero byte.
        char text[64] = {};
        std::strcpy(text, c.text);
        // Fills everything behind the zero byte with a visible letter. An editor that read on past
        // the end of the text would bring a Z into the result.
        std::memset(text + std::strlen(text) + 1, 'Z', sizeof text - std::strlen(text) - 1);
        script = Script{c.keys.data(), 0, c.keys.size(), {}, {}};
        // Insert mode is engine state that outlasts an edit, so it is set for each case and
        // cleared after the loop for whatever runs next.
        state.insertMode = c.insert;
        int16_t cursor = c.cursor;
        screen::setPos(4, 3);
        screen::setAttr(0x70);
        uint16_t ended = editField(text, c.length, &cursor, scriptedKeys);
        EXPECT_EQ(ended, c.keys.back());
        EXPECT_STREQ(text, c.result);
        EXPECT_EQ(cursor, c.cursorAfter);
        // All keys must have been used. Together with the failure in scriptedKeys this pins the
        // edit to ending on exactly the last key.
        EXPECT_EQ(script.next, c.keys.size());
        if (!c.cursors.empty()) EXPECT_EQ(script.cursors, c.cursors);
    }
    state.insertMode = 0;
}

TEST_F(ConsoleKeys, EditFieldDrawsTheFieldAndPlacesTheCursor) {
    char text[11] = "ab";
    // screens[i] is what was visible before key i was handed out. Entry 1 therefore shows the
    // effect of 'c', and entry 3 that of Ins and 'x'.
    uint16_t keys[] = {'c', KEY_INS, 'x', KEY_ESC};
    script = Script{keys, 0, 4, {}, {}};
    screen::setPos(4, 3);
    screen::setAttr(0x70);
    int16_t cursor = 2;
    editField(text, 10, &cursor, scriptedKeys);
    EXPECT_EQ(script.screens[0], "ab          ");
    EXPECT_EQ(script.screens[1], "abc         ");
    EXPECT_EQ(script.screens[3], "abcx        ");
    // The field begins at column 4 and has 10 cells, so column 13 is its last and column 14 must
    // keep the normal attribute.
    EXPECT_EQ(attrAt(13, 3), 0x70);
    EXPECT_EQ(attrAt(14, 3), 0x07);   // exactly N cells
    // the hardware cursor shows the last position, a block in insert mode
    EXPECT_EQ(machine().cursorCell(), 3 * 80 + 4 + 4);
    EXPECT_EQ(machine().cursorShape(), screen::model.blockCursor);
    EXPECT_STREQ(text, "abcx");
    state.insertMode = 0;
}

TEST_F(ConsoleKeys, EditFieldPadsOnlyUpToItsLength) {
    // The text fills its array with no end mark, so only the length of 5 can stop the editor. It
    // has to write its zero byte at index 5, over the 'f', and leave the 'g' at index 6 alone.
    char text[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};   // no zero byte
    uint16_t keys[] = {KEY_ESC};
    script = Script{keys, 0, 1, {}, {}};
    int16_t cursor = 0;
    editField(text, 5, &cursor, scriptedKeys);
    // The explicit count of 6 brings the zero byte into the comparison, where a plain string would
    // stop in front of it.
    EXPECT_EQ(std::string(text, 6), std::string("abcde\0", 6));
    EXPECT_EQ(text[6], 'g');
}

// ---- First-Key Filter ---------------------------------------------------------------

struct FilterCase {
    // Starting from the text "old", one key goes in under the given insert mode. The result is the
    // word editField returns, and the last two fields are the text and the insert mode afterwards.
    const char* name;
    uint16_t key;
    uint8_t insert;
    uint16_t result;
    const char* text;
    uint8_t insertAfter;
};

// The first four keys come back as they are and leave the text alone. The others are acted on and
// then end the edit with one of three codes: 0x4900 after typing or Right, 0x5100 after Tab or
// End, and 0x4400 for the rest. Typing without insert mode clears "old" first and leaves "x",
// while insert mode puts the letter in front and gives "xold".
const FilterCase filterCases[] = {
    {"Esc", KEY_ESC, 0, KEY_ESC, "old", 0},
    {"Enter", KEY_ENTER, 0, KEY_ENTER, "old", 0},
    {"keypad Enter", KEY_PAD_ENTER, 0, KEY_PAD_ENTER, "old", 0},
    {"F2", KEY_F2, 0, KEY_F2, "old", 0},
    {"typing starts a new text", 0x2D78, 0, 0x4900, "x", 0},
    {"typing in insert mode goes in front", 0x2D78, 1, 0x4900, "xold", 1},
    {"Right keeps the text", KEY_RIGHT, 0, 0x4900, "old", 0},
    {"Tab", KEY_TAB, 0, 0x5100, "old", 0},
    {"End", KEY_END, 0, 0x5100, "old", 0},
    {"Ins", KEY_INS, 0, 0x4400, "old", 1},
    {"Del removes the first character", KEY_DEL, 0, 0x4400, "ld", 0},
    {"any other key", KEY_F1 + 0x0400, 0, 0x4400, "old", 0},
    {"Left", KEY_LEFT, 0, 0x4400, "old", 0},
};

TEST_F(ConsoleKeys, FirstKeyFilter) {
    state.enhanced = 1;   // the words go through the BIOS unchanged
    for (const FilterCase& c : filterCases) {
        SCOPED_TRACE(c.name);
        char text[11] = "old";
        state.insertMode = c.insert;
        ASSERT_EQ(stuffKey(c.key), 1);
        // The cursor starts at 0, which is why Del takes away the 'o' and a letter typed in insert
        // mode lands in front.
        int16_t cursor = 0;
        screen::setPos(0, 0);
        EXPECT_EQ(editField(text, 10, &cursor, firstKeyFilter), c.result);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(state.insertMode, c.insertAfter);
        // The single stuffed key must be used up, or it would be read as the first key of the next
        // case.
        EXPECT_EQ(keyAvailable(), 0);
    }
    state.insertMode = 0;
}

TEST_F(ConsoleKeys, FirstKeyFilterSwallowsTheHotKey) {
    char text[11] = "old";
    // No key is stuffed, so the answer can come only from the hot key. It is cleared and turned
    // into 0x4400, the code that other keys without a meaning here give.
    state.pendingHotKey = 0x023B;
    int16_t cursor = 0;
    EXPECT_EQ(firstKeyFilter(&cursor), 0x4400);
    EXPECT_EQ(state.pendingHotKey, 0);
    (void)text;
}

// ---- key names -----------------------------------------------------------------------

TEST(ConsoleKeyNames, Table) {
    struct Case {
        uint8_t scan;
        const char* name;
    } cases[] = {
        {0x00, ""},       {0x01, "Esc"},        {0x0B, "0"},         {0x0C, "Minus"},
        {0x0E, "BkSpace"}, {0x1A, "["},         {0x1C, "Enter"},     {0x1D, ""},
        {0x22, "G"},      {0x27, "Semicolon"},  {0x28, "Quote"},     {0x29, "`"},
        {0x2A, ""},       {0x2B, "\\"},         {0x33, "Comma"},     {0x35, "/"},
        {0x36, ""},       {0x37, "PrtSc"},      {0x38, ""},          {0x39, "Space"},
        {0x3A, ""},       {0x3B, "F1"},         {0x44, "F10"},       {0x45, ""},
        {0x46, ""},       {0x47, "Home"},       {0x4A, "Minus(Pad)"}, {0x4C, "5(Pad)"},
        {0x4E, "Plus(Pad)"}, {0x53, "Del"},     {0x54, ""},          {0x56, ""},
        {0x57, "F11"},    {0x58, "F12"},        {0x59, ""},          {0xFF, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(keyName(c.scan), c.name) << std::hex << int(c.scan);
    // one block of names, one after another, in scan-code order
    for (uint8_t s = 1; s < 0x58; ++s)
        EXPECT_EQ(keyName(uint8_t(s + 1)), keyName(s) + std::strlen(keyName(s)) + 1) << int(s);
}

}  // namespace
