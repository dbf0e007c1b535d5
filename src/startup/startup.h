// The program entry: memory set-up, the one-time probes, the command line and the
// start-up screens.
#pragma once
#include <stdint.h>

#include "pc/pc.h"

struct StartupState {
    uint16_t psp;
    uint16_t envSegment;
    uint16_t stackTop;
    uint16_t mouseStateSize;      // driver state bytes, a multiple of 16; 0: no driver
    pc::FarPtr indosWord;
    pc::FarPtr breakHandlers[3];  // for INT 1Bh, 23h, 24h while a task runs
    char programDir[66];          // with its trailing backslash; empty before DOS 3
};
extern StartupState startup;

constexpr uint16_t PROGRAM_DIR_SIZE = 66;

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
