// The command line: options found by a plain search of the upper-cased tail.
#pragma once
#include <stdint.h>

struct StartupFlags {
    uint8_t optUnload;      // -U
    uint8_t optUsage;       // -H
    uint8_t optNoScan;      // -S
    uint8_t optVectorSwap;  // -V
};
extern StartupFlags startupFlags;

constexpr uint16_t COMMAND_TAIL_SIZE = 128;
extern char commandTail[COMMAND_TAIL_SIZE];

// Copies the tail from the PSP (length byte at 80h masked with 7Fh, text after it).
void copyCommandTail(uint16_t psp);
// Upper-cases the Command Tail and applies every option it finds to the Settings
// and the start-up flags.
void parseCommandLine();
