// The program entry: memory set-up, the one-time probes, the command line and the
// start-up screens.
#pragma once
#include <stdint.h>

#include "common/engine.h"
#include "pc/pc.h"

// Finds the program's directory behind the environment strings.
void findProgramDirectory(uint16_t envSegment, uint8_t dosMajor, char* dir);
// Polls the BIOS tick count to learn how many polling passes make a millisecond.
uint16_t calibrateDelay();
// Screen cleared, a framed box at row 2 with `count` lines of text from row 3.
void messageBox(const char* const* lines, uint16_t count, uint16_t width);
// The first "*.NG" file of the Program Directory becomes `defaultHelpFile`; false
// when there is none.
bool findDefaultHelpFile();
// Uses functions 10h/11h from now on when the BIOS hands back a stored 0101h.
void detectEnhancedKeyboard();
[[noreturn]] void terminateProgram(uint8_t code);
