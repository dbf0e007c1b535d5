#include "transfer/print.h"

#include "pc/memory.h"
#include "console/format.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "pc/pc.h"
#include "pc/services.h"
#include "common/settings.h"
#include "transfer/marking.h"
#include "transfer/plaintext.h"

namespace transfer {

namespace {

namespace kb = keyboard;

constexpr uint16_t LPT1 = 0;
constexpr uint8_t READY = 0x90, FORM_FEED = 0x0C;

struct StatusText {
    uint8_t status;
    const char* text;
};
const StatusText statusWords[] = {
    {0x90, "Ready   "}, {0x08, "Off Line"}, {0x10, "Busy    "}, {0x28, "No Paper"},
};

uint16_t top() { return screen::windowTop; }

void put(uint16_t col, uint16_t dy, uint8_t attr, const char* s) {
    screen::setPos(col, uint16_t(top() + dy));
    screen::setAttr(attr);
    screen::writeString(s);
}

void number(uint16_t col, int16_t n) {
    screen::setPos(col, uint16_t(top() + 6));
    screen::setAttr(screen::active.attrBar);
    format::screenPrintf("%5d", n);
}

void abortLine() { put(21, 8, screen::active.attrMenu, "Press <ESC> to Abort Printing."); }

// A key for the dialog. The hot key is refused while marking; the kernel still
// records it, and Get Key hands it back until it is dropped here, so that it
// hides no key behind it (0 for it).
uint16_t dialogKey() {
    uint16_t key = kb::getKey();
    if (!kb::state.pendingHotKey) return key;
    kb::state.pendingHotKey = 0;
    return 0;
}

// Esc from the right mouse button (while the engine has the mouse) or from the
// keyboard; any other key is dropped.
bool escPressed() {
    if (kb::state.mouseInUse && kb::state.mouseStateBuffer && kb::mouseKey() == kb::KEY_ESC)
        return true;
    return (kb::keyAvailable() || kb::state.pendingHotKey) && dialogKey() == kb::KEY_ESC;
}

// The whole byte is compared: D0h (ready and acknowledge) is an error number.
// The error number is one place shorter than the words: a blank goes under it
// first, so that no letter of an earlier word is left behind.
void writeStatusWord(uint8_t st) {
    screen::setPos(47, uint16_t(top() + 4));
    screen::setAttr(screen::active.attrBar);
    screen::horizontalRun(' ', 8);
    screen::setPos(47, uint16_t(top() + 4));
    for (const StatusText& s : statusWords)
        if (s.status == st) {
            screen::writeString(s.text);
            return;
        }
    format::screenPrintf("Err#%3d", st);
}

// Waits for status 90h, showing the status word; false when aborted with Esc.
bool printerWait() {
    const screen::Attributes& a = screen::active;
    uint8_t st = bios::printerStatus(LPT1);
    put(31, 4, a.attrBar, "LPT1");
    if (st != READY) {
        put(21, 7, uint8_t(a.attrBar | (settings.blinkSetting ? 0x80 : 0)),
            "Error Detected: Please Correct.");
        abortLine();
    }
    for (;;) {
        bool esc = escPressed();
        writeStatusWord(st);
        if (st == READY) {
            screen::setPos(21, uint16_t(top() + 7));
            screen::setAttr(a.attrMenu);
            screen::horizontalRun(' ', 31);
            abortLine();
            return true;
        }
        if (esc) return false;
        st = bios::printerStatus(LPT1);
    }
}

// Prints the Marked Range; false when stopped with Esc.
bool printLines() {
    const Marking& m = marking;
    int16_t printed = 0;
    for (int16_t line = m.firstMarked; line <= m.lastMarked;) {
        int16_t first = line, end = plaintext::readBlock(line, m.lastMarked);
        for (; line < end; ++line) {
            const uint8_t* p = plaintext::lineStart(first, line);
            for (;;) {
                uint16_t spaces = 0;
                int16_t v = plaintext::next(p, &spaces);
                if (v == plaintext::NOTHING) continue;
                if (v == plaintext::SPACE_RUN) {
                    for (; spaces; --spaces) {
                        if (escPressed()) return false;
                        bios::printChar(LPT1, ' ');
                    }
                    continue;
                }
                if (escPressed()) return false;
                if (v != plaintext::LINE_END) {
                    bios::printChar(LPT1, uint8_t(v));
                    continue;
                }
                bios::printChar(LPT1, 0x0D);
                bios::printChar(LPT1, 0x0A);
                number(48, ++printed);
                break;
            }
        }
    }
    return true;
}

}  // namespace

void cutAndPrint() {
    const screen::Attributes& a = screen::active;
    screen::openWindow(uint16_t(top() + 2), 8, 15, 45, 0x100, a.attrMenu, 1);
    put(29, 2, a.attrMenu, " Cut and Print ");
    put(17, 4, a.attrMenu, "Printer Port: LPT1    Status:");
    put(17, 6, a.attrMenu, "Lines Marked:         Printed:");
    if (!printerWait()) return;
    number(31, int16_t(marking.lastMarked - marking.firstMarked + 1));
    if (!printLines()) return;
    put(17, 8, a.attrMenu, "Finished: F10 to Eject Page / ESC to Exit");
    put(27, 8, a.attrBar, "F10");
    put(47, 8, a.attrBar, "ESC");
    for (;;) {
        if (kb::keyInBuffer()) return;   // typed ahead: for the main loop
        uint16_t key = dialogKey();
        if (key == kb::KEY_F10) {
            bios::printChar(LPT1, FORM_FEED);
            return;
        }
        if (key == kb::KEY_ESC) return;
    }
}

}  // namespace transfer

