// What the start-up learnt about the machine and the engine's own place in it.
// Kept while resident; every layer may read it.
#pragma once
#include <stdint.h>

#include "pc/pc.h"

constexpr uint16_t PROGRAM_DIR_SIZE = 66;

struct EngineInfo {
    uint16_t psp;
    uint16_t envSegment;
    uint16_t stackTop;            // of the start-up stack
    uint16_t allocTop;            // end of the allocation area behind the zeroed data
    uint16_t mouseStateSize;      // driver state bytes, a multiple of 16; 0: no driver
    pc::FarPtr indosWord;
    pc::FarPtr breakHandlers[3];  // for INT 1Bh, 23h, 24h while a task runs
    char programDir[PROGRAM_DIR_SIZE];  // with its trailing backslash; empty before DOS 3
};
extern EngineInfo engine;

// The Text Buffer: the one scratch buffer of the engine. Entry reading, searching,
// the plain text of marked lines and the options files take turns with it.
constexpr uint16_t TEXT_BUFFER_SIZE = 2048;
extern uint8_t textBuffer[TEXT_BUFFER_SIZE];
