// The escape output that brings a terminal from the screen it shows to the
// engine's: only the changed cells, the shortest cursor moves between them and
// one SGR sequence per change of colours, nothing reset at the end.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace lvhost {

enum class ColourMode : uint8_t { Mono, Colour8, Colour16 };

// How a cell is drawn: fg and bg 0-15 (PC numbers) or -1 for the terminal's own.
struct Pen {
    int8_t fg = -1, bg = -1;
    bool bold = false, blink = false, reverse = false, underline = false, invisible = false;
    bool italic = false, strike = false;
    bool operator==(const Pen&) const = default;
};

// Beside a PC cell: how the program under lv --over asked for it to look beyond
// what an attribute says. It holds while the cell still has ch and attr;
// wherever the viewer drew, the PC's colours rule.
struct CellLook {
    uint8_t ch = 0, attr = 0, looks = 0;
};
enum : uint8_t {
    LOOK_DEFAULT_FG = 1,  // the terminal's own foreground (attr has 07h's)
    LOOK_DEFAULT_BG = 2,  // the terminal's own background (attr has 07h's)
    LOOK_REVERSE = 4,     // with a default colour: the colours swapped by SGR 7
    LOOK_BOLD = 8,        // with the default foreground
    LOOK_UNDERLINE = 16,
    LOOK_ITALIC = 32,
    LOOK_STRIKE = 64,
};

// A PC attribute byte as the terminal draws it; blink: bit 7 blinks (else it
// gives bright backgrounds).
Pen penOf(uint8_t attr, ColourMode mode, bool blink);
// The same for a cell with what the program asked for it (look may be null).
Pen cellPen(uint8_t ch, uint8_t attr, const CellLook* look, ColourMode mode, bool blink);
// The shortest single SGR sequence from one pen to the other ("" when equal).
std::string sgrChange(const Pen& from, const Pen& to);

struct CursorCodes {
    std::string hide = "\033[?25l", normal = "\033[?25h", block = "\033[?25h";
};

// What the terminal can do beyond moving, writing and SGR (its terminfo's ech,
// el, rep and bce): runs of blanks are erased (ECH, EL), runs of one character
// repeated (REP).
struct TerminalCaps {
    bool eraseChars = false;   // ech: CSI n X
    bool eraseLine = false;    // el: CSI K
    bool repeat = false;       // rep: CSI n b
    bool backColourErase = false;  // bce: erasing takes the pen's background
};

class Painter {
public:
    CursorCodes codes;
    TerminalCaps caps;
    // The next frame clears the terminal and draws every cell (at the start, after
    // a resize or after something else wrote to the terminal).
    void invalidate() { valid_ = false; }
    // Appends to out what makes the terminal (termCols wide) show cells (rows x
    // cols, character and attribute bytes) and the cursor: cursor 0 hidden, 1
    // normal, 2 block. looks: null, or one CellLook for each cell.
    void frame(std::string& out, const std::vector<uint8_t>& cells, int rows, int cols, int termCols,
               ColourMode mode, bool blink, int cursor, int cursorCell,
               const CellLook* looks = nullptr);
    // Bytes that leave the terminal with the normal cursor and attributes.
    std::string finish();

private:
    struct Cell {
        char32_t ch = 0;
        Pen pen;
        bool operator==(const Cell&) const = default;
    };
    void moveTo(std::string& out, int r, int c, const std::vector<Cell>& want, int cols);
    void put(std::string& out, const Cell& cell, int termCols);
    void pen(std::string& out, const Pen& p);
    // Draws the cells of row r from column c that differ from what is shown;
    // returns the column after those it drew.
    int run(std::string& out, const std::vector<Cell>& want, int r, int c, int cols, int termCols);

    bool valid_ = false;
    int rows_ = 0, cols_ = 0;
    std::vector<Cell> shown_;
    int curRow_ = -1, curCol_ = -1;  // -1: not known
    Pen pen_;
    int cursor_ = -1;  // the cursor's visibility as last set, -1 not known
};

}  // namespace lvhost
