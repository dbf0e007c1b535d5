// US keyboard layout: scan codes to BIOS key words, as a PC BIOS's INT 09h makes
// them. Shared by the simulated BIOS and the DOS script driver.
#pragma once
#include <stdint.h>

namespace keymap {

// Shift state as the BIOS keeps it at 0040:0017 (low byte) and 0040:0018 (high).
constexpr uint16_t RSHIFT = 0x0001, LSHIFT = 0x0002, CTRL = 0x0004, ALT = 0x0008;
constexpr uint16_t SCROLL_ON = 0x0010, NUM_ON = 0x0020, CAPS_ON = 0x0040, INS_ON = 0x0080;
constexpr uint16_t LCTRL_DOWN = 0x0100, LALT_DOWN = 0x0200;

// The key word for a make code (1..58h) with the shift state `flags`, e0 for keys
// sent with the E0h prefix (grey cursor keys, keypad Enter and /, right Ctrl/Alt).
// Returns 0 when the combination produces no key (a modifier itself, or a
// combination the BIOS ignores). `enhanced` selects the extended codes functions
// 10h/11h report (F11/F12, E0 in the low byte of grey keys, Alt/Ctrl of more keys);
// the result is the code as stored in the buffer (enhanced form).
uint16_t keyWord(uint8_t scan, bool e0, uint16_t flags);

// The key word functions 00h/01h hand out for a stored word, or 0 when those
// functions skip it (keys only the enhanced functions report).
uint16_t toStandard(uint16_t stored);

// The unshifted or shifted key that types a printable ASCII character: scan code
// and whether Shift is needed. False for characters no key types.
bool charToKey(char c, uint8_t* scan, bool* shift);

}  // namespace keymap
