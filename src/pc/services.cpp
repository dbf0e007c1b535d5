/*
 * Wraps DOS, BIOS and mouse driver interrupts as plain functions. A wrapper starts from a zeroed
 * register block with DS and ES at the program's data segment, puts the function number and
 * arguments in, calls pc::intr and picks the result out of the returned registers. The handle and
 * find services go through fileCall, which leaves its outcome in lastDosError; the other calls
 * don't touch that variable.
 */
#include "pc/services.h"

uint16_t lastDosError;

namespace {

pc::Regs blank() {
    pc::Regs r = {};
    r.ds = pc::dataSegment();
    r.es = r.ds;
    return r;
}

// AH is the function, AL its subfunction or argument; callers with a byte for AL OR it in, so open
// with mode 40h sends AX=3D40h.
pc::Regs dosCall(uint16_t ax) {
    pc::Regs r = blank();
    r.ax = ax;
    return r;
}

// Runs a file service: clears lastDosError, records AX on failure.
bool fileCall(pc::Regs& r) {
    lastDosError = 0;
    pc::intr(0x21, r);
    if (r.flags & pc::FLAG_CF) {
        lastDosError = r.ax;
        return false;
    }
    return true;
}

}  // namespace

namespace dos {

LV_STARTUP_ONLY uint16_t version() {
    pc::Regs r = dosCall(0x3000);
    pc::intr(0x21, r);
    return r.ax;
}

LV_STARTUP_ONLY void setBreakCheck(uint8_t on) {
    pc::Regs r = dosCall(0x3301);
    r.dl = on;
    pc::intr(0x21, r);
}

LV_STARTUP_ONLY pc::FarPtr indosFlagAddress() {
    pc::Regs r = dosCall(0x3400);
    pc::intr(0x21, r);
    return pc::FarPtr{r.bx, r.es};
}

LV_STARTUP_ONLY bool resizeBlock(uint16_t seg, uint16_t paragraphs, uint16_t* largest) {
    pc::Regs r = dosCall(0x4A00);
    r.es = seg;
    r.bx = paragraphs;
    pc::intr(0x21, r);
    if (r.flags & pc::FLAG_CF) {
        // DOS gives in BX the largest size the block could have, in paragraphs; `largest` may be
        // null.
        if (largest) *largest = r.bx;
        return false;
    }
    return true;
}

bool freeBlock(uint16_t seg) {
    pc::Regs r = dosCall(0x4900);
    r.es = seg;
    pc::intr(0x21, r);
    return !(r.flags & pc::FLAG_CF);
}

LV_STARTUP_ONLY pc::FarPtr listOfLists() {
    pc::Regs r = dosCall(0x5200);
    pc::intr(0x21, r);
    return pc::FarPtr{r.bx, r.es};
}

LV_STARTUP_ONLY void terminate(uint8_t code) {
    pc::Regs r = dosCall(0x4C00 | code);
    pc::intr(0x21, r);
    // The function is declared noreturn, so control must not run off its end even if the interrupt
    // comes back.
    for (;;) {
    }
}

void keepProcess(uint16_t paragraphs, uint8_t code) {
    pc::Regs r = dosCall(0x3100 | code);
    r.dx = paragraphs;
    pc::intr(0x21, r);
    for (;;) {
    }
}

uint16_t currentPsp() {
    pc::Regs r = dosCall(0x5100);
    pc::intr(0x21, r);
    return r.bx;
}

void setCurrentPsp(uint16_t seg) {
    pc::Regs r = dosCall(0x5000);
    r.bx = seg;
    pc::intr(0x21, r);
}

void releaseTimeSlice() {
    pc::Regs r = dosCall(0x1680);
    pc::intr(0x2F, r);
}

uint16_t open(const char* name, uint8_t mode) {
    pc::Regs r = dosCall(0x3D00 | mode);
    pc::pointTo(r, r.ds, r.dx, const_cast<char*>(name));
    return fileCall(r) ? r.ax : 0xFFFF;
}

uint16_t create(const char* name, uint16_t attributes) {
    pc::Regs r = dosCall(0x3C00);
    r.cx = attributes;
    pc::pointTo(r, r.ds, r.dx, const_cast<char*>(name));
    return fileCall(r) ? r.ax : 0xFFFF;
}

void close(uint16_t handle) {
    pc::Regs r = dosCall(0x3E00);
    r.bx = handle;
    // The result is dropped, but lastDosError is still overwritten: save the error of a failed
    // read or write before closing.
    fileCall(r);
}

uint16_t read(uint16_t handle, void* buf, uint16_t n) {
    pc::Regs r = dosCall(0x3F00);
    r.bx = handle;
    r.cx = n;
    pc::pointTo(r, r.ds, r.dx, buf);
    // 0 means end of file as well as failure; only lastDosError tells them apart.
    return fileCall(r) ? r.ax : 0;
}

uint16_t write(uint16_t handle, const void* buf, uint16_t n) {
    pc::Regs r = dosCall(0x4000);
    r.bx = handle;
    r.cx = n;
    pc::pointTo(r, r.ds, r.dx, const_cast<void*>(buf));
    // On a full disk DOS reports success with a short count, so compare the result with n. Writing
    // 0 bytes cuts or extends the file to the current position.
    return fileCall(r) ? r.ax : 0;
}

uint32_t seek(uint16_t handle, uint32_t offset, uint8_t whence) {
    pc::Regs r = dosCall(0x4200 | whence);
    r.bx = handle;
    // The offset travels as CX:DX and the new position comes back as DX:AX: 12345h goes out as
    // CX=1, DX=2345h.
    r.cx = uint16_t(offset >> 16);
    r.dx = uint16_t(offset);
    if (!fileCall(r)) return 0xFFFFFFFFu;
    return (uint32_t(r.dx) << 16) | r.ax;
}

uint32_t fileStamp(uint16_t handle) {
    pc::Regs r = dosCall(0x5700);
    r.bx = handle;
    if (!fileCall(r)) return 0;
    // With the date on top, a later stamp is the larger number.
    return (uint32_t(r.dx) << 16) | r.cx;
}

pc::FarPtr getDta() {
    pc::Regs r = dosCall(0x2F00);
    pc::intr(0x21, r);
    return pc::FarPtr{r.bx, r.es};
}

void setDta(void* dta) {
    pc::Regs r = dosCall(0x1A00);
    pc::pointTo(r, r.ds, r.dx, dta);
    pc::intr(0x21, r);
}

// Replaces the DS that dosCall set, so a DTA in another segment, such as one saved from getDta,
// can be put back.
void setDtaFar(pc::FarPtr dta) {
    pc::Regs r = dosCall(0x1A00);
    r.ds = dta.seg;
    r.dx = dta.off;
    pc::intr(0x21, r);
}

bool findFirst(const char* pattern, uint16_t attributes) {
    pc::Regs r = dosCall(0x4E00);
    r.cx = attributes;
    pc::pointTo(r, r.ds, r.dx, const_cast<char*>(pattern));
    return fileCall(r);
}

// Continues from the search state findFirst left in the DTA, so the same DTA must be current and
// unchanged. Running out of matches also returns false with lastDosError set.
bool findNext() {
    pc::Regs r = dosCall(0x4F00);
    return fileCall(r);
}

}  // namespace dos

