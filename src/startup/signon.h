// The start-up screens: the Markup Printer, the Line List Printer, the Welcome
// Screen, the Sign-On Box and the Usage Screen.
#pragma once
#include <stdint.h>

struct OutputPoint {
    uint16_t col, row;
};

// Prints a Markup Text at the Output Position. `out` receives the positions the
// position-store escape records (may be null when the text stores none).
void printMarkup(const char* text, const uint8_t* colors, OutputPoint* out);
// Prints consecutive strings, one a row from the Output Position's column, up to
// an empty one.
void printLineList(const char* const* lines);

extern const uint8_t markupColors[7];
extern const uint8_t markupMono[7];
extern const char welcomeText[];
extern const char signOnText[];
extern const char* const usageLines[];

// Waits for one key or mouse button.
void waitKeyOrButton();
void showWelcomeScreen();
void showSignOn();
void showUsageScreen();    // does not return
