/*
 * Reads keys until a plain Enter or Esc and turns each other one into a candidate: the scan byte
 * from the kernel in the low byte, the bits of one modifier in the high byte. The word from
 * waitKey serves to recognise Enter, Esc and an E0h low byte, and is displayed. A candidate of 0
 * means that nothing usable was pressed last. The kernel's hot key is removed before the loop and
 * added again after it, so each way out must pass through that end.
 */
#include "viewer/hotkeydialog.h"

#include "common/settings.h"
#include "console/format.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "kernel/kernel.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

namespace kb = keyboard;

constexpr uint16_t COL = 34, WIDTH = 40, HEIGHT = 12, TEXT_COL = 36, FIELD_COL = 49;
constexpr uint16_t NAME_COL = 50, NAME_SIZE = 20;

// The first modifier test that holds names the key, in this order.
struct Modifier {
    uint16_t mask;          // bits of the shift-state word that must be set
    uint16_t clear;         // bits that must be clear
    const char* prefix;
    uint16_t keyMask;
};
// With flags 0104h, F1 (scan 3Bh) matches Lt-Ctrl and gives 043Bh. 0008h stands for either Alt
// key, so Rt-Alt is right only because Lt-Alt is tried before it.
const Modifier modifiers[] = {
    {0x0001, 0, "Rt-Shift-", 0x0100}, {0x0002, 0, "Lt-Shift-", 0x0200},
    {0x0100, 0, "Lt-Ctrl-", 0x0400},  {0x0004, 0x0100, "Rt-Ctrl-", 0x0700},
    {0x0200, 0, "Lt-Alt-", 0x0800},   {0x0008, 0, "Rt-Alt-", 0x0B00},
};

void put(uint16_t col, uint16_t row, uint8_t attr, const char* s) {
    screen::setPos(col, row);
    screen::setAttr(attr);
    screen::writeString(s);
}

void blanks(uint16_t col, uint16_t row, uint8_t attr, uint16_t n) {
    screen::setPos(col, row);
    screen::setAttr(attr);
    screen::horizontalRun(' ', n);
}

}  // namespace

void hotKeyDialog() {
    const screen::Attributes& a = screen::active;
    uint16_t r1 = uint16_t(state.optionsTop + 1), row = uint16_t(r1 + 5);
    screen::openWindow(r1, HEIGHT, COL, WIDTH, 0x101, a.attrNormal, 0);
    put(TEXT_COL, r1, a.attrBold, " Select New Hot Key ");
    put(TEXT_COL, uint16_t(r1 + 3), a.attrNormal, "Old Hot Key:");
    put(FIELD_COL, uint16_t(r1 + 3), a.attrBold, settings.hotKeyName);
    put(TEXT_COL, row, a.attrNormal, "New Hot Key:");
    blanks(FIELD_COL, row, a.attrBar, 23);
    put(TEXT_COL, uint16_t(r1 + 10), a.attrBold, " <Esc> to Abandon / \x11\xC4\xD9 to Accept. ");

    // While the dialog listens, the hot key is an ordinary key, so that it can be
    // chosen again and shows what the keyboard sends for it.
    kernel::removeHotKey(settings.hotKey);
    uint16_t candidate = 0;
    char name[NAME_SIZE] = "";
    for (;;) {
        uint16_t key = kb::waitKey();
        uint16_t shift = kb::state.flags;
        uint8_t lowAsRead = uint8_t(key);
        if (lowAsRead == 0xE0) key &= 0xFF00;
        // Enter or Esc with a modifier held is not a command but a possible hot key.
        bool plain = (shift & 0x0F) == 0;
        if (plain && (key == kb::KEY_ENTER || key == kb::KEY_PAD_ENTER)) {
            // Without a valid candidate Enter just closes the dialog and the old key stays.
            if (candidate) {
                settings.hotKey = candidate;
                str::copy(name, settings.hotKeyName);
            }
            break;
        }
        if (plain && key == kb::KEY_ESC) break;

        uint8_t s = kernel::takeLastScanByte();
        uint16_t k = s;
        if (s == 0xB8) s = 0, k = 0, key = 0, shift = 0;
        blanks(TEXT_COL, uint16_t(row + 2), a.attrNormal, 36);
        screen::setPos(TEXT_COL, uint16_t(row + 2));
        format::screenPrintf("Kbd Port: %X  Scan/Ascii: %X", s, key);

        name[0] = 0;
        for (const Modifier& m : modifiers)
            if ((shift & m.mask) == m.mask && !(shift & m.clear)) {
                str::copy(m.prefix, name);
                k = uint16_t(k | m.keyMask);
                break;
            }
        blanks(NAME_COL, row, a.attrBar, 22);
        // k - s leaves just the modifier bits. Lt-Alt with scan 48h gives 0848h and is refused;
        // with Rt-Alt the same scan gives 0B48h and passes this test.
        if ((k - s == 0x0400 && lowAsRead == 0xE0) ||
            (k - s == 0x0800 && s >= 0x47 && s <= 0x53))
            s = 0, k = 0;
        const char* keyName = s >= 1 && s <= 0x58 && s != 0x1A ? kb::keyName(s) : "";
        if (keyName[0]) {
            // The longest prefix has nine characters, so a key name may have at most ten in the
            // 20-byte buffer.
            str::append(name, keyName);
        } else {
            str::copy("Invalid", name);
            k = 0;
        }
        candidate = k;
        put(NAME_COL, row, a.attrBar, name);
    }
    kernel::addHotKey(settings.hotKey);
    drawKeyHelp();
}

}  // namespace viewer
