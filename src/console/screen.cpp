// Display detection, the Screen Model and the drawing primitives. Snow adapters
// (IBM CGA in a PC/XT) take the synchronised path, chosen by one test of the snow
// flag per primitive; the plain path uses block moves and fills only.
#include "console/screen.h"

#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/services.h"

namespace screen {

// Shared by the whole file: the primitives take their place, attribute and video segment from it,
// detectDisplay() settles the adapter fields and refreshModel() derives the sizes. Code that
// changes outCol, outRow or attr changes where and how the next primitive draws.
Model model;
Attributes active;
// 80 columns x 50 rows x 2 bytes per cell = 8000 bytes, the largest transfer screenTransfer()
// makes.
uint8_t savedScreen[SAVED_SCREEN_BYTES];
uint8_t backdrop[BACKDROP_BYTES];
uint16_t windowTop;

// Each row follows the order of the BOX_ enum below: four corners clockwise from top left, then
// top, bottom, left and right sides. Reordering one without the other draws the wrong pieces.
const uint8_t boxChars[6][8] = {
    {0xDA, 0xBF, 0xD9, 0xC0, 0xC4, 0xC4, 0xB3, 0xB3},  // single line
    {0xC9, 0xBB, 0xBC, 0xC8, 0xCD, 0xCD, 0xBA, 0xBA},  // double line
    {0xDC, 0xDC, 0xDF, 0xDF, 0xDC, 0xDF, 0xDB, 0xDB},  // half-block frame
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDF, 0xDC, 0xDB, 0xDB},  // block corners
    {0xDC, 0xDC, 0xDB, 0xDB, 0xDC, 0xDC, 0xDB, 0xDB},  // block, lower top
    {0xDB, 0xDB, 0xDF, 0xDF, 0xDF, 0xDF, 0xDB, 0xDB},  // block, upper bottom
};

