// The text screen: display detection, the Screen Model and the drawing primitives.
// Everything goes straight into video memory at the Output Position with the
// Current Attribute.
#pragma once
#include <stdint.h>

namespace screen {

enum : uint8_t {
    ADAPTER_MDA = 0, ADAPTER_HERCULES = 1, ADAPTER_CGA_SNOW = 2, ADAPTER_CGA = 3,
    ADAPTER_EGA = 4, ADAPTER_VGA = 5, ADAPTER_MCGA = 6
};

struct Model {
    uint8_t videoMode;
    uint8_t adapterType;
    uint8_t snow;
    uint8_t colorDisplay;
    uint16_t videoBase;
    uint16_t videoSegment;
    uint16_t statusPort;
    uint8_t activePage;
    uint16_t appCursorCol, appCursorRow;
    uint16_t rows, columns, cells, bytes, rowBytes;
    uint16_t lineCursor, blockCursor;
    uint16_t outCol, outRow;     // Output Position
    uint8_t attr;                // Current Attribute
    int16_t cursorSaveDepth;     // -1 when nothing is saved
    uint16_t savedCursorShape, savedCursorPos;
};
extern Model model;

// The five active attributes, in Color Set order.
struct Attributes {
    uint8_t attrNormal, attrBar, attrBold, attrUnderline, attrMenu;
};
extern Attributes active;

constexpr uint16_t SAVED_SCREEN_BYTES = 8000;
constexpr uint16_t BACKDROP_BYTES = 4000;
extern uint8_t savedScreen[SAVED_SCREEN_BYTES];
extern uint8_t backdrop[BACKDROP_BYTES];
extern uint16_t windowTop;   // viewer window row: Save/Restore Backdrop start 2 below it

extern const uint8_t boxChars[6][8];

void resetState();           // the model as before Detect Display
void resetAttributes();      // white on blue until the colour set-up

void detectDisplay();
void refreshModel();
inline void setPos(uint16_t col, uint16_t row) { model.outCol = col; model.outRow = row; }
inline void setAttr(uint8_t a) { model.attr = a; }

void writeString(const char* s);
void writeText(const char* s, uint16_t n);   // n characters, zero bytes included
void writeChar(uint8_t ch);
void horizontalRun(uint8_t ch, uint16_t count);
void verticalRun(uint8_t ch, uint16_t count);
void attributeRun(uint16_t count);
void fillRect(int16_t width, int16_t height, uint8_t ch);
void clearRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
void clearScreen();
void saveBlock(uint16_t width, uint16_t height, uint8_t* buf);
void restoreBlock(uint16_t width, uint16_t height, const uint8_t* buf);
uint16_t readCell(uint16_t offset);
void drawBox(uint16_t width, uint16_t height, uint16_t style, const uint8_t* custom);
void openWindow(uint16_t row, uint16_t height, uint16_t col, uint16_t width, uint16_t style,
                uint8_t attr, uint8_t shadow);
void shadow(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
void hideCursor();
void moveCursor(uint16_t col, uint16_t row);
void cursorToOutput();
void saveCursor();
void restoreCursor();
uint8_t setBlink(uint8_t enable);   // previous state: 20h blinking, 0 not
void saveScreen();
void restoreScreen();
void saveBackdrop();
void restoreBackdrop();

// Cell access with the retrace rule, for the formatted output's teletype writer.
void putCell(uint16_t offset, uint16_t cell);
void copyCells(uint16_t dstOffset, uint16_t srcOffset, uint16_t count);

}  // namespace screen
