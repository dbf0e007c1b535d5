/*
 * Carries a screen of character and attribute bytes between three forms: the Screen in memory, the
 * binary snapshot, and an editable text form with the characters, a grid of attribute letters and
 * a legend for them. writeScr and readScr handle the binary form, toText and parseText the text
 * form, and compareScreens reports how two screens differ. The functions keep no state between
 * calls, and failures come back as a return value, with a message from the two readers. Characters
 * pass through Unicode for display and back to code page 437 on parsing.
 */
#include "screenfile.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cp437.h"

namespace lvhost {

namespace {

// Letters are handed out in this order, one for each distinct attribute. '#' is left out because
// toText uses it once these have run out.
const char legendChars[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    "!$%&()*+,-./:;<=>?@[]^_{}~";

// The mask keeps the result to two digits, which with the ending zero fit the buffer.
std::string hex2(unsigned v) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Gives for example 'A' (41) attr 07; the hex code tells apart characters that look the same when
// printed.
std::string cellText(uint8_t ch, uint8_t attr) {
    std::string s = "'";
    appendUtf8(s, cp437ToUnicode(ch));
    return s + "' (" + hex2(ch) + ") attr " + hex2(attr);
}

// parseText reads this same form back, so the two must change together. Shape 0607h with blinking
// gives "shape 0607 blink on".
std::string shapeLine(const Screen& s) {
    char b[40];
    std::snprintf(b, sizeof b, "shape %04X blink %s", s.cursorShape, s.blink ? "on" : "off");
    return b;
}

}  // namespace

// After the cells come the cursor's column and row, then, if the shape is known, the shape with
// its high byte first and the blink flag.
bool writeScr(const std::string& path, const Screen& s) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(s.cells.data(), 1, s.cells.size(), f) == s.cells.size();
    unsigned char cur[5] = {uint8_t(s.cursorColumn), uint8_t(s.cursorRow), uint8_t(s.cursorShape >> 8),
                            uint8_t(s.cursorShape), uint8_t(s.blink ? 1 : 0)};
    size_t n = s.shapeKnown ? 5 : 2;
    // The write stands before `ok` so that it is tried even after a short first write.
    ok = std::fwrite(cur, 1, n, f) == n && ok;
    // fclose comes first so that the file is closed whatever happened before; its own failure
    // counts too, since buffered bytes may be written only then.
    return std::fclose(f) == 0 && ok;
}

bool readScr(const std::string& path, Screen& s, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = path + ": cannot open";
        return false;
    }
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // rows x 160, the cursor's two bytes and perhaps the side record's three
    size_t tail = b.size() % 160 == 5 ? 5 : 2;
    // 80x25 gives 4000 + 2 = 4002 bytes, or 4005 with the side record; 4005 % 160 is 5, which
    // picks the longer tail. The size test comes first so that the subtraction can't wrap below
    // zero on a short file.
    if (b.size() < tail + 160 || (b.size() - tail) % 160 != 0) {
        error = path + ": " + std::to_string(b.size()) + " bytes is not rows x 160 + 2 (or + 5)";
        return false;
    }
    s.columns = 80;
    s.rows = int((b.size() - tail) / 160);
    size_t at = b.size() - tail;
    s.cursorColumn = b[at];
    s.cursorRow = b[at + 1];
    s.shapeKnown = tail == 5;
    if (s.shapeKnown) {
        s.cursorShape = uint16_t((b[at + 2] << 8) | b[at + 3]);
        s.blink = b[at + 4] != 0;
    }
    // The cursor bytes must be read before this cuts them off.
    b.resize(at);
    s.cells = std::move(b);
    return true;
}

