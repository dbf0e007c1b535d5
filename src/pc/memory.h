// Memory at fixed places that the engine, another copy of it and the simulated PC
// all read: the BIOS data area, the PSP, memory control blocks, the Resident
// Header and the Hook Record. The structs only name the offsets: the memory itself
// lives in PC memory and is reached through far memory with the offset macros
// below (BDA(field), PSP(field), ...), never through bare numbers. The macros give
// a Field, which carries the field's type: get() and set() read and write it at
// its own width, and a byte or word access of a field of another width does not
// compile.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "pc/pc.h"

namespace pc {

// The offset of a field of type T (in its segment, or from the start of its record).
template <typename T>
struct Field {
    uint16_t off;
    constexpr operator uint16_t() const { return off; }
};

template <typename T>
struct Same {
    using type = T;
};

template <typename T>
T get(uint16_t seg, Field<T> f) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4, "get() reads a whole field");
    if constexpr (sizeof(T) == 1) {
        return T(peekb(seg, f.off));
    } else if constexpr (sizeof(T) == 2) {
        return T(peekw(seg, f.off));
    } else {
        T v;
        farRead(&v, seg, f.off, 4);
        return v;
    }
}

template <typename T>
void set(uint16_t seg, Field<T> f, typename Same<T>::type v) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4, "set() writes a whole field");
    if constexpr (sizeof(T) == 1)
        pokeb(seg, f.off, uint8_t(v));
    else if constexpr (sizeof(T) == 2)
        pokew(seg, f.off, uint16_t(v));
    else
        farWrite(seg, f.off, &v, 4);
}

// The low half of a word or doubleword field: the byte of the BIOS's flags word
// that holds the shift keys, the low word of the tick count.
template <typename T>
auto peekLow(uint16_t seg, Field<T> f) {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4, "peekLow() reads half of a word or doubleword");
    if constexpr (sizeof(T) == 2)
        return peekb(seg, f.off);
    else
        return peekw(seg, f.off);
}

// Element i of an array field.
template <typename T, size_t N>
constexpr Field<T> element(Field<T[N]> f, uint16_t i) {
    return Field<T>{uint16_t(f.off + i * sizeof(T))};
}

// The two words of a doubleword field: a far pointer's offset and segment.
template <typename T>
constexpr Field<uint16_t> lowWord(Field<T> f) {
    static_assert(sizeof(T) == 4, "lowWord() of a doubleword field");
    return Field<uint16_t>{f.off};
}
template <typename T>
constexpr Field<uint16_t> highWord(Field<T> f) {
    static_assert(sizeof(T) == 4, "highWord() of a doubleword field");
    return Field<uint16_t>{uint16_t(f.off + 2)};
}

// A field of the record at offset base (a Hook Record in the data segment).
template <typename T>
constexpr Field<T> at(uint16_t base, Field<T> f) {
    return Field<T>{uint16_t(base + f.off)};
}

// The byte and word accessors take a field only of their own width.
template <typename T>
uint8_t peekb(uint16_t seg, Field<T> f) {
    static_assert(sizeof(T) == 1, "a byte read of a wider field: get() or peekLow()");
    return peekb(seg, f.off);
}
template <typename T>
uint16_t peekw(uint16_t seg, Field<T> f) {
    static_assert(sizeof(T) == 2, "a word read of a field of another width: get(), peekLow() or element()");
    return peekw(seg, f.off);
}
template <typename T>
void pokeb(uint16_t seg, Field<T> f, uint8_t v) {
    static_assert(sizeof(T) == 1, "a byte write of a wider field: set()");
    pokeb(seg, f.off, v);
}
template <typename T>
void pokew(uint16_t seg, Field<T> f, uint16_t v) {
    static_assert(sizeof(T) == 2, "a word write of a field of another width: set() or element()");
    pokew(seg, f.off, v);
}

}  // namespace pc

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
    uint8_t egaMisc;             // 87
    uint8_t egaSwitches;         // 88
    uint8_t vgaFlags;            // 89
    uint8_t reserved8A[12];      // 8A
    uint8_t kbdFlags3;           // 96 E0/E1 prefix and right Ctrl/Alt
    uint8_t kbdLeds;             // 97
};

static_assert(offsetof(Area, kbdFlags) == 0x17);
static_assert(offsetof(Area, kbdBuffer) == 0x1E);
static_assert(offsetof(Area, videoMode) == 0x49);
static_assert(offsetof(Area, cursorPos) == 0x50);
static_assert(offsetof(Area, crtPort) == 0x63);
static_assert(offsetof(Area, ticks) == 0x6C);
static_assert(offsetof(Area, kbdStart) == 0x80);
static_assert(offsetof(Area, rowsMinusOne) == 0x84);
static_assert(offsetof(Area, vgaFlags) == 0x89);
static_assert(offsetof(Area, kbdFlags3) == 0x96);
static_assert(sizeof(Area) == 0x98);

}  // namespace bda

#define LV_FIELD(type, field) ::pc::Field<decltype(type::field)>{uint16_t(offsetof(type, field))}
#define BDA(field) LV_FIELD(::bda::Area, field)

namespace bda {

// The BIOS data area's fields at their own width.
template <typename T>
T get(pc::Field<T> f) {
    return pc::get(SEG, f);
}
template <typename T>
void set(pc::Field<T> f, typename pc::Same<T>::type v) {
    pc::set(SEG, f, v);
}
template <typename T>
auto peekLow(pc::Field<T> f) {
    return pc::peekLow(SEG, f);
}

}  // namespace bda