namespace {

enum { BOX_TL, BOX_TR, BOX_BR, BOX_BL, BOX_TOP, BOX_BOTTOM, BOX_LEFT, BOX_RIGHT };

constexpr uint16_t ATTR_INDEX = 0x3C0, ATTR_READ = 0x3C1;

// Byte offset of a cell within the active page, two bytes per cell. On 80 columns, column 10 of
// row 2 gives (160 + 10) * 2 = 340.
inline uint16_t cellOffset(uint16_t col, uint16_t row) {
    return uint16_t((row * model.columns + col) * 2);
}
inline uint16_t outOffset() { return cellOffset(model.outCol, model.outRow); }
// The character goes in the low byte and the attribute in the high one, so that a word write puts
// them in video memory order.
inline uint16_t cellOf(uint8_t ch) { return uint16_t(ch | (model.attr << 8)); }

// Snow path: waits for the start of a horizontal retrace with interrupts off; the
// caller makes one access and hands the flags back to endAccess().
uint16_t beginAccess() {
    // Interrupts stay off until endAccess(): a handler running in between could use up the short
    // retrace, and the access would land in the visible part of the line.
    uint16_t fl = pc::irqSave();
    uint16_t port = model.statusPort;
    // Bit 0 set means a retrace is already under way. It is left to run out first, since too
    // little of it may remain; the second loop then catches the very start of the next one.
    while (pc::inb(port) & 1) {
    }
    while (!(pc::inb(port) & 1)) {
    }
    return fl;
}
inline void endAccess(uint16_t fl) { pc::irqRestore(fl); }

void syncPoke(uint16_t off, uint16_t cell) {
    uint16_t fl = beginAccess();
    pc::pokew(model.videoSegment, off, cell);
    endAccess(fl);
}
uint16_t syncPeek(uint16_t off) {
    uint16_t fl = beginAccess();
    uint16_t v = pc::peekw(model.videoSegment, off);
    endAccess(fl);
    return v;
}

// n cells of one value from byte offset off
void fillCells(uint16_t off, uint16_t cell, uint16_t n) {
    // A count of zero writes nothing on either path. The Output Position is not touched here; the
    // callers advance it.
    if (!model.snow) {
        pc::farFillWords(model.videoSegment, off, cell, n);
        return;
    }
    for (; n; --n, off += 2) syncPoke(off, cell);
}

// n characters with the Current Attribute
void putText(uint16_t off, const uint8_t* s, uint16_t n) {
    uint16_t hi = uint16_t(model.attr << 8);
    if (!model.snow) {
        for (; n; --n, off += 2) pc::pokew(model.videoSegment, off, uint16_t(*s++ | hi));
        return;
    }
    for (; n; --n, off += 2) syncPoke(off, uint16_t(*s++ | hi));
}

void fillAttr(uint16_t off, uint8_t a, uint16_t n) {
    // Steps from the character byte to the attribute byte of the first cell; moving on by two then
    // leaves every character as it is.
    ++off;
    if (!model.snow) {
        for (; n; --n, off += 2) pc::pokeb(model.videoSegment, off, a);
        return;
    }
    for (; n; --n, off += 2) {
        uint16_t fl = beginAccess();
        pc::pokeb(model.videoSegment, off, a);
        endAccess(fl);
    }
}

void writeCells(uint16_t off, const uint8_t* buf, uint16_t n) {
    if (!model.snow) {
        // The far block calls count bytes, hence n * 2, while n itself counts cells.
        pc::farWrite(model.videoSegment, off, buf, uint16_t(n * 2));
        return;
    }
    for (; n; --n, off += 2, buf += 2) syncPoke(off, uint16_t(buf[0] | (buf[1] << 8)));
}

void readCells(uint8_t* buf, uint16_t off, uint16_t n) {
    if (!model.snow) {
        pc::farRead(buf, model.videoSegment, off, uint16_t(n * 2));
        return;
    }
    for (; n; --n, off += 2, buf += 2) {
        uint16_t v = syncPeek(off);
        buf[0] = uint8_t(v);
        buf[1] = uint8_t(v >> 8);
    }
}

// Block transfer of a width x height rectangle at the Output Position.
void blockTransfer(uint16_t width, uint16_t height, uint8_t* buf, bool toScreen) {
    // Rows lie in buf without gaps, width * 2 bytes each, while the screen side advances by a full
    // row. A buffer therefore has to be restored with the same width it was saved with.
    uint16_t off = outOffset();
    for (; height; --height, off += model.rowBytes, buf += width * 2) {
        if (toScreen)
            writeCells(off, buf, width);
        else
            readCells(buf, off, width);
    }
}

// The high byte of style picks the source: 1 a row of boxChars, 2 the caller's table, anything
// else the low byte itself for all eight pieces. So 0101h is the double line and 0023h draws the
// box in '#'. A null custom table also ends up with the low byte.
void boxStyle(uint16_t style, const uint8_t* custom, uint8_t out[8]) {
    uint8_t low = uint8_t(style);
    const uint8_t* table = nullptr;
    if ((style >> 8) == 1)
        table = boxChars[low < 6 ? low : 0];   // out-of-range styles fall back to single
    else if ((style >> 8) == 2)
        table = custom;
    for (int i = 0; i < 8; ++i) out[i] = table ? table[i] : low;
}

}  // namespace

LV_STARTUP_ONLY void resetState() {
    model = {};
    // A colour 80 x 25 screen until Detect Display runs, so drawing before it
    // lands in video memory rather than in the vector table.
    model.videoMode = 3;
    model.adapterType = ADAPTER_VGA;
    model.colorDisplay = 1;
    model.videoBase = model.videoSegment = 0xB800;
    model.statusPort = 0x3DA;
    model.rows = 25;
    model.columns = 80;
    model.cells = 2000;
    model.bytes = 4000;
    model.rowBytes = 160;
    model.lineCursor = 0x0607;
    model.blockCursor = 0x0007;
    model.attr = 0x07;
    // One below zero, so that the first saveCursor() counts up to 0 and stores the cursor.
    model.cursorSaveDepth = -1;
}

LV_STARTUP_ONLY void resetAttributes() { active = Attributes{0x1F, 0x4F, 0x1E, 0x1D, 0x3F}; }

// ---- detection ------------------------------------------------------------------

