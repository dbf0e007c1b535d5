// The repaint's output fed to a small VT parser: the terminal must show exactly
// the engine's cells, looks and cursor after every frame.
#include <gtest/gtest.h>

#include <random>

#include "cp437.h"
#include "repaint.h"

using namespace lvhost;

namespace {

// SGR counts red as 1 and blue as 4, while a PC attribute has blue in bit 0 and red in bit 2, so
// indexes 1 and 4 swap, as do 3 and 6. SGR 93 becomes 8 + sgrToPc[3] = 14, the low nibble of
// attribute 0x4E.
const int sgrToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Enough of a VT terminal for what the painter may send.
struct Vt {
    int rows, cols;
    // Both vectors are row by row, indexed r * cols + c, with r and c counted from zero although
    // the escape sequences count from one.
    std::vector<char32_t> ch;
    std::vector<Pen> pen;
    int r = 0, c = 0;
    // Set once the last column is written: the cursor stays on that column until a move clears the
    // flag, and print() fails if a character comes first.
    bool wrapPending = false, cursorShown = true;
    bool bce = true;  // erasing takes the pen's background
    Pen cur;
    char32_t last = 0;  // the last character written, for REP
    // Cells start as '?' so that a blank the painter failed to draw or erase shows up as a
    // mismatch. The sizes use rows and cols, which must stay declared before the vectors.
    Vt(int rows_, int cols_) : rows(rows_), cols(cols_), ch(size_t(rows * cols), U'?'), pen(size_t(rows * cols)) {}

    // Parameters change the current pen one after another and the result lasts until the next SGR.
    // A code outside this list fails the test, so a new attribute in the painter needs a branch
    // here too.
    void sgr(const std::vector<int>& ps) {
        for (int p : ps) {
            if (p == 0) cur = Pen{};
            else if (p == 1) cur.bold = true;
            else if (p == 4) cur.underline = true;
            else if (p == 5) cur.blink = true;
            else if (p == 7) cur.reverse = true;
            else if (p == 8) cur.invisible = true;
            else if (p == 3) cur.italic = true;
            else if (p == 9) cur.strike = true;
            else if (p == 23) cur.italic = false;
            else if (p == 29) cur.strike = false;
            else if (p == 22) cur.bold = false;
            else if (p == 24) cur.underline = false;
            else if (p == 25) cur.blink = false;
            else if (p == 27) cur.reverse = false;
            else if (p == 28) cur.invisible = false;
            else if (p >= 30 && p <= 37) cur.fg = int8_t(sgrToPc[p - 30]);
            else if (p >= 90 && p <= 97) cur.fg = int8_t(8 + sgrToPc[p - 90]);
            else if (p == 39) cur.fg = -1;
            else if (p >= 40 && p <= 47) cur.bg = int8_t(sgrToPc[p - 40]);
            else if (p >= 100 && p <= 107) cur.bg = int8_t(8 + sgrToPc[p - 100]);
            else if (p == 49) cur.bg = -1;
            else ADD_FAILURE() << "SGR " << p;
        }
    }
    // Parses one whole frame. The ASSERT macros need a void function and leave only this one when
    // they fail. A sequence must be complete within the string, since no parser state is kept
    // between calls.
    void feed(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            uint8_t b = uint8_t(s[i]);
            if (b == 0x1B) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[') << "escape at " << i;
                size_t j = i + 2;
                bool priv = j < s.size() && s[j] == '?';
                if (priv) j++;
                std::vector<int> ps;
                std::string num;
                bool any = false;
                for (; j < s.size() && (std::isdigit(uint8_t(s[j])) || s[j] == ';'); j++) {
                    any = true;
                    if (s[j] == ';') {
                        // An empty parameter counts as 0, so "[;5H" gives {0, 5}; a sequence with
                        // no parameters at all leaves ps empty.
                        ps.push_back(num.empty() ? 0 : std::stoi(num));
                        num.clear();
                    } else {
                        num += s[j];
                    }
                }
                if (any) ps.push_back(num.empty() ? 0 : std::stoi(num));
                ASSERT_LT(j, s.size());
                char f = s[j];
                i = j + 1;
                // A missing or zero count means one, so "[B" moves down a single row.
                int n = ps.empty() || ps[0] == 0 ? 1 : ps[0];
                // A colour change leaves the pending wrap in place, so after the last column the
                // painter has to move the cursor, not just change the pen, before it writes again.
                if (f != 'm') wrapPending = false;
                if (priv) {
                    // The cursor's visibility is the only private mode accepted; another one fails
                    // here.
                    ASSERT_TRUE(ps == std::vector<int>{25} && (f == 'h' || f == 'l'));
                    cursorShown = f == 'h';
                } else if (f == 'H') {
                    // "[7H" has no column, so it lands on row 6, column 0 counted from zero.
                    r = (ps.size() > 0 && ps[0] ? ps[0] : 1) - 1;
                    c = (ps.size() > 1 && ps[1] ? ps[1] : 1) - 1;
                } else if (f == 'A') r = std::max(r - n, 0);
                else if (f == 'B') r = std::min(r + n, rows - 1);
                else if (f == 'C') c = std::min(c + n, cols - 1);
                else if (f == 'D') c = std::max(c - n, 0);
                else if (f == 'K' || f == 'X') {
                    // An erased cell keeps no foreground or attributes from the pen, and its
                    // background only with bce. Without bce, erasing under a coloured pen leaves
                    // default background, which expectShows() then catches.
                    Pen blank;
                    if (bce) blank.bg = cur.bg;
                    // K runs to the terminal's last column, not the PC screen's, so in a wider
                    // terminal a coloured erase would spill into the columns that must stay
                    // untouched. Neither K nor X moves the cursor.
                    int end = f == 'K' ? cols : std::min(c + n, cols);
                    for (int x = c; x < end; x++) {
                        ch[size_t(r * cols + x)] = U' ';
                        pen[size_t(r * cols + x)] = blank;
                    }
                } else if (f == 'b') {
                    ASSERT_NE(last, char32_t(0)) << "REP with no character before it";
                    // Repeats go through print(), so they advance the cursor, use the current pen
                    // and fail if they would run past the last column.
                    for (int k = 0; k < n; k++) print(last);
                } else if (f == 'J' && ps == std::vector<int>{2}) {
                    // Clearing takes the whole current pen and leaves the cursor where it is, so
                    // the pen must be back to default beforehand or the margin beyond the PC
                    // screen fails its check.
                    std::fill(ch.begin(), ch.end(), U' ');
                    std::fill(pen.begin(), pen.end(), cur);
                } else if (f == 'm') sgr(ps.empty() ? std::vector<int>{0} : ps);
                else ADD_FAILURE() << "CSI " << f;
            } else if (b == '\r') {
                c = 0;
                wrapPending = false;
                i++;
            } else {
                ASSERT_GE(b, 0x20) << "control byte " << int(b);
                // Nothing else in this branch advances i, so the loop relies on nextUtf8() to move
                // it past the whole character.
                char32_t u = nextUtf8(s, i);
                ASSERT_NE(u, char32_t(-1));
                print(u);
            }
        }
    }
    void print(char32_t u) {
        ASSERT_FALSE(wrapPending) << "a character after the last column would wrap";
        ch[size_t(r * cols + c)] = u;
        pen[size_t(r * cols + c)] = cur;
        last = u;
        if (c == cols - 1) wrapPending = true;
        else c++;
    }
};