std::string toText(const Screen& s, bool withShape) {
    // Indexed by attribute value; a zero means that no letter has been given yet.
    std::string legendOf(256, 0);
    std::string legend;
    int used = 0;
    std::string text, attrs;
    for (int r = 0; r < s.rows; r++) {
        text += '|';
        attrs += '|';
        for (int c = 0; c < s.columns; c++) {
            appendUtf8(text, cp437ToUnicode(s.ch(r, c)));
            uint8_t a = s.attr(r, c);
            if (!legendOf[a]) {
                // more distinct attributes than letters: the rest share '#'
                legendOf[a] = used < int(sizeof legendChars - 1) ? legendChars[used++] : '#';
                // '#' may stand for several values, so it gets no legend entry, and parseText
                // refuses a letter without one.
                if (legendOf[a] != '#') legend += std::string(" ") + legendOf[a] + "=" + hex2(a);
            }
            attrs += legendOf[a];
        }
        text += "|\n";
        attrs += "|\n";
    }
    return "screen " + std::to_string(s.columns) + "x" + std::to_string(s.rows) + " cursor " +
           std::to_string(s.cursorColumn) + "," + std::to_string(s.cursorRow) + "\n" +
           (withShape && s.shapeKnown ? shapeLine(s) + "\n" : "") + "text\n" + text +
           "attr\n" + attrs + "legend" + legend + "\n";
}

// Reads strictly in the order toText writes. The fields of s are filled along the way, so after a
// failure s may be partly changed.
bool parseText(const std::string& textIn, Screen& s, std::string& error) {
    std::istringstream in(textIn);
    std::string line;
    int n = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(n) + ": " + why;
        return false;
    };
    // Dropping the CR lets files with CRLF line ends match the exact comparisons below. At the end
    // of input n stays at the last line read.
    auto next = [&]() {
        if (!std::getline(in, line)) return false;
        n++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    if (!next() || std::sscanf(line.c_str(), "screen %dx%d cursor %d,%d", &s.columns, &s.rows,
                               &s.cursorColumn, &s.cursorRow) != 4 ||
        s.rows < 1 || s.rows > 60 || s.columns < 1 || s.columns > 132)
        return fail("expected 'screen COLSxROWS cursor C,R'");
    s.cells.assign(size_t(s.rows * s.columns * 2), 0);
    // The legend comes after the attribute rows, so their letters are kept here until it is known.
    std::vector<std::string> attrRows;
    if (!next()) return fail("expected 'text'");
    s.shapeKnown = false;
    if (line.rfind("shape ", 0) == 0) {
        unsigned shape;
        char blink[8] = {};
        int end = 0;
        // %n isn't counted in sscanf's result, hence 2; comparing its position with the line's
        // length refuses trailing text.
        if (std::sscanf(line.c_str(), "shape %4X blink %7s%n", &shape, blink, &end) != 2 ||
            size_t(end) != line.size() || (std::string(blink) != "on" && std::string(blink) != "off"))
            return fail("expected 'shape XXXX blink on|off'");
        s.shapeKnown = true;
        s.cursorShape = uint16_t(shape);
        s.blink = std::string(blink) == "on";
        if (!next()) return fail("expected 'text'");
    }
    if (line != "text") return fail("expected 'text'");
    for (int r = 0; r < s.rows; r++) {
        if (!next() || line.size() < 2 || line.front() != '|' || line.back() != '|')
            return fail("expected a text row between '|'");
        std::string body = line.substr(1, line.size() - 2);
        size_t i = 0;
        int c = 0;
        // i counts bytes and c columns, as one character may take several bytes. Both must reach
        // their end together: c falls short in a row too short, i in one too long.
        for (; i < body.size() && c < s.columns; c++) {
            int code = unicodeToCp437(nextUtf8(body, i));
            if (code < 0) return fail("column " + std::to_string(c) + ": not a code page 437 character");
            s.cells[(r * s.columns + c) * 2] = uint8_t(code);
        }
        if (c != s.columns || i != body.size())
            return fail("a text row needs " + std::to_string(s.columns) + " characters");
    }
    if (!next() || line != "attr") return fail("expected 'attr'");
    for (int r = 0; r < s.rows; r++) {
        if (!next() || int(line.size()) != s.columns + 2 || line.front() != '|' || line.back() != '|')
            return fail("expected an attribute row of " + std::to_string(s.columns) + " letters between '|'");
        attrRows.push_back(line.substr(1, s.columns));
    }
    if (!next() || line.rfind("legend", 0) != 0) return fail("expected 'legend'");
    int value[256];
    // 0 is a valid attribute, so -1 marks the letters that the legend lacks.
    for (int& v : value) v = -1;
    std::istringstream lg(line.substr(6));
    std::string item;
    while (lg >> item) {
        unsigned a;
        if (item.size() != 4 || item[1] != '=' || std::sscanf(item.c_str() + 2, "%2X", &a) != 1)
            return fail("bad legend item '" + item + "'");
        // A letter listed twice takes its last value.
        value[uint8_t(item[0])] = int(a);
    }
    for (int r = 0; r < s.rows; r++)
        for (int c = 0; c < s.columns; c++) {
            int v = value[uint8_t(attrRows[r][c])];
            if (v < 0) {
                n = 2 + s.rows + 1 + r + 1;
                return fail(std::string("letter '") + attrRows[r][c] + "' is not in the legend");
            }
            s.cells[(r * s.columns + c) * 2 + 1] = uint8_t(v);
        }
    return true;
}

