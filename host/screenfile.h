// Snapshots of the text screen: the binary .SCR form the players write (rows x 80
// cells, character then attribute, then cursor column and row, one byte each,
// then a side record of three bytes: the cursor shape's start and end lines as
// the BIOS keeps them at 0040:0060, and 1 when attribute bit 7 is blink) and the
// readable form the expected screens are kept in:
//
//   screen 80x25 cursor 12,3
//   shape 0607 blink on                                (only when asked for)
//   text
//   |...80 characters, code page 437 as UTF-8...|     (one line a row)
//   attr
//   |...80 legend letters...|                         (one line a row)
//   legend a=1F b=4F ...
//
// Legend letters are given in order of first appearance.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace lvhost {

struct Screen {
    int rows = 0, columns = 80;
    std::vector<uint8_t> cells;  // rows x columns x 2
    int cursorColumn = 0, cursorRow = 0;
    // the side record: cursor shape (start line << 8 | end line) and blink
    bool shapeKnown = false;
    uint16_t cursorShape = 0;
    bool blink = false;
    uint8_t ch(int r, int c) const { return cells[(r * columns + c) * 2]; }
    uint8_t attr(int r, int c) const { return cells[(r * columns + c) * 2 + 1]; }
};

bool writeScr(const std::string& path, const Screen& s);
bool readScr(const std::string& path, Screen& s, std::string& error);

// withShape: the shape line too, when the snapshot has its side record.
std::string toText(const Screen& s, bool withShape = false);
// A shape line sets shapeKnown.
bool parseText(const std::string& text, Screen& s, std::string& error);

// Cell-by-cell differences as readable lines; empty when the screens match. The
// cursor's shape and blink are compared when the expected screen has them.
std::string compareScreens(const Screen& expected, const Screen& actual, int maxCells = 40);

}  // namespace lvhost