struct Case {
    ColourMode mode;
    bool blink;
    int termCols;
    TerminalCaps caps = {};
};

// A blank looks the same whatever its foreground, bold or italic, unless
// something draws on it (reverse, underline, strike-through, blink).
bool looksSame(char32_t ch, const Pen& shown, const Pen& want) {
    auto plainBlank = [](const Pen& p) { return !p.reverse && !p.underline && !p.strike && !p.blink; };
    if (ch == U' ' && plainBlank(shown) && plainBlank(want)) return shown.bg == want.bg;
    return shown == want;
}

// cells holds two bytes per cell, character then attribute, in rows of cols, while the terminal's
// rows are vt.cols wide; hence the two different indexes.
void expectShows(const Vt& vt, const std::vector<uint8_t>& cells, int rows, int cols, const Case& k, int frame) {
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            size_t i = size_t(r * cols + c);
            char32_t want = cp437Display(cells[i * 2]);
            ASSERT_EQ(vt.ch[size_t(r * vt.cols + c)], want) << "frame " << frame << " cell " << r << "," << c;
            ASSERT_TRUE(looksSame(want, vt.pen[size_t(r * vt.cols + c)], penOf(cells[i * 2 + 1], k.mode, k.blink)))
                << "frame " << frame << " cell " << r << "," << c << " attr " << int(cells[i * 2 + 1]);
        }
    // nothing drawn beyond the PC screen's columns
    for (int r = 0; r < rows; r++)
        for (int c = cols; c < vt.cols; c++)
            ASSERT_TRUE(vt.pen[size_t(r * vt.cols + c)] == Pen{}) << "frame " << frame << " cell " << r << "," << c;
}

}  // namespace

