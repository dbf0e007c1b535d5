// Key names for scan codes 01h..58h, as the Set Hot-Key dialog spells a hot key.
// The names lie one after another, each ended by a zero byte; the table beside
// them holds each name's offset (a near pointer) in scan-code order.
#include "console/keyboard.h"

namespace keyboard {

namespace {

#define K(name) name "\0"
constexpr char names[] =
    K("Esc") K("1") K("2") K("3") K("4") K("5") K("6") K("7") K("8") K("9") K("0")  // 01-0B
    K("Minus") K("=") K("BkSpace") K("Tab")                                         // 0C-0F
    K("Q") K("W") K("E") K("R") K("T") K("Y") K("U") K("I") K("O") K("P")           // 10-19
    K("[") K("]") K("Enter") K("")                                                  // 1A-1D
    K("A") K("S") K("D") K("F") K("G") K("H") K("J") K("K") K("L")                  // 1E-26
    K("Semicolon") K("Quote") K("`") K("") K("\\")                                  // 27-2B
    K("Z") K("X") K("C") K("V") K("B") K("N") K("M")                                // 2C-32
    K("Comma") K("Period") K("/") K("") K("PrtSc") K("") K("Space") K("")           // 33-3A
    K("F1") K("F2") K("F3") K("F4") K("F5") K("F6") K("F7") K("F8") K("F9")         // 3B-43
    K("F10") K("") K("")                                                            // 44-46
    K("Home") K("UpArrow") K("PgUp") K("Minus(Pad)") K("LtArrow") K("5(Pad)")       // 47-4C
    K("RtArrow") K("Plus(Pad)") K("End") K("DnArrow") K("PgDn") K("Ins") K("Del")   // 4D-53
    K("") K("") K("") K("F11") K("F12");                                            // 54-58
#undef K

constexpr int KEY_NAMES = 88;

struct Offsets {
    uint16_t at[KEY_NAMES];
};

constexpr Offsets findNames() {
    Offsets o = {};
    uint16_t pos = 0;
    for (int i = 0; i < KEY_NAMES; ++i) {
        o.at[i] = pos;
        while (names[pos]) ++pos;
        ++pos;
    }
    return o;
}

constexpr Offsets nameAt = findNames();
// every name accounted for: the last one ends exactly at the end of the block
static_assert(nameAt.at[KEY_NAMES - 1] + sizeof("F12") == sizeof(names) - 1);

}  // namespace

const char* keyName(uint8_t scan) {
    if (scan < 1 || scan > KEY_NAMES) return "";
    return names + nameAt.at[scan - 1];
}

}  // namespace keyboard
