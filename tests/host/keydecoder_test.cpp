// The key decoder against the cases of keydecoder.test (what get_wch hands lv
// and what lv makes of it), and the held key's steps over the idle calls.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cp437.h"
#include "keydecoder.h"
#include "pc/script.h"

// The header tests this macro while it is being read, so the definition has to stand before the
// include; placed after it, ncurses would leave out its wide-character declarations.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#ifndef KEYDECODER_CASES
#error "KEYDECODER_CASES: the path of the decoder's cases"
#endif

using namespace lvhost;

namespace {

struct Modifier {
    const char* name;
    uint8_t bit;
};
// One table serves both directions: render writes the names in this order and parseAction looks
// them up. As the expected action is rendered too, a case may write Ctrl+Shift and still match,
// since both sides come out as Shift+Ctrl.
const Modifier modifiers[] = {{"Shift", script::LSHIFT}, {"RShift", script::RSHIFT},
                              {"Ctrl", script::LCTRL},   {"RCtrl", script::RCTRL},
                              {"Alt", script::LALT},     {"RAlt", script::RALT}};

std::string hex2(unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

// The test compares these texts and not the actions themselves, so a field left out here would go
// unchecked. The grey Up key with the left Ctrl gives "press E0 48 Ctrl".
std::string render(const KeyAction& a) {
    switch (a.kind) {
    case KeyAction::PRESS: {
        std::string s = "press ";
        if (a.key.e0) s += "E0 ";
        s += hex2(a.key.scan);
        std::string mods;
        for (const Modifier& m : modifiers)
            if (a.key.mods & m.bit) mods += (mods.empty() ? "" : "+") + std::string(m.name);
        return mods.empty() ? s : s + " " + mods;
    }
    case KeyAction::PASS: {
        std::string s = "pass \"";
        for (unsigned char c : a.bytes) {
            // Quotes and backslashes are escaped too, which keeps the text unambiguous: a real Esc
            // byte shows as \e, a backslash followed by the letter e as \\e.
            if (c == 0x1B) s += "\\e";
            else if (c == '"' || c == '\\') s += std::string("\\") + char(c);
            else if (c >= 0x20 && c < 0x7F) s += char(c);
            else s += "\\x" + hex2(c);
        }
        return s + "\"";
    }
    case KeyAction::QUIT: return "quit";
    case KeyAction::RESIZE: return "resize";
    case KeyAction::MOUSE: return "mouse";
    }
    // Reached only by a kind that the switch doesn't list. No expected action renders to this
    // text, so such a case fails and can't pass unnoticed.
    return "?";
}

// One case line taken apart: blanks separate words, a quoted string is one.
struct Words {
    // A quoted string keeps its quotes here, so the later steps can tell it from a bare word by
    // its first character.
    std::vector<std::string> words;
    std::string error;
};

// Commas count as blanks, so "press 1E, quit" gives press, 1E and quit, and parseAction has to
// find by itself where an action ends. A # opens a comment only where a word could start; inside a
// word or a string it is an ordinary character.
Words split(const std::string& line) {
    Words w;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == ',') {
            i++;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // The search steps over a backslash together with the character after it, so \" does
            // not close the string. A backslash at the very end of the line carries j one past the
            // size, which is why the test below is >= and not ==.
            size_t j = i + 1;
            while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
            if (j >= line.size()) {
                w.error = "a string without its closing quote";
                return w;
            }
            w.words.push_back(line.substr(i, j + 1 - i));
            i = j + 1;
        } else {
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ',') j++;
            w.words.push_back(line.substr(i, j - i));
            i = j;
        }
    }
    return w;
}

// A quoted string's contents as code points (input) or bytes (pass): UTF-8 as
// written, \e \t \r \n \0 \\ \", \xHH one character or byte, \u{H...} one character.
bool unquote(const std::string& word, bool bytes, std::vector<uint32_t>& out) {
    std::string s = word.substr(1, word.size() - 2);
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '\\') {
            // An e-acute written as UTF-8 adds two entries here, 0xC3 and 0xA9, but a single one,
            // 0xE9, in the input branch below.
            if (bytes) {
                out.push_back(uint8_t(s[i++]));
                continue;
            }
            char32_t c = nextUtf8(s, i);
            if (c == char32_t(-1)) return false;
            out.push_back(c);
            continue;
        }
        if (i + 1 >= s.size()) return false;
        char e = s[i + 1];
        i += 2;
        // \0 is complete in itself and does not start an octal number: \033 gives a zero and then
        // two digits 3.
        static const std::map<char, uint32_t> simple = {{'e', 0x1B}, {'t', 9},    {'r', 13},
                                                        {'n', 10},   {'0', 0},    {'\\', '\\'},
                                                        {'"', '"'}};
        if (simple.count(e)) {
            out.push_back(simple.at(e));
        } else if (e == 'x' && i + 2 <= s.size()) {
            // Exactly two characters are taken, unlike in C++: \x41B is 0x41 followed by the
            // letter B.
            out.push_back(uint32_t(std::stoul(s.substr(i, 2), nullptr, 16)));
            i += 2;
        } else if (e == 'u' && i < s.size() && s[i] == '{' && s.find('}', i) != std::string::npos) {
            size_t close = s.find('}', i);
            uint32_t c = uint32_t(std::stoul(s.substr(i + 1, close - i - 1), nullptr, 16));
            if (bytes) return false;
            out.push_back(c);
            i = close + 1;
        } else {
            return false;
        }
    }
    return true;
}

