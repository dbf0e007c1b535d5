// LVTEST.EXE: plays a script (the same files the host build plays) into the next
// program through the INT 16h chain, and writes snapshots of video memory.
//   LVTEST script.txt      then the program under test
// It parses the whole script at load (an unknown word stops it with the line
// number, and it does not go resident), then stays resident with INT 16h, INT 21h
// and INT 33h hooked. Whenever the program asks INT 16h for a key and the BIOS
// buffer is empty, the next command is played: a key goes into the buffer with
// the modifier flags set in the BIOS data area until the program asks again;
// `ticks N` lets N timer ticks pass; `snap NAME` writes NAME.SCR; `mouse` sets
// what INT 33h reports; `printer STATUS` sets what INT 17h reports for LPT1. At
// the next program's end or Keep Process (INT 21h AH=4Ch or 31h) it writes
// EXIT.SCR, once: a program run after a resident one (whose popups the script
// goes on playing) leaves it as the resident one's; PRINTER.OUT at every end,
// as it grows. Once the script is used up
// it writes STALL.TXT and lets the program wait.
// A script with `printer` also takes LPT1 (INT 17h, DX=0) over: functions 01h and
// 02h return the scripted status (90h until the first `printer`), 00h returns it
// too and keeps AL only while it is 90h. So does a script with the screen
// tests' "# printer:" header, whose printed output is checked. PRINTER.OUT holds what was kept; bytes
// beyond the buffer are counted, and their number written to PRNLOST.TXT.
#include "pc/keymap.h"
#include "pc/pc.h"
#include "pc/script.h"
#include "pc/services.h"