// Random edits of the kind the viewer makes (runs of text, boxes, scrolled
// lines, single cells), in every colour mode, in a terminal just wide enough
// (the last column leaves the cursor waiting to wrap) and in a wider one, with
// and without erasing and repeating (and erasing with and without bce).
TEST(Repaint, TerminalShowsEveryFrame) {
    const int rows = 25, cols = 80;
    const TerminalCaps all{true, true, true, true}, noBce{true, true, true, false};
    for (Case k : {Case{ColourMode::Colour16, true, 80}, Case{ColourMode::Colour16, false, 100},
                   Case{ColourMode::Colour8, true, 80}, Case{ColourMode::Mono, true, 81},
                   Case{ColourMode::Mono, false, 80}, Case{ColourMode::Colour16, true, 80, all},
                   Case{ColourMode::Colour16, false, 100, all}, Case{ColourMode::Colour16, true, 80, noBce},
                   Case{ColourMode::Colour8, true, 100, noBce}, Case{ColourMode::Mono, true, 81, all}}) {
        SCOPED_TRACE(std::to_string(int(k.mode)) + (k.caps.eraseChars ? " erasing" : "") +
                     (k.caps.backColourErase ? " bce" : "") + " " + std::to_string(k.termCols));
        // The fixed seed gives each case the same edits, so a failure can be repeated and the
        // modes differ only in how the frames are drawn.
        std::mt19937 rng(7);
        // One painter and one terminal live through all 300 frames, so an error in what the
        // painter believes is on screen shows up in a later frame.
        Painter p;
        p.caps = k.caps;
        Vt vt(rows + 5, k.termCols);
        // The simulated terminal erases just as the painter has been told it does.
        vt.bce = k.caps.backColourErase;
        std::vector<uint8_t> cells(size_t(rows * cols * 2));
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x1F;
        }
        // The set includes black on black (0x00) and attributes with the top bit set (0xF0, 0x8F),
        // whose look is worked out with the case's blink setting.
        const uint8_t attrs[] = {0x07, 0x0F, 0x01, 0x70, 0x00, 0x1F, 0x4E, 0xF0, 0x8F, 0x3B, 0x71, 0x09};
        for (int frame = 0; frame < 300; frame++) {
            // Zero edits is possible: then at most the cursor changes, and the cells must still
            // match.
            int edits = int(rng() % 6);
            for (int e = 0; e < edits; e++) {
                int kind = int(rng() % 6);
                int r = int(rng() % rows), c = int(rng() % cols);
                uint8_t a = attrs[rng() % std::size(attrs)];
                // Kind 0 is one cell, 1 up to 39 cells, 2 and 5 the rest of the row, 4 up to 29
                // and 3 three cells. Kinds 1 and 4 can come out empty.
                int len = kind == 0 ? 1 : kind == 1 ? int(rng() % 40) : kind == 2 || kind == 5 ? cols - c
                        : kind == 4 ? int(rng() % 30) : 3;
                // runs of one character: box lines, blank fields
                uint8_t same = uint8_t("\xCD \xC4-"[rng() % 4]);
                for (int x = c; x < c + len && x < cols; x++) {
                    size_t i = size_t(r * cols + x) * 2;
                    // Kind 3 tries all byte values, control codes included, so the display mapping
                    // is tested on characters that must not reach the terminal raw.
                    cells[i] = kind == 3 ? uint8_t(rng() % 256) : kind >= 4 ? same
                             : uint8_t("abc \xC4\xB3\xDB"[rng() % 7]);
                    // Kind 1 changes the attribute of about one cell in eight, so new text mostly
                    // lands on whatever colours were there and the runs get broken up.
                    if (kind != 1 || rng() % 8 == 0) cells[i + 1] = a;
                }
            }
            // Halfway through, the painter is told to forget the screen while the terminal keeps
            // its contents; the next frame must come out right all the same.
            if (frame == 150) p.invalidate();
            int cursor = int(rng() % 3), cell = int(rng() % (rows * cols));
            std::string out;
            p.frame(out, cells, rows, cols, k.termCols, k.mode, k.blink, cursor, cell);
            vt.feed(out);
            expectShows(vt, cells, rows, cols, k, frame);
            ASSERT_EQ(vt.cursorShown, cursor != 0);
            // A hidden cursor may be left anywhere, so its position is checked only when it is
            // shown.
            if (cursor) {
                ASSERT_EQ(vt.r, cell / cols) << "frame " << frame;
                ASSERT_EQ(vt.c, cell % cols) << "frame " << frame;
            }
        }
        // Whatever the last frame left behind, finishing must bring back the default pen and a
        // visible cursor.
        vt.feed(p.finish());
        EXPECT_TRUE(vt.cur == Pen{});
        EXPECT_TRUE(vt.cursorShown);
    }
}