// KEY_* codes by their ncurses names; names of a terminal's extended keys
// (kUP5) get codes above KEY_MAX, as ncurses gives them.
struct KeyNames {
    std::map<std::string, int> codes;
    // One KeyNames serves the whole case file, so this counts up across its lines: the first
    // extended name gets KEY_MAX + 1, the next new one KEY_MAX + 2, and a repeated name keeps its
    // number.
    int nextExtended = KEY_MAX + 1;
    KeyNames() {
        for (int k = KEY_MIN; k <= KEY_MAX; k++)
            if (const char* n = keyname(k)) codes[n] = k;
    }
    bool find(const std::string& name, KeyInput& in) {
        auto it = codes.find(name);
        if (it == codes.end()) {
            if (name.size() < 2 || name[0] != 'k') return false;
            it = codes.emplace(name, nextExtended++).first;
        }
        in.kind = KeyInput::KEY;
        in.value = uint32_t(it->second);
        in.name = name;
        return true;
    }
};

struct Context {
    const char* name;
    bool over, tooSmall;
};
const Context contexts[] = {{"alone", false, false},
                            {"over", true, false},
                            {"alone-small", false, true},
                            {"over-small", true, true}};

// What the case's inputs become; after the last one the decoder finds nothing
// more waiting, as lv finds the terminal when a sequence stops short.
std::vector<std::string> decode(const Context& ctx, const std::vector<KeyInput>& inputs) {
    // Each case and context gets a new decoder, so a sequence left open by one can't run into the
    // next.
    KeyDecoder d;
    d.over = ctx.over;
    d.tooSmall = ctx.tooSmall;
    for (const KeyInput& in : inputs) d.feed(in);
    while (d.wantsMore()) d.feed(KeyInput{});
    std::vector<std::string> got;
    for (KeyAction a; d.next(a);) got.push_back(render(a));
    return got;
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
    return s.empty() ? "(nothing)" : s;
}

// An action as the file writes it, rendered as the decoder's are.
bool parseAction(const std::vector<std::string>& w, size_t& i, std::string& out) {
    // On entry i must point at a word. It is moved past the words used, so the caller can read
    // several actions in a row; after false it may stand anywhere.
    const std::string& verb = w[i++];
    if (verb == "quit" || verb == "resize" || verb == "mouse") {
        out = verb;
        return true;
    }
    // The press branch below fills in only the key, so it relies on a new KeyAction being a press.
    KeyAction a;
    if (verb == "pass") {
        std::vector<uint32_t> bytes;
        if (i >= w.size() || w[i][0] != '"' || !unquote(w[i++], true, bytes)) return false;
        a.kind = KeyAction::PASS;
        for (uint32_t b : bytes) a.bytes += char(b);
        out = render(a);
        return true;
    }
    if (verb != "press" || i >= w.size()) return false;
    if (w[i] == "E0") {
        a.key.e0 = true;
        i++;
    }
    if (i >= w.size() || w[i].size() != 2) return false;
    a.key.scan = uint8_t(std::stoul(w[i++], nullptr, 16));
    // Verbs begin with a small letter and modifier names with a capital, which settles whether the
    // next word still belongs to this press: in "press 1E press 1F" it does not.
    if (i < w.size() && std::isupper(uint8_t(w[i][0]))) {
        // With a plus added at the end, the last name needs no special case: "Ctrl+Alt+" gives
        // Ctrl at p = 0, Alt at p = 5, and the loop ends at p = 9.
        std::string mods = w[i++] + "+";
        for (size_t p = 0; p < mods.size();) {
            size_t plus = mods.find('+', p);
            std::string name = mods.substr(p, plus - p);
            bool known = false;
            for (const Modifier& m : modifiers)
                if (name == m.name) {
                    a.key.mods |= m.bit;
                    known = true;
                }
            if (!known) return false;
            p = plus + 1;
        }
    }
    out = render(a);
    return true;
}