namespace {

// Hercules cards toggle bit 7 of the status port (vertical retrace); an MDA never
// does. Bounded by 8192 reads and 3 timer ticks.
LV_STARTUP_ONLY bool herculesPresent() {
    uint16_t port = model.statusPort;
    uint8_t first = pc::inb(port) & 0x80;
    uint16_t start = bda::peekLow(BDA(ticks));
    for (uint16_t i = 0; i < 8192; ++i) {
        if ((pc::inb(port) & 0x80) != first) return true;
        // The unsigned 16-bit difference stays right when the low tick word wraps: from FFFFh to
        // 0001h is 2 ticks.
        if (uint16_t(bda::peekLow(BDA(ticks)) - start) >= 3) break;
    }
    return false;
}

LV_STARTUP_ONLY void detectMono() {
    model.videoBase = 0xB000;
    model.lineCursor = 0x0B0C;
    model.blockCursor = 0x000C;
    model.adapterType = ADAPTER_MDA;
    uint8_t code;
    if (bios::displayCombination(&code) && code >= 5) {
        // The codes are tested from the top down: 9 and up MCGA, 7 and 8 VGA, 5 and 6 EGA.
        // colorDisplay keeps the 0 that detectDisplay() put there.
        model.adapterType = code >= 9 ? ADAPTER_MCGA : code >= 7 ? ADAPTER_VGA : ADAPTER_EGA;
        return;
    }
    // Reached only when the BIOS gave no code of 5 or more, which leaves MDA and Hercules to tell
    // apart by the status port.
    if (herculesPresent()) model.adapterType = ADAPTER_HERCULES;
}

LV_STARTUP_ONLY void detectEgaClass() {
    model.adapterType = ADAPTER_EGA;
    model.colorDisplay = 1;
    uint8_t code;
    // Without a display combination code the EGA colour defaults set above stand.
    if (!bios::displayCombination(&code)) return;
    if (code == 1) {   // MDA is the active display
        model.adapterType = ADAPTER_MDA;
        model.colorDisplay = 0;
        model.videoBase = 0xB000;
        return;
    }
    if (code & 1) model.colorDisplay = 0;
    // The two increments rely on EGA, VGA and MCGA being consecutive in the enum: code 8 adds one
    // and gives VGA, code 0Ch adds two and gives MCGA.
    if (code >= 5) ++model.adapterType;
    if (code >= 9) ++model.adapterType;
}

LV_STARTUP_ONLY void detectColor() {
    model.lineCursor = 0x0607;
    model.blockCursor = 0x0007;
    model.videoBase = 0xB800;
    // Any other answer than FF10h is taken as an EGA or later BIOS; the rest of the function sorts
    // out the CGA machines.
    if (bios::egaInfo() != 0xFF10) {
        detectEgaClass();
        return;
    }
    model.adapterType = ADAPTER_CGA;
    // Machines whose ROM carries "CO" here drive a monochrome panel from a CGA.
    if (pc::peekb(0xF000, 0xFFEA) == 'C' && pc::peekb(0xF000, 0xFFEB) == 'O') return;
    // The machine byte of the ROM. Values not tested below, such as FCh, stay a colour CGA without
    // snow handling.
    uint8_t machine = pc::peekb(0xF000, 0xFFFE);
    if (machine == 0xFA) {
        detectEgaClass();
        return;
    }
    model.colorDisplay = 1;
    if (machine == 0xFB || machine == 0xFE || machine == 0xFF) {   // PC, XT
        model.adapterType = ADAPTER_CGA_SNOW;
        model.snow = 1;
    }
}

}  // namespace

LV_STARTUP_ONLY void detectDisplay() {
    model.videoMode = bios::videoMode();
    // Cleared first because the detection functions mostly just set these two; several of their
    // paths return without touching them.
    model.snow = 0;
    model.colorDisplay = 0;
    if (model.videoMode == 7) {
        uint16_t shape = uint16_t(bios::getCursor(0) >> 16);
        uint8_t startLine = uint8_t(shape >> 8), endLine = uint8_t(shape);
        if (shape == 0 || startLine >= 0x0F || endLine >= 0x0F || shape == 0x0607)
            bios::setCursorShape(0x0B0C);
    }
    // The BIOS keeps the CRT controller's index port: 3D4h + 6 = 3DAh, 3B4h + 6 = 3BAh. This must
    // come before detectMono(), whose Hercules test reads the port.
    model.statusPort = uint16_t(pc::peekw(bda::SEG, BDA(crtPort)) + 6);
    if (model.videoMode == 7)
        detectMono();
    else
        detectColor();
    // Comes after detection because the video segment is built from videoBase. The cursor it reads
    // then becomes the starting Output Position.
    refreshModel();
    setPos(model.appCursorCol, model.appCursorRow);
}

