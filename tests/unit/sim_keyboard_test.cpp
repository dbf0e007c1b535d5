// The keyboard path of the simulated PC: scan codes through port 60h and INT 09h
// into the BIOS buffer, INT 16h standard and enhanced functions.
#include <vector>

#include "pc/pc.h"
#include "pc/services.h"
#include "sim_fixture.h"

using pc::sim::NoInputLeft;

namespace {

// Sends scan codes through the simulated keyboard and checks the key words in the BIOS buffer, the
// shift flags and the answers of INT 16h. Words are stored in enhanced form; the standard
// functions convert or skip them on reading, so one stroke can have two results. The tests use
// bios:: calls and also read segment 0x40 directly, where 0x1A holds the buffer's head and 0x1C
// its tail, equal when it is empty. The last test checks the key tables alone and needs no
// machine.
uint16_t bdaWord(uint16_t off) { return pc::peekw(0x40, off); }

// One key pressed while modifiers are held, with the word expected from each kind of read. F11,
// for example, is 8500 for function 10h but has 0 for function 00h, which does not report it.
struct Stroke {
    const char* what;
    std::vector<uint16_t> held;  // modifiers held (E0-prefixed when >= 0x100)
    uint8_t scan;
    bool e0;
    uint16_t stored;    // enhanced form (function 10h)
    uint16_t standard;  // function 00h, 0 when it skips the key
};

struct KeyboardTest : SimTest {
    // The cast drops the marker bit, so 0x11D becomes scan code 0x1D sent with the E0 prefix.
    void hold(uint16_t code, bool make) { m().keyEvent(uint8_t(code), make, code >= 0x100); }
};

TEST_F(KeyboardTest, StrokesGiveBiosKeyWords) {
    const uint16_t RCTRL = 0x11D, RALT = 0x138;
    const Stroke cases[] = {
        {"a", {}, 0x1E, false, 0x1E61, 0x1E61},
        {"Shift-A", {0x2A}, 0x1E, false, 0x1E41, 0x1E41},
        {"right Shift-A", {0x36}, 0x1E, false, 0x1E41, 0x1E41},
        {"Ctrl-A", {0x1D}, 0x1E, false, 0x1E01, 0x1E01},
        {"right Ctrl-A", {RCTRL}, 0x1E, false, 0x1E01, 0x1E01},
        {"Alt-A", {0x38}, 0x1E, false, 0x1E00, 0x1E00},
        {"right Alt-A", {RALT}, 0x1E, false, 0x1E00, 0x1E00},
        {"F1", {}, 0x3B, false, 0x3B00, 0x3B00},
        {"Shift-F1", {0x2A}, 0x3B, false, 0x5400, 0x5400},
        {"Ctrl-F1", {0x1D}, 0x3B, false, 0x5E00, 0x5E00},
        {"Alt-F1", {0x38}, 0x3B, false, 0x6800, 0x6800},
        {"F11", {}, 0x57, false, 0x8500, 0},
        {"grey Up", {}, 0x48, true, 0x48E0, 0x4800},
        {"keypad Up", {}, 0x48, false, 0x4800, 0x4800},
        {"Alt grey Up", {0x38}, 0x48, true, 0x9800, 0},
        {"keypad Enter", {}, 0x1C, true, 0xE00D, 0x1C0D},
        {"keypad /", {}, 0x35, true, 0xE02F, 0x352F},
        {"Enter", {}, 0x1C, false, 0x1C0D, 0x1C0D},
        {"Esc", {}, 0x01, false, 0x011B, 0x011B},
        {"Backspace", {}, 0x0E, false, 0x0E08, 0x0E08},
        {"Tab", {}, 0x0F, false, 0x0F09, 0x0F09},
        {"Shift-Tab", {0x2A}, 0x0F, false, 0x0F00, 0x0F00},
        {"Alt-Enter", {0x38}, 0x1C, false, 0x1C00, 0},
        {"Alt-Backspace", {0x38}, 0x0E, false, 0x0E00, 0},
        {"Shift-2", {0x2A}, 0x03, false, 0x0340, 0x0340},
        {"Alt-1", {0x38}, 0x02, false, 0x7800, 0x7800},
        {"Ctrl-Right", {0x1D}, 0x4D, false, 0x7400, 0x7400},
    };
    for (const Stroke& k : cases) {
        SCOPED_TRACE(k.what);
        for (int pass = 0; pass < 2; pass++) {
            bool enhanced = pass == 0;
            // Each pass needs its own machine and stroke, because reading takes the key out of the
            // buffer.
            boot();
            for (uint16_t h : k.held) hold(h, true);
            press(k.scan, k.e0);
            // The modifiers go up before the key is read: its word was settled when it was
            // pressed, so this must not change it.
            for (uint16_t h : k.held) hold(h, false);
            EXPECT_EQ(pc::peekb(0x40, 0x17) & 0x0F, 0) << "modifiers released";
            EXPECT_EQ(pc::peekb(0x40, 0x18) & 0x03, 0);
            uint16_t key = 0;
            // Reports the waiting word without removing it, so the readKey below has to return the
            // same one.
            bool waiting = bios::keyWaiting(enhanced, &key);
            uint16_t want = enhanced ? k.stored : k.standard;
            if (want == 0) {
                EXPECT_FALSE(waiting) << "standard functions skip the key";
                // Equal head and tail mean that asking with a standard function was enough to
                // discard a key it cannot report.
                EXPECT_EQ(bdaWord(0x1A), bdaWord(0x1C)) << "and drop it from the buffer";
            } else {
                // ASSERT, because a read from an empty buffer would throw NoInputLeft.
                ASSERT_TRUE(waiting);
                EXPECT_EQ(key, want);
                EXPECT_EQ(bios::readKey(enhanced), want);
            }
        }
    }
}

TEST_F(KeyboardTest, ShiftFlagsFollowMakeAndBreak) {
    m().keyEvent(0x1D, true);         // left Ctrl
    m().keyEvent(0x38, true, true);   // right Alt
    EXPECT_EQ(pc::peekb(0x40, 0x17), keymap::CTRL | keymap::ALT);
    // These two bits stand for the left Ctrl and left Alt keys, so the right Alt held here must
    // not show.
    EXPECT_EQ(pc::peekb(0x40, 0x18) & 0x03, 0x01) << "left Ctrl only";
    EXPECT_EQ(pc::peekb(0x40, 0x96) & 0x0C, 0x08) << "right Alt";
    m().keyEvent(0x1D, true, true);   // right Ctrl too
    // The general Ctrl flag may be cleared only when both keys are up, and the right one is still
    // down.
    m().keyEvent(0x1D, false);        // left Ctrl up: Ctrl still held
    EXPECT_TRUE(pc::peekb(0x40, 0x17) & keymap::CTRL);
    m().keyEvent(0x1D, false, true);
    m().keyEvent(0x38, false, true);
    EXPECT_EQ(pc::peekb(0x40, 0x17), 0);
    EXPECT_EQ(pc::peekb(0x40, 0x96) & 0x0E, 0) << "no right keys, no E0 pending";

    // lock keys toggle once per press, not on typematic repeats
    m().keyEvent(0x3A, true);
    // A second make code with no break between them is what a held key sends. If it toggled again,
    // Caps Lock would be off at the check.
    m().keyEvent(0x3A, true);
    m().keyEvent(0x3A, false);
    EXPECT_EQ(pc::peekb(0x40, 0x17), keymap::CAPS_ON);
    press(0x1E);
    EXPECT_EQ(bios::readKey(true), 0x1E41) << "Caps Lock gives capitals";
    // Caps Lock is still on from above, so Shift gives a small letter here.
    m().keyEvent(0x2A, true);
    press(0x1E);
    m().keyEvent(0x2A, false);
    EXPECT_EQ(bios::readKey(true), 0x1E61) << "Shift inverts Caps Lock";
    press(0x52, true);  // grey Ins
    EXPECT_TRUE(pc::peekb(0x40, 0x17) & keymap::INS_ON);
    // Ins switches its flag and is also stored as a key; the standard function returns it with a
    // zero low byte.
    EXPECT_EQ(bios::readKey(false), 0x5200);

    // E0 pending flag between prefix and code
    m().keyEvent(0x48, true, true);
    EXPECT_EQ(pc::peekb(0x40, 0x96) & 0x02, 0);
}

TEST_F(KeyboardTest, AltKeypadBuildsACharacter) {
    m().keyEvent(0x38, true);
    press(0x4F);  // 1
    press(0x50);  // 2
    press(0x4C);  // 5
    // The digits build 1, 12, 125 and the character is stored when Alt goes up. Its word has no
    // scan code, so it equals the plain number 125.
    m().keyEvent(0x38, false);
    EXPECT_EQ(bios::readKey(true), 125);
}

// Whether a word was typed: stored while the keyboard's interrupt was in
// service, not put into the buffer by a program (lv --over tells a paste so).
TEST_F(KeyboardTest, TheBiosTellsTypedKeysFromWordsAProgramStored) {
    enum How { PRESSED, FUNCTION_05, WRITTEN, BUFFER_KEY };
    struct Put {
        const char* what;
        How how;
        bool typed;
    };
    // All four routes deliver the same word, 1E61, so the value itself cannot tell them apart.
    const Put puts[] = {
        {"a key pressed", PRESSED, true},
        {"INT 16h AH=05h", FUNCTION_05, false},
        {"the buffer written, as the engine's paste does", WRITTEN, false},
        {"Machine::bufferKey", BUFFER_KEY, false},
    };
    // one after the other, so that every one lands in a slot a typed key had
    for (int round = 0; round < 12; round++)
        for (const Put& p : puts) {
            SCOPED_TRACE(p.what);
            if (p.how == PRESSED) {
                press(0x1E);
            } else if (p.how == FUNCTION_05) {
                pc::Regs r = {};
                r.ah = 0x05;
                r.cx = 0x1E61;
                pc::intr(0x16, r);
            } else if (p.how == WRITTEN) {
                // Stores a word by hand: it goes in at the tail, and the new tail wraps from the
                // buffer's end at 0x82 to its start at 0x80. The tail is moved last, so the word
                // is in place before it counts as waiting. No test for a full buffer is needed
                // because each word is read before the next is put in.
                uint16_t tail = bdaWord(0x1C), next = uint16_t(tail + 2);
                if (next >= bdaWord(0x82)) next = bdaWord(0x80);
                pc::pokew(0x40, tail, 0x1E61);
                pc::pokew(0x40, 0x1C, next);
            } else {
                m().bufferKey(0x1E61);
            }
            ASSERT_EQ(bios::readKey(true), 0x1E61);
            // Asked after the read, since the answer concerns the word just taken.
            EXPECT_EQ(m().lastKeyTyped(), p.typed);
        }
}

TEST_F(KeyboardTest, FullBufferBeepsAndKeepsFifteenKeys) {
    for (int i = 0; i < 16; i++) press(0x1E);
    // The buffer has sixteen slots but holds fifteen keys, since a sixteenth would make the tail
    // equal to the head, which means empty.
    EXPECT_EQ(m().tones.size(), 1u) << "the 16th key beeps";
    int n = 0;
    uint16_t key;
    while (bios::keyWaiting(true, &key)) {
        bios::readKey(true);
        n++;
    }
    EXPECT_EQ(n, 15);
    // INT 16h 05h: 15 stored, the 16th refused
    for (int i = 0; i < 15; i++) EXPECT_TRUE(bios::storeKey(0x3920));
    // The loop above emptied the buffer, so these fifteen fit wherever its head now stands.
    EXPECT_FALSE(bios::storeKey(0x3920));
}

TEST_F(KeyboardTest, RelocatedBufferIsHonoured) {
    // a four-key buffer at 0040:0100
    pc::pokew(0x40, 0x80, 0x100);
    // Five slots of two bytes, of which one stays free, so the buffer holds four keys.
    pc::pokew(0x40, 0x82, 0x10A);
    // Head and tail have to move along with the limits, and setting both to the start makes the
    // new buffer empty.
    pc::pokew(0x40, 0x1A, 0x100);
    pc::pokew(0x40, 0x1C, 0x100);
    typeText("abcde");
    EXPECT_EQ(m().tones.size(), 1u) << "room for four";
    EXPECT_EQ(pc::peekw(0x40, 0x100), 0x1E61);
    std::string got;
    uint16_t key;
    while (bios::keyWaiting(true, &key)) got += char(bios::readKey(true));
    EXPECT_EQ(got, "abcd");
    // Four reads left head and tail at 0x108, the last slot. "x" goes there, the tail wraps to
    // 0x100, and "y" is stored at the start.
    typeText("xy");  // wraps at the relocated end
    EXPECT_EQ(bios::readKey(true), 0x2D78);
    EXPECT_EQ(bios::readKey(true), 0x1579);
    EXPECT_GE(bdaWord(0x1C), 0x100);
    EXPECT_LT(bdaWord(0x1C), 0x10A);
}

TEST_F(KeyboardTest, WaitingReadRunsIdleAndFailsWithoutInput) {
    int calls = 0;
    // The first two calls let a tick pass and the third types Enter, which explains the two ticks
    // counted below.
    m().idle = [&] {
        if (++calls == 3) press(0x1C);
        else m().tick();  // time passing counts as progress
    };
    EXPECT_EQ(bios::readKey(false), 0x1C0D);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(m().ticks(), 2u);
    m().idle = nullptr;
    EXPECT_THROW(bios::readKey(false), NoInputLeft);
    m().idle = [] {};
    // A hook that adds neither a key nor a tick ends the wait with an exception instead of looping
    // for ever.
    EXPECT_THROW(bios::readKey(false), NoInputLeft) << "an idle hook that adds nothing";
    uint16_t key;
    calls = 0;
    m().idle = [&] { calls++; };
    // A status call does not wait: with no key it returns false after one idle call, where a read
    // would throw.
    EXPECT_FALSE(bios::keyWaiting(false, &key));
    EXPECT_EQ(calls, 1) << "a status call lets the machine run once";
}

TEST_F(KeyboardTest, KeysHeldWhileInterruptsAreOffArriveAtSti) {
    pc::cli();
    press(0x1E);
    EXPECT_EQ(bdaWord(0x1A), bdaWord(0x1C)) << "IRQ 1 held";
    pc::sti();
    // 0x1E is the buffer's first slot after a boot, so the key was stored as soon as interrupts
    // came on.
    EXPECT_EQ(pc::peekw(0x40, 0x1E), 0x1E61);
    // The same through the save and restore pair: "b" is held back until the saved state, with
    // interrupts on, is restored, and it lands in the second slot.
    uint16_t f = pc::irqSave();
    press(0x30);
    pc::irqRestore(f);
    EXPECT_EQ(pc::peekw(0x40, 0x20), 0x3062);
}

TEST(KeyMap, CharToKeyAndStandardForms) {
    uint8_t scan;
    bool shift;
    ASSERT_TRUE(keymap::charToKey('a', &scan, &shift));
    EXPECT_EQ(scan, 0x1E);
    EXPECT_FALSE(shift);
    ASSERT_TRUE(keymap::charToKey('?', &scan, &shift));
    EXPECT_EQ(scan, 0x35);
    EXPECT_TRUE(shift);
    ASSERT_TRUE(keymap::charToKey(' ', &scan, &shift));
    EXPECT_EQ(scan, 0x39);
    // A character outside the table is refused with false, which is how typeText comes to skip it.
    EXPECT_FALSE(keymap::charToKey('\x80', &scan, &shift));
    // every printable character is typed by some key whose word carries it
    for (int c = 0x20; c < 0x7F; c++) {
        ASSERT_TRUE(keymap::charToKey(char(c), &scan, &shift)) << c;
        // Goes the way back, from key and Shift to the key word, whose low byte must be the
        // character that was asked for.
        uint16_t w = keymap::keyWord(scan, false, shift ? keymap::LSHIFT : 0);
        EXPECT_EQ(w & 0xFF, c);
    }
    EXPECT_EQ(keymap::keyWord(0x2A, false, 0), 0) << "a modifier alone";
}

}  // namespace
