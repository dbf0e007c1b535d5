// The Line Editor (Edit Field) and the First-Key Filter of the Text Search dialog.
#include "console/keyboard.h"
#include "console/screen.h"
#include "pc/services.h"

namespace keyboard {

namespace {

// The character at i goes; the rest moves left and a space fills the end.
void removeAt(char* text, int16_t n, int16_t i) {
    // At i = n - 1 the move has length zero, so the last character is simply blanked.
    __builtin_memmove(text + i, text + i + 1, size_t(n - 1 - i));
    text[n - 1] = ' ';
}

// A space goes in at i; the last character drops out.
void insertAt(char* text, int16_t n, int16_t i, char ch) {
    // The move stops one short of the end, so text[n] is untouched and the field keeps its width.
    __builtin_memmove(text + i + 1, text + i, size_t(n - 1 - i));
    text[i] = ch;
}

// Index of the first character that is not a space; a blank field gives 0.
int16_t startOfText(const char* text, int16_t n) {
    for (int16_t i = 0; i < n; ++i)
        if (text[i] != ' ') return i;
    return 0;
}

// The place just after the last non-space, held to n - 1: with n = 5, "AB" plus spaces gives 2 and
// "ABCDE" gives 4.
int16_t endOfText(const char* text, int16_t n) {
    int16_t e = n;
    while (e > 0 && text[e - 1] == ' ') --e;
    return e > n - 1 ? int16_t(n - 1) : e;
}

}  // namespace

// The buffer needs n + 1 bytes, since text[n] takes the terminator. Returns the key that ended the
// edit.
uint16_t editField(char* text, int16_t n, int16_t* cursorPtr, KeySource source) {
    if (n < 1) return 0;
    int16_t i = 0;
    while (i < n && text[i]) ++i;
    // Padding with spaces gives every position a character, so the moves and the redraw can treat
    // the field as fixed width.
    for (; i < n; ++i) text[i] = ' ';
    text[n] = 0;
    // The First-Key Filter receives only the cursor and finds the field through these two.
    state.fieldText = text;
    state.fieldLength = n;

    uint16_t col = screen::model.outCol, row = screen::model.outRow;
    int16_t cur = *cursorPtr;
    uint16_t key;
    for (;;) {
        int16_t start = startOfText(text, n), end = endOfText(text, n);
        // A negative cursor asks for the start of the text, one beyond the field for its end.
        if (cur < 0) cur = start;
        if (cur > n - 1) cur = end;
        screen::moveCursor(uint16_t(col + cur), row);
        bios::setCursorShape(state.insertMode ? screen::model.blockCursor
                                              : screen::model.lineCursor);
        screen::setPos(col, row);
        screen::writeText(text, uint16_t(n));
        // writeText advanced the Output Position; it goes back to the field's first column.
        screen::setPos(col, row);

        *cursorPtr = cur;
        key = source(cursorPtr);
        uint8_t ch = uint8_t(key);
        switch (key) {
        case KEY_RIGHT:
            if (cur < n - 1)
                ++cur;
            else if (text[0] == ' ')
                removeAt(text, n, 0);
            continue;
        case KEY_LEFT:
            if (cur > 0)
                --cur;
            else if (text[n - 1] == ' ')
                insertAt(text, n, 0, ' ');
            continue;
        case KEY_BACKSPACE:
            if (cur > 0) removeAt(text, n, --cur);
            continue;
        case KEY_DEL: removeAt(text, n, cur); continue;
        case KEY_INS: state.insertMode ^= 1; continue;
        case KEY_HOME: cur = cur > start ? start : 0; continue;
        case KEY_END: cur = cur < end ? end : int16_t(n - 1); continue;
        // Steps through start, end and last column: with "  AB  " and n = 6, from 0 to 2, 4 and 5.
        case KEY_TAB: cur = cur < start ? start : cur < end ? end : int16_t(n - 1); continue;
        case KEY_SHIFT_TAB: cur = cur > end ? end : cur > start ? start : 0; continue;
        default: break;
        }
        // Keys with no character below 20h end the edit, as do codes from 8000h, such as
        // KEY_PAD_ENTER. Scan code 22h is exempt, so Ctrl-G (2207h) is stored as a character.
        if (key >= 0x8000 || (ch < 0x20 && (key >> 8) != 0x22)) break;
        if (state.insertMode) insertAt(text, n, cur, ' ');
        text[cur] = char(ch);
        // In the last column the cursor stays put and a leading space is given up to make room for
        // the next character.
        if (++cur > n - 1) {
            cur = int16_t(n - 1);
            if (text[0] == ' ') removeAt(text, n, 0);
        }
    }
    int16_t end = endOfText(text, n);
    if (cur > end) cur = end;
    *cursorPtr = cur;
    // Cuts the trailing spaces. A full field has no space here and ends at text[n].
    if (text[end] == ' ') text[end] = 0;
    return key;
}

// Serves as a KeySource: it changes the field itself, then returns a key that makes editField
// stop.
uint16_t firstKeyFilter(int16_t* cursor) {
    uint16_t key = getFieldKey(cursor);
    char* text = state.fieldText;
    int16_t n = state.fieldLength;
    if (key == KEY_ESC || key == KEY_ENTER || key == KEY_PAD_ENTER || key == KEY_F2) return key;
    if (uint8_t(key) > 0x1F) {
        if (text && n > 0) {
            if (state.insertMode)
                insertAt(text, n, 0, char(key));
            else {
                // Without insert mode the first character typed replaces the whole old text.
                __builtin_memset(text, ' ', size_t(n));
                text[0] = char(key);
            }
        }
        return KEY_PGUP;
    }
    switch (key) {
    case KEY_RIGHT: return KEY_PGUP;
    case KEY_TAB:
    case KEY_END: return KEY_PGDN;
    case KEY_INS: state.insertMode ^= 1; break;
    case KEY_DEL:
        if (text && n > 0) removeAt(text, n, 0);
        break;
    default: break;
    }
    // Also returned after Ins and Del, whose work is already done here, so editField does not
    // apply them again.
    return KEY_F10;
}

}  // namespace keyboard