void refreshModel() {
    model.videoMode = pc::peekb(bda::SEG, BDA(videoMode));
    // The page start is in bytes and a segment counts 16 of them: page 1 at 4096 adds 100h, so
    // B800h becomes B900h. Cell offsets can then start from 0 on any page.
    model.videoSegment = uint16_t(model.videoBase + pc::peekw(bda::SEG, BDA(pageStart)) / 16);
    model.activePage = pc::peekb(bda::SEG, BDA(activePage));
    uint16_t cur = pc::peekw(bda::SEG, pc::element(BDA(cursorPos), model.activePage));
    model.appCursorCol = uint8_t(cur);
    model.appCursorRow = uint8_t(cur >> 8);
    uint8_t last = pc::peekb(bda::SEG, BDA(rowsMinusOne));
    // Old BIOSes do not keep this byte, so an implausible value counts as 24, that is 25 rows. A
    // stored 49 passes and gives 50.
    if (last < 8 || last >= 70) last = 24;
    model.rows = uint16_t(last + 1);
    model.columns = bda::peekLow(BDA(columns));
    model.cells = uint16_t(model.rows * model.columns);
    model.bytes = uint16_t(model.cells * 2);
    model.rowBytes = uint16_t(model.columns * 2);
}

// ---- primitives ----------------------------------------------------------------------

void writeText(const char* s, uint16_t n) {
    putText(outOffset(), reinterpret_cast<const uint8_t*>(s), n);
    // Only the column advances and nothing wraps it. Offsets are linear, so on 80 columns text
    // running past column 79 goes on at the start of the next row while outRow stays the same.
    model.outCol = uint16_t(model.outCol + n);
}

void writeString(const char* s) {
    uint16_t n = 0;
    while (s[n]) ++n;
    writeText(s, n);
}

void writeChar(uint8_t ch) {
    putText(outOffset(), &ch, 1);
    ++model.outCol;
}

void horizontalRun(uint8_t ch, uint16_t count) {
    fillCells(outOffset(), cellOf(ch), count);
    model.outCol = uint16_t(model.outCol + count);
}

void verticalRun(uint8_t ch, uint16_t count) {
    uint16_t off = outOffset(), cell = cellOf(ch);
    for (uint16_t i = count; i; --i, off += model.rowBytes) fillCells(off, cell, 1);
    // Leaves the Output Position in the same column, just below the run; drawBox() places its
    // bottom corners by this.
    model.outRow = uint16_t(model.outRow + count);
}

void attributeRun(uint16_t count) { fillAttr(outOffset(), model.attr, count); }

void fillRect(int16_t width, int16_t height, uint8_t ch) {
    // The sizes are signed so that an inverted rectangle from clearRect() arrives as zero or
    // negative and draws nothing. The Output Position stays at the top left corner.
    if (width <= 0 || height <= 0) return;
    uint16_t off = outOffset(), cell = cellOf(ch);
    for (; height; --height, off += model.rowBytes) fillCells(off, cell, uint16_t(width));
}

void clearRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
    uint16_t col = model.outCol, row = model.outRow;
    setPos(left, top);
    // Both edges are inclusive: columns 5 to 9 make a width of 5.
    fillRect(int16_t(right - left + 1), int16_t(bottom - top + 1), ' ');
    setPos(col, row);
}

void clearScreen() { fillCells(0, cellOf(' '), model.cells); }

void saveBlock(uint16_t width, uint16_t height, uint8_t* buf) {
    blockTransfer(width, height, buf, false);
}

void restoreBlock(uint16_t width, uint16_t height, const uint8_t* buf) {
    // The cast only fits the shared signature; with toScreen true the buffer is read, not written.
    blockTransfer(width, height, const_cast<uint8_t*>(buf), true);
}

uint16_t readCell(uint16_t offset) {
    if (model.snow) return syncPeek(offset);
    return pc::peekw(model.videoSegment, offset);
}

void putCell(uint16_t offset, uint16_t cell) {
    if (model.snow)
        syncPoke(offset, cell);
    else
        pc::pokew(model.videoSegment, offset, cell);
}