// One changed cell costs its move and its character; a change of colours is one
// SGR sequence, and nothing resets the attributes after the cells.
TEST(Repaint, ChangesCostOnlyTheChangedCells) {
    const int rows = 25, cols = 80;
    std::vector<uint8_t> cells(size_t(rows * cols * 2));
    for (size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = 'x';
        cells[i + 1] = 0x1F;
    }
    Painter p;
    std::string out;
    // The first frame draws the whole screen; its output is thrown away so that the later strings
    // hold only the differences.
    p.frame(out, cells, rows, cols, 80, ColourMode::Colour16, true, 0, 0);
    out.clear();
    cells[(5 * cols + 10) * 2] = 'y';
    p.frame(out, cells, rows, cols, 80, ColourMode::Colour16, true, 0, 0);
    // Row 5, column 10 is 6;11 counted from one. No SGR appears because the pen is still the one
    // for 0x1F.
    EXPECT_EQ(out, "\033[6;11Hy");
    out.clear();
    cells[(5 * cols + 11) * 2] = 'z';
    cells[(5 * cols + 11) * 2 + 1] = 0x4E;
    cells[(5 * cols + 12) * 2] = 'z';
    cells[(5 * cols + 12) * 2 + 1] = 0x4E;
    p.frame(out, cells, rows, cols, 80, ColourMode::Colour16, true, 0, 0);
    // Writing the y left the cursor on column 11, so no move is needed. 0x4E is foreground 14, SGR
    // 93, and background 4, SGR 41.
    EXPECT_EQ(out, "\033[93;41mzz");
    out.clear();
    // back along the row with the pen in use
    cells[(5 * cols + 10) * 2 + 1] = 0x4E;
    p.frame(out, cells, rows, cols, 80, ColourMode::Colour16, true, 0, 0);
    // The two z's left the cursor on column 13, three to the right of the y. Only its attribute
    // changed, yet the character has to be sent again.
    EXPECT_EQ(out, "\033[3Dy");
    out.clear();
    cells[(6 * cols + 0) * 2] = 'q';
    cells[(6 * cols + 2) * 2] = 'q';
    p.frame(out, cells, rows, cols, 80, ColourMode::Colour16, true, 1, 6 * cols + 3);
    // The unchanged x between the two q's is rewritten, as one byte is shorter than a move over
    // it. The cursor is wanted at column 3, where the writing ends, so showing it is enough.
    EXPECT_EQ(out, "\033[7H\033[97;44mqxq\033[?25h");

    // where the terminal erases and repeats: a bar with blanks to the row's
    // end, a blank field inside a row, a line of ASCII dashes (a box line of
    // another character is written out)
    p.caps = TerminalCaps{true, true, true, true};
    auto fill = [&](int r, int c, int n, uint8_t ch, uint8_t a) {
        for (int x = c; x < c + n; x++) {
            cells[(r * cols + x) * 2] = ch;
            cells[(r * cols + x) * 2 + 1] = a;
        }
    };
    struct Step {
        int r, c, n;
        uint8_t ch, attr;
        const char* want;
    };
    // The order matters: each expected string starts from the cursor and pen the step before left.
    // Erasing 30 cells leaves the cursor on column 10 of row 11, so the dashes need one row down
    // and a carriage return; one dash and 59 repeats make 60.
    const Step steps[] = {
        {10, 40, 40, ' ', 0x70, "\033[11;41H\033[30;47m\033[K"},
        {11, 10, 30, ' ', 0x70, "\033[12;11H\033[30X"},
        {12, 0, 60, '-', 0x70, "\033[B\r-\033[59b"},
        {13, 0, 20, 0xCD, 0x70, "\033[B\r\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
                                "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"},
    };
    // The cells are unchanged here, but the cursor goes from shown to hidden; doing that now keeps
    // the hide sequence out of the first step's output.
    p.frame(out, cells, rows, cols, 80, ColourMode::Colour16, true, 0, 0);
    for (const Step& k : steps) {
        fill(k.r, k.c, k.n, k.ch, k.attr);
        out.clear();
        p.frame(out, cells, rows, cols, 80, ColourMode::Colour16, true, 0, 0);
        EXPECT_EQ(out, k.want) << "row " << k.r;
    }
}

