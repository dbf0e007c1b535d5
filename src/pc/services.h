// Thin services on top of the platform layer: the only code that fills register
// blocks for DOS, the video and keyboard BIOS, the printer BIOS and the mouse driver.
#pragma once
#include "pc/pc.h"

// Every DOS file service clears this before the call and stores DOS's error code in
// it when the call fails; 99 marks a help database that cannot be used.
extern uint16_t lastDosError;

namespace dos {

uint16_t version();                 // AH=30h: major in the low byte, minor in the high
void setBreakCheck(uint8_t on);     // AX=3301h
pc::FarPtr indosFlagAddress();      // AH=34h
// AH=4Ah on the block at seg: returns true when resized; on failure *largest gets BX
bool resizeBlock(uint16_t seg, uint16_t paragraphs, uint16_t* largest);
bool freeBlock(uint16_t seg);       // AH=49h
[[noreturn]] void terminate(uint8_t code);                   // AH=4Ch
[[noreturn]] void keepProcess(uint16_t paragraphs, uint8_t code);  // AH=31h
uint16_t currentPsp();              // AH=51h
pc::FarPtr listOfLists();           // AH=52h: ES:BX
void setCurrentPsp(uint16_t seg);   // AH=50h
// INT 2Fh AX=1680h: an idle program gives its time slice away (Windows, DPMI hosts)
void releaseTimeSlice();

// file services: 0xFFFF (and lastDosError set) on failure
uint16_t open(const char* name, uint8_t mode);   // AH=3Dh
constexpr uint8_t OPEN_READ_DENY_NONE = 0x40;      // the mode every database is opened in
uint16_t create(const char* name, uint16_t attributes);  // AH=3Ch
void close(uint16_t handle);                     // AH=3Eh
uint16_t read(uint16_t handle, void* buf, uint16_t n);   // AH=3Fh: bytes read
uint16_t write(uint16_t handle, const void* buf, uint16_t n);  // AH=40h
// AH=42h: returns the new position, 0xFFFFFFFF on failure
uint32_t seek(uint16_t handle, uint32_t offset, uint8_t whence);
// AX=5700h: date in the high word, time in the low word; 0 on failure
uint32_t fileStamp(uint16_t handle);

pc::FarPtr getDta();                         // AH=2Fh
void setDta(void* dta);                      // AH=1Ah, a near buffer of 43 bytes
void setDtaFar(pc::FarPtr dta);
bool findFirst(const char* pattern, uint16_t attributes);  // AH=4Eh
bool findNext();                                            // AH=4Fh

}  // namespace dos

namespace bios {

void setVideoMode(uint8_t mode);                  // INT 10h AH=00h
void setCursorShape(uint16_t shape);              // AH=01h
void setCursorPos(uint8_t page, uint8_t col, uint8_t row);   // AH=02h
// AH=03h: shape in the high word, position (row << 8 | col) in the low
uint32_t getCursor(uint8_t page);
void scrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right);                     // AH=06h
void teletype(uint8_t ch);                        // AH=0Eh
uint8_t videoMode();                              // AH=0Fh
void setBlinkBios(uint8_t on);                    // AX=1003h
void loadFont8x8();                               // AX=1112h: rows recalculated (43 or 50)
// AH=12h BL=30h (VGA): the scan lines of the next mode set, 0 200, 1 350, 2 400
void selectScanLines(uint8_t code);
uint16_t egaInfo();      // AH=12h BL=10h with BX preset FF10h: BX as returned
// AX=1A00h: true when the VGA BIOS answers (AL=1Ah); *active := BL
bool displayCombination(uint8_t* active);

// keyboard, INT 16h; `enhanced` selects functions 10h/11h over 00h/01h
bool keyWaiting(bool enhanced, uint16_t* key);    // AH=01h / 11h
uint16_t readKey(bool enhanced);                  // AH=00h / 10h
bool storeKey(uint16_t key);                      // AH=05h
uint16_t shiftFlags();  // AH=12h: 0040:0017 in AL, the left and right keys' state in AH

// printer, INT 17h
uint8_t printerStatus(uint16_t port);             // AH=02h
uint8_t printChar(uint16_t port, uint8_t ch);     // AH=00h

}  // namespace bios

namespace mouse {
// One call of the mouse driver: AX, BX, CX, DX, ES, DI and SI from the block, and AX,
// BX, CX, DX and ES back into it.
void call(pc::Regs& r);
}