void copyCells(uint16_t dstOffset, uint16_t srcOffset, uint16_t count) {
    if (!model.snow) {
        pc::farMove(model.videoSegment, dstOffset, model.videoSegment, srcOffset,
                    uint16_t(count * 2));
        return;
    }
    // each cell waits for a retrace before the read and again before the write
    int16_t step = dstOffset <= srcOffset ? 2 : -2;
    // When the destination lies higher, copying starts at the last cell so that overlapping source
    // cells are read before they are overwritten. Three cells from offset 0 to 2 start with 4 to
    // 6. A zero count wraps these offsets, but the loop then never uses them.
    if (step < 0) {
        dstOffset = uint16_t(dstOffset + (count - 1) * 2);
        srcOffset = uint16_t(srcOffset + (count - 1) * 2);
    }
    for (; count; --count, dstOffset += step, srcOffset += step)
        syncPoke(dstOffset, syncPeek(srcOffset));
}

void drawBox(uint16_t width, uint16_t height, uint16_t style, const uint8_t* custom) {
    if (width < 2 || height < 2) return;
    uint8_t ch[8];
    boxStyle(style, custom, ch);
    uint16_t c = model.outCol, r = model.outRow;
    // Each piece relies on where the previous one left the Output Position. A box 10 x 4 at column
    // 5, row 3 has its top run in columns 6 to 13 and its right corner at 14; the left side covers
    // rows 4 and 5, which leaves the position on row 6 for the bottom corner.
    writeChar(ch[BOX_TL]);
    horizontalRun(ch[BOX_TOP], uint16_t(width - 2));
    writeChar(ch[BOX_TR]);
    setPos(c, uint16_t(r + 1));
    verticalRun(ch[BOX_LEFT], uint16_t(height - 2));
    writeChar(ch[BOX_BL]);
    horizontalRun(ch[BOX_BOTTOM], uint16_t(width - 2));
    setPos(uint16_t(c + width - 1), uint16_t(r + 1));
    verticalRun(ch[BOX_RIGHT], uint16_t(height - 2));
    writeChar(ch[BOX_BR]);
    setPos(c, r);
}

void openWindow(uint16_t row, uint16_t height, uint16_t col, uint16_t width, uint16_t style,
                uint8_t attr, uint8_t shadowFlag) {
    setPos(col, row);
    // The shadow comes first: the box then covers all of it but two columns on the right and one
    // row below. It also changes the Current Attribute, so attr has to be set after it.
    if (model.colorDisplay && shadowFlag)
        shadow(uint16_t(col + 1), uint16_t(row + 1), uint16_t(col + width + 1),
               uint16_t(row + height));
    model.attr = attr;
    drawBox(width, height, style, nullptr);
    clearRect(uint16_t(col + 1), uint16_t(row + 1), uint16_t(col + width - 2),
              uint16_t(row + height - 2));
}

void shadow(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
    // Set even when the rectangle turns out empty, so a caller must set its own attribute
    // afterwards.
    model.attr = 0x07;
    if (right < left || bottom < top) return;
    uint16_t off = cellOffset(left, top);
    for (uint16_t r = top; r <= bottom; ++r, off += model.rowBytes)
        fillAttr(off, 0x07, uint16_t(right - left + 1));
}

// ---- cursor ---------------------------------------------------------------------

void hideCursor() { bios::setCursorShape(0x2020); }

void moveCursor(uint16_t col, uint16_t row) {
    // The CRT controller counts cells, not bytes, hence the page start halved. Row 2, column 10 on
    // 80 columns with the page at 4096 gives 160 + 10 + 2048 = 08AAh: 08h goes to register 0Eh and
    // AAh to 0Fh.
    uint16_t cell = uint16_t(row * bda::peekLow(BDA(columns)) + col +
                             pc::peekw(bda::SEG, BDA(pageStart)) / 2);
    uint16_t index = uint16_t(model.statusPort - 6), data = uint16_t(model.statusPort - 5);
    // A handler that selected another register between an index write and its data write would
    // send the data astray.
    uint16_t fl = pc::irqSave();
    pc::outb(index, 0x0E);
    pc::outb(data, uint8_t(cell >> 8));
    // Keeps the BIOS's own record in step, since this move bypasses INT 10h and refreshModel()
    // reads the position from there.
    pc::pokew(bda::SEG, pc::element(BDA(cursorPos), model.activePage),
              uint16_t((row << 8) | (col & 0xFF)));
    pc::outb(index, 0x0F);
    pc::outb(data, uint8_t(cell));
    pc::irqRestore(fl);
}

