// Script lines to commands: keys with modifiers, type, ticks, mouse, snap, printer,
// errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/script.h"

using script::Command;
using script::Op;

namespace {

// Feeds script::parseLine one line at a time, with an array of commands and its capacity, and
// checks the return value before it looks at a field. A positive return is the number of commands
// written, 0 means the line asks for nothing, -1 that it does not parse, and -2 that its commands
// do not fit the array. Tables drive the key, printer and error cases and name the failing line in
// the message. Each test has its own array, so nothing passes from one to the next.
struct KeyCase {
    const char* line;
    // mods is a bit mask, so Shift+Ctrl+F1 expects LSHIFT | LCTRL. It also tells "a" from "A",
    // which share scan code 1Eh.
    uint8_t scan, e0, mods;
};

TEST(ScriptParse, KeysAndModifiers) {
    const KeyCase cases[] = {
        {"Enter", 0x1C, 0, 0},
        {"  Esc   ", 0x01, 0, 0},
        {"Backspace", 0x0E, 0, 0},
        {"Space", 0x39, 0, 0},
        // plain cursor names are the keypad keys without E0
        {"Up", 0x48, 0, 0},
        {"PgDn", 0x51, 0, 0},
        {"Del", 0x53, 0, 0},
        {"F10", 0x44, 0, 0},
        {"F11", 0x57, 0, 0},
        {"F12", 0x58, 0, 0},
        {"GrayPlus", 0x4E, 0, 0},
        {"GrayMinus", 0x4A, 0, 0},
        {"KeypadEnter", 0x1C, 1, 0},
        // the enhanced keyboard's own cursor block, with E0
        {"GrayUp", 0x48, 1, 0},
        {"GrayPgDn", 0x51, 1, 0},
        {"GrayDel", 0x53, 1, 0},
        {"KeypadSlash", 0x35, 1, 0},
        {"Ctrl+GrayHome", 0x47, 1, script::LCTRL},
        {"a", 0x1E, 0, 0},
        {"A", 0x1E, 0, script::LSHIFT},  // needs Shift: left Shift
        {"?", 0x35, 0, script::LSHIFT},
        {"1", 0x02, 0, 0},
        {"+", 0x0D, 0, script::LSHIFT},
        {"Shift+F1", 0x3B, 0, script::LSHIFT},
        {"RShift+Tab", 0x0F, 0, script::RSHIFT},
        {"Ctrl+Right", 0x4D, 0, script::LCTRL},
        {"RCtrl+Home", 0x47, 0, script::RCTRL},
        {"Alt+x", 0x2D, 0, script::LALT},
        {"RAlt+F3", 0x3D, 0, script::RALT},
        {"Shift+Ctrl+F1", 0x3B, 0, script::LSHIFT | script::LCTRL},
        {"RShift+A", 0x1E, 0, script::RSHIFT},  // Shift already held: no left one
        {"Shift++", 0x0D, 0, script::LSHIFT},
        {"Ctrl+Alt+Del", 0x53, 0, script::LCTRL | script::LALT},
        {"enter", 0x1C, 0, 0},  // names ignore case
        {"Esc # leave", 0x01, 0, 0},
        {"Enter\r", 0x1C, 0, 0},
    };
    for (const KeyCase& k : cases) {
        SCOPED_TRACE(k.line);
        Command c[2];
        // A wrong count ends the whole test, because c[0] might then hold nothing of this line.
        // The checks below only record a failure and go on.
        ASSERT_EQ(script::parseLine(k.line, c, 2), 1);
        EXPECT_EQ(c[0].op, Op::Key);
        EXPECT_EQ(c[0].scan, k.scan);
        EXPECT_EQ(c[0].e0, k.e0);
        EXPECT_EQ(c[0].mods, k.mods);
    }
}

TEST(ScriptParse, TypeGivesOneKeyPerCharacterToTheLineEnd) {
    Command c[16];
    // The blank after the word only separates it from the text. What follows is a, B, a blank and
    // #, hence 4 commands.
    ASSERT_EQ(script::parseLine("type aB #", c, 16), 4);
    EXPECT_EQ(c[0].scan, 0x1E);
    EXPECT_EQ(c[0].mods, 0);
    EXPECT_EQ(c[1].scan, 0x30);
    EXPECT_EQ(c[1].mods, script::LSHIFT);
    EXPECT_EQ(c[2].scan, 0x39);  // the blank is the space bar
    EXPECT_EQ(c[3].scan, 0x04);  // '#' is Shift+3, not a comment here
    EXPECT_EQ(c[3].mods, script::LSHIFT);

    // Six characters need six commands, one more than the capacity of 5.
    EXPECT_EQ(script::parseLine("type abcdef", c, 5), -2);
    EXPECT_EQ(script::parseLine("type", c, 16), -1);
    EXPECT_EQ(script::parseLine("type a\xe9", c, 16), -1);
}

TEST(ScriptParse, TicksMouseSnap) {
    Command c[1];
    ASSERT_EQ(script::parseLine("ticks 18", c, 1), 1);
    EXPECT_EQ(c[0].op, Op::Ticks);
    EXPECT_EQ(c[0].count, 18);
    // The largest count allowed; the error table below has 65536 as refused.
    ASSERT_EQ(script::parseLine("ticks 65535", c, 1), 1);
    EXPECT_EQ(c[0].count, 65535);

    ASSERT_EQ(script::parseLine("mouse -30 +4", c, 1), 1);
    EXPECT_EQ(c[0].op, Op::Mouse);
    EXPECT_EQ(c[0].dx, -30);
    EXPECT_EQ(c[0].dy, 4);
    EXPECT_EQ(c[0].buttons, 0);
    // Buttons are separate bits: middle with left gives 5, that is 4 + 1, and right alone gives 2.
    ASSERT_EQ(script::parseLine("mouse 0 0 middle left  # both", c, 1), 1);
    EXPECT_EQ(c[0].buttons, 5);
    ASSERT_EQ(script::parseLine("mouse 0 0 right", c, 1), 1);
    EXPECT_EQ(c[0].buttons, 2);

    // Eight characters is still a good name; the error table refuses one of nine and one with a
    // dot.
    ASSERT_EQ(script::parseLine("snap menu_1-A", c, 1), 1);
    EXPECT_EQ(c[0].op, Op::Snap);
    EXPECT_STREQ(c[0].name, "menu_1-A");
}

TEST(ScriptParse, PrinterStatusByNameOrByte) {
    // A number is decimal unless it ends in h, so 24 and 18h give the same byte. D0 without the h
    // is refused below, while D0h needs no leading zero.
    const struct {
        const char* line;
        uint8_t status;
    } cases[] = {
        {"printer ready", 0x90},  {"printer offline", 0x08}, {"printer busy", 0x10},
        {"printer nopaper", 0x28}, {"Printer NoPaper", 0x28}, {"printer 24", 24},
        {"printer 0", 0},          {"printer 255", 255},     {"printer 18h", 0x18},
        {"printer D0h", 0xD0},     {"printer 0d0H", 0xD0},   {"printer ffh # full", 0xFF},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        Command c[1];
        ASSERT_EQ(script::parseLine(k.line, c, 1), 1);
        EXPECT_EQ(c[0].op, Op::Printer);
        EXPECT_EQ(c[0].status, k.status);
    }
}

TEST(ScriptParse, BlankCommentAndErrors) {
    Command c[2];
    // A lone carriage return counts as blank, as an empty line of a CR LF file would leave it.
    const char* empty[] = {"", "   ", "# a comment", "   # indented", "\r"};
    for (const char* line : empty) EXPECT_EQ(script::parseLine(line, c, 2), 0) << line;

    const char* bad[] = {
        "Enterr",      "Shift+",      "Shift+Foo",  "F13",         "Enter Esc",
        "ticks",       "ticks -1",    "ticks 65536", "ticks 1x",   "ticks 1 2",
        "mouse 1",     "mouse 1 y",   "mouse 1 2 up", "mouse 40000 0",
        "snap",        "snap abcdefghi", "snap a.b", "snap a b", "frobnicate 3",
        "printer",     "printer 256", "printer 100h", "printer h",  "printer 1Ah2",
        "printer -1",  "printer D0",  "printer ready busy", "printer jammed",
    };
    for (const char* line : bad) EXPECT_EQ(script::parseLine(line, c, 2), -1) << line;
    // A good line with no room gives -2, not the 0 of a blank line, so a caller can tell them
    // apart.
    EXPECT_EQ(script::parseLine("Enter", c, 0), -2);
}

}  // namespace
