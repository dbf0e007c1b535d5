// The simulated PC's hardware and BIOS: display configurations, INT 10h, the timer,
// the speaker, the CRT and attribute controllers, vector dispatch, the mouse.
#include <cstring>
#include <stdexcept>

#include "pc/pc.h"
#include "pc/services.h"
#include "sim_fixture.h"

using pc::sim::Config;
using pc::sim::Display;

namespace {

struct MachineTest : SimTest {};

// One row per simulated configuration: the first two fields go into the Config, the others are
// what the BIOS, its data area and the ports must show after that boot.
struct DisplayCase {
    Display display;
    int rows;
    // rowsByte is the last row's number, as at 0040:0084: 24 for 25 rows, 49 for 50. It is 0 where
    // the adapter has no BIOS that keeps it.
    uint8_t mode, rowsByte, model;
    uint16_t crtc;
    // A row that still holds FF10h means the call left BX alone, so the adapter has no EGA BIOS
    // functions; 00xxh is colour and 01xxh is mono.
    uint16_t egaBx;     // INT 10h 12h/BL=10h with BX preset FF10h
    int dcc;            // INT 10h 1A00h active display code, -1 no answer
    bool blinkByAc;     // blink lives in the attribute controller
};

TEST_F(MachineTest, DisplayConfigurations) {
    const DisplayCase cases[] = {
        {Display::VgaColor, 25, 3, 24, 0xFC, 0x3D4, 0x0003, 0x08, true},
        {Display::VgaColor, 50, 3, 49, 0xFC, 0x3D4, 0x0003, 0x08, true},
        {Display::VgaMono, 25, 7, 24, 0xFC, 0x3B4, 0x0103, 0x07, true},
        {Display::Ega, 43, 3, 42, 0xFC, 0x3D4, 0x0003, -1, true},
        {Display::Mcga, 25, 3, 24, 0xFA, 0x3D4, 0xFF10, 0x0C, true},
        {Display::CgaSnow, 50, 3, 0, 0xFE, 0x3D4, 0xFF10, -1, false},
        {Display::CgaNoEga, 25, 3, 0, 0xFC, 0x3D4, 0xFF10, -1, false},
        {Display::Mda, 25, 7, 0, 0xFC, 0x3B4, 0xFF10, -1, false},
        {Display::Hercules, 25, 7, 0, 0xFC, 0x3B4, 0xFF10, -1, false},
    };
    for (const DisplayCase& k : cases) {
        SCOPED_TRACE(int(k.display));
        boot([&](Config& c) {
            c.display = k.display;
            c.rows = k.rows;
        });
        EXPECT_EQ(bios::videoMode(), k.mode);
        EXPECT_EQ(pc::peekb(0x40, 0x49), k.mode);
        EXPECT_EQ(pc::peekw(0x40, 0x4A), 80);
        EXPECT_EQ(pc::peekb(0x40, 0x84), k.rowsByte);
        EXPECT_EQ(pc::peekw(0x40, 0x63), k.crtc);
        EXPECT_EQ(pc::peekb(0x40, 0x65) & 0x20, 0x20) << "blink on";
        EXPECT_EQ(pc::peekb(0xF000, 0xFFFE), k.model);
        // "CO" read as a little-endian word. The mark must be absent by default, since a test
        // below turns it on through the Config.
        EXPECT_NE(pc::peekw(0xF000, 0xFFEA), 'C' | ('O' << 8));
        // Bits 4 and 5 of the equipment word give the initial video mode: 30h is 80x25 mono, 20h
        // is 80x25 colour.
        EXPECT_EQ(pc::peekw(0x40, 0x10) & 0x30, k.mode == 7 ? 0x30 : 0x20);
        // The keyboard buffer starts out at 1Eh, and its bounds below are 1Eh and 3Eh: 32 bytes,
        // or 16 key words.
        EXPECT_EQ(pc::peekw(0x40, 0x1A), 0x1E);
        EXPECT_EQ(pc::peekw(0x40, 0x80), 0x1E);
        EXPECT_EQ(pc::peekw(0x40, 0x82), 0x3E);
        EXPECT_EQ(bios::egaInfo(), k.egaBx);
        uint8_t code = 0;
        EXPECT_EQ(bios::displayCombination(&code), k.dcc >= 0);
        if (k.dcc >= 0) EXPECT_EQ(code, k.dcc);
        // The snow CGA is booted with 50 rows requested and must still come up with 25, which is
        // why its row in the table asks for 50.
        EXPECT_EQ(m().rows(), k.rows == 50 && k.display == Display::CgaSnow ? 25 : k.rows);
        // the screen starts blank at the adapter's segment
        uint16_t seg = k.mode == 7 ? 0xB000 : 0xB800;
        EXPECT_EQ(pc::peekw(seg, 0), 0x0720);
        // Offset 2 is column 1 of row 0. The low byte 41h is the character 'A' and the high byte
        // 1Fh its attribute.
        pc::pokew(seg, 2, 0x1F41);
        EXPECT_EQ(text(0).substr(0, 2), " A");
        EXPECT_EQ(attr(1, 0), 0x1F);
        // blink: the BIOS call only where a BIOS has it; the registers otherwise
        EXPECT_TRUE(m().blinkEnabled());
        if (k.blinkByAc) {
            bios::setBlinkBios(0);
            EXPECT_FALSE(m().blinkEnabled());
            EXPECT_EQ(pc::peekb(0x40, 0x65) & 0x20, 0);
        } else {
            // The mode control register lies four ports above the CRTC index: 3D8h for colour,
            // 3B8h for mono. 09h keeps 80-column text and the video signal on but leaves bit 5,
            // blink, clear.
            pc::outb(uint16_t(k.crtc + 4), 0x09);
            EXPECT_FALSE(m().blinkEnabled());
        }
    }
}

TEST_F(MachineTest, RomMarkAndModelAreConfigurable) {
    // The model byte set here must win over the display's own default, which is FCh for this
    // adapter in the table above.
    boot([](Config& c) {
        c.display = Display::CgaNoEga;
        c.romCO = true;
        c.modelByte = 0xFB;
    });
    EXPECT_EQ(pc::peekb(0xF000, 0xFFEA), 'C');
    EXPECT_EQ(pc::peekb(0xF000, 0xFFEB), 'O');
    EXPECT_EQ(pc::peekb(0xF000, 0xFFFE), 0xFB);
}

TEST_F(MachineTest, VideoBiosCursorScrollAndTeletype) {
    // Bit 5 of the start line (the high byte) hides the cursor, so 20h there switches it off
    // whatever the end line is.
    bios::setCursorShape(0x2020);
    EXPECT_FALSE(m().cursorVisible());
    bios::setCursorShape(0x0607);
    EXPECT_TRUE(m().cursorVisible());
    EXPECT_EQ(m().cursorShape(), 0x0607);
    EXPECT_EQ(pc::peekw(0x40, 0x60), 0x0607);
    // The arguments are page, column, row: column 5 of row 2 is cell 2 * 80 + 5 = 165.
    bios::setCursorPos(0, 5, 2);
    EXPECT_EQ(m().cursorCell(), 2 * 80 + 5);
    // The shape is in the high word and the position in the low one, row before column: 0607h,
    // then row 02h, column 05h.
    EXPECT_EQ(bios::getCursor(0), 0x06070205u);
    bios::setCursorPos(1, 9, 9);  // another page: only the BIOS data changes
    EXPECT_EQ(m().cursorCell(), 2 * 80 + 5);
    // Cursor positions are one word per page from 0040:0050, so page 1 is at 52h.
    EXPECT_EQ(pc::peekw(0x40, 0x52), 0x0909);

    // Typed from column 5 of row 2: "Hi" lands there, CR and LF lead to column 0 of row 3, the
    // backspace lets Y overwrite X, and the bell prints nothing. The cursor therefore ends at
    // column 1 of row 3.
    for (const char* p = "Hi\r\nX\x08Y\x07"; *p; p++) bios::teletype(uint8_t(*p));
    EXPECT_EQ(text(2).substr(5, 2), "Hi");
    EXPECT_EQ(text(3).substr(0, 2), "Y ");
    EXPECT_EQ(m().cursorCell(), 3 * 80 + 1);
    EXPECT_EQ(m().tones.size(), 1u) << "the bell";

    // Zero lines means blank the whole window. The corners are row 1, column 10 and row 3, column
    // 12, both inclusive; the checks below look just inside and just outside them.
    bios::scrollUp(0, 0x1E, 1, 10, 3, 12);  // clear a window
    EXPECT_EQ(attr(10, 1), 0x1E);
    EXPECT_EQ(attr(12, 3), 0x1E);
    EXPECT_EQ(attr(13, 3), 0x07);
    EXPECT_EQ(attr(9, 2), 0x07);
    pc::pokeb(0xB800, 2 * (3 * 80), 'Z');
    // One line up over the full screen: the Z from row 3 moves to row 2, and the row freed at the
    // bottom takes attribute 70h.
    bios::scrollUp(1, 0x70, 0, 0, 24, 79);
    EXPECT_EQ(ch(0, 2), 'Z');
    EXPECT_EQ(attr(0, 24), 0x70);
}

// What a DOS program calls to change its text rows: the scan lines for the next
// mode set (VGA), the mode set, a ROM font with the rows recalculated.
TEST_F(MachineTest, TextRowsFollowTheModeSetAndTheRomFont) {
    using pc::sim::Display;
    // The registers of one INT 10h call; those not named here are passed as zero.
    struct Call {
        uint16_t ax;
        uint8_t bl;
    };
    struct Case {
        const char* what;
        Display display;
        std::vector<Call> calls;
        int rows;
        uint16_t height;
    };
    // AH=11h loads a ROM font and AH=12h with BL=30h picks the scan lines. The scan line choice
    // has to come before a mode set, since it takes effect there.
    const Call MODE3{0x0003, 0}, FONT8{0x1112, 0}, FONT14{0x1111, 0}, LINES350{0x1201, 0x30},
        LINES400{0x1202, 0x30};
    // The expected rows are scan lines divided by character height, rounded down: 400 / 8 = 50,
    // 350 / 8 = 43, 400 / 14 = 28. A height of 0 means the height is not checked.
    const Case cases[] = {
        {"VGA: mode 3", Display::VgaColor, {MODE3}, 25, 16},
        {"VGA: the 8x8 font", Display::VgaColor, {MODE3, FONT8}, 50, 8},
        {"VGA: 350 lines and the 8x8 font", Display::VgaColor, {LINES350, MODE3, FONT8}, 43, 8},
        {"VGA: 400 lines again", Display::VgaColor, {LINES350, MODE3, LINES400, MODE3}, 25, 16},
        {"VGA: the 8x14 font in 400 lines", Display::VgaColor, {MODE3, FONT14}, 28, 14},
        {"VGA mono: mode 7 and the 8x8 font", Display::VgaMono, {{0x0007, 0}, FONT8}, 50, 8},
        {"EGA: the 8x8 font", Display::Ega, {MODE3, FONT8}, 43, 8},
        {"EGA: no scan line choice", Display::Ega, {LINES350, MODE3, LINES400, MODE3, FONT8}, 43, 8},
        {"CGA: no fonts", Display::CgaNoEga, {MODE3, FONT8}, 25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boot([&](pc::sim::Config& cfg) {
            cfg.display = c.display;
            cfg.rows = 25;
        });
        // The X, the cursor away from home and blinking turned off below are traces that the mode
        // set has to remove; without them the later checks would pass on a freshly booted screen.
        pc::pokeb(0xB800, 0, 'X');
        bios::setCursorPos(0, 5, 2);
        pc::Regs blink = {};
        // BL is 0 here, which asks for bright backgrounds in place of blinking.
        blink.ax = 0x1003;
        pc::intr(0x10, blink);
        for (const Call& call : c.calls) {
            pc::Regs r = {};
            r.ax = call.ax;
            r.bl = call.bl;
            pc::intr(0x10, r);
        }
        EXPECT_EQ(m().rows(), c.rows);
        if (c.height) EXPECT_EQ(pc::peekw(0x40, 0x85), c.height);
        // The page size is rounded up to a multiple of 256 bytes: 25 rows take 4000 bytes and give
        // 4096, 43 rows take 6880 and give 6912.
        EXPECT_EQ(pc::peekw(0x40, 0x4C), (80 * c.rows * 2 + 0xFF) & ~0xFF) << "page size";
        EXPECT_EQ(m().cursorCell(), 0) << "home";
        // The X was written at B800h, which is not where the mono adapter's screen lies.
        if (c.display == Display::VgaColor) {
            EXPECT_EQ(ch(0, 0), ' ') << "cleared";
            EXPECT_TRUE(m().blinkEnabled()) << "the mode set turns blinking on again";
        }
    }
    // bit 7 of the mode keeps the screen
    boot();
    pc::pokeb(0xB800, 0, 'X');
    pc::Regs r = {};
    // Mode 3 with bit 7 set.
    r.ax = 0x0083;
    pc::intr(0x10, r);
    EXPECT_EQ(ch(0, 0), 'X');
}

TEST_F(MachineTest, CrtcAndAttributeControllerAsProgrammed) {
    // CRTC registers 0Eh and 0Fh are the high and low byte of the cursor cell: 01h and 02h make
    // 0102h, cell 258.
    pc::outb(0x3D4, 0x0E);
    pc::outb(0x3D5, 0x01);
    pc::outb(0x3D4, 0x0F);
    pc::outb(0x3D5, 0x02);
    EXPECT_EQ(m().cursorCell(), 0x0102);
    pc::outb(0x3B4, 0x0F);  // the mono port does nothing on a colour adapter
    pc::outb(0x3B5, 0x55);
    EXPECT_EQ(m().cursorCell(), 0x0102);

    // attribute controller: the status read resets the flip-flop to the index
    pc::outb(0x3C0, 0x10);  // leaves the flip-flop at "data"
    // Without this read the next write to 3C0h would be taken as data for register 10h instead of
    // as an index.
    pc::inb(0x3DA);
    pc::outb(0x3C0, 0x10);
    // Bit 3 of register 10h is the blink bit. Reading 3C1h does not move the flip-flop, so the
    // next write to 3C0h is data.
    EXPECT_EQ(pc::inb(0x3C1) & 0x08, 0x08);
    pc::outb(0x3C0, 0x04);  // blink off behind the BIOS's back
    pc::inb(0x3DA);
    // Index writes with bit 5 clear cut the palette off from the display; 20h connects it again.
    pc::outb(0x3C0, 0x20);
    EXPECT_FALSE(m().blinkEnabled());
    EXPECT_EQ(pc::peekb(0x40, 0x65) & 0x20, 0x20) << "the BIOS copy did not see it";

    // status port: both retrace bits change over a few hundred reads
    uint8_t seen = 0, first = pc::inb(0x3DA);
    // XOR with the first reading marks the bits that differ from it, and OR collects them, so a
    // bit that changed once stays set in seen.
    for (int i = 0; i < 512; i++) seen |= uint8_t(pc::inb(0x3DA) ^ first);
    EXPECT_EQ(seen & 0x09, 0x09);
}

TEST_F(MachineTest, HerculesTogglesBit7AndMdaDoesNot) {
    for (Display d : {Display::Hercules, Display::Mda}) {
        boot([&](Config& c) { c.display = d; });
        uint8_t first = pc::inb(0x3BA), diff = 0;
        // Collects changed bits as above; here bit 7 of the mono status port tells the two
        // adapters apart.
        for (int i = 0; i < 8192; i++) diff |= uint8_t(pc::inb(0x3BA) ^ first);
        EXPECT_EQ((diff & 0x80) != 0, d == Display::Hercules);
    }
}

TEST_F(MachineTest, SnowCgaCountsUnwaitedAccesses) {
    boot([](Config& c) { c.display = Display::CgaSnow; });
    // Waits for a retrace in progress to end and then for the next to begin, so the access that
    // follows has a fresh retrace ahead of it and not the tail of an old one.
    auto waitRetrace = [] {
        while (pc::inb(0x3DA) & 1) {
        }
        while (!(pc::inb(0x3DA) & 1)) {
        }
    };
    for (int i = 0; i < 100; i++) {
        waitRetrace();
        pc::pokew(0xB800, uint16_t(2 * i), 0x0741);
    }
    EXPECT_TRUE(m().retraceSynchronised());
    pc::pokew(0xB800, 0, 0x0741);       // plain
    // Each word of a block fill counts as an access of its own: 1 plain write + 10 words = 11.
    pc::farFillWords(0xB800, 0, 0x0720, 10);
    EXPECT_EQ(m().unsyncedVideoAccesses(), 11u);
    EXPECT_FALSE(m().retraceSynchronised());
    pc::pokew(0xB000, 0, 0);            // outside the CGA's memory
    EXPECT_EQ(m().unsyncedVideoAccesses(), 11u);
}

TEST_F(MachineTest, TimerTickCountAndReadsPerTick) {
    boot([](Config& c) { c.readsPerTick = 10; });
    int userTicks = 0;
    pc::setVector(0x1C, m().addNativeHandler([&](pc::Regs&) { userTicks++; }));
    m().tick(3);
    // the BIOS count went up by three
    uint32_t t = m().mem()[0x46C] | (m().mem()[0x46D] << 8);
    EXPECT_EQ(t, 3u);
    EXPECT_EQ(userTicks, 3);
    // a busy wait on the tick count ends by itself
    uint16_t start = pc::peekw(0x40, 0x6C);
    int reads = 0;
    while (pc::peekw(0x40, 0x6C) == start) reads++;
    EXPECT_LE(reads, 10);
    EXPECT_EQ(m().ticks(), 4u);

    // midnight
    pc::pokew(0x40, 0x6C, 0x00AF);
    pc::pokew(0x40, 0x6E, 0x0018);
    m().tick();
    uint32_t count;
    std::memcpy(&count, &m().mem()[0x46C], 4);   // all four bytes, without a counted read
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(pc::peekb(0x40, 0x70), 1);

    // ticks while interrupts are off are delivered at sti
    pc::cli();
    m().tick(2);
    EXPECT_EQ(userTicks, 5);
    pc::sti();
    EXPECT_EQ(userTicks, 7);
}

TEST_F(MachineTest, SpeakerTonesAreRecorded) {
    // B6h selects timer channel 2, low byte then high byte, square wave; the order of the two
    // writes to 42h follows from it.
    pc::outb(0x43, 0xB6);
    pc::outb(0x42, 0x97);
    pc::outb(0x42, 0x0A);
    // Bit 0 gates the timer channel and bit 1 lets its output through to the speaker. Setting both
    // starts a tone, clearing them ends it.
    pc::outb(0x61, uint8_t(pc::inb(0x61) | 3));
    m().tick(2);
    pc::outb(0x61, uint8_t(pc::inb(0x61) & ~3));
    ASSERT_EQ(m().tones.size(), 1u);
    EXPECT_EQ(m().tones[0].divisor, 0x0A97u);
    EXPECT_EQ(m().tones[0].endTick - m().tones[0].startTick, 2u);
    pc::outb(0x43, 0xB6);
    // A divisor of zero counts as 65536 in the timer chip, the lowest tone it can make.
    pc::outb(0x42, 0);
    pc::outb(0x42, 0);
    pc::outb(0x61, 3);
    EXPECT_EQ(m().tones.back().divisor, 65536u);
    EXPECT_EQ(m().tones.back().endTick, 0u) << "still sounding";
}

// Engine handler slots: handler 0 counts and passes on when asked to.
int slotCalls = 0;
// What the handler returns: true passes the interrupt on to the address given to setHandler, false
// ends it there.
bool slotChains = false;
bool countingHandler(pc::Regs& r) {
    slotCalls++;
    // Marks left in the registers, so that the chained handler and the caller can each be checked
    // for seeing them.
    r.bx = 0x1234;
    r.flags |= pc::FLAG_CF;
    return slotChains;
}

TEST_F(MachineTest, VectorDispatchHooksAndChaining) {
    slotCalls = 0;
    int nativeCalls = 0;
    pc::FarPtr prev = pc::getVector(0x60);
    EXPECT_EQ(m().mem()[(prev.seg << 4) + prev.off], 0xCF) << "unused vectors point at an IRET";
    pc::FarPtr other = m().addNativeHandler([&](pc::Regs& r) {
        nativeCalls++;
        EXPECT_EQ(r.bx, 0x1234) << "the chain sees the registers the hook left";
        EXPECT_FALSE(m().interruptsEnabled());
        r.ax = 0xBEEF;
    });
    EXPECT_EQ(other.seg, 0xF000);
    EXPECT_NE(m().mem()[(other.seg << 4) + other.off], 0xCF);
    // Slot 0 gets the handler together with the address it chains to; the vector itself changes
    // only with setVector below.
    pc::setHandler(0, countingHandler, other);
    pc::setVector(0x60, pc::handlerEntry(0));
    EXPECT_EQ(pc::handlerEntry(0).seg, pc::codeSegment());
    // The PSP takes 100h bytes, which is 10h paragraphs, and the code follows it.
    EXPECT_EQ(pc::codeSegment(), pc::pspSegment() + 0x10);

    pc::Regs r = {};
    // ZF is set beforehand to show that a flag the handler leaves alone comes back unchanged.
    r.flags = pc::FLAG_ZF;
    slotChains = false;
    pc::intr(0x60, r);
    EXPECT_EQ(slotCalls, 1);
    EXPECT_EQ(nativeCalls, 0);
    EXPECT_TRUE(r.flags & pc::FLAG_CF) << "status flags from the handler";
    EXPECT_TRUE(r.flags & pc::FLAG_ZF);
    EXPECT_TRUE(m().interruptsEnabled()) << "IRET restores IF";

    slotChains = true;
    pc::intr(0x60, r);
    EXPECT_EQ(nativeCalls, 1);
    EXPECT_EQ(r.ax, 0xBEEF);

    // another program's hook in front of the engine's, calling it first
    pc::FarPtr engine = pc::getVector(0x60);
    // The front hook calls the saved entry as a far call through callHandler. Going through the
    // vector again would reach this hook itself and never end.
    pc::setVector(0x60, m().addNativeHandler([&](pc::Regs& q) { pc::callHandler(engine, q); }));
    pc::intr(0x60, r);
    EXPECT_EQ(slotCalls, 3);

    // An address where no handler was registered must raise an error rather than be passed over.
    pc::setVector(0x61, pc::FarPtr{0x1234, 0x5000});
    EXPECT_THROW(pc::intr(0x61, r), std::logic_error);
    pc::setVector(0x61, pc::handlerEntry(5));
    EXPECT_THROW(pc::intr(0x61, r), std::logic_error) << "a slot without a handler";
}

TEST_F(MachineTest, MouseDriver) {
    pc::Regs r = {};
    // Function 15h reports in BX how many bytes the driver state needs; buf below has to be that
    // large.
    r.ax = 0x15;
    mouse::call(r);
    EXPECT_EQ(r.bx, 320);
    // A pattern rather than zeros, so that the reset visibly changes the state and the restore can
    // be told from it.
    for (size_t i = 0; i < m().mouseState.size(); i++) m().mouseState[i] = uint8_t(i * 7);
    auto appState = m().mouseState;
    uint8_t buf[320];
    r = {};
    // The sequence is save (16h) to ES:DX, reset (21h), restore (17h) from the same buffer.
    r.ax = 0x16;
    pc::pointTo(r, r.es, r.dx, buf);
    mouse::call(r);
    r = {};
    r.ax = 0x21;
    mouse::call(r);
    EXPECT_EQ(r.ax, 0xFFFF);
    // If the reset left the state as it was, the comparison after the restore would prove nothing.
    EXPECT_NE(m().mouseState, appState);
    r = {};
    r.ax = 0x17;
    pc::pointTo(r, r.es, r.dx, buf);
    mouse::call(r);
    EXPECT_EQ(m().mouseState, appState);

    m().addMouseMotion(30, -5);
    m().setMouseButtons(1);
    r = {};
    r.ax = 0x0B;
    mouse::call(r);
    // The counts are signed 16-bit values in unsigned registers, hence the casts: -5 arrives as
    // FFFBh.
    EXPECT_EQ(int16_t(r.cx), 30);
    EXPECT_EQ(int16_t(r.dx), -5);
    mouse::call(r = {0x0B});
    EXPECT_EQ(r.cx, 0) << "motion is cleared by the read";
    r = {};
    r.ax = 0x03;
    mouse::call(r);
    EXPECT_EQ(r.bx, 1);
    r = {};
    r.ax = 0x0C;
    r.cx = 0x20;
    r.es = 0x1234;
    r.dx = 0x10;
    mouse::call(r);
    ASSERT_EQ(m().mouseHandlers.size(), 1u);
    EXPECT_EQ(m().mouseHandlers[0].mask, 0x20);
    // FarPtr lists the offset first, so ES:DX = 1234h:0010h is written {0x10, 0x1234}.
    EXPECT_EQ(m().mouseHandlers[0].handler, (pc::FarPtr{0x10, 0x1234}));

    boot([](Config& c) { c.mouse = false; });
    EXPECT_EQ(pc::getVector(0x33), (pc::FarPtr{0, 0}));
    boot([](Config& c) {
        // A PC without a driver can show it in two ways: a null vector, as in the boot before, or
        // one that points at a bare IRET.
        c.mouse = false;
        c.mouseVectorIret = true;
    });
    pc::FarPtr v = pc::getVector(0x33);
    EXPECT_EQ(m().mem()[(v.seg << 4) + v.off], 0xCF);
}

TEST_F(MachineTest, PrinterBiosPrintsOnlyWhenReady) {
    // every status a function returns at once; only 90h takes the character
    const uint8_t statuses[] = {0x90, 0x08, 0x10, 0x28, 0xD0, 0x18, 0x00};
    for (uint8_t st : statuses) {
        SCOPED_TRACE(st);
        boot([&](Config& c) { c.printerStatus = st; });
        EXPECT_EQ(bios::printerStatus(0), st);
        EXPECT_EQ(bios::printChar(0, 'A'), st);
        // DX stays 0, which is the first printer.
        pc::Regs r{};
        r.ax = 0x0100;  // initialise
        pc::intr(0x17, r);
        EXPECT_EQ(r.ah, st);
        // D0h contains the bits of 90h and still prints nothing, so the whole byte has to match.
        EXPECT_EQ(m().printed, st == 0x90 ? std::vector<uint8_t>{'A'} : std::vector<uint8_t>{});
    }
    // a status set while the engine runs holds from the next call on
    boot();
    bios::printChar(0, 'x');
    m().setPrinterStatus(0x10);
    EXPECT_EQ(bios::printChar(0, 'y'), 0x10);
    m().setPrinterStatus(0x90);
    EXPECT_EQ(bios::printChar(0, 'z'), 0x90);
    EXPECT_EQ(m().printed, (std::vector<uint8_t>{'x', 'z'}));
    EXPECT_NE(bios::printChar(1, 'q'), 0x90);  // LPT2 is not there
    EXPECT_EQ(m().printed.size(), 2u);
}

TEST_F(MachineTest, DosPrinterDeviceIsNotTheConsole) {
    dos::write(1, "out", 3);
    dos::write(2, "err", 3);
    EXPECT_TRUE(m().printed.empty());
    EXPECT_EQ(m().consoleOutput, "outerr");
    dos::write(4, "prn", 3);  // the PRN handle
    EXPECT_EQ(m().printed, (std::vector<uint8_t>{'p', 'r', 'n'}));
    EXPECT_EQ(m().consoleOutput, "outerr");
}

}  // namespace

// A front end may wait for input at an idle call only when the engine does nothing
// but poll; a busy engine between its polls must not be slowed down.
TEST_F(MachineTest, IdleMayBlockOnlyWhileTheEngineJustPolls) {
    std::vector<bool> seen;
    // Takes one sample for each idle call, so seen[i] belongs to poll number i.
    m().idle = [&] { seen.push_back(m().idleMayBlock); };
    pc::Regs r = {};
    auto poll = [&] {
        r = {};
        // INT 16h function 01h looks for a key without waiting, as a polling loop does.
        r.ah = 0x01;
        pc::intr(0x16, r);
    };
    poll();  // the first poll after the machine started
    poll();  // nothing in between: an idle loop
    r = {};
    r.ah = 0x30;
    pc::intr(0x21, r);  // work between polls
    poll();
    poll();
    // Four samples for four polls: the INT 21h call added none. The indexes below depend on this
    // count, hence ASSERT.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[1]);
    EXPECT_FALSE(seen[2]);
    EXPECT_TRUE(seen[3]);
}
