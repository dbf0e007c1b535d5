// Script lines to commands. Shared by the host player and the DOS test driver, so
// it uses nothing but its own small string helpers.
//
// Key names: the plain cursor-block names (Up, Home, Del ...) are the keypad keys
// without the E0h prefix, as a PC/XT keyboard sends them; the BIOS gives both key
// sets the same key words for them. GrayUp ... GrayDel are the separate cursor
// block of an enhanced keyboard, sent with E0h (key words with E0h in the low
// byte from the enhanced functions). KeypadEnter is E0h 1Ch, KeypadSlash E0h 35h;
// GrayPlus and GrayMinus are keypad + and - (4Eh, 4Ah).
//
// A line whose first non-blank character is '#' is a comment; so is the rest of a
// line after a blank and '#', except in "type", whose text runs to the line end
// (type "a # b" types all five characters). The key '#' itself is "Shift+3".
#include "pc/script.h"

#include "pc/keymap.h"

namespace script {

namespace {

struct KeyName {
    const char* name;
    uint8_t scan;
    uint8_t e0;
};

const KeyName keyNames[] = {
    {"Enter", 0x1C, 0},    {"Esc", 0x01, 0},       {"Tab", 0x0F, 0},
    {"Backspace", 0x0E, 0}, {"Space", 0x39, 0},    {"Up", 0x48, 0},
    {"Down", 0x50, 0},     {"Left", 0x4B, 0},      {"Right", 0x4D, 0},
    {"PgUp", 0x49, 0},     {"PgDn", 0x51, 0},      {"Home", 0x47, 0},
    {"End", 0x4F, 0},      {"Ins", 0x52, 0},       {"Del", 0x53, 0},
    {"F1", 0x3B, 0},       {"F2", 0x3C, 0},        {"F3", 0x3D, 0},
    {"F4", 0x3E, 0},       {"F5", 0x3F, 0},        {"F6", 0x40, 0},
    {"F7", 0x41, 0},       {"F8", 0x42, 0},        {"F9", 0x43, 0},
    {"F10", 0x44, 0},      {"F11", 0x57, 0},       {"F12", 0x58, 0},
    {"GrayPlus", 0x4E, 0}, {"GrayMinus", 0x4A, 0}, {"KeypadEnter", 0x1C, 1},
    {"GrayUp", 0x48, 1},   {"GrayDown", 0x50, 1},  {"GrayLeft", 0x4B, 1},
    {"GrayRight", 0x4D, 1}, {"GrayPgUp", 0x49, 1}, {"GrayPgDn", 0x51, 1},
    {"GrayHome", 0x47, 1}, {"GrayEnd", 0x4F, 1},   {"GrayIns", 0x52, 1},
    {"GrayDel", 0x53, 1},  {"KeypadSlash", 0x35, 1},
};

struct Prefix {
    const char* name;  // with its '+'
    uint8_t mod;
};

const Prefix prefixes[] = {
    {"Shift+", LSHIFT}, {"RShift+", RSHIFT}, {"Ctrl+", LCTRL},
    {"RCtrl+", RCTRL},  {"Alt+", LALT},      {"RAlt+", RALT},
};

const char* const buttonNames[] = {"left", "right", "middle"};

struct StatusName {
    const char* name;
    uint8_t status;
};

const StatusName statusNames[] = {
    {"ready", PRINTER_READY}, {"offline", PRINTER_OFFLINE},
    {"busy", PRINTER_BUSY},   {"nopaper", PRINTER_NOPAPER},
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Word [w, w+n) equals s, ignoring case.
bool wordIs(const char* w, int n, const char* s) {
    int i = 0;
    for (; i < n; i++)
        if (s[i] == 0 || lower(w[i]) != lower(s[i])) return false;
    return s[i] == 0;
}

// s starts with prefix p, ignoring case; returns its length or 0.
int startsWith(const char* s, int n, const char* p) {
    int i = 0;
    for (; p[i]; i++)
        if (i >= n || lower(s[i]) != lower(p[i])) return 0;
    return i;
}

const char* skipBlanks(const char* p) {
    while (isBlank(*p)) p++;
    return p;
}

// End of the word at p: the next blank or the line end.
const char* wordEnd(const char* p) {
    while (*p && !isBlank(*p) && *p != '\r' && *p != '\n') p++;
    return p;
}

// The end of the line's meaningful part: a "#" after a blank starts a comment;
// CR and LF and trailing blanks are dropped.
const char* contentEnd(const char* p) {
    const char* e = p;
    while (*e && *e != '\r' && *e != '\n') {
        if (*e == '#' && e > p && isBlank(e[-1])) break;
        e++;
    }
    while (e > p && isBlank(e[-1])) e--;
    return e;
}

// Decimal number, optionally signed; the whole word must be digits.
bool number(const char* w, int n, bool sign, int32_t limit, int32_t* out) {
    bool neg = false;
    int i = 0;
    if (sign && n > 0 && (w[0] == '-' || w[0] == '+')) {
        neg = w[0] == '-';
        i = 1;
    }
    if (i >= n) return false;
    int32_t v = 0;
    for (; i < n; i++) {
        if (w[i] < '0' || w[i] > '9') return false;
        v = v * 10 + (w[i] - '0');
        if (v > limit) return false;
    }
    *out = neg ? -v : v;
    return true;
}

int hexDigit(char c) {
    c = lower(c);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A printer status: a name, a decimal byte (24) or a hex byte with an 'h' (18h).
bool printerStatus(const char* w, int n, uint8_t* out) {
    for (const StatusName& s : statusNames) {
        if (wordIs(w, n, s.name)) {
            *out = s.status;
            return true;
        }
    }
    if (n > 1 && lower(w[n - 1]) == 'h') {
        int v = 0;
        for (int i = 0; i < n - 1; i++) {
            int d = hexDigit(w[i]);
            if (d < 0) return false;
            v = v * 16 + d;
            if (v > 255) return false;
        }
        *out = uint8_t(v);
        return true;
    }
    int32_t v;
    if (!number(w, n, false, 255, &v)) return false;
    *out = uint8_t(v);
    return true;
}

Command blank() {
    Command c = {};
    return c;
}

// A key word with its prefixes: "Shift+Ctrl+F1", "a", "Alt+x".
bool parseKey(const char* w, int n, Command* out) {
    uint8_t mods = 0;
    for (;;) {
        int len = 0;
        for (const Prefix& p : prefixes) {
            // a lone '+' after the prefixes is the key itself ("Shift++")
            len = startsWith(w, n, p.name);
            if (len && len < n) {
                mods |= p.mod;
                break;
            }
            len = 0;
        }
        if (!len) break;
        w += len;
        n -= len;
    }
    Command c = blank();
    c.op = Op::Key;
    c.mods = mods;
    if (n == 1) {
        uint8_t scan;
        bool shift;
        if (!keymap::charToKey(w[0], &scan, &shift)) return false;
        c.scan = scan;
        if (shift && !(mods & (LSHIFT | RSHIFT))) c.mods |= LSHIFT;
        *out = c;
        return true;
    }
    for (const KeyName& k : keyNames) {
        if (wordIs(w, n, k.name)) {
            c.scan = k.scan;
            c.e0 = k.e0;
            *out = c;
            return true;
        }
    }
    return false;
}

}  // namespace

int parseLine(const char* line, Command* out, int max) {
    const char* p = skipBlanks(line);
    if (*p == '#' || *p == 0 || *p == '\r' || *p == '\n') return 0;
    const char* w = p;
    const char* we = wordEnd(w);
    int wn = int(we - w);

    if (wordIs(w, wn, "type")) {
        // the text after one blank, to the line end
        const char* t = *we ? we + 1 : we;
        const char* te = t;
        while (*te && *te != '\r' && *te != '\n') te++;
        int n = int(te - t);
        if (n == 0) return -1;
        if (n > max) return -2;
        for (int i = 0; i < n; i++) {
            const char one[2] = {t[i], 0};
            if (!parseKey(one, 1, &out[i])) return -1;
        }
        return n;
    }

    const char* end = contentEnd(p);
    // the words of the command: w is the first, args follow
    const char* args[5];
    int argn[5];
    int nargs = 0;
    for (const char* a = skipBlanks(we); a < end; a = skipBlanks(a)) {
        const char* ae = wordEnd(a);
        if (ae > end) ae = end;
        if (nargs == 5) return -1;
        args[nargs] = a;
        argn[nargs++] = int(ae - a);
        a = ae;
    }
    if (max < 1) return -2;
    Command c = blank();

    if (wordIs(w, wn, "ticks")) {
        int32_t v;
        if (nargs != 1 || !number(args[0], argn[0], false, 65535, &v)) return -1;
        c.op = Op::Ticks;
        c.count = uint16_t(v);
    } else if (wordIs(w, wn, "mouse")) {
        int32_t dx, dy;
        if (nargs < 2 || !number(args[0], argn[0], true, 32767, &dx) ||
            !number(args[1], argn[1], true, 32767, &dy))
            return -1;
        c.op = Op::Mouse;
        c.dx = int16_t(dx);
        c.dy = int16_t(dy);
        for (int i = 2; i < nargs; i++) {
            int b = 0;
            while (b < 3 && !wordIs(args[i], argn[i], buttonNames[b])) b++;
            if (b == 3) return -1;
            c.buttons |= uint8_t(1 << b);
        }
    } else if (wordIs(w, wn, "snap")) {
        if (nargs != 1 || argn[0] > 8) return -1;
        for (int i = 0; i < argn[0]; i++) {
            char ch = args[0][i];
            bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                      (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
            if (!ok) return -1;
            c.name[i] = ch;
        }
        c.name[argn[0]] = 0;
        c.op = Op::Snap;
    } else if (wordIs(w, wn, "printer")) {
        if (nargs != 1 || !printerStatus(args[0], argn[0], &c.status)) return -1;
        c.op = Op::Printer;
    } else {
        if (nargs != 0 || we > end) return -1;
        if (!parseKey(w, wn, &c)) return -1;
    }
    out[0] = c;
    return 1;
}

}  // namespace script
