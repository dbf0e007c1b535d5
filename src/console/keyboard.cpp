// Keys through the BIOS, Key Stuffing, the mouse as keys, the speaker and the
// Delay Loop.
#include "console/keyboard.h"

#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/services.h"

namespace keyboard {

State state;

// Also clears the mouse buffer pointer and loopsPerMs; until they are set again takeMouse() does
// nothing and delay() returns at once.
LV_STARTUP_ONLY void resetState() {
    state = {};
    state.mouseSensitivity = 12;
}

// ---- keys -----------------------------------------------------------------------

uint16_t keyAvailable() {
    // Refreshed on every poll, so the shift state is current even while waitKey() spins.
    state.flags = pc::peekw(bda::SEG, BDA(kbdFlags));
    uint16_t key;
    if (!bios::keyWaiting(state.enhanced, &key)) return 0;
    // The key stays in the buffer. A waiting key whose code is 0 is reported as 0xFFFF, since 0
    // means no key.
    return key ? key : 0xFFFF;
}

uint16_t waitKey() {
    while (!keyAvailable()) {
    }
    return bios::readKey(state.enhanced);
}

uint16_t getKey() {
    for (;;) {
        // The hot key goes before keyboard and mouse and is not cleared here, so repeated calls
        // return it until someone resets it.
        if (state.pendingHotKey) return state.pendingHotKey;
        if (keyAvailable()) {
            uint16_t key = waitKey();
            // Grey Up arrives as 48E0h and becomes 4800h, equal to KEY_UP; the keypad's Enter,
            // E00Dh, has another low byte and passes unchanged.
            if ((key & 0xFF) == 0xE0) key &= 0xFF00;   // grey keys of enhanced keyboards
            return key;
        }
        if (state.mouseInUse && state.mouseStateBuffer) {
            uint16_t key = mouseKey();
            if (key) return key;
        }
    }
}

uint16_t getFieldKey(int16_t*) {
    uint16_t key = getKey();
    if (state.pendingHotKey) {   // swallowed inside a text field
        // Without this reset the next getKey() would return the same hot key at once.
        state.pendingHotKey = 0;
        return 0;
    }
    return key;
}

// ---- the BIOS keyboard buffer ------------------------------------------------------

namespace {

// The slot after this one, wrapping at the buffer's end.
uint16_t nextSlot(uint16_t slot) {
    slot = uint16_t(slot + 2);
    // The end offset is one past the last slot: in the standard buffer 3Ch is followed by 3Eh,
    // which wraps to 1Eh.
    return slot >= pc::peekw(bda::SEG, BDA(kbdEnd)) ? pc::peekw(bda::SEG, BDA(kbdStart)) : slot;
}

}  // namespace

uint16_t bufferHead() { return pc::peekw(bda::SEG, BDA(kbdHead)); }
uint16_t bufferTail() { return pc::peekw(bda::SEG, BDA(kbdTail)); }
bool keyInBuffer() { return bufferHead() != bufferTail(); }

uint8_t stuffKey(uint16_t key) {
    // With interrupts off the keyboard handler cannot store a key in the same slot between reading
    // the tail and moving it.
    uint16_t fl = pc::irqSave();
    uint16_t tail = bufferTail();
    uint16_t next = nextSlot(tail);
    // One slot always stays free, because a tail that caught up with the head would look like an
    // empty buffer; 16 slots hold 15 keys.
    uint8_t stored = next != bufferHead();
    if (stored) {
        pc::pokew(bda::SEG, tail, key);
        pc::pokew(bda::SEG, BDA(kbdTail), next);
    }
    pc::irqRestore(fl);
    return stored;
}

void holdKeys(HeldKeys& h) {
    h.count = 0;
    uint16_t flags = pc::irqSave();
    uint16_t head = bufferHead(), tail = bufferTail();
    while (head != tail && h.count < HELD_KEYS) {
        h.key[h.count++] = pc::peekw(bda::SEG, head);
        head = nextSlot(head);
    }
    // Moving the head is enough to remove the keys; any beyond HELD_KEYS stay waiting.
    pc::pokew(bda::SEG, BDA(kbdHead), head);
    pc::irqRestore(flags);
}

void giveBackKeys(const HeldKeys& h) {
    // Interrupts are off only within each stuffKey(), so a key typed meanwhile can land between
    // two of these.
    for (uint8_t i = 0; i < h.count; ++i) stuffKey(h.key[i]);
}

LV_STARTUP_ONLY void repairBuffer() {
    uint16_t flags = pc::irqSave();
    uint16_t tail = bufferTail();
    if (tail < pc::peekw(bda::SEG, BDA(kbdStart)) || tail >= pc::peekw(bda::SEG, BDA(kbdEnd))) {
        pc::pokew(bda::SEG, BDA(kbdStart), BDA(kbdBuffer));
        pc::pokew(bda::SEG, BDA(kbdHead), BDA(kbdBuffer));
        pc::pokew(bda::SEG, BDA(kbdTail), BDA(kbdBuffer));
        // The floppy field begins right behind the 16 words, 1Eh + 32 = 3Eh, and so serves as the
        // end offset.
        pc::pokew(bda::SEG, BDA(kbdEnd), BDA(floppy));
    }
    pc::irqRestore(flags);
}

// ---- mouse ----------------------------------------------------------------------

namespace {

// The do-nothing event handler: a far return in the engine's data.
const uint8_t farReturn = 0xCB;

void mouseCall(pc::Regs& r) { mouse::call(r); }

void pointAtBuffer(pc::Regs& r) { pc::pointTo(r, r.es, r.dx, state.mouseStateBuffer); }

uint16_t buttonsNow() {
    pc::Regs r = {};
    r.ax = 0x0003;
    mouseCall(r);
    return r.bx;
}

}  // namespace

void takeMouse() {
    if (!state.mouseStateBuffer) return;
    state.mouseInUse = 1;
    pc::Regs r = {};
    // Function 16h saves the driver's state for giveBackMouse() to restore, so it has to run
    // before the calls below change anything.
    r.ax = 0x0016;
    r.bx = state.mouseStateSize;
    pointAtBuffer(r);
    mouseCall(r);
    static const uint8_t masks[] = {0x20, 0x40, 0x80, 0x00};
    for (uint8_t i = 0; i < 4; ++i) {
        r = {};
        r.ax = i < 3 ? 0x000C : 0x0018;
        r.cx = masks[i];
        r.es = pc::dataSegment();
        r.dx = uint16_t(reinterpret_cast<uintptr_t>(&farReturn));
        mouseCall(r);
    }
    r = {};
    r.ax = 0x0021;
    mouseCall(r);
    state.accX = state.accY = 0;
}

void giveBackMouse() {
    if (!state.mouseInUse || !state.mouseStateBuffer) return;
    pc::Regs r = {};
    r.ax = 0x0017;
    r.bx = state.mouseStateSize;
    pointAtBuffer(r);
    mouseCall(r);
}

uint16_t mouseKey() {
    pc::Regs r = {};
    r.ax = 0x000B;
    mouseCall(r);
    // The driver returns the motion since the last call as signed 16-bit counts, so they are
    // sign-extended before adding.
    int32_t dx = int16_t(r.cx), dy = int16_t(r.dx);
    // horizontal motion counts only when it is more than four times the vertical
    if (4 * (dy < 0 ? -dy : dy) >= (dx < 0 ? -dx : dx))
        dx = 0;
    else
        dy = 0;
    int32_t s = state.mouseSensitivity ? state.mouseSensitivity : 12;
    int32_t x = state.accX + dx, y = state.accY + dy;
    uint16_t buttons = buttonsNow();

    uint16_t key = 0;
    // With s = 12 a sideways key needs more than 96 counts: 100 gives Right and leaves 4 for the
    // next poll.
    if (x > 8 * s) {
        key = KEY_RIGHT;
        x %= s;
    } else if (x < -8 * s) {
        key = KEY_LEFT;
        x %= s;
    }
    // Vertical motion needs only s counts and wins over a sideways key: with s = 12, 15 gives Down
    // and keeps 3.
    if (y > s) {
        key = KEY_DOWN;
        y = (y - s) % (4 * s);
        x = 0;
    } else if (y < -s) {
        key = KEY_UP;
        y = (y + s) % (4 * s);
        x = 0;
    }
    state.accX = int16_t(x);
    state.accY = int16_t(y);

    // A press from no buttons is only recorded and leaves a motion key in place. Going from 1 to 0
    // gives Enter, from 2 to 0 Esc, and either replaces the motion key.
    uint16_t prev = state.prevButtons;
    if (buttons == prev) return key;
    // buttons act on release; both main buttons down gives F10 at once
    if (prev & 3) {
        if ((buttonsNow() & 3) == 3) {
            state.prevButtons = 0;
            return KEY_F10;
        }
        key = (prev & 1) ? KEY_ENTER : KEY_ESC;
    } else if (prev & 4) {
        key = KEY_F1;
    }
    state.prevButtons = buttons;
    return key;
}

// ---- speaker and timing ------------------------------------------------------------

void tone(uint16_t hz) {
    // Below 19 Hz the quotient would not fit 16 bits (1193181 / 18 = 66287). The timer takes 0 as
    // 65536, its lowest tone, and hz 0 never reaches the division.
    uint16_t divisor = hz < 19 ? 0 : uint16_t(1193181UL / hz);
    // The divisor goes out as two bytes to one port, so nothing may write to the timer in between.
    uint16_t fl = pc::irqSave();
    pc::outb(0x43, 0xB6);
    pc::outb(0x42, uint8_t(divisor));
    pc::outb(0x42, uint8_t(divisor >> 8));
    pc::irqRestore(fl);
    // Bits 0 and 1 connect the timer to the speaker; the port's other bits are kept.
    pc::outb(0x61, uint8_t(pc::inb(0x61) | 3));
}

void silence() { pc::outb(0x61, uint8_t(pc::inb(0x61) & ~3)); }

void beep(uint16_t hz, uint16_t ms) {
    tone(hz);
    delay(ms);
    silence();
}

void standardBeep() { beep(440, 50); }

void delay(uint16_t ms) {
    // The value read is unused; the read is the work that takes the time, so changing it means
    // calibrating loopsPerMs anew.
    for (; ms; --ms)
        for (uint16_t n = state.loopsPerMs; n; --n) bda::peekLow(BDA(ticks));
}

}  // namespace keyboard