namespace {

constexpr uint16_t BDA = 0x40;
constexpr int MAX_COMMANDS = 1024;
constexpr uint16_t MAX_SCRIPT = 16384;
constexpr uint16_t MAX_PRINTED = 16384;

enum Slot { SLOT_16 = 0, SLOT_21 = 1, SLOT_33 = 2, SLOT_17 = 3 };

struct Driver {
    script::Command cmds[MAX_COMMANDS];
    uint16_t count, next;
    uint16_t modsSet;          // shift-flag bits we set for the key just delivered
    uint8_t modsEarly;         // ... set before the key, which comes at the next call
    uint8_t ticksRunning;      // a `ticks` command is counting
    uint16_t ticksTarget;
    uint8_t stallWritten;
    uint8_t busy;              // inside our own file writes
    uint8_t armed;             // resident: the program under test runs
    uint8_t inDos;             // DOS calls under way (DOS polls INT 16h itself)
    uint8_t exitSnapped;       // EXIT.SCR written
    pc::FarPtr oldInt21;
    // mouse as INT 33h reports it
    uint16_t buttons;
    int16_t motionX, motionY;
    int16_t posX, posY;
    uint8_t mouseUsed;
    // LPT1 as INT 17h reports it
    uint8_t printerUsed;
    uint8_t printerStatus;
    uint16_t printedLen;
    uint16_t printedLost;
    uint8_t printed[MAX_PRINTED];
    // load time
    char text[MAX_SCRIPT + 1];
    uint8_t cells[160];
};
Driver d;

void say(const char* s) {
    uint16_t n = 0;
    while (s[n]) ++n;
    dos::write(1, s, n);
}

void sayNumber(uint16_t v) {
    char b[6];
    int i = 5;
    b[i] = 0;
    do {
        b[--i] = char('0' + v % 10);
        v /= 10;
    } while (v);
    say(b + i);
}

uint16_t ticksNow() { return pc::peekw(BDA, 0x6C); }

// ---- snapshots ----------------------------------------------------------------

void writeFile(const char* name, const void* data, uint16_t n) {
    uint16_t h = dos::create(name, 0);
    if (h == 0xFFFF) return;
    dos::write(h, data, n);
    dos::close(h);
}

// Attribute bit 7 is blink: the attribute controller's mode control register
// (index 10h, bit 3), read as an EGA/VGA lets it be read.
uint8_t blinkOn() {
    uint16_t status = uint16_t(pc::peekw(BDA, 0x63) + 6);
    pc::inb(status);          // the controller's flip-flop to the index
    pc::outb(0x3C0, 0x30);    // index 10h, the palette kept on the screen
    uint8_t mode = pc::inb(0x3C1);
    pc::inb(status);
    return (mode & 0x08) ? 1 : 0;
}

// NAME.SCR: rows x 80 cells (character, attribute), then cursor column and row,
// then the side record: the cursor shape's start and end lines (0040:0060) and 1
// when attribute bit 7 is blink.
void snap(const char* base) {
    char name[13];
    uint8_t i = 0;
    for (; base[i] && i < 8; ++i) name[i] = base[i];
    const char ext[] = ".SCR";
    for (uint8_t j = 0; j < 5; ++j) name[i + j] = ext[j];
    uint16_t rows = uint16_t(pc::peekb(BDA, 0x84) + 1);
    if (rows < 2 || rows > 50) rows = 25;
    uint16_t seg = pc::peekb(BDA, 0x49) == 7 ? 0xB000 : 0xB800;
    uint16_t base0 = pc::peekw(BDA, 0x4E);
    uint8_t page = pc::peekb(BDA, 0x62) & 7;
    uint16_t cursor = pc::peekw(BDA, uint16_t(0x50 + page * 2));
    d.busy = 1;
    uint16_t h = dos::create(name, 0);
    if (h != 0xFFFF) {
        for (uint16_t r = 0; r < rows; ++r) {
            pc::farRead(d.cells, seg, uint16_t(base0 + r * 160), 160);
            dos::write(h, d.cells, 160);
        }
        uint16_t shape = pc::peekw(BDA, 0x60);
        uint8_t pos[5] = {uint8_t(cursor), uint8_t(cursor >> 8), uint8_t(shape >> 8), uint8_t(shape), blinkOn()};
        dos::write(h, pos, 5);
        dos::close(h);
    }
    d.busy = 0;
}

void writePrinted() {
    d.busy = 1;
    writeFile("PRINTER.OUT", d.printed, d.printedLen);
    if (d.printedLost) {
        char b[8];
        int i = 6;
        b[i] = '\r';
        b[i + 1] = '\n';
        uint16_t v = d.printedLost;
        do {
            b[--i] = char('0' + v % 10);
            v = uint16_t(v / 10);
        } while (v);
        writeFile("PRNLOST.TXT", b + i, uint16_t(8 - i));
    }
    d.busy = 0;
}

// ---- playing ------------------------------------------------------------------

bool bufferEmpty() { return pc::peekw(BDA, 0x1A) == pc::peekw(BDA, 0x1C); }

uint16_t modifierFlags(uint8_t mods) {
    uint16_t f = 0;
    if (mods & script::LSHIFT) f |= keymap::LSHIFT;
    if (mods & script::RSHIFT) f |= keymap::RSHIFT;
    if (mods & script::LCTRL) f |= keymap::CTRL | keymap::LCTRL_DOWN;
    if (mods & script::RCTRL) f |= keymap::CTRL;
    if (mods & script::LALT) f |= keymap::ALT | keymap::LALT_DOWN;
    if (mods & script::RALT) f |= keymap::ALT;
    return f;
}

void setShiftFlags(uint16_t set, uint16_t clear) {
    uint16_t f = pc::irqSave();
    uint16_t v = uint16_t(pc::peekb(BDA, 0x17) | pc::peekb(BDA, 0x18) << 8);
    v = uint16_t((v & ~clear) | set);
    pc::pokeb(BDA, 0x17, uint8_t(v));
    pc::pokeb(BDA, 0x18, uint8_t(v >> 8));
    pc::irqRestore(f);
}

// Puts a key word at the tail of the BIOS buffer.
void stuff(uint16_t key) {
    uint16_t f = pc::irqSave();
    uint16_t start = pc::peekw(BDA, 0x80), end = pc::peekw(BDA, 0x82);
    uint16_t tail = pc::peekw(BDA, 0x1C);
    uint16_t after = uint16_t(tail + 2);
    if (after >= end) after = start;
    if (after != pc::peekw(BDA, 0x1A)) {
        pc::pokew(BDA, tail, key);
        pc::pokew(BDA, 0x1C, after);
    }
    pc::irqRestore(f);
}

enum class Step { KeyReady, NoKey, Stalled };

// Plays commands until a key is in the buffer (KeyReady), a check call should
// report no key for now (NoKey), or the script is used up (Stalled).
// A check call sees a key's modifiers down one call before the key, and up one
// call before the next command, as a person holds them: a program may sample the
// shift state before it looks for a key.
Step play(bool wait) {
    if (d.modsSet && !d.modsEarly) {
        setShiftFlags(0, d.modsSet);
        d.modsSet = 0;
        if (!wait) return Step::NoKey;
    }
    while (d.next < d.count) {
        const script::Command& c = d.cmds[d.next];
        switch (c.op) {
        case script::Op::Key: {
            uint16_t flags = modifierFlags(c.mods);
            if (flags && !wait && !d.modsEarly) {
                setShiftFlags(flags, 0);
                d.modsSet = flags;
                d.modsEarly = 1;
                return Step::NoKey;
            }
            d.modsEarly = 0;
            ++d.next;
            uint16_t shift = uint16_t(pc::peekb(BDA, 0x17) | pc::peekb(BDA, 0x18) << 8);
            uint16_t key = keymap::keyWord(c.scan, c.e0, uint16_t((shift & 0xF0) | flags));
            if (key == 0) continue;
            setShiftFlags(flags, 0);
            d.modsSet = flags;
            stuff(key);
            return Step::KeyReady;
        }
        case script::Op::Ticks:
            if (!d.ticksRunning) {
                d.ticksRunning = 1;
                d.ticksTarget = uint16_t(ticksNow() + c.count);
            }
            if (wait) {
                pc::sti();
                while (int16_t(ticksNow() - d.ticksTarget) < 0) asm volatile("hlt");
            } else if (int16_t(ticksNow() - d.ticksTarget) < 0) {
                return Step::NoKey;
            }
            d.ticksRunning = 0;
            ++d.next;
            break;
        case script::Op::Snap:
            ++d.next;
            snap(c.name);
            break;
        case script::Op::Printer:
            ++d.next;
            d.printerStatus = c.status;
            // a polling program sees the new status before the next key
            if (!wait) return Step::NoKey;
            break;
        case script::Op::Mouse:
            ++d.next;
            d.motionX = int16_t(d.motionX + c.dx);
            d.motionY = int16_t(d.motionY + c.dy);
            d.posX = int16_t(d.posX + c.dx);
            d.posY = int16_t(d.posY + c.dy);
            if (d.posX < 0) d.posX = 0;
            if (d.posX > 639) d.posX = 639;
            if (d.posY < 0) d.posY = 0;
            if (d.posY > 199) d.posY = 199;
            d.buttons = c.buttons;
            // let the program look at the mouse before the next key
            if (!wait) return Step::NoKey;
            break;
        }
    }
    if (!d.stallWritten) {
        d.stallWritten = 1;
        d.busy = 1;
        static const char text[] = "script used up while the program waits for a key\r\n";
        writeFile("STALL.TXT", text, sizeof text - 1);
        d.busy = 0;
    }
    return Step::Stalled;
}

bool onInt16(pc::Regs& r) {
    uint8_t fn = r.ah;
    bool wait = fn == 0x00 || fn == 0x10;
    bool check = fn == 0x01 || fn == 0x11;
    if ((!wait && !check) || d.busy || !d.armed || d.inDos || !bufferEmpty()) return true;
    Step s = play(wait);
    if (s == Step::NoKey) {
        r.flags |= pc::FLAG_ZF;
        return false;
    }
    return true;   // the BIOS hands out the key we stored, or waits
}

void programEnds() {
    if (!d.exitSnapped) snap("EXIT");
    d.exitSnapped = 1;
    if (d.printerUsed) writePrinted();
}

// Calls that end or start a program are passed on; the rest run under a count,
// so that DOS's own keyboard checks (Ctrl-C while writing) play nothing.
bool onInt21(pc::Regs& r) {
    switch (r.ah) {
    case 0x31:
        // LVTEST's own Keep Process arms it; LV's, once armed, ends the script's
        // program like a plain exit
        if (d.armed && !d.busy) programEnds();
        d.armed = 1;
        return true;
    case 0x4C:
        if (!d.busy && d.armed) programEnds();
        return true;
    case 0x00:
    case 0x4B:
        return true;
    }
    ++d.inDos;
    pc::callHandler(d.oldInt21, r);
    --d.inDos;
    return false;
}

bool onInt17(pc::Regs& r) {
    if (r.dx != 0 || r.ah > 0x02) return true;
    if (r.ah == 0x00 && d.printerStatus == script::PRINTER_READY) {
        if (d.printedLen < MAX_PRINTED) d.printed[d.printedLen++] = r.al;
        else if (d.printedLost != 0xFFFF) ++d.printedLost;
    }
    r.ah = d.printerStatus;
    return false;
}

bool onInt33(pc::Regs& r) {
    if (!d.mouseUsed) return true;
    if (r.ax == 0x0003) {
        r.bx = d.buttons;
        r.cx = uint16_t(d.posX);
        r.dx = uint16_t(d.posY);
        return false;
    }
    if (r.ax == 0x000B) {
        r.cx = uint16_t(d.motionX);
        r.dx = uint16_t(d.motionY);
        d.motionX = d.motionY = 0;
        return false;
    }
    return true;
}

// ---- loading ------------------------------------------------------------------

// The script's name: the first word of the command tail.
bool scriptName(char* name, uint16_t max) {
    uint8_t len = pc::peekb(pc::pspSegment(), 0x80) & 0x7F;
    uint16_t i = 0, n = 0;
    while (i < len && pc::peekb(pc::pspSegment(), uint16_t(0x81 + i)) == ' ') ++i;
    while (i < len && n + 1 < max) {
        char c = char(pc::peekb(pc::pspSegment(), uint16_t(0x81 + i)));
        if (c == ' ' || c == '\r') break;
        name[n++] = c;
        ++i;
    }
    name[n] = 0;
    return n > 0;
}

// The screen tests' header line that asks for the printed output.
bool printerHeader(const char* p) {
    const char h[] = "# printer:";
    for (uint8_t i = 0; h[i]; ++i)
        if (p[i] != h[i]) return false;
    return true;
}

[[noreturn]] void fail(const char* what, uint16_t line) {
    say("LVTEST: ");
    say(what);
    if (line) {
        say(" in line ");
        sayNumber(line);
    }
    say("\r\n");
    dos::terminate(1);
}

void load() {
    char name[80];
    if (!scriptName(name, sizeof name)) fail("usage: LVTEST script", 0);
    uint16_t h = dos::open(name, 0x40);
    if (h == 0xFFFF) fail("cannot open the script", 0);
    uint16_t n = dos::read(h, d.text, MAX_SCRIPT + 1);
    dos::close(h);
    if (n > MAX_SCRIPT) fail("script too long", 0);
    d.text[n] = 0;
    uint16_t line = 0;
    for (char* p = d.text; *p;) {
        char* end = p;
        while (*end && *end != '\n' && *end != '\r') ++end;
        char stop = *end;
        *end = 0;
        ++line;
        if (printerHeader(p)) d.printerUsed = 1;
        int got = script::parseLine(p, d.cmds + d.count, MAX_COMMANDS - d.count);
        if (got == -1) fail("unknown word or bad argument", line);
        if (got < 0) fail("too many commands", line);
        for (int i = 0; i < got; ++i) {
            if (d.cmds[d.count + i].op == script::Op::Mouse) d.mouseUsed = 1;
            if (d.cmds[d.count + i].op == script::Op::Printer) d.printerUsed = 1;
        }
        d.count = uint16_t(d.count + got);
        p = end;
        if (stop) {
            ++p;
            if (stop == '\r' && *p == '\n') ++p;
        }
    }
}

}  // namespace

