// The program's screen for lv --over, kept at libvterm's state layer: libvterm
// parses the output and moves the cursor, this keeps the cells. Each cell is
// already what a PC cell can show (a code page 437 glyph, PC colours or the
// terminal's defaults, the looks), and a scroll turns the row order instead of
// moving the cells, so a program that floods the terminal costs little more
// than the parsing.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

struct VTerm;
struct VTermState;

namespace lvhost {

class VtScreen {
public:
    // PC colour 0-15, or the terminal's own
    static constexpr uint8_t DEFAULT = 0xFF;
    enum : uint8_t {
        BOLD = 1, UNDERLINE = 2, ITALIC = 4, BLINK = 8, REVERSE = 16, STRIKE = 32,
        PROTECTED = 128,
    };
    struct Cell {
        uint8_t glyph = ' ', fg = DEFAULT, bg = DEFAULT, looks = 0;
        bool operator==(const Cell&) const = default;
    };

    // Takes over vt's state callbacks and resets it; bell() is called for BEL.
    void attach(VTerm* vt, void (*bell)(void*), void* user);
    int rows() const { return rows_; }
    int columns() const { return cols_; }
    const Cell* row(int r) const { return &cells_[size_t(order()[size_t(r)] * cols_)]; }
    // Rows changed since the last call to clean().
    bool dirty(int r) const { return dirty_[size_t(r)] != 0; }
    void clean() { dirty_.assign(dirty_.size(), 0); }
    void touchAll() { dirty_.assign(dirty_.size(), 1); }
    bool reversed() const { return reverse_; }  // DECSCNM

    int cursorRow = 0, cursorColumn = 0;
    bool cursorVisible = true;
    int cursorShape = 1;  // libvterm's: 1 block, 2 underline, 3 bar

private:
    friend struct VtScreenCallbacks;
    std::vector<int>& order() { return order_[alt_]; }
    const std::vector<int>& order() const { return order_[alt_]; }
    Cell& at(int r, int c) { return cells_[size_t(order()[size_t(r)] * cols_ + c)]; }
    Cell blank() const;
    void resize(int rows, int cols, int& deltaRow);

    int rows_ = 0, cols_ = 0;
    // both screens' cells, rows in storage order; order_[screen][row] is the
    // storage row shown at row
    std::vector<Cell> cells_;
    std::vector<int> order_[2];
    std::vector<uint8_t> dirty_;
    int alt_ = 0;
    bool reverse_ = false;
    Cell pen_;  // glyph unused
    void (*bell_)(void*) = nullptr;
    void* user_ = nullptr;
    VTermState* state_ = nullptr;
};

// The code page 437 glyph a PC cell shows for a character with its combining
// marks (a letter with one that code page 437 has composed becomes that letter).
uint8_t pcGlyph(const uint32_t* chars, int count);

}  // namespace lvhost
