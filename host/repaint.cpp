#include "repaint.h"

#include "cp437.h"

namespace lvhost {

namespace {

// PC colour numbers to SGR colour numbers (the red and blue bits swap).
const int pcToSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void addParam(std::string& s, int v) {
    if (!s.empty()) s += ';';
    s += std::to_string(v);
}

int fgCode(int c) { return c < 0 ? 39 : (c & 8 ? 90 : 30) + pcToSgr[c & 7]; }
int bgCode(int c) { return c < 0 ? 49 : (c & 8 ? 100 : 40) + pcToSgr[c & 7]; }

std::string number(int n) { return n == 1 ? "" : std::to_string(n); }


}  // namespace

Pen penOf(uint8_t a, ColourMode mode, bool blink) {
    Pen p;
    if (mode == ColourMode::Mono) {
        // MDA meaning: 07h normal, 0Fh bright, 01h underline, 70h reverse, 00h blank
        int fg = a & 7, bg = (a >> 4) & 7;
        if (bg == 7 && fg != 7) p.reverse = true;
        else if (fg == 0) p.invisible = true;
        p.underline = fg == 1 && bg == 0;
        p.bold = (a & 8) != 0;
        p.blink = (a & 0x80) && blink;
        return p;
    }
    int fg = a & 15, bg = a >> 4;
    if (blink) {
        p.blink = (bg & 8) != 0;
        bg &= 7;
    }
    if (mode == ColourMode::Colour8) {
        // bright foregrounds as bold, no bright backgrounds
        p.bold = (fg & 8) != 0;
        fg &= 7;
        bg &= 7;
    }
    p.fg = int8_t(fg);
    p.bg = int8_t(bg);
    return p;
}

Pen cellPen(uint8_t ch, uint8_t attr, const CellLook* look, ColourMode mode, bool blink) {
    if (!look || !look->looks || look->ch != ch || look->attr != attr) return penOf(attr, mode, blink);
    uint8_t l = look->looks;
    Pen p;
    if (mode == ColourMode::Mono) {
        p = penOf(attr, mode, blink);
    } else {
        // the program's own colours before the swap, then its defaults
        p = penOf(l & LOOK_REVERSE ? uint8_t((attr << 4) | (attr >> 4)) : attr, mode, blink);
        if (l & LOOK_REVERSE) p.reverse = true;
        if (l & LOOK_DEFAULT_FG) {
            p.fg = -1;
            p.bold = (l & LOOK_BOLD) != 0;
        }
        if (l & LOOK_DEFAULT_BG) p.bg = -1;
    }
    p.underline = p.underline || (l & LOOK_UNDERLINE);
    p.italic = (l & LOOK_ITALIC) != 0;
    p.strike = (l & LOOK_STRIKE) != 0;
    return p;
}

std::string sgrChange(const Pen& from, const Pen& to) {
    if (from == to) return "";
    struct Flag {
        bool Pen::*field;
        int on, off;
    };
    static const Flag flags[] = {{&Pen::bold, 1, 22},     {&Pen::underline, 4, 24}, {&Pen::blink, 5, 25},
                                 {&Pen::reverse, 7, 27},  {&Pen::invisible, 8, 28},
                                 {&Pen::italic, 3, 23},   {&Pen::strike, 9, 29}};
    // only what differs, or a reset and what the new pen has
    std::string step, reset = "0";
    for (const Flag& f : flags) {
        if (from.*f.field != to.*f.field) addParam(step, to.*f.field ? f.on : f.off);
        if (to.*f.field) addParam(reset, f.on);
    }
    if (from.fg != to.fg) addParam(step, fgCode(to.fg));
    if (from.bg != to.bg) addParam(step, bgCode(to.bg));
    if (to.fg >= 0) addParam(reset, fgCode(to.fg));
    if (to.bg >= 0) addParam(reset, bgCode(to.bg));
    if (reset == "0") reset.clear();
    return "\033[" + (reset.size() < step.size() ? reset : step) + "m";
}

void Painter::moveTo(std::string& out, int r, int c, const std::vector<Cell>& want, int cols) {
    if (curRow_ == r && curCol_ == c) return;
    std::string best = "\033[" + (r || c ? std::to_string(r + 1) : "") + (c ? ";" + std::to_string(c + 1) : "") + "H";
    if (curRow_ >= 0) {
        std::string v;
        if (r > curRow_) v = "\033[" + number(r - curRow_) + "B";
        if (r < curRow_) v = "\033[" + number(curRow_ - r) + "A";
        std::string h;
        if (c > curCol_) {
            h = "\033[" + number(c - curCol_) + "C";
            if (r == curRow_) {
                // writing the cells in between again is shorter when they are few
                // and drawn with the pen in use
                std::string again;
                for (int k = curCol_; k < c && again.size() < h.size(); k++) {
                    const Cell& cell = want[size_t(r * cols + k)];
                    if (!(cell.pen == pen_)) {
                        again = h;
                        break;
                    }
                    appendUtf8(again, cell.ch);
                }
                if (again.size() < h.size()) h = again;
            }
        } else if (c < curCol_) {
            h = "\033[" + number(curCol_ - c) + "D";
            std::string cr = "\r" + (c ? "\033[" + number(c) + "C" : std::string());
            if (cr.size() < h.size()) h = cr;
        }
        if (v.size() + h.size() < best.size()) best = v + h;
    }
    out += best;
    curRow_ = r;
    curCol_ = c;
}

void Painter::put(std::string& out, const Cell& cell, int termCols) {
    out += sgrChange(pen_, cell.pen);
    pen_ = cell.pen;
    appendUtf8(out, cell.ch);
    // at the terminal's last column the cursor stays there, waiting to wrap
    if (++curCol_ >= termCols) curRow_ = curCol_ = -1;
}

void Painter::frame(std::string& out, const std::vector<uint8_t>& cells, int rows, int cols, int termCols,
                    ColourMode mode, bool blink, int cursor, int cursorCell, const CellLook* looks) {
    std::vector<Cell> want(size_t(rows * cols));
    for (size_t i = 0; i < want.size(); i++)
        want[i] = Cell{cp437Display(cells[i * 2]),
                       cellPen(cells[i * 2], cells[i * 2 + 1], looks ? looks + i : nullptr, mode, blink)};
    if (!valid_ || rows != rows_ || cols != cols_) {
        out += "\033[m\033[H\033[2J";
        pen_ = Pen{};
        curRow_ = curCol_ = 0;
        shown_.assign(want.size(), Cell{U' ', Pen{}});
        rows_ = rows;
        cols_ = cols;
        valid_ = true;
    }
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            size_t i = size_t(r * cols + c);
            if (want[i] == shown_[i]) continue;
            moveTo(out, r, c, want, cols);
            put(out, want[i], termCols);
            shown_[i] = want[i];
        }
    if (cursor) {
        moveTo(out, cursorCell / cols, cursorCell % cols, want, cols);
    }
    if (cursor != cursor_) {
        out += cursor == 0 ? codes.hide : cursor == 1 ? codes.normal : codes.block;
        cursor_ = cursor;
    }
}

std::string Painter::finish() {
    std::string out;
    if (!(pen_ == Pen{})) out += "\033[m";
    if (cursor_ != 1) out += codes.normal;
    pen_ = Pen{};
    cursor_ = 1;
    return out;
}

}  // namespace lvhost
