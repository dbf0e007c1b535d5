// Snapshots of the text screen: the binary .SCR form the players write (rows x 80
// cells, character then attribute, then cursor column and row, one byte each) and
// the readable form the expected screens are kept in:
//
//   screen 80x25 cursor 12,3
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
    uint8_t ch(int r, int c) const { return cells[(r * columns + c) * 2]; }
    uint8_t attr(int r, int c) const { return cells[(r * columns + c) * 2 + 1]; }
};

bool writeScr(const std::string& path, const Screen& s);
bool readScr(const std::string& path, Screen& s, std::string& error);

std::string toText(const Screen& s);
bool parseText(const std::string& text, Screen& s, std::string& error);

// Cell-by-cell differences as readable lines; empty when the screens match.
std::string compareScreens(const Screen& expected, const Screen& actual, int maxCells = 40);

}  // namespace lvhost
