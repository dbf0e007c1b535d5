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

void Painter::pen(std::string& out, const Pen& p) {
    out += sgrChange(pen_, p);
    pen_ = p;
}

void Painter::put(std::string& out, const Cell& cell, int termCols) {
    pen(out, cell.pen);
    appendUtf8(out, cell.ch);
    // at the terminal's last column the cursor stays there, waiting to wrap
    if (++curCol_ >= termCols) curRow_ = curCol_ = -1;
}

void Painter::frame(std::string& out, const std::vector<uint8_t>& cells, int rows, int cols, int termCols,
                    ColourMode mode, bool blink, int cursor, int cursorCell, const CellLook* looks) {
    std::vector<Cell> want(size_t(rows * cols));
    // neighbours mostly share their look: the pen is worked out once a run
    int lastAttr = -1, lastLooks = -1;
    Pen pen;
    for (size_t i = 0; i < want.size(); i++) {
        uint8_t ch = cells[i * 2], attr = cells[i * 2 + 1];
        const CellLook* look = looks ? looks + i : nullptr;
        int l = look && look->looks && look->ch == ch && look->attr == attr ? look->looks : 0;
        if (attr != lastAttr || l != lastLooks) {
            pen = cellPen(ch, attr, look, mode, blink);
            lastAttr = attr;
            lastLooks = l;
        }
        want[i] = Cell{cp437Display(ch), pen};
    }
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
        for (int c = 0; c < cols;) {
            if (want[size_t(r * cols + c)] == shown_[size_t(r * cols + c)]) c++;
            else c = run(out, want, r, c, cols, termCols);
        }
    if (cursor) {
        moveTo(out, cursorCell / cols, cursorCell % cols, want, cols);
    }
    if (cursor != cursor_) {
        out += cursor == 0 ? codes.hide : cursor == 1 ? codes.normal : codes.block;
        cursor_ = cursor;
    }
}

int Painter::run(std::string& out, const std::vector<Cell>& want, int r, int c, int cols, int termCols) {
    const Cell& cell = want[size_t(r * cols + c)];
    // the run of cells like this one (drawn already or not)
    int end = c + 1;
    while (end < cols && want[size_t(r * cols + end)] == cell) end++;
    int n = end - c;
    auto mark = [&] { std::copy(want.begin() + r * cols + c, want.begin() + r * cols + end, shown_.begin() + r * cols + c); };
    const Pen& p = cell.pen;
    // Erasing leaves blanks in the pen's background (with bce; else only the
    // default one), with no underline or reverse to show on them.
    bool erasable = cell.ch == U' ' && !p.reverse && !p.underline && !p.strike && !p.blink &&
                    (p.bg < 0 || caps.backColourErase);
    std::string count = std::to_string(n);
    if (erasable && caps.eraseLine && end == cols && n > 3 && (termCols == cols || p.bg < 0)) {
        // to the row's end (the terminal's too, unless the background is its own)
        moveTo(out, r, c, want, cols);
        pen(out, p);
        out += "\033[K";
        mark();
        return end;
    }
    // erasing leaves the cursor where it was: the move past the run is paid too
    if (erasable && caps.eraseChars && 2 * (3 + count.size()) < size_t(n)) {
        moveTo(out, r, c, want, cols);
        pen(out, p);
        out += "\033[" + count + "X";
        mark();
        return end;
    }
    std::string again = std::to_string(n - 1);
    // (ASCII only, as ncurses does: tmux, for one, repeats no other character)
    if (caps.repeat && cell.ch < 0x80 && n > 1 && size_t(n - 1) > 3 + again.size()) {
        moveTo(out, r, c, want, cols);
        put(out, cell, termCols);
        out += "\033[" + again + "b";
        curCol_ += n - 1;
        if (curCol_ >= termCols) curRow_ = curCol_ = -1;
        mark();
        return end;
    }
    moveTo(out, r, c, want, cols);
    put(out, cell, termCols);
    shown_[size_t(r * cols + c)] = cell;
    return c + 1;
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
