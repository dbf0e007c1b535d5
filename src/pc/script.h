// Scripted input, the same on the simulated PC and in DOS: one command a line,
// '#' starts a comment.
#pragma once
#include <stdint.h>

namespace script {

// Modifiers held around a key.
enum : uint8_t { LSHIFT = 1, RSHIFT = 2, LCTRL = 4, RCTRL = 8, LALT = 16, RALT = 32 };

enum class Op : uint8_t { Key, Ticks, Mouse, Snap, Printer };

struct Command {
    Op op;
    uint8_t scan;      // Key: make code
    uint8_t e0;        // Key: sent with the E0h prefix
    uint8_t mods;      // Key: modifiers held
    int16_t dx, dy;    // Mouse: motion in mickeys
    uint8_t buttons;   // Mouse: 1 left, 2 right, 4 middle, now held
    uint16_t count;    // Ticks
    char name[9];      // Snap: file base name, 1 to 8 characters
    uint8_t status;    // Printer: the INT 17h status LPT1 reports from now on
};

// Printer status bytes with names in scripts.
enum : uint8_t {
    PRINTER_READY = 0x90, PRINTER_OFFLINE = 0x08, PRINTER_BUSY = 0x10, PRINTER_NOPAPER = 0x28
};

// Parses one line (without its line end) into at most `max` commands ("type" gives
// one a character). Returns the number of commands, 0 for a blank or comment line,
// -1 for an unknown word or bad argument, -2 when `max` is too small.
int parseLine(const char* line, Command* out, int max);

}  // namespace script