void cursorToOutput() { moveCursor(model.outCol, model.outRow); }

void saveCursor() {
    // Calls nest, and only the outermost one stores: depth goes from -1 to 0 there, and inner
    // calls merely count up.
    if (++model.cursorSaveDepth != 0) return;
    uint32_t c = bios::getCursor(model.activePage);
    model.savedCursorShape = uint16_t(c >> 16);
    model.savedCursorPos = uint16_t(c);
}

void restoreCursor() {
    // Still inside an outer save. Only the call that brings the depth back to -1 goes on to
    // restore the cursor.
    if (--model.cursorSaveDepth >= 0) return;
    if (model.cursorSaveDepth < -1) {   // unmatched: nothing was kept
        model.cursorSaveDepth = -1;
        return;
    }
    bios::setCursorShape(model.savedCursorShape);
    bios::setCursorPos(model.activePage, uint8_t(model.savedCursorPos),
                       uint8_t(model.savedCursorPos >> 8));
}

// ---- blink ----------------------------------------------------------------------

uint8_t setBlink(uint8_t enable) {
    uint8_t previous = pc::peekb(bda::SEG, BDA(crtModeReg));
    uint8_t value = uint8_t((previous & ~0x20) | (enable ? 0x20 : 0));
    // These adapters have their mode register two below the status port, 3D8h or 3B8h. It cannot
    // be read back, so the previous state comes from the BIOS copy, which is updated along with
    // it.
    if (model.adapterType <= ADAPTER_CGA) {
        pc::pokeb(bda::SEG, BDA(crtModeReg), value);
        pc::outb(uint16_t(model.statusPort - 2), value);
    } else {
        // The copy at 40:65h belongs to the BIOS here: INT 10h AX=1003h keeps it
        // (IBM's) or leaves it alone (SeaBIOS keeps 00h there), and a value of
        // ours would stay behind.
        if (model.adapterType == ADAPTER_VGA) {
            // The BIOS copy may be stale: ask the attribute controller's mode
            // register, whose blink bit 3 lines up with bit 5 when shifted by two.
            uint16_t fl = pc::irqSave();
            // Reading the status port resets the attribute controller's flip-flop, so that the
            // next write to 3C0h is taken as an index and not as data.
            pc::inb(model.statusPort);
            pc::outb(ATTR_INDEX, 0x10);
            previous = uint8_t(pc::inb(ATTR_READ) << 2);
            pc::inb(model.statusPort);
            // Bit 5 of the index gives the palette back to the display; left clear by the 10h
            // above, it would keep the screen blank.
            pc::outb(ATTR_INDEX, 0x20);
            pc::irqRestore(fl);
        }
        bios::setBlinkBios(enable ? 1 : 0);
    }
    return previous & 0x20;
}

// ---- whole screen and backdrop ---------------------------------------------------

namespace {
void screenTransfer(bool toScreen) {
    uint16_t col = model.outCol, row = model.outRow;
    uint16_t rows = model.rows > 50 ? 50 : model.rows;   // the Saved Screen holds 50 rows
    setPos(0, 0);
    // Always 80 columns wide, which is what the buffer is sized for. Saving and restoring need the
    // same number of rows to match up.
    blockTransfer(80, rows, savedScreen, toScreen);
    setPos(col, row);
}

void backdropTransfer(bool toScreen) {
    uint16_t top = uint16_t(windowTop + 2);
    // Nothing to keep when the window leaves no row below it; this also keeps the subtraction that
    // follows from wrapping.
    if (top >= model.rows) return;
    uint16_t rows = uint16_t(model.rows - top);
    // 24 rows take 3840 of the 4000 bytes. With windowTop 0 on a 25-row screen, rows 2 to 24 are
    // moved, 23 in all. windowTop must not change between save and restore, or the rows come back
    // in another place.
    if (rows > 24) rows = 24;
    uint16_t col = model.outCol, row = model.outRow;
    setPos(0, top);
    blockTransfer(80, rows, backdrop, toScreen);
    setPos(col, row);
}
}  // namespace

void saveScreen() { screenTransfer(false); }
void restoreScreen() { screenTransfer(true); }
void saveBackdrop() { backdropTransfer(false); }
void restoreBackdrop() { backdropTransfer(true); }

}  // namespace screen
