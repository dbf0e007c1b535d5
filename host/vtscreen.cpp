/*
 * Keeps the cells of a terminal screen in PC form while libvterm parses the output. attach() sizes
 * the storage, registers the static callbacks with the VtScreen as user data and then resets the
 * state, so the reset already reports here. Attribute callbacks fold colours and looks into pen_;
 * putglyph adds a glyph and stores the result in the row that order_ maps, which lets a scroll
 * turn rows without copying them. Callbacks that change cells mark their rows dirty, and resize()
 * rebuilds both screens at once.
 */
#include "vtscreen.h"

#include <vterm.h>

#include <algorithm>

#include "cp437.h"

namespace lvhost {

namespace {

// ANSI colour numbers to PC colour numbers (red and blue swap places).
const uint8_t ansiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The 16 colours of a PC text screen as a VGA shows them.
const uint8_t pcRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The nearest of the 16, looked for among the bright ones when the colour's
// strongest part is nearer full than the dark colours' level (so pure red is
// bright red, maroon red); the two greys belong to both halves.
uint8_t nearestPc(uint8_t r, uint8_t g, uint8_t b) {
    // 0xD5 (213) lies just above the middle between 0xAA (170) and 0xFF (255). Maroon (128,0,0)
    // stays in the dark half and ends at 4, because its distance to 0xAA red is 3*42*42 = 5292,
    // far less than to black.
    bool bright = std::max(r, std::max(g, b)) >= 0xD5;
    int best = 0;
    long bestDistance = -1;
    for (int i = bright ? 7 : 0; i <= (bright ? 15 : 8); i++) {
        long dr = r - pcRgb[i][0], dg = g - pcRgb[i][1], db = b - pcRgb[i][2];
        // weighted as the eye sees brightness
        long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // A negative distance means nothing has been compared yet, so the first candidate is
        // taken; on a tie the lower number stays.
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return uint8_t(best);
}

uint8_t pcColour(const VTermState* state, VTermColor c, bool foreground) {
    // This test comes first because a default colour also carries a concrete value; past this
    // point it would be turned into one of the 16 and lose the terminal's own colour.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return VtScreen::DEFAULT;
    // Bit 3 is the brightness in both numberings, so only the low three bits are mapped: ANSI 9,
    // bright red, becomes 8 | 4 = 12.
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16)
        return uint8_t((c.indexed.idx & 8) | ansiToPc[c.indexed.idx & 7]);
    // Indexes from 16 up are looked up in the palette and RGB colours stay as they are. The
    // conversion overwrites c, which is this function's own copy.
    vterm_state_convert_color_to_rgb(state, &c);
    return nearestPc(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// Code page 437's composed letters as a letter and a combining mark.
struct Composed {
    char base;
    // The Unicode combining mark that follows the base: 'e' with 0x301 (acute) gives code 0x82.
    uint16_t mark;
    uint8_t code;
};
const Composed composed[] = {
    {'C', 0x327, 0x80}, {'u', 0x308, 0x81}, {'e', 0x301, 0x82}, {'a', 0x302, 0x83},
    {'a', 0x308, 0x84}, {'a', 0x300, 0x85}, {'a', 0x30A, 0x86}, {'c', 0x327, 0x87},
    {'e', 0x302, 0x88}, {'e', 0x308, 0x89}, {'e', 0x300, 0x8A}, {'i', 0x308, 0x8B},
    {'i', 0x302, 0x8C}, {'i', 0x300, 0x8D}, {'A', 0x308, 0x8E}, {'A', 0x30A, 0x8F},
    {'E', 0x301, 0x90}, {'o', 0x302, 0x93}, {'o', 0x308, 0x94}, {'o', 0x300, 0x95},
    {'u', 0x302, 0x96}, {'u', 0x300, 0x97}, {'y', 0x308, 0x98}, {'O', 0x308, 0x99},
    {'U', 0x308, 0x9A}, {'a', 0x301, 0xA0}, {'i', 0x301, 0xA1}, {'o', 0x301, 0xA2},
    {'u', 0x301, 0xA3}, {'n', 0x303, 0xA4}, {'N', 0x303, 0xA5},
};

}  // namespace

// Tries a blank, then an ASCII letter with its marks, then the nearest glyph, and falls back to a
// fixed one, so it returns something to draw for any input. A count of 0 gives a space.
uint8_t pcGlyph(const uint32_t* chars, int count) {
    uint32_t ch = count > 0 ? chars[0] : 0;
    if (ch == 0 || ch == 0xFFFFFFFF) return ' ';
    if (ch >= 0x20 && ch < 0x7F) {
        // The first mark that composes with the letter decides and further marks are dropped; if
        // none does, the bare letter is shown.
        for (int i = 1; i < count; i++)
            for (const Composed& c : composed)
                if (uint32_t(c.base) == ch && c.mark == chars[i]) return c.code;
        return uint8_t(ch);
    }
    // controls never reach the screen; 00h-1Fh glyphs come from their symbols
    int code = nearestCp437(char32_t(ch));
    if (code > 0) return uint8_t(code);
    return 0xA8;  // an inverted question mark: visibly not the program's character
}

// libvterm's state callbacks, with the screen as their user data.
struct VtScreenCallbacks {
    // user must be the pointer attach() registered, so the VtScreen has to stay at that address as
    // long as the VTerm can call back.
    static VtScreen& of(void* user) { return *static_cast<VtScreen*>(user); }

    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
        VtScreen& s = of(user);
        // Positions outside the screen are dropped but still reported as handled.
        if (pos.row < 0 || pos.row >= s.rows_ || pos.col < 0 || pos.col >= s.cols_) return 1;
        VtScreen::Cell cell = s.pen_;
        uint32_t c0 = info->chars[0];
        if (c0 >= 0x20 && c0 < 0x7F && !info->chars[1]) {
            cell.glyph = uint8_t(c0);  // the common case: ASCII alone
        } else {
            // The characters end at a zero, except when all places are taken, so the count stops
            // at the array's size as well.
            int n = 0;
            while (n < VTERM_MAX_CHARS_PER_CELL && info->chars[n]) n++;
            cell.glyph = pcGlyph(info->chars, n);
        }
        // Protection belongs to the written cell; it goes into the copy and never into pen_.
        if (info->protected_cell) cell.looks |= VtScreen::PROTECTED;
        VtScreen::Cell* row = &s.at(pos.row, 0);
        row[pos.col] = cell;
        // the right half of a wide character
        cell.glyph = ' ';
        // A wide character in the last column is clipped: width 2 at column 79 of 80 writes column
        // 79 alone.
        for (int c = 1; c < info->width && pos.col + c < s.cols_; c++) row[pos.col + c] = cell;
        s.dirty_[size_t(pos.row)] = 1;
        return 1;
    }
    // Marks no row dirty, so cursor moves have to be noticed through the cursor fields. resize()
    // also uses cursorRow to decide which rows must stay.
    static int movecursor(VTermPos pos, VTermPos, int visible, void* user) {
        VtScreen& s = of(user);
        s.cursorRow = pos.row;
        s.cursorColumn = pos.col;
        s.cursorVisible = visible != 0;
        return 1;
    }
    static int scrollrect(VTermRect rect, int downward, int rightward, void* user) {
        VtScreen& s = of(user);
        // a whole-width scroll turns the rows; anything else libvterm does with
        // moverect and erase
        if (rightward || rect.start_col != 0 || rect.end_col != s.cols_) return 0;
        int height = rect.end_row - rect.start_row;
        // A scroll by more than the region's height just clears it; the limit also keeps the
        // rotation inside the region.
        int n = std::min(std::abs(downward), height);
        std::vector<int>& order = s.order();
        auto first = order.begin() + rect.start_row, last = order.begin() + rect.end_row;
        // Scrolling rows 0-23 by 1 makes row 0 show what row 1 held, and the storage of the old
        // row 0 comes round to row 23, to be cleared below.
        if (downward > 0) std::rotate(first, first + n, last);
        else std::rotate(first, last - n, last);
        // The clearing goes through at(), which reads the turned order, so it must come after the
        // rotation; before it, rows still wanted would be wiped.
        int clearFrom = downward > 0 ? rect.end_row - n : rect.start_row;
        VtScreen::Cell b = s.blank();
        for (int r = clearFrom; r < clearFrom + n; r++) std::fill_n(&s.at(r, 0), s.cols_, b);
        std::fill(s.dirty_.begin() + rect.start_row, s.dirty_.begin() + rect.end_row, 1);
        return 1;
    }
    static int moverect(VTermRect dest, VTermRect src, void* user) {
        VtScreen& s = of(user);
        int rows = dest.end_row - dest.start_row, cols = dest.end_col - dest.start_col;
        // One row is held aside so that source and destination columns may overlap within a row.
        std::vector<VtScreen::Cell> line(size_t(std::max(cols, 0)));
        auto move = [&](int i) {
            const VtScreen::Cell* f = &s.at(src.start_row + i, src.start_col);
            std::copy_n(f, cols, line.begin());
            std::copy_n(line.begin(), cols, &s.at(dest.start_row + i, dest.start_col));
            s.dirty_[size_t(dest.start_row + i)] = 1;
        };
        // Rows moving up are copied from the top and rows moving down from the bottom, so no
        // source row is overwritten before it is read. Moving rows 0-2 to 1-3 starts with 2 to 3.
        if (dest.start_row <= src.start_row)
            for (int i = 0; i < rows; i++) move(i);
        else
            for (int i = rows - 1; i >= 0; i--) move(i);
        return 1;
    }
    static int erase(VTermRect rect, int selective, void* user) {
        VtScreen& s = of(user);
        VtScreen::Cell b = s.blank();
        for (int r = std::max(rect.start_row, 0); r < rect.end_row && r < s.rows_; r++) {
            VtScreen::Cell* row = &s.at(r, 0);
            // A selective erase passes over protected cells; a plain one replaces them with
            // blanks, which removes their protection too.
            for (int c = std::max(rect.start_col, 0); c < rect.end_col && c < s.cols_; c++)
                if (!selective || !(row[c].looks & VtScreen::PROTECTED)) row[c] = b;
            s.dirty_[size_t(r)] = 1;
        }
        return 1;
    }
    static int initpen(void* user) {
        of(user).pen_ = VtScreen::Cell{};
        return 1;
    }
    static int setpenattr(VTermAttr attr, VTermValue* val, void* user) {
        VtScreen& s = of(user);
        auto flag = [&](uint8_t bit, bool on) {
            s.pen_.looks = uint8_t(on ? s.pen_.looks | bit : s.pen_.looks & ~bit);
        };
        switch (attr) {
        case VTERM_ATTR_BOLD: flag(VtScreen::BOLD, val->boolean); break;
        // Underline arrives as a style number, and every style other than 0 becomes the one bit.
        case VTERM_ATTR_UNDERLINE: flag(VtScreen::UNDERLINE, val->number != 0); break;
        case VTERM_ATTR_ITALIC: flag(VtScreen::ITALIC, val->boolean); break;
        case VTERM_ATTR_BLINK: flag(VtScreen::BLINK, val->boolean); break;
        case VTERM_ATTR_REVERSE: flag(VtScreen::REVERSE, val->boolean); break;
        case VTERM_ATTR_STRIKE: flag(VtScreen::STRIKE, val->boolean); break;
        // Colours are reduced when the pen is set, so cells already written keep theirs if the
        // palette changes later.
        case VTERM_ATTR_FOREGROUND: s.pen_.fg = pcColour(s.state_, val->color, true); break;
        case VTERM_ATTR_BACKGROUND: s.pen_.bg = pcColour(s.state_, val->color, false); break;
        default: break;
        }
        return 1;
    }
    static int settermprop(VTermProp prop, VTermValue* val, void* user) {
        VtScreen& s = of(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: s.cursorVisible = val->boolean; break;
        case VTERM_PROP_CURSORSHAPE: s.cursorShape = val->number; break;
        case VTERM_PROP_ALTSCREEN:
            // alt_ picks the order that at() and row() go through. The other screen's cells stay
            // in storage and reappear on switching back.
            s.alt_ = val->boolean ? 1 : 0;  // libvterm erases the alternate screen
            s.touchAll();
            break;
        case VTERM_PROP_REVERSE:
            // The cells keep their own colours; the flag is only handed out by reversed(), hence
            // the redraw of all rows.
            s.reverse_ = val->boolean;
            s.touchAll();
            break;
        default: break;
        }
        return 1;
    }
    static int bell(void* user) {
        VtScreen& s = of(user);
        if (s.bell_) s.bell_(s.user_);
        return 1;
    }
    static int resize(int rows, int cols, VTermPos* delta, void* user) {
        int d = 0;
        of(user).resize(rows, cols, d);
        // A negative value makes libvterm move its cursor up along with the text.
        delta->row = d;
        return 1;
    }
};

namespace {
// The entries are matched by position, so their order must follow libvterm's struct. libvterm
// keeps the pointer, which is why the table is static.
const VTermStateCallbacks stateCallbacks = {
    VtScreenCallbacks::putglyph, VtScreenCallbacks::movecursor, VtScreenCallbacks::scrollrect,
    VtScreenCallbacks::moverect, VtScreenCallbacks::erase,      VtScreenCallbacks::initpen,
    VtScreenCallbacks::setpenattr, VtScreenCallbacks::settermprop, VtScreenCallbacks::bell,
    VtScreenCallbacks::resize,   nullptr,
};
}  // namespace

VtScreen::Cell VtScreen::blank() const {
    // erased cells take the pen's colours only, as libvterm's screen does
    Cell b;
    b.fg = pen_.fg;
    b.bg = pen_.bg;
    return b;
}

void VtScreen::attach(VTerm* vt, void (*bell)(void*), void* user) {
    bell_ = bell;
    user_ = user;
    int rows, cols;
    vterm_get_size(vt, &rows, &cols);
    int d = 0;
    resize(rows, cols, d);
    // state_ must be set before the callbacks can run, because setpenattr passes it on for colour
    // conversion.
    state_ = vterm_obtain_state(vt);
    vterm_state_set_callbacks(state_, &stateCallbacks, this);
    // The 1 asks for a hard reset, which erases the screen through the callbacks; storage and
    // callbacks must be in place by now.
    vterm_state_reset(state_, 1);
}

void VtScreen::resize(int rows, int cols, int& deltaRow) {
    // As libvterm's screen does it: blank rows at the bottom (below the
    // cursor) go first; when the last row with text or the cursor would still be
    // off the screen, the top rows go.
    std::vector<Cell> cells(size_t(2 * rows * cols));
    deltaRow = 0;
    // Only glyphs count here, so a row of coloured spaces is blank too.
    auto blankRow = [&](int screen, int r) {
        const Cell* f = &cells_[size_t(order_[screen][size_t(r)] * cols_)];
        return std::all_of(f, f + cols_, [](const Cell& c) { return c.glyph == ' '; });
    };
    for (int screen = 0; screen < 2; screen++) {
        int shift = 0;
        if (screen == alt_) {
            // From 24 rows to 20 with text down to row 21, last stops at 21 and shift is 2: rows 0
            // and 1 go and row 21 lands on row 19. When the screen grows the loop does not run and
            // shift stays 0.
            int last = rows_ - 1;
            while (last >= rows && last != cursorRow && blankRow(screen, last)) last--;
            if (last >= rows) shift = last - rows + 1;
        }
        for (int r = 0; r < rows; r++) {
            int from = r + shift;
            // Rows past the old screen keep the default cells the new vector was filled with.
            if (from >= rows_) break;
            const Cell* f = &cells_[size_t(order_[screen][size_t(from)] * cols_)];
            std::copy_n(f, std::min(cols, cols_), &cells[size_t((screen * rows + r) * cols)]);
        }
        if (screen == alt_) deltaRow = -shift;
    }
    // Old cells, order and sizes are needed until both screens are copied, so they are replaced
    // only now.
    cells_ = std::move(cells);
    for (int screen = 0; screen < 2; screen++) {
        order_[screen].resize(size_t(rows));
        // The copy has put the rows in shown order, so the mapping starts plain again, the second
        // screen's rows behind the first's.
        for (int r = 0; r < rows; r++) order_[screen][size_t(r)] = screen * rows + r;
    }
    rows_ = rows;
    cols_ = cols;
    dirty_.assign(size_t(rows), 1);
}

}  // namespace lvhost
