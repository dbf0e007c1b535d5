/*
 * Feeds keys to the simulated PC as scan code events and copies its text screen and cursor into a
 * Screen. A key press is built from modifier events and the key's own, all going to the machine
 * passed in. The key test works from the other end, reading keys through the BIOS and printing
 * them through it.
 */
#include "session.h"

#include "keydecoder.h"
#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/script.h"

namespace lvhost {

namespace {

void teletype(const char* s) {
    for (; *s; s++) {
        pc::Regs r = {};
        r.ah = 0x0E;
        r.al = uint8_t(*s);
        r.bh = bda::get(BDA(activePage));
        pc::intr(0x10, r);
    }
}

}  // namespace

ScanSink sinkTo(pc::sim::Machine& m) {
    return [&m](const ScanEvent& e) { m.keyEvent(e.scan, e.make, e.e0); };
}

void pressKey(pc::sim::Machine& m, uint8_t scan, bool e0, uint8_t mods) {
    pressKeyHeld(m, scan, e0, mods);
    releaseKey(m, scan, e0, mods);
}

void pressModifiers(pc::sim::Machine& m, uint8_t mods) { modifierEvents(mods, true, sinkTo(m)); }

void pressKeyHeld(pc::sim::Machine& m, uint8_t scan, bool e0, uint8_t mods) {
    pressModifiers(m, mods);
    m.keyEvent(scan, true, e0);
}

void releaseKey(pc::sim::Machine& m, uint8_t scan, bool e0, uint8_t mods) {
    m.keyEvent(scan, false, e0);
    modifierEvents(mods, false, sinkTo(m));
}

Screen snapshot(pc::sim::Machine& m) {
    Screen s;
    s.rows = m.rows();
    s.columns = 80;
    int cols = m.columns();
    std::vector<uint8_t> cells = m.screenCells();
    // Zeroed first because a machine narrower than 80 columns fills only the left of each row.
    // With 40 columns, row 1 is read from byte 80 but stored at byte 160.
    s.cells.assign(size_t(s.rows * 80 * 2), 0);
    for (int r = 0; r < s.rows; r++)
        for (int c = 0; c < 80 && c < cols; c++) {
            s.cells[(r * 80 + c) * 2] = cells[(r * cols + c) * 2];
            s.cells[(r * 80 + c) * 2 + 1] = cells[(r * cols + c) * 2 + 1];
        }
    int cell = m.cursorCell();
    // The cursor comes as one cell index: 172 at 80 columns is column 12, row 2. Zero columns
    // would divide by zero.
    s.cursorColumn = cols ? cell % cols : 0;
    s.cursorRow = cols ? cell / cols : 0;
    // the shape as the BIOS keeps it, as the DOS test driver reads it
    s.shapeKnown = true;
    s.cursorShape = pc::peekw(bda::SEG, BDA(cursorShape));
    s.blink = m.blinkEnabled();
    return s;
}

void runKeyTest(pc::sim::Machine&) {
    teletype("Key test: each key's BIOS key word and shift flags. Ctrl+] quits.\r\n");
    // No exit here: in the terminal, the quit key throws QuitRequested, which runInTerminal
    // catches.
    for (;;) {
        pc::Regs r = {};
        r.ah = 0x10;
        pc::intr(0x16, r);
        // A line takes 23 bytes with its terminator.
        char line[48];
        const char* hex = "0123456789ABCDEF";
        uint16_t flags = bda::get(BDA(kbdFlags));
        int n = 0;
        for (const char* t = "key "; *t;) line[n++] = *t++;
        for (int sh = 12; sh >= 0; sh -= 4) line[n++] = hex[(r.ax >> sh) & 15];
        for (const char* t = "  flags "; *t;) line[n++] = *t++;
        for (int sh = 12; sh >= 0; sh -= 4) line[n++] = hex[(flags >> sh) & 15];
        line[n++] = '\r';
        line[n++] = '\n';
        line[n] = 0;
        teletype(line);
    }
}

}  // namespace lvhost
