#include "keydecoder.h"

#include <cstring>
#include <deque>
#include <string>

#include "cp437.h"
#include "pc/keymap.h"
#include "pc/script.h"

// for the KEY_* codes only, after the standard headers (its macros)
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace lvhost {

namespace {

constexpr uint32_t ESC = 0x1B;
constexpr uint32_t QUIT_CHAR = 0x1D;  // Ctrl+]
// the most characters an unknown sequence takes after its ESC [ or ESC O
constexpr int SEQUENCE_MAX = 16;

constexpr uint8_t SHIFT = script::LSHIFT, CTRL = script::LCTRL, ALT = script::LALT;
const KeyPress ESC_KEY = {0x01};

// KEY_* codes with a PC key of their own.
struct CodeKey {
    int code;
    KeyPress key;
};
const CodeKey codeKeys[] = {
    {KEY_UP, {0x48, true}},           {KEY_DOWN, {0x50, true}},
    {KEY_LEFT, {0x4B, true}},         {KEY_RIGHT, {0x4D, true}},
    {KEY_HOME, {0x47, true}},         {KEY_END, {0x4F, true}},
    {KEY_PPAGE, {0x49, true}},        {KEY_NPAGE, {0x51, true}},
    {KEY_IC, {0x52, true}},           {KEY_DC, {0x53, true}},
    {KEY_SR, {0x48, true, SHIFT}},    {KEY_SF, {0x50, true, SHIFT}},
    {KEY_SLEFT, {0x4B, true, SHIFT}}, {KEY_SRIGHT, {0x4D, true, SHIFT}},
    {KEY_SHOME, {0x47, true, SHIFT}}, {KEY_SEND, {0x4F, true, SHIFT}},
    {KEY_SPREVIOUS, {0x49, true, SHIFT}}, {KEY_SNEXT, {0x51, true, SHIFT}},
    {KEY_SIC, {0x52, true, SHIFT}},   {KEY_SDC, {0x53, true, SHIFT}},
    {KEY_BTAB, {0x0F, false, SHIFT}}, {KEY_ENTER, {0x1C, true}},
    {KEY_BACKSPACE, {0x0E}},          {KEY_B2, {0x4C}},
    {KEY_A1, {0x47}},                 {KEY_A3, {0x49}},
    {KEY_C1, {0x4F}},                 {KEY_C3, {0x51}},
};

// Extended names of modified cursor keys: kUP5 is Ctrl+Up (the digit less one:
// 1 Shift, 2 Alt, 4 Ctrl).
struct NamedKey {
    const char* base;
    uint8_t scan;
};
const NamedKey namedKeys[] = {{"UP", 0x48},  {"DN", 0x50},  {"LFT", 0x4B}, {"RIT", 0x4D},
                              {"HOM", 0x47}, {"END", 0x4F}, {"PRV", 0x49}, {"NXT", 0x51},
                              {"IC", 0x52},  {"DC", 0x53}};

// Sequences lv knows that the terminal description may not: the application
// keypad's keys (SS3 with a letter).
struct SequenceKey {
    const char* seq;
    KeyPress key;
};
const SequenceKey sequenceKeys[] = {
    {"\033OM", {0x1C, true}},  // Enter
    {"\033Ok", {0x4E}},        // +
    {"\033Om", {0x4A}},        // -
    {"\033Oj", {0x37}},        // *
    {"\033Oo", {0x35, true}},  // /
    {"\033Op", {0x52}},        // 0
    {"\033Oq", {0x4F}},        {"\033Or", {0x50}}, {"\033Os", {0x51}},  // 1 2 3
    {"\033Ot", {0x4B}},        {"\033Ou", {0x4C}}, {"\033Ov", {0x4D}},  // 4 5 6
    {"\033Ow", {0x47}},        {"\033Ox", {0x48}}, {"\033Oy", {0x49}},  // 7 8 9
    {"\033On", {0x53}},        // .
};

// Control characters that are not Ctrl with a letter.
struct CharKey {
    uint32_t ch;
    KeyPress key;
};
const CharKey controlKeys[] = {
    {9, {0x0F}},         {10, {0x1C}},        {13, {0x1C}},        {8, {0x0E}},
    {127, {0x0E}},       {27, {0x01}},
    {0, {0x03, false, CTRL}},   // Ctrl+@ is Ctrl+2
    {28, {0x2B, false, CTRL}},  // Ctrl+'\'
    {30, {0x07, false, CTRL}},  // Ctrl+^ is Ctrl+6
    {31, {0x0C, false, CTRL}},  // Ctrl+_ is Ctrl+-
};

// A terminal key code to a PC key; false for codes the PC has no key for.
bool fromKeyCode(const KeyInput& in, KeyPress& p) {
    int k = int(in.value);
    for (const CodeKey& e : codeKeys)
        if (e.code == k) {
            p = e.key;
            return true;
        }
    if (k >= KEY_F(1) && k <= KEY_F(60)) {
        // xterm numbering: 12 keys each plain, Shift, Ctrl, Ctrl+Shift, Alt
        int n = k - KEY_F(1);
        static const uint8_t modsOf[5] = {0, SHIFT, CTRL, CTRL | SHIFT, ALT};
        int f = n % 12;
        p = KeyPress{uint8_t(f < 10 ? 0x3B + f : 0x57 + f - 10), false, modsOf[n / 12]};
        return true;
    }
    const char* name = in.name.c_str();
    if (name[0] != 'k') return false;
    for (const NamedKey& e : namedKeys) {
        size_t n = std::strlen(e.base);
        if (std::strncmp(name + 1, e.base, n) == 0 && name[n + 1] >= '2' && name[n + 1] <= '8' &&
            name[n + 2] == 0) {
            int bits = name[n + 1] - '1';
            uint8_t mods = 0;
            if (bits & 1) mods |= SHIFT;
            if (bits & 2) mods |= ALT;
            if (bits & 4) mods |= CTRL;
            p = KeyPress{e.scan, true, mods};
            return true;
        }
    }
    return false;
}

// A character to the PC key that types it; false for characters no key types.
bool fromChar(uint32_t c, KeyPress& p) {
    for (const CharKey& e : controlKeys)
        if (e.ch == c) {
            p = e.key;
            return true;
        }
    uint8_t scan;
    bool shift;
    if (c >= 1 && c <= 26) {
        keymap::charToKey(char('a' + c - 1), &scan, &shift);
        p = KeyPress{scan, false, CTRL};
        return true;
    }
    if (c >= 0x20 && c < 0x7F && keymap::charToKey(char(c), &scan, &shift)) {
        p = KeyPress{scan, false, uint8_t(shift ? SHIFT : 0)};
        return true;
    }
    return false;
}

bool isChar(const KeyInput& in, uint32_t c) { return in.kind == KeyInput::CHAR && in.value == c; }

}  // namespace

void KeyDecoder::push(KeyAction::Kind kind, const std::string& bytes) {
    KeyAction a;
    a.kind = kind;
    a.bytes = bytes;
    out_.push_back(a);
}

void KeyDecoder::key(const KeyPress* p, const std::string* bytes) {
    if (prefix_) {
        prefix_ = false;
        return;
    }
    if (p) {
        KeyAction a;
        a.key = *p;
        out_.push_back(a);
    } else if (bytes) {
        push(KeyAction::PASS, *bytes);
    }
}

bool KeyDecoder::next(KeyAction& a) {
    if (out_.empty()) return false;
    a = out_.front();
    out_.pop_front();
    return true;
}

void KeyDecoder::feed(const KeyInput& in) {
    switch (state_) {
    case State::IDLE: start(in); break;
    case State::ESC: afterEsc(in); break;
    case State::SEQUENCE: inSequence(in); break;
    }
}

void KeyDecoder::start(const KeyInput& in) {
    if (in.kind == KeyInput::NOTHING) return;
    // not keys: they leave the prefix waiting
    if (in.kind == KeyInput::KEY && in.value == KEY_RESIZE) return push(KeyAction::RESIZE);
    if (in.kind == KeyInput::KEY && in.value == KEY_MOUSE) return push(KeyAction::MOUSE);
    if (prefix_ && in.kind == KeyInput::CHAR) {
        if (in.value == 'q' || in.value == 'Q') {
            prefix_ = false;
            return push(KeyAction::QUIT);
        }
        if (in.value == QUIT_CHAR) {
            prefix_ = false;
            return push(KeyAction::PASS, std::string(1, char(QUIT_CHAR)));
        }
    }
    if (isChar(in, QUIT_CHAR)) {
        if (over) prefix_ = true;
        else push(KeyAction::QUIT);
        return;
    }
    if (tooSmall && !over) {
        if (isChar(in, 'q') || isChar(in, 'Q')) push(KeyAction::QUIT);
        return;
    }
    KeyPress p;
    if (in.kind == KeyInput::KEY) return key(fromKeyCode(in, p) ? &p : nullptr);
    if (in.value == ESC) {
        state_ = State::ESC;
        return;
    }
    if (fromChar(in.value, p)) return key(&p);
    std::string text;
    if (in.value >= 0x80) appendUtf8(text, char32_t(in.value));
    key(nullptr, text.empty() ? nullptr : &text);
}

// Esc then a key at once: the terminal's way of sending Alt with the key.
void KeyDecoder::afterEsc(const KeyInput& in) {
    state_ = State::IDLE;
    KeyPress p;
    if (in.kind == KeyInput::NOTHING) return key(&ESC_KEY);
    if (isChar(in, '[') || isChar(in, 'O')) {
        // a sequence the terminal description does not know: the application
        // keypad's keys, else to the program up to its final byte rather than
        // typed as Alt+[ and more
        state_ = State::SEQUENCE;
        seq_ = std::string("\033") + char(in.value);
        seqChars_ = 0;
        return;
    }
    if (in.kind == KeyInput::CHAR && in.value != ESC && fromChar(in.value, p)) {
        p.mods |= ALT;
        // Alt with a capital is Alt with the letter for the engine; a program
        // under --over is told Shift too
        if (in.value >= 'A' && in.value <= 'Z' && !over) p.mods &= uint8_t(~SHIFT);
        return key(&p);
    }
    if (in.kind == KeyInput::CHAR && in.value >= 0x80) {
        std::string seq = "\033";
        appendUtf8(seq, char32_t(in.value));
        return key(nullptr, &seq);
    }
    if (in.kind == KeyInput::KEY && fromKeyCode(in, p)) {
        p.mods |= ALT;
        return key(&p);
    }
    // Esc alone; what came after it is a key (or a resize, a mouse event) of its own
    key(&ESC_KEY);
    start(in);
}

void KeyDecoder::inSequence(const KeyInput& in) {
    if (in.kind != KeyInput::CHAR || in.value == ESC) {
        // cut short: what it has goes on, the rest is input of its own
        endSequence();
        start(in);
        return;
    }
    appendUtf8(seq_, char32_t(in.value));
    seqChars_++;
    // a final byte ends it, except the Linux console's ESC [ [ (its F1-F5)
    bool final = in.value >= 0x40 && in.value <= 0x7E && !(seq_ == "\033[[");
    if (final || seqChars_ == SEQUENCE_MAX) endSequence();
}

void KeyDecoder::endSequence() {
    state_ = State::IDLE;
    for (const SequenceKey& e : sequenceKeys)
        if (seq_ == e.seq) return key(&e.key);
    key(nullptr, &seq_);
}

// The modifiers' keys in the order they are made.
namespace {
struct ModKey {
    uint8_t mod, scan;
    bool e0;
};
const ModKey modKeys[] = {
    {script::LSHIFT, 0x2A, false}, {script::RSHIFT, 0x36, false},
    {script::LCTRL, 0x1D, false},  {script::RCTRL, 0x1D, true},
    {script::LALT, 0x38, false},   {script::RALT, 0x38, true},
};
constexpr int MOD_KEYS = int(sizeof modKeys / sizeof modKeys[0]);
}  // namespace

void modifierEvents(uint8_t mods, bool make, const ScanSink& sink) {
    for (int i = 0; i < MOD_KEYS; i++) {
        const ModKey& k = modKeys[make ? i : MOD_KEYS - 1 - i];
        if (mods & k.mod) sink(ScanEvent{k.scan, k.e0, make});
    }
}

void HeldKey::begin(const KeyPress& p, const ScanSink& sink) {
    if (!p.mods) {
        sink(ScanEvent{p.scan, p.e0, true});
        sink(ScanEvent{p.scan, p.e0, false});
        return;
    }
    modifierEvents(p.mods, true, sink);
    key_ = p;
    stage_ = 1;
}

bool HeldKey::step(const ScanSink& sink) {
    // the stage moves on before the event: the hot key may pop the viewer up
    // inside it, and the viewer's first key wait takes the next step
    if (stage_ == 1) {
        stage_ = 2;
        sink(ScanEvent{key_.scan, key_.e0, true});
        return true;
    }
    if (stage_ == 2) {
        // its own call too: the next key comes after the engine saw the release
        stage_ = 0;
        sink(ScanEvent{key_.scan, key_.e0, false});
        modifierEvents(key_.mods, false, sink);
        return true;
    }
    return false;
}

}  // namespace lvhost
