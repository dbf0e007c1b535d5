// Terminal input to PC keys, without a terminal: what ncurses's get_wch hands
// lv (characters and KEY_* codes) decoded into PC key presses and lv's own
// actions, and a key press with modifiers spread over three idle calls.
// tests/host/keydecoder.test holds the decoder's cases.
#pragma once
#include <stdint.h>

#include <deque>
#include <functional>
#include <string>

namespace lvhost {

// One result of get_wch.
struct KeyInput {
    enum Kind : uint8_t { NOTHING, CHAR, KEY };
    Kind kind = NOTHING;  // NOTHING: no input waits (ERR)
    uint32_t value = 0;   // the character, or the KEY_* code
    std::string name;     // KEY: its keyname(), which names a terminal's extended keys (kUP5)
};

// A PC key: its make code, sent with the E0h prefix or not, and the modifiers
// (script::LSHIFT ...) held around it.
struct KeyPress {
    uint8_t scan = 0;
    bool e0 = false;
    uint8_t mods = 0;
};

struct KeyAction {
    enum Kind : uint8_t {
        PRESS,   // key: a PC key
        PASS,    // bytes: for the program under --over, unchanged (no PC key says them)
        QUIT,    // lv's quit key
        RESIZE,  // KEY_RESIZE: the terminal has a new size
        MOUSE,   // KEY_MOUSE: getmouse has the event
    };
    Kind kind = PRESS;
    KeyPress key;
    std::string bytes;
};

class KeyDecoder {
public:
    // A program runs under the engine (lv --over). Ctrl+] is then a prefix (q
    // quits, Ctrl+] is sent, any other key after it is dropped) instead of
    // quitting at once, and Alt with a capital keeps its Shift for the program.
    bool over = false;
    // The terminal is smaller than the PC screen: without a program only q and
    // Ctrl+] count (they quit); with one the keys still work (F10 closes the viewer).
    bool tooSmall = false;

    void feed(const KeyInput& in);
    // Inside an Esc sequence: the caller feeds what waits now, NOTHING when
    // nothing does, so that Esc followed by a key at once is Alt with the key.
    bool wantsMore() const { return state_ != State::IDLE; }
    // The next action decoded, in order.
    bool next(KeyAction& a);

private:
    enum class State : uint8_t { IDLE, ESC, SEQUENCE };
    void start(const KeyInput& in);
    void afterEsc(const KeyInput& in);
    void inSequence(const KeyInput& in);
    void endSequence();
    // Every key ends here: a PC key, bytes for the program, or nothing; the
    // key after Ctrl+] (prefix_) is dropped.
    void key(const KeyPress* p, const std::string* bytes = nullptr);
    void push(KeyAction::Kind kind, const std::string& bytes = "");

    State state_ = State::IDLE;
    bool prefix_ = false;  // Ctrl+] under --over: the next key is lv's
    std::string seq_;      // ESC [ or ESC O and what followed it
    int seqChars_ = 0;     // characters after the introducer
    std::deque<KeyAction> out_;
};

// A make or break code at the keyboard controller.
struct ScanEvent {
    uint8_t scan;
    bool e0;
    bool make;
};
using ScanSink = std::function<void(const ScanEvent&)>;

// The make codes of the modifiers `mods` in a fixed order, or (make false)
// their break codes in the reverse order.
void modifierEvents(uint8_t mods, bool make, const ScanSink& sink);

// A key with modifiers as a person presses it, one step at each idle call: the
// modifiers made, then the key's make, then all breaks (terminals report no
// releases). So whoever waits sees the shift state before the key arrives (the
// Set Hot-Key dialog names the modifiers it sees then) and beside it while it is
// read (a program under --over asks it for Shift with the cursor keys).
class HeldKey {
public:
    // At an idle call with nothing under way: a key without modifiers is made and
    // broken now; with modifiers only they are made.
    void begin(const KeyPress& p, const ScanSink& sink);
    // At every idle call first: true when the press under way took the call.
    bool step(const ScanSink& sink);
    bool busy() const { return stage_ != 0; }

private:
    int stage_ = 0;  // 1: the key's make is due; 2: the breaks are
    KeyPress key_;
};

}  // namespace lvhost