// Under lv --over a cell the program drew keeps what it asked for (the
// terminal's own colours, underline, italic) while it holds what the bridge
// wrote; where the viewer drew, the PC attribute rules.
TEST(Repaint, TheProgramsLooksHoldWhileItsCellIsUnchanged) {
    const uint8_t DEF = LOOK_DEFAULT_FG | LOOK_DEFAULT_BG;
    auto pen = [](int fg, int bg) {
        Pen p;
        p.fg = int8_t(fg);
        p.bg = int8_t(bg);
        return p;
    };
    // Takes the pen by value and sets one flag, named by a pointer to member, so each table row
    // can state its expected pen in one expression.
    auto with = [](Pen p, bool Pen::*flag) {
        p.*flag = true;
        return p;
    };
    struct Case {
        const char* what;
        uint8_t ch, attr;
        CellLook look;
        ColourMode mode;
        Pen want;
    };
    // A look counts only while both its character and its attribute equal the cell's: 'p' with
    // 0x1F over a look for 0x07 falls back to the PC colours, 15 on 1. For reversed red, 0x40
    // holds the colours already swapped, so its background 4 becomes the pen's foreground.
    const Case cases[] = {
        {"default colours", 'p', 0x07, {'p', 0x07, DEF}, ColourMode::Colour16, pen(-1, -1)},
        {"the viewer drew there", 'v', 0x1F, {'p', 0x07, DEF}, ColourMode::Colour16, pen(15, 1)},
        {"the viewer drew the same character", 'p', 0x1F, {'p', 0x07, DEF}, ColourMode::Colour16, pen(15, 1)},
        {"bold default", 'b', 0x0F, {'b', 0x0F, DEF | LOOK_BOLD}, ColourMode::Colour16,
         with(pen(-1, -1), &Pen::bold)},
        {"reversed defaults", 'r', 0x70, {'r', 0x70, DEF | LOOK_REVERSE}, ColourMode::Colour16,
         with(pen(-1, -1), &Pen::reverse)},
        {"red reversed on the default background", 'r', 0x40, {'r', 0x40, LOOK_DEFAULT_BG | LOOK_REVERSE},
         ColourMode::Colour16, with(pen(4, -1), &Pen::reverse)},
        {"underline", 'l', 0x07, {'l', 0x07, DEF | LOOK_UNDERLINE}, ColourMode::Colour16,
         with(pen(-1, -1), &Pen::underline)},
        {"strike-through in colour", 's', 0x4E, {'s', 0x4E, LOOK_STRIKE}, ColourMode::Colour16,
         with(pen(14, 4), &Pen::strike)},
        {"the default foreground on blue, 8 colours", 'c', 0x17, {'c', 0x17, LOOK_DEFAULT_FG},
         ColourMode::Colour8, pen(-1, 1)},
        {"italic in monochrome", 'i', 0x07, {'i', 0x07, LOOK_ITALIC}, ColourMode::Mono,
         with(pen(-1, -1), &Pen::italic)},
    };
    for (const Case& c : cases) {
        Pen got = cellPen(c.ch, c.attr, &c.look, c.mode, false);
        EXPECT_TRUE(got == c.want) << c.what << ": fg " << int(got.fg) << " bg " << int(got.bg);
        // and the painter draws it so
        Painter p;
        // A single cell at the top left of an 80-column terminal is enough, so the result is read
        // from pen[0].
        Vt vt(1, 80);
        std::vector<uint8_t> cells = {c.ch, c.attr};
        std::string out;
        p.frame(out, cells, 1, 1, 80, c.mode, false, 0, 0, &c.look);
        vt.feed(out);
        EXPECT_TRUE(vt.pen[0] == c.want) << c.what;
    }
    // a screen of the program's default-coloured text sets no colour at all
    std::vector<uint8_t> cells;
    // One look per cell in the same order, so it has to grow together with cells, which takes two
    // bytes for each.
    std::vector<CellLook> looks;
    for (char ch : std::string("plain text")) {
        cells.insert(cells.end(), {uint8_t(ch), 0x07});
        looks.push_back({uint8_t(ch), 0x07, DEF});
    }
    Painter p;
    std::string out;
    p.frame(out, cells, 1, 10, 80, ColourMode::Colour16, false, 0, 0, looks.data());
    // The pen is reset before the clear so the blanks get the default background; the ten
    // characters then follow with no SGR, since their looks ask for that same pen.
    EXPECT_EQ(out, "\033[m\033[H\033[2Jplain text\033[?25l");
}