namespace dosmem {

// The Program Segment Prefix, 256 bytes. The engine keeps its Break Stubs, the
// Identification Text and (once the command tail is copied away) the Hot-Key Table
// in its own.
struct __attribute__((packed)) Psp {
    uint8_t int20[2];            // 00 CD 20
    uint16_t memTop;             // 02 first paragraph past the program's block
    uint8_t reserved04[6];       // 04
    uint32_t terminateVector;    // 0A
    uint32_t breakVector;        // 0E
    uint32_t errorVector;        // 12
    uint16_t parentPsp;          // 16
    uint8_t jobFiles[20];        // 18 job file table: FFh = unused
    uint16_t envSegment;         // 2C environment block, 0 once freed
    uint32_t savedStack;         // 2E
    uint16_t jftSize;            // 32
    uint32_t jftPointer;         // 34 offset, then segment
    uint8_t reserved38[24];      // 38
    uint8_t int21Retf[3];        // 50 CD 21 CB
    uint8_t reserved53[9];       // 53
    char identification[32];     // 5C the engine's Identification Text (FCB areas)
    uint8_t reserved7C;          // 7C
    uint8_t breakStubs[3];       // 7D B0 03 CF: AL := 3 and IRET (7Dh), IRET (7Fh)
    uint8_t tail[128];           // 80 command tail; the Hot-Key Table after start-up
};

static_assert(offsetof(Psp, jobFiles) == 0x18);
static_assert(offsetof(Psp, envSegment) == 0x2C);
static_assert(offsetof(Psp, jftPointer) == 0x34);
static_assert(offsetof(Psp, identification) == 0x5C);
static_assert(offsetof(Psp, breakStubs) == 0x7D);
static_assert(offsetof(Psp, tail) == 0x80);
static_assert(sizeof(Psp) == 0x100);

constexpr uint16_t JOB_FILES = 20;
// Offsets of the two Break Stubs inside the PSP.
constexpr uint16_t STUB_FAIL = 0x7D;   // AL := 3, IRET: DOS fails the call
constexpr uint16_t STUB_IRET = 0x7F;

// A memory control block, the paragraph just below the block it describes.
struct __attribute__((packed)) Mcb {
    char type;                   // 00 'M' another block follows, 'Z' the last
    uint16_t owner;              // 01 PSP of the owner, 0 = free
    uint16_t paragraphs;         // 03 size of the block, without the MCB
    uint8_t reserved05[3];       // 05
    char name[8];                // 08 DOS 4 and later: the owner's name
};

// Offsets from the DOS list of lists (INT 21h AH=52h): the segment of the first
// memory control block, and (DOS 5 and later) of the first of the upper memory
// blocks' chain, FFFFh when there is none. The second chain is walked on its own
// whether DOS has linked it to the first or not.
constexpr uint16_t LOL_FIRST_MCB = uint16_t(-2);
constexpr uint16_t LOL_UMB_CHAIN = 0x66;

static_assert(offsetof(Mcb, owner) == 1);
static_assert(offsetof(Mcb, paragraphs) == 3);
static_assert(sizeof(Mcb) == 16);

}  // namespace dosmem

#define PSP(field) LV_FIELD(::dosmem::Psp, field)
#define MCB(field) LV_FIELD(::dosmem::Mcb, field)

namespace resident {

// The first 22 bytes of the engine's code image (PSP:0100h), through which a later
// start finds a loaded copy. Its segment is the PSP segment + 10h.
struct __attribute__((packed)) Header {
    uint16_t marker;             // 00 5452h once resident, 0000h before and after -N, 0100h unloaded
    char signature[4];           // 02 "LVRS"
    uint16_t version;            // 06 109
    uint16_t unused;             // 08
    uint16_t dataSegment;        // 0A the engine's data segment
    uint16_t hotKeySegment;      // 0C PSP + 8: the Hot-Key Table at its offset 0
    uint16_t hookListHead;       // 0E offset of the Hook List head in the data segment
    uint16_t countdown;          // 10 Timer Schedule countdown
    uint8_t kernelState;         // 12
    uint8_t kernelRequests;      // 13
    uint16_t zero;               // 14
};

static_assert(offsetof(Header, dataSegment) == 0x0A);
static_assert(offsetof(Header, hotKeySegment) == 0x0C);
static_assert(offsetof(Header, hookListHead) == 0x0E);
static_assert(offsetof(Header, countdown) == 0x10);
static_assert(offsetof(Header, kernelState) == 0x12);
static_assert(offsetof(Header, kernelRequests) == 0x13);
static_assert(sizeof(Header) == 22);

constexpr uint16_t MARKER_LOADED = 0x5452;    // "RT"
constexpr uint16_t MARKER_NOT_RESIDENT = 0x0000;
constexpr uint16_t MARKER_UNLOADED = 0x0100;
constexpr uint16_t VERSION = 109;

// One record of the Hook List, in the engine's data segment (read by a later start
// through the header's data segment and Hook List head).
struct __attribute__((packed)) HookRecord {
    uint16_t next;               // 00 offset of the next record, 0 ends the list
    uint16_t previousOff;        // 02 the vector before the hook
    uint16_t previousSeg;        // 04
    uint16_t interrupt;          // 06
};

static_assert(offsetof(HookRecord, previousOff) == 2);
static_assert(offsetof(HookRecord, interrupt) == 6);
static_assert(sizeof(HookRecord) == 8);

}  // namespace resident

#define HEADER(field) LV_FIELD(::resident::Header, field)
#define HOOK(field) LV_FIELD(::resident::HookRecord, field)