TEST(KeyDecoder, DecodesTheCasesOfItsFile) {
    std::ifstream file(KEYDECODER_CASES);
    ASSERT_TRUE(file) << KEYDECODER_CASES;
    KeyNames names;
    std::vector<const Context*> active;
    std::string line;
    for (int n = 1; std::getline(file, line); n++) {
        std::string where = std::string("keydecoder.test:") + std::to_string(n) + ": ";
        if (!line.empty() && line[0] == '[') {
            // A bracket line replaces the contexts named before it and holds for the cases up to
            // the next one.
            active.clear();
            for (const std::string& name : split(line.substr(1, line.find(']') - 1)).words) {
                const Context* found = nullptr;
                for (const Context& c : contexts)
                    if (name == c.name) found = &c;
                ASSERT_TRUE(found) << where << "no context " << name;
                active.push_back(found);
            }
            continue;
        }
        Words w = split(line);
        ASSERT_EQ(w.error, "") << where << line;
        if (w.words.empty()) continue;
        ASSERT_FALSE(active.empty()) << where << "a case before the first [context] line";
        std::vector<KeyInput> inputs;
        std::vector<std::string> expected;  // rendered as the decoder's actions are
        size_t i = 0;
        for (; i < w.words.size() && w.words[i] != "->"; i++) {
            const std::string& word = w.words[i];
            // A dash is a read that found nothing, the same empty input that decode feeds at the
            // end, so a case can put a pause in the middle of a sequence.
            if (word == "-") {
                inputs.push_back(KeyInput{});
            } else if (word[0] == '"') {
                std::vector<uint32_t> chars;
                ASSERT_TRUE(unquote(word, false, chars)) << where << "bad string " << word;
                for (uint32_t ch : chars) inputs.push_back(KeyInput{KeyInput::CHAR, ch, ""});
            } else {
                KeyInput in;
                ASSERT_TRUE(names.find(word, in)) << where << "no key " << word;
                inputs.push_back(in);
            }
        }
        // Without an arrow the loop above runs to the end of the words. An arrow with nothing
        // after it is allowed: the decoder must then give no action at all.
        ASSERT_LT(i, w.words.size()) << where << "no \"->\": " << line;
        for (i++; i < w.words.size();) {
            std::string action;
            ASSERT_TRUE(parseAction(w.words, i, action)) << where << "bad action in " << line;
            expected.push_back(action);
        }
        // A mismatch is reported at the case's own line of the case file and does not stop the
        // test, so one run shows the failures of all cases; a malformed line, caught above, does
        // stop it.
        for (const Context* ctx : active) {
            std::string got = join(decode(*ctx, inputs)), want = join(expected);
            if (got != want)
                ADD_FAILURE_AT(KEYDECODER_CASES, n) << "[" << ctx->name << "] " << line << "\n  got: " << got;
        }
    }
}

std::string events(const std::vector<ScanEvent>& v) {
    std::string s;
    for (const ScanEvent& e : v)
        s += (s.empty() ? "" : " ") + std::string(e.make ? "+" : "-") + (e.e0 ? "E0 " : "") + hex2(e.scan);
    return s;
}

// The held key's make and break codes at each idle call, until it lets the
// idle calls go again.
TEST(HeldKey, SpreadsAKeyWithModifiersOverThreeIdleCalls) {
    using namespace script;
    struct Case {
        const char* what;
        KeyPress key;
        // The first entry is what begin itself sends and each later one belongs to a call of step.
        // After the last of them, step must return false and send nothing.
        std::vector<std::string> calls;  // the events of each idle call
    };
    const Case cases[] = {
        {"a key without modifiers: made and broken at once", {0x1E}, {"+1E -1E"}},
        {"Alt+x", {0x2D, false, LALT}, {"+38", "+2D", "-2D -38"}},
        {"Ctrl+Up, a grey key", {0x48, true, LCTRL}, {"+1D", "+E0 48", "-E0 48 -1D"}},
        {"every modifier: made in order, broken in reverse",
         {0x3B, false, LSHIFT | RSHIFT | LCTRL | RCTRL | LALT | RALT},
         {"+2A +36 +1D +E0 1D +38 +E0 38", "+3B", "-3B -E0 38 -38 -E0 1D -1D -36 -2A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldKey held;
        std::vector<ScanEvent> got;
        ScanSink sink = [&](const ScanEvent& e) { got.push_back(e); };
        held.begin(c.key, sink);
        EXPECT_EQ(events(got), c.calls[0]);
        for (size_t i = 1; i < c.calls.size(); i++) {
            got.clear();
            EXPECT_TRUE(held.step(sink)) << "call " << i + 1;
            EXPECT_EQ(events(got), c.calls[i]) << "call " << i + 1;
        }
        got.clear();
        EXPECT_FALSE(held.step(sink)) << "the next call reads keys again";
        EXPECT_EQ(events(got), "");
    }
}

// The key's make may pop the viewer up, whose key wait calls the idle hook
// before the make returns: that call lets the key go, and the one after the
// pop-up reads keys again.
TEST(HeldKey, AnIdleCallInsideTheKeysMakeTakesTheNextStep) {
    HeldKey held;
    std::vector<ScanEvent> got;
    bool popped = false;
    // The sink calls step while another step is still sending the make. The inner call can give
    // the breaks only if HeldKey has moved on before it calls the sink; otherwise the make would
    // come twice. The popped flag keeps this to a single nested call.
    ScanSink sink = [&](const ScanEvent& e) {
        got.push_back(e);
        if (e.make && e.scan == 0x3B && !popped) {
            popped = true;
            EXPECT_TRUE(held.step(sink)) << "the breaks inside the pop-up";
        }
    };
    held.begin(KeyPress{0x3B, false, script::LSHIFT}, sink);
    EXPECT_TRUE(held.step(sink));
    EXPECT_EQ(events(got), "+2A +3B -3B -2A");
    EXPECT_FALSE(held.step(sink));
}

}  // namespace