namespace bios {

namespace {
// Only sets AX, so the keyboard and printer calls below use it too.
pc::Regs video(uint16_t ax) {
    pc::Regs r = blank();
    r.ax = ax;
    return r;
}
}  // namespace

void setVideoMode(uint8_t mode) {
    pc::Regs r = video(0x0000 | mode);
    pc::intr(0x10, r);
}

void setCursorShape(uint16_t shape) {
    pc::Regs r = video(0x0100);
    r.cx = shape;
    pc::intr(0x10, r);
}

void setCursorPos(uint8_t page, uint8_t col, uint8_t row) {
    pc::Regs r = video(0x0200);
    r.bh = page;
    r.dl = col;
    r.dh = row;
    pc::intr(0x10, r);
}

uint32_t getCursor(uint8_t page) {
    pc::Regs r = video(0x0300);
    r.bh = page;
    pc::intr(0x10, r);
    return (uint32_t(r.cx) << 16) | r.dx;
}

LV_STARTUP_ONLY
void scrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right) {
    // 0 lines blanks the whole window with attr; the corners are inclusive, so 0, 0, 24, 79 covers
    // an 80x25 screen.
    pc::Regs r = video(0x0600 | lines);
    r.bh = attr;
    r.ch = top;
    r.cl = left;
    r.dh = bottom;
    r.dl = right;
    pc::intr(0x10, r);
}