extern "C" void lv_main() {
    // not a loaded copy of the engine: no memory scan may take it for one
    pc::pokew(pc::codeSegment(), 0, 0);
    load();
    d.posX = 320;
    d.posY = 100;
    d.printerStatus = script::PRINTER_READY;
    pc::setHandler(SLOT_16, onInt16, pc::getVector(0x16));
    d.oldInt21 = pc::getVector(0x21);
    pc::setHandler(SLOT_21, onInt21, d.oldInt21);
    pc::setHandler(SLOT_33, onInt33, pc::getVector(0x33));
    pc::setHandler(SLOT_17, onInt17, pc::getVector(0x17));
    uint16_t f = pc::irqSave();
    pc::setVector(0x16, pc::handlerEntry(SLOT_16));
    pc::setVector(0x21, pc::handlerEntry(SLOT_21));
    if (d.mouseUsed) pc::setVector(0x33, pc::handlerEntry(SLOT_33));
    if (d.printerUsed) pc::setVector(0x17, pc::handlerEntry(SLOT_17));
    pc::irqRestore(f);
    say("LVTEST: ");
    sayNumber(d.count);
    say(" commands loaded\r\n");
    // keep the code and the data up to the end of the zeroed area (the stub
    // stack is part of it); the start-up stack above it is not needed any more
    uint16_t paras = uint16_t(pc::dataSegment() - pc::pspSegment() +
                              (uint32_t(pc::zeroedAreaEnd()) + 15) / 16);
    dos::keepProcess(paras, 0);
}
