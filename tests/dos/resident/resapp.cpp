// RESAPP.EXE: the application the resident engine pops up over. Sets up a known
// screen (every attribute value, blink off, a cursor of its own shape and place),
// then waits for keys in turn in INT 16h AH=00h, AH=10h, AH=01h polling and a busy
// loop of its own, with its registers and stack checked (resapp_asm.S).
//   c    compares screen, cursor (BIOS data area and CRTC), shape, blink state and
//        the video BIOS's bytes of the BIOS data area (40:49h-40:66h, 40:84h-40:8Ah)
//        with what it set and writes RESULT.TXT: "check N OK" or "check N FAILED"
//        and the first differences, then the keys received so far
//   Esc  writes END.TXT (every key received, any register or stack fault) and exits
// READY.TXT appears once the screen is set up and the first wait begins.
#include "pc/pc.h"
#include "pc/services.h"
#include "pc/memory.h"
#include "report.h"

extern "C" {
uint32_t ra_wait(uint16_t mode, uint16_t ss);
extern char ra_lowest[], ra_seen[], ra_windowFlags[];
}

namespace {

constexpr uint16_t VIDEO = 0xB800;
constexpr uint16_t CELLS = 80 * 25;
constexpr uint8_t CURSOR_ROW = 17, CURSOR_COL = 53;
constexpr uint16_t CURSOR_SHAPE = 0x0407;
constexpr uint16_t KEY_CHECK = 0x2E63, KEY_ESC = 0x011B;

struct Machine {
    uint16_t cells[CELLS];
    uint16_t biosPos, biosShape;
    uint8_t modeReg;           // BIOS copy of the mode-control register (bit 5 blink)
    uint8_t attrMode;          // attribute controller mode register (bit 3 blink)
    uint8_t crtc[6];           // cursor start, end, start address high/low, cursor high/low
    uint8_t videoMode, page;
    uint8_t bdaVideo[0x66 - 0x49 + 1];   // 40:49h-40:66h
    uint8_t bdaEga[0x8A - 0x84 + 1];     // 40:84h-40:8Ah
};
Machine want, got;

uint16_t keys[64];
uint16_t keyCount;
uint16_t checks;
uint8_t firstFault;            // the first failed check of ra_wait, 0 when none
uint16_t faultAtKey;
uint16_t seen[17];             // the registers when it failed (resapp_asm.S)

const char* const faultNames[] = {
    "", "flags (DF, IF, TF)", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP", "DS",
    "ES", "FS", "GS", "stack above SP", "stack more than 1 KB below SP", "SS",
    "EAX in the busy loop", "status flags across an interrupt in the busy loop"};

uint8_t readAttrMode() {
    pc::inb(0x3DA);
    pc::outb(0x3C0, 0x30);   // index 10h, palette address source kept on
    uint8_t v = pc::inb(0x3C1);
    pc::inb(0x3DA);
    pc::outb(0x3C0, 0x20);
    return v;
}

void read(Machine& m) {
    pc::farRead(m.cells, VIDEO, 0, sizeof m.cells);
    m.biosPos = pc::peekw(bda::SEG, pc::element(BDA(cursorPos), 0));
    m.biosShape = pc::peekw(bda::SEG, BDA(cursorShape));
    m.modeReg = pc::peekb(bda::SEG, BDA(crtModeReg));
    m.attrMode = readAttrMode();
    uint16_t port = pc::peekw(bda::SEG, BDA(crtPort));
    static const uint8_t regs[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    for (int i = 0; i < 6; ++i) {
        pc::outb(port, regs[i]);
        m.crtc[i] = pc::inb(uint16_t(port + 1));
    }
    m.videoMode = pc::peekb(bda::SEG, BDA(videoMode));
    m.page = pc::peekb(bda::SEG, BDA(activePage));
    pc::farRead(m.bdaVideo, bda::SEG, BDA(videoMode), sizeof m.bdaVideo);
    pc::farRead(m.bdaEga, bda::SEG, BDA(rowsMinusOne), sizeof m.bdaEga);
}

// The bytes of the BIOS data area compared by name (mode, cursor, shape, page,
// mode register): the byte-wise comparison leaves them out.
bool namedByte(uint8_t off) {
    return off == 0x49 || off == 0x50 || off == 0x51 || off == 0x60 || off == 0x61 ||
           off == 0x62 || off == 0x65;
}

rt::Report<1400> out;

void differs(const char* what, uint16_t w, uint16_t g) {
    out.put(what);
    out.put(" want ");
    out.hex(w);
    out.put(" got ");
    out.hex(g);
    out.line();
}

// Writes the differences into out; returns how many there were. Interrupts stay
// off: what is compared must not change under the comparison.
uint16_t compare() {
    uint16_t irq = pc::irqSave();
    read(got);
    uint16_t n = 0;
    for (uint16_t i = 0; i < CELLS; ++i) {
        if (got.cells[i] == want.cells[i]) continue;
        if (++n <= 8) {
            out.put("cell ");
            out.dec(uint16_t(i / 80));
            out.putc(',');
            out.dec(uint16_t(i % 80));
            differs("", want.cells[i], got.cells[i]);
        }
    }
    if (n > 8) {
        out.dec(uint16_t(n - 8));
        out.put(" more cells differ\r\n");
    }
    struct Field {
        const char* name;
        uint16_t w, g;
    } fields[] = {
        {"BIOS cursor position", want.biosPos, got.biosPos},
        {"BIOS cursor shape", want.biosShape, got.biosShape},
        {"BIOS mode register", want.modeReg, got.modeReg},
        {"attribute mode register", want.attrMode, got.attrMode},
        {"CRTC cursor start", want.crtc[0], got.crtc[0]},
        {"CRTC cursor end", want.crtc[1], got.crtc[1]},
        {"CRTC start address high", want.crtc[2], got.crtc[2]},
        {"CRTC start address low", want.crtc[3], got.crtc[3]},
        {"CRTC cursor high", want.crtc[4], got.crtc[4]},
        {"CRTC cursor low", want.crtc[5], got.crtc[5]},
        {"video mode", want.videoMode, got.videoMode},
        {"active page", want.page, got.page},
    };
    for (const Field& f : fields) {
        if (f.w == f.g) continue;
        ++n;
        differs(f.name, f.w, f.g);
    }
    struct Range {
        uint8_t first, count;
        const uint8_t *w, *g;
    } ranges[] = {{0x49, sizeof want.bdaVideo, want.bdaVideo, got.bdaVideo},
                  {0x84, sizeof want.bdaEga, want.bdaEga, got.bdaEga}};
    for (const Range& r : ranges) {
        for (uint8_t i = 0; i < r.count; ++i) {
            uint8_t off = uint8_t(r.first + i);
            if (r.w[i] == r.g[i] || namedByte(off)) continue;
            ++n;
            out.put("BIOS data area 40:");
            out.hex(off, 2);
            differs("", r.w[i], r.g[i]);
        }
    }
    pc::irqRestore(irq);
    return n;
}

void putKeys() {
    out.put("keys");
    for (uint16_t i = 0; i < keyCount; ++i) {
        out.putc(' ');
        out.hex(keys[i]);
    }
    out.line();
}

void putFault() {
    if (!firstFault) {
        out.put("registers and stack kept");
    } else {
        out.put("FAULT after key ");
        out.dec(faultAtKey);
        out.put(": ");
        out.put(faultNames[firstFault]);
        out.put(" (");
        static const char* const names[] = {"EAX", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"};
        for (uint16_t i = 0; i < 8; ++i) {
            out.put(names[i]);
            out.putc('=');
            out.hex(seen[i * 2 + 1]);
            out.hex(seen[i * 2]);
            out.putc(' ');
        }
        out.put("flags=");
        out.hex(seen[16]);
        if (firstFault == 17) {
            out.put(" window flags 0ED5 came back as ");
            out.hex(pc::peekw(pc::codeSegment(), uint16_t(uintptr_t(ra_windowFlags))));
        }
        out.putc(')');
    }
    out.put("; interrupts used ");
    out.dec(uint16_t(0x1000 - pc::peekw(pc::codeSegment(), uint16_t(uintptr_t(ra_lowest)))));
    out.put(" bytes below SP\r\n");
}

[[noreturn]] void fail(const char* why) {
    out.len = 0;
    out.put(why);
    out.line();
    out.writeTo("RESULT.TXT");
    dos::terminate(1);
}

void setUp() {
    pc::Regs r = {};
    r.ax = 0x0003;
    pc::intr(0x10, r);
    bios::setBlinkBios(0);
    for (uint16_t i = 0; i < CELLS; ++i) {
        uint8_t ch = uint8_t(i * 7 + i / 256 + 1);
        pc::pokew(VIDEO, uint16_t(i * 2), uint16_t((i & 0xFF) << 8 | ch));
    }
    bios::setCursorShape(CURSOR_SHAPE);
    bios::setCursorPos(0, CURSOR_COL, CURSOR_ROW);
    uint16_t irq = pc::irqSave();
    read(want);
    pc::irqRestore(irq);
    if (want.biosPos != (CURSOR_ROW << 8 | CURSOR_COL) || want.biosShape != CURSOR_SHAPE)
        fail("set-up FAILED: the BIOS did not take the cursor");
    if (want.attrMode & 0x08) fail("set-up FAILED: blink still on");
    // SeaBIOS leaves 40:65h as it was through AX=1003h; no BIOS sets its blink
    // bit for blink off.
    if (want.modeReg & 0x20) fail("set-up FAILED: blink off, but 40:65h has its blink bit set");
    // The comparison must see a changed cell and a changed blink state (the
    // attribute register; 40:65h too where the BIOS keeps it in step).
    uint16_t cell = pc::peekw(VIDEO, 1234 * 2);
    pc::pokew(VIDEO, 1234 * 2, uint16_t(cell ^ 0x8000));
    uint16_t seenCell = compare();
    pc::pokew(VIDEO, 1234 * 2, cell);
    bios::setBlinkBios(1);
    uint16_t seenBlink = compare();
    bool attrSeen = got.attrMode != want.attrMode;
    bios::setBlinkBios(0);
    if (seenCell != 1 || !seenBlink || !attrSeen)
        fail("self-test FAILED: the comparison missed a change");
    out.len = 0;
    if (compare() != 0) fail("self-test FAILED: the screen differs from itself");
}

}  // namespace

extern "C" void lv_main() {
    setUp();
    out.put("ready\r\n");
    out.writeTo("READY.TXT");
    // The application's stack: 64 KB past the data segment, inside our block.
    uint16_t stackSeg = uint16_t(pc::dataSegment() + 0x1000);
    for (;;) {
        uint32_t r = ra_wait(uint16_t(keyCount % 4), stackSeg);
        uint16_t key = uint16_t(r);
        uint8_t fault = uint8_t(r >> 16);
        if (keyCount < 64) keys[keyCount] = key;
        ++keyCount;
        if (fault && !firstFault) {
            pc::farRead(seen, pc::codeSegment(), uint16_t(uintptr_t(ra_seen)), sizeof seen);
            firstFault = fault;
            faultAtKey = keyCount;
        }
        if (key == KEY_ESC) break;
        if (key != KEY_CHECK) continue;
        ++checks;
        out.len = 0;
        out.put("check ");
        out.dec(checks);
        uint16_t mark = out.len;
        out.put(" FAILED\r\n");
        if (compare() == 0) {
            out.len = mark;
            out.put(" OK\r\n");
        }
        putKeys();
        putFault();
        out.writeTo("RESULT.TXT");
    }
    out.len = 0;
    putKeys();
    putFault();
    out.writeTo("END.TXT");
    // The prompt gets the usual screen back.
    pc::Regs r = {};
    r.ax = 0x0003;
    pc::intr(0x10, r);
    dos::terminate(firstFault ? 1 : 0);
}
