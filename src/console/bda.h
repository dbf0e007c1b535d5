// The BIOS data area at 0040:0000, as far as the console reads and writes it. The
// struct only names the offsets: the area itself lives in PC memory and is reached
// through pc::peek/poke with BDA(field).
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace bda {

constexpr uint16_t SEG = 0x0040;

struct __attribute__((packed)) Area {
    uint16_t comPorts[4];        // 00
    uint16_t lptPorts[3];        // 08
    uint16_t ebdaSeg;            // 0E
    uint16_t equipment;          // 10
    uint8_t postFlag;            // 12
    uint16_t memoryKb;           // 13
    uint16_t reserved15;         // 15
    uint16_t kbdFlags;           // 17 shift state, two bytes read as one word
    uint8_t altKeypad;           // 19
    uint16_t kbdHead;            // 1A
    uint16_t kbdTail;            // 1C
    uint16_t kbdBuffer[16];      // 1E standard 16-key buffer
    uint8_t floppy[11];          // 3E
    uint8_t videoMode;           // 49
    uint16_t columns;            // 4A
    uint16_t pageSize;           // 4C
    uint16_t pageStart;          // 4E
    uint16_t cursorPos[8];       // 50 row << 8 | column, one per page
    uint16_t cursorShape;        // 60
    uint8_t activePage;          // 62
    uint16_t crtPort;            // 63 3B4h or 3D4h
    uint8_t crtModeReg;          // 65 copy of the mode-control register
    uint8_t cgaPalette;          // 66
    uint8_t resetVector[4];      // 67
    uint8_t lastIrq;             // 6B
    uint32_t ticks;              // 6C timer ticks since midnight
    uint8_t midnight;            // 70
    uint8_t breakFlag;           // 71
    uint16_t resetFlag;          // 72
    uint8_t disk[4];             // 74
    uint8_t lptTimeout[4];       // 78
    uint8_t comTimeout[4];       // 7C
    uint16_t kbdStart;           // 80 keyboard buffer start and end offsets
    uint16_t kbdEnd;             // 82
    uint8_t rowsMinusOne;        // 84 EGA and later; 0 on older BIOSes
    uint16_t charHeight;         // 85
};

static_assert(offsetof(Area, kbdFlags) == 0x17);
static_assert(offsetof(Area, kbdBuffer) == 0x1E);
static_assert(offsetof(Area, videoMode) == 0x49);
static_assert(offsetof(Area, cursorPos) == 0x50);
static_assert(offsetof(Area, crtPort) == 0x63);
static_assert(offsetof(Area, ticks) == 0x6C);
static_assert(offsetof(Area, kbdStart) == 0x80);
static_assert(offsetof(Area, rowsMinusOne) == 0x84);

}  // namespace bda

#define BDA(field) uint16_t(offsetof(::bda::Area, field))
