#include "transfer/paste.h"

#include "common/engine.h"
#include "common/settings.h"
#include "common/viewerstate.h"
#include "console/format.h"
#include "console/keyboard.h"
#include "helpdb/database.h"
#include "kernel/kernel.h"
#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/services.h"
#include "transfer/plaintext.h"

namespace transfer {

PasteState pasteState;

namespace {

namespace kb = keyboard;
using helpdb::db;

constexpr uint16_t QUOTA = 5;           // counted keys a step sends before it stops
constexpr uint16_t VECTOR_2E_SEGMENT = 0x2E * 4 + 2;

// The foreground program is the command interpreter when its PSP is the segment
// of vector 2Eh, where COMMAND.COM keeps it; or when the PSP is its own parent,
// as the first command interpreter's is: DOSBox's shell leaves 2Eh in the ROM.
bool commandInterpreter(uint16_t psp) {
    return psp == pc::peekw(0, VECTOR_2E_SEGMENT) || pc::peekw(psp, PSP(parentPsp)) == psp;
}

struct Step {
    uint16_t counted;
    uint8_t commandInterpreter;
};

void send(Step& s, uint16_t key, bool counts) {
    kb::stuffKey(key);
    if (counts) ++s.counted;
}

// At the command interpreter's prompt the lines join into one command line that
// is never executed.
void lineEnd(Step& s) {
    if (s.commandInterpreter) {
        send(s, ' ', true);
        return;
    }
    send(s, kb::KEY_ENTER, true);
    if (settings.outdentPaste) send(s, kb::KEY_HOME, true);
}

void briefMacro(Step& s) {
    send(s, kb::KEY_F10, false);
    for (const char* c = settings.briefMacro; *c; ++c) send(s, uint8_t(*c), true);
    send(s, kb::KEY_ENTER, false);
}

void schedule() { kernel::scheduleTimerTask(settings.pasteSpeed); }

// One DOS read of whole lines from the first unread byte. Only bytes the file
// delivered are sent: after a short read the paste ends with the whole lines read.
void readBlock() {
    PasteState& p = pasteState;
    uint32_t left = p.end > p.filePos ? p.end - p.filePos : 0;
    uint16_t n = left < TEXT_BUFFER_SIZE ? uint16_t(left) : TEXT_BUFFER_SIZE;
    uint16_t got = n ? helpdb::readRaw(p.filePos, textBuffer, n, helpdb::FROM_START) : 0;
    if (got > n) got = 0;
    uint16_t len = got;
    while (len && textBuffer[len - 1] != helpdb::MASK) --len;
    if (!len && got == TEXT_BUFFER_SIZE) {
        // a line longer than the buffer (beyond the format's limit) goes out cut
        len = got;
        textBuffer[len - 1] = helpdb::MASK;
    }
    for (uint16_t i = 0; i < len; ++i) textBuffer[i] = uint8_t(textBuffer[i] ^ helpdb::MASK);
    p.filePos += len;
    p.linesLeft = got == n && p.filePos < p.end;
    p.blockPos = 0;
    p.blockLen = len;
    if (len) p.blockUsedUp = 0;
}

// One pass at the block position. The rendering's next piece gives at most one
// character, so a pass sends at most five counted keys and a step at most nine.
void pass(Step& s) {
    PasteState& p = pasteState;
    for (; p.pendingSpaces && s.counted < QUOTA; --p.pendingSpaces) send(s, ' ', true);
    if (s.counted >= QUOTA) return;
    const uint8_t* at = textBuffer + p.blockPos;
    uint16_t last = uint16_t(p.blockLen - 1);
    if (!*at && p.blockPos != last) {
        lineEnd(s);
        ++at;
    }
    uint16_t spaces = 0;
    int16_t v = plaintext::next(at, &spaces);
    p.blockPos = uint16_t(at - textBuffer);
    if (v == plaintext::SPACE_RUN) {
        // the spaces go out at the start of the next pass
        p.pendingSpaces = spaces;
        return;
    }
    if (v >= 0) send(s, uint16_t(v), true);
    if (p.blockPos >= last) {
        p.blockUsedUp = 1;
        p.blockPos = 0;
        lineEnd(s);
    }
}

void begin(uint32_t start, uint32_t end) {
    PasteState& p = pasteState;
    p = PasteState{};
    p.running = 1;
    p.filePos = start;
    p.end = end;
}

// The paste has ended: a Mark & Paste that waited for it comes next.
void finish() {
    PasteState& p = pasteState;
    if (!p.waiting) {
        p = PasteState{};
        return;
    }
    begin(p.waitStart, p.waitEnd);
    schedule();
}

void abort() {
    format::screenPrintf("\nDOS Error:%d\nText Pasting Aborted", lastDosError);
    kb::standardBeep();
    helpdb::closeHelpDatabase();
    pasteState = PasteState{};
}

void step() {
    PasteState& p = pasteState;
    // The buffer itself, not the BIOS: a step takes no time, and from the Timer Task
    // the INT 16h chain would reach the kernel's own hook.
    if (kb::keyInBuffer()) {
        schedule();
        return;
    }
    // The rule reads the application's PSP; the files then belong to the
    // engine's own, so that they never take one of the application's handles.
    uint16_t application = dos::currentPsp();
    Step s{0, commandInterpreter(application)};
    dos::setCurrentPsp(engine.psp);
    lastDosError = 0;
    // Without taking the stamp: the stamp belongs to the tables last loaded, so a
    // database replaced on disk during a paste is still loaded again at the next
    // popup.
    helpdb::openHelpDatabase(false);
    if (lastDosError) {
        abort();
    } else {
        if (p.startPending) {
            if (settings.briefIndent) briefMacro(s);
            p.startPending = 0;
        }
        if (p.blockUsedUp && p.linesLeft) readBlock();
        while (!p.blockUsedUp && s.counted < QUOTA) pass(s);
        if (!p.blockUsedUp || p.linesLeft || s.counted) {
            schedule();
        } else {
            // everything sent, and the application has taken it
            if (settings.briefIndent) briefMacro(s);
            finish();
        }
        helpdb::closeHelpDatabase();
    }
    dos::setCurrentPsp(application);
}

}  // namespace

// The marked lines are taken as a byte range of the file now, while the Line
// Table is the one they were marked in. A Mark & Paste confirmed while another
// paste runs waits for it, so that neither text is cut; a third one finds the
// waiting place taken and is refused with a beep.
void paste() {
    PasteState& p = pasteState;
    const Marking& m = marking;
    uint32_t body = db.current.offset + helpdb::RECORD_HEADER;
    uint32_t start = body + db.lineTable[m.firstMarked];
    uint32_t end = body + db.lineTable[m.lastMarked + 1];
    if (p.running) {
        if (p.waiting) {
            kb::standardBeep();
            return;
        }
        p.waiting = 1;
        p.waitStart = start;
        p.waitEnd = end;
        return;
    }
    begin(start, end);
    step();
}

void pasteFeederStep(uint16_t) {
    if (kernel::dosBusyWait(kernel::DOS_WAIT_TICKS)) {
        schedule();
        return;
    }
    step();
}

void pasteYieldTextBuffer() {
    PasteState& p = pasteState;
    if (!p.running || p.blockUsedUp) return;
    p.filePos -= uint16_t(p.blockLen - p.blockPos);
    p.blockUsedUp = 1;
    p.linesLeft = 1;
}

}  // namespace transfer