void teletype(uint8_t ch) {
    pc::Regs r = video(0x0E00 | ch);
    pc::intr(0x10, r);
}

LV_STARTUP_ONLY uint8_t videoMode() {
    pc::Regs r = video(0x0F00);
    pc::intr(0x10, r);
    return r.al;
}

void setBlinkBios(uint8_t on) {
    pc::Regs r = video(0x1003);
    r.bl = on;
    pc::intr(0x10, r);
}

void loadFont8x8() {
    pc::Regs r = video(0x1112);
    r.bl = 0x00;
    pc::intr(0x10, r);
}

void selectScanLines(uint8_t code) {
    pc::Regs r = video(0x1200 | code);
    r.bl = 0x30;
    pc::intr(0x10, r);
}

LV_STARTUP_ONLY uint16_t egaInfo() {
    pc::Regs r = video(0x1200);
    // A BIOS without this function leaves BX at FF10h, which tells the caller there is no EGA.
    r.bx = 0xFF10;
    pc::intr(0x10, r);
    return r.bx;
}

LV_STARTUP_ONLY bool displayCombination(uint8_t* active) {
    pc::Regs r = video(0x1A00);
    pc::intr(0x10, r);
    if (r.al != 0x1A) return false;
    *active = r.bl;
    return true;
}

bool keyWaiting(bool enhanced, uint16_t* key) {
    pc::Regs r = video(enhanced ? 0x1100 : 0x0100);
    r.flags = 0;
    pc::intr(0x16, r);
    // ZF means an empty buffer, and *key stays as it was. A key found is only peeked at; readKey
    // removes it.
    if (r.flags & pc::FLAG_ZF) return false;
    *key = r.ax;
    return true;
}

// Waits until a key comes. Use the same `enhanced` as for keyWaiting: function 00h discards keys
// such as F11 and would go on waiting.
uint16_t readKey(bool enhanced) {
    pc::Regs r = video(enhanced ? 0x1000 : 0x0000);
    pc::intr(0x16, r);
    return r.ax;
}

LV_STARTUP_ONLY bool storeKey(uint16_t key) {
    pc::Regs r = video(0x0500);
    r.cx = key;
    pc::intr(0x16, r);
    return r.al == 0;
}

uint16_t shiftFlags() {
    pc::Regs r = video(0x1200);
    pc::intr(0x16, r);
    return r.ax;
}

uint8_t printerStatus(uint16_t port) {
    pc::Regs r = video(0x0200);
    r.dx = port;
    pc::intr(0x17, r);
    return r.ah;
}

uint8_t printChar(uint16_t port, uint8_t ch) {
    pc::Regs r = video(0x0000 | ch);
    r.dx = port;
    pc::intr(0x17, r);
    return r.ah;
}

}  // namespace bios

namespace mouse {

// The driver gets a fresh block, so it sees the program's data segment in DS whatever the caller's
// block holds, and the caller's DS, SI, DI and flags stay unchanged.
void call(pc::Regs& r) {
    pc::Regs c = blank();
    c.ax = r.ax;
    c.bx = r.bx;
    c.cx = r.cx;
    c.dx = r.dx;
    c.es = r.es;
    c.di = r.di;
    c.si = r.si;
    c.buf = r.buf;
    pc::intr(0x33, c);
    r.ax = c.ax;
    r.bx = c.bx;
    r.cx = c.cx;
    r.dx = c.dx;
    r.es = c.es;
}

}  // namespace mouse