// Returns an empty string when nothing differs. maxCells limits only the lines for single cells;
// each differing row is still printed whole.
std::string compareScreens(const Screen& e, const Screen& a, int maxCells) {
    std::string out;
    // The loops below use the same positions in both screens, so unequal sizes must end here.
    if (e.rows != a.rows || e.columns != a.columns)
        return "size: expected " + std::to_string(e.columns) + "x" + std::to_string(e.rows) +
               ", got " + std::to_string(a.columns) + "x" + std::to_string(a.rows) + "\n";
    int shown = 0, total = 0;
    std::vector<int> badRows;
    for (int r = 0; r < e.rows; r++) {
        bool rowBad = false;
        for (int c = 0; c < e.columns; c++) {
            if (e.ch(r, c) == a.ch(r, c) && e.attr(r, c) == a.attr(r, c)) continue;
            rowBad = true;
            total++;
            if (shown++ < maxCells)
                out += "row " + std::to_string(r) + " col " + std::to_string(c) + ": expected " +
                       cellText(e.ch(r, c), e.attr(r, c)) + ", got " + cellText(a.ch(r, c), a.attr(r, c)) + "\n";
        }
        if (rowBad) badRows.push_back(r);
    }
    // With maxCells 2 and 5 differing cells, two are listed and this says 3 more.
    if (total > maxCells) out += "... " + std::to_string(total - maxCells) + " more cells differ\n";
    for (int r : badRows) {
        std::string ex, ac;
        for (int c = 0; c < e.columns; c++) {
            appendUtf8(ex, cp437ToUnicode(e.ch(r, c)));
            appendUtf8(ac, cp437ToUnicode(a.ch(r, c)));
        }
        std::string head = "row " + std::to_string(r) + " expected |";
        // "got |" has 5 characters, so the padding puts both opening bars in the same column.
        out += head + ex + "|\n" + std::string(head.size() - 5, ' ') + "got |" + ac + "|\n";
    }
    if (e.cursorColumn != a.cursorColumn || e.cursorRow != a.cursorRow)
        out += "cursor: expected " + std::to_string(e.cursorColumn) + "," + std::to_string(e.cursorRow) +
               ", got " + std::to_string(a.cursorColumn) + "," + std::to_string(a.cursorRow) + "\n";
    // The shape is compared only if the expected screen has one; an expectation without it accepts
    // any shape.
    if (e.shapeKnown && !a.shapeKnown)
        out += "cursor: expected " + shapeLine(e) + ", the snapshot has no side record\n";
    else if (e.shapeKnown && (e.cursorShape != a.cursorShape || e.blink != a.blink))
        out += "cursor: expected " + shapeLine(e) + ", got " + shapeLine(a) + "\n";
    return out;
}

}  // namespace lvhost
