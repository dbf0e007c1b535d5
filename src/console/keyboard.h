// Keys, the mouse as keys, the speaker and timing, and the one-line Line Editor.
#pragma once
#include <stdint.h>

namespace keyboard {

constexpr uint16_t KEY_ENTER = 0x1C0D, KEY_ESC = 0x011B, KEY_F1 = 0x3B00, KEY_F2 = 0x3C00,
                   KEY_F10 = 0x4400, KEY_UP = 0x4800, KEY_DOWN = 0x5000, KEY_LEFT = 0x4B00,
                   KEY_RIGHT = 0x4D00, KEY_PGUP = 0x4900, KEY_PGDN = 0x5100,
                   KEY_HOME = 0x4700, KEY_END = 0x4F00, KEY_INS = 0x5200, KEY_DEL = 0x5300,
                   KEY_TAB = 0x0F09, KEY_SHIFT_TAB = 0x0F00, KEY_BACKSPACE = 0x0E08,
                   KEY_PAD_ENTER = 0xE00D,
                   // Alt-C and Alt-P: Mark & Paste and Mark & Print, stuffed to end them
                   KEY_ALT_C = 0x2E00, KEY_ALT_P = 0x1900;

struct State {
    uint16_t flags;           // keyboard flags word (0040:0017/18)
    uint8_t enhanced;         // use functions 10h/11h
    uint16_t pendingHotKey;   // set by the resident kernel
    uint8_t insertMode;       // Line Editor, engine-wide
    // mouse
    uint16_t mouseStateSize;  // bytes, multiple of 16; 0: no Mouse State Buffer
    uint8_t* mouseStateBuffer;
    uint8_t mouseInUse;
    int16_t accX, accY;
    uint16_t prevButtons;
    uint8_t mouseSensitivity; // S, 1..99 (copied from the Settings by the start-up)
    uint16_t loopsPerMs;      // Delay Loop passes per millisecond (start-up calibrates)
    // The field Edit Field is working on, for the First-Key Filter.
    char* fieldText;
    int16_t fieldLength;
};
extern State state;

void resetState();

uint16_t keyAvailable();
uint16_t waitKey();
uint16_t getKey();
uint16_t getFieldKey(int16_t* cursor);

// ---- the BIOS keyboard buffer ---------------------------------------------------
// The one place outside the BIOS that reads or writes its head, tail, start and
// end (0040:001A, 001C, 0080, 0082); nothing here calls the BIOS, so nothing in
// the INT 16h chain runs and no hot key waiting there is taken.

// A key waits in the buffer.
bool keyInBuffer();
// The offsets (in segment 0040h) of the slot the next key is read from, and of
// the one the next stuffed key goes to.
uint16_t bufferHead();
uint16_t bufferTail();
// Key Stuffing: the key goes in behind the others; 0 when the buffer is full.
uint8_t stuffKey(uint16_t key);

// Keys taken out of the buffer and kept aside, to go back in later.
constexpr uint8_t HELD_KEYS = 16;
struct HeldKeys {
    uint16_t key[HELD_KEYS];
    uint8_t count;
};
// Takes the waiting keys (the first HELD_KEYS of them) out of the buffer.
void holdKeys(HeldKeys& h);
// Stuffs them back, in their order, behind whatever waits now.
void giveBackKeys(const HeldKeys& h);
// A buffer whose tail lies outside its start and end is set back to the standard
// 16-key buffer, empty (start-up only).
void repairBuffer();

void takeMouse();
void giveBackMouse();
uint16_t mouseKey();

void tone(uint16_t hz);
void silence();
void beep(uint16_t hz, uint16_t ms);
void standardBeep();
void delay(uint16_t ms);

using KeySource = uint16_t (*)(int16_t* cursor);
uint16_t editField(char* text, int16_t length, int16_t* cursor, KeySource source);
uint16_t firstKeyFilter(int16_t* cursor);

// Name of the key with this scan code (01h..58h), "" when it cannot be a hot key.
const char* keyName(uint8_t scan);

}  // namespace keyboard
