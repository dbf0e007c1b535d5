// The source format: reading it into the model and writing the model back.
#include <cctype>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbformat.h"

namespace lvdb {
namespace {

// Turns source text into a Database and a Database back into source or readable text. Parser goes
// line by line: handle checks a line against the open block, stores it and notes names that may be
// defined further down. Once the text is read, resolve replaces those names with entry indices.
// Problems are collected per line and thrown together at the end, so a caller gets either a
// complete model or the list of errors. writeSource emits the same directives that handle reads,
// so a change to the syntax has to be made on both sides.
struct Token {
    enum Kind { Word, String, Arrow } kind;
    std::string text;  // a String's raw content, escapes unresolved
};

// Splits a directive line into words, quoted strings and "->"; '#' outside a
// string starts a comment.
std::vector<Token> tokenize(const std::string& line) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') { ++i; continue; }
        if (c == '#') break;
        if (c == '"') {
            size_t j = i + 1;
            std::string raw;
            while (j < line.size() && line[j] != '"') {
                // The backslash and the character after it are copied together, so an escaped
                // quote does not end the string. The escapes are decoded later by encodeString or
                // encodeLine.
                if (line[j] == '\\' && j + 1 < line.size()) { raw += line[j]; ++j; }
                raw += line[j];
                ++j;
            }
            if (j >= line.size()) throw std::invalid_argument("string has no closing quote");
            out.push_back({Token::String, raw});
            i = j + 1;
            continue;
        }
        if (c == '-' && i + 1 < line.size() && line[i + 1] == '>') {
            out.push_back({Token::Arrow, "->"});
            i += 2;
            continue;
        }
        size_t j = i;
        // A word also ends at an arrow, so a->b gives three tokens, while a single hyphen stays
        // inside the word. The tests above guarantee at least one character here, which keeps the
        // outer loop moving.
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '"' && line[j] != '#' &&
               !(line[j] == '-' && j + 1 < line.size() && line[j + 1] == '>'))
            ++j;
        out.push_back({Token::Word, line.substr(i, j - i)});
        i = j;
    }
    return out;
}

bool validName(const std::string& n) {
    // "none" is reserved because refWord reads it as no target. '@' is not among the permitted
    // characters, so a name can't be confused with a raw offset.
    if (n.empty() || n == "none") return false;
    for (char c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-') return false;
    return true;
}

long parseNumber(const std::string& w, long lo, long hi) {
    size_t used = 0;
    long v;
    try {
        // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal: 0x10 is 16 and 010 is 8.
        // A value too big for long throws as well and is reported as not a number.
        v = std::stol(w, &used, 0);
    } catch (const std::exception&) {
        throw std::invalid_argument("'" + w + "' is not a number");
    }
    // stol stops at the first character it can't use, so 12x would otherwise pass as 12.
    if (used != w.size()) throw std::invalid_argument("'" + w + "' is not a number");
    if (v < lo || v > hi) throw std::invalid_argument("'" + w + "' is out of range");
    return v;
}

// Where a name waits to be resolved once every entry is known.
struct Pending {
    enum Slot { Item, Line, Related, Parent, Previous, Next } slot;
    // Indices, not pointers, since the vectors still grow while parsing. a is the menu for Item
    // and the entry for the other slots; b is the item, line or related topic within it, and 0
    // where the slot needs none.
    size_t a, b;
    std::string name;
    int line;
};

// Good for one run: the model is moved out at the end, and names, block and errors are not reset.
class Parser {
public:
    Parser(const std::string& file, std::vector<std::string>* warnings) : file_(file), warnings_(warnings) {}

    Database run(const std::string& text) {
        int lineNo = 0;
        size_t pos = 0;
        // The <= lets empty text and the piece after a final newline count as one empty line. For
        // "a\n" the passes see "a" and then "", and the break below ends the loop.
        while (pos <= text.size()) {
            size_t eol = text.find('\n', pos);
            if (eol == std::string::npos) eol = text.size();
            std::string line = text.substr(pos, eol - pos);
            pos = eol + 1;
            ++lineNo;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            try {
                // A failed line leaves block_ and whatever it had already stored as they are, and
                // parsing goes on to find further errors. The half-filled model is never returned,
                // because run throws if any error was noted.
                handle(line, lineNo);
            } catch (const std::invalid_argument& e) {
                error(lineNo, e.what());
            }
            if (eol == text.size()) break;
        }
        // Must follow the last line, since names may be used before they are defined. Its errors
        // come after the others, so the messages are not strictly in line order.
        resolve();
        if (!errors_.empty()) throw Error(errors_);
        return std::move(db_);
    }

private:
    // Decides which directives are accepted. A block has no closing word: it lasts until the next
    // menu, short or long, and header directives leave it open.
    enum Block { None, InMenu, InShort, InLong };

    void error(int line, const std::string& msg) { errors_.push_back(file_ + ":" + std::to_string(line) + ": " + msg); }
    void warn(int line, const std::string& msg) {
        if (warnings_) warnings_->push_back(file_ + ":" + std::to_string(line) + ": warning: " + msg);
    }

    std::string checkedString(const std::string& raw, size_t limit, const char* what, bool allowNul = false) {
        // The limit applies to the encoded bytes, so an escape counts as what it stands for and
        // not as its spelling.
        std::string s = encodeString(raw, allowNul);
        if (s.size() > limit)
            throw std::invalid_argument(std::string(what) + " is " + std::to_string(s.size()) + " bytes long; at most " +
                                        std::to_string(limit) + " are shown");
        return s;
    }

    // "-> target" at tokens[i], or nothing; records the name to resolve.
    Ref target(const std::vector<Token>& t, size_t i, Pending::Slot slot, size_t a, size_t b, int line,
               bool required) {
        if (i >= t.size()) {
            if (required) throw std::invalid_argument("expected '-> NAME'");
            return Ref::none();
        }
        if (t[i].kind != Token::Arrow || i + 1 >= t.size() || t[i + 1].kind != Token::Word)
            throw std::invalid_argument("expected '-> NAME'");
        if (i + 2 < t.size()) throw std::invalid_argument("unexpected text after the target");
        return refWord(t[i + 1].text, slot, a, b, line);
    }

    // A name gives Ref::none() as a placeholder for resolve to overwrite. The caller must
    // therefore have stored, or be about to store, the result at the position given by slot, a and
    // b. w is never empty, as tokenize makes no empty words.
    Ref refWord(const std::string& w, Pending::Slot slot, size_t a, size_t b, int line) {
        if (w == "none") return Ref::none();
        if (w[0] == '@') return Ref::at(static_cast<uint32_t>(parseNumber(w.substr(1), 0, 0xFFFFFFFFL)));
        if (!validName(w)) throw std::invalid_argument("'" + w + "' is not a valid name");
        pending_.push_back({slot, a, b, w, line});
        return Ref::none();
    }

    void expectCount(const std::vector<Token>& t, size_t n, const char* usage) {
        // n includes the directive word itself, so a directive with one argument expects 2.
        if (t.size() != n) throw std::invalid_argument(std::string("expected ") + usage);
    }

    // Needs at least one entry. Callers make sure by testing block_ first, which becomes InShort
    // or InLong only after an entry was added.
    Entry& current() { return db_.entries.back(); }

    void handle(const std::string& raw, int line) {
        size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos || raw[first] == '#') return;
        // Tested before tokenizing, so quotes, '#' and "->" in long text are ordinary characters.
        // Blanks before the bar are dropped; those after it belong to the text.
        if (raw[first] == '|') {
            if (block_ != InLong) throw std::invalid_argument("a text line '|' belongs in a long entry");
            addLine(encodeLine(raw.substr(first + 1), false), Ref::none(), line);
            return;
        }
        std::vector<Token> t = tokenize(raw);
        if (t.empty()) return;
        if (t[0].kind == Token::String) {
            if (block_ != InShort) throw std::invalid_argument("a quoted line belongs in a short entry");
            // The line is added before its target is parsed, because a pending name needs the
            // line's index. If addLine refuses the text, no name is recorded for it.
            addLine(encodeLine(t[0].text, true), Ref::none(), line);
            size_t li = current().lines.size() - 1;
            current().lines[li].target = target(t, 1, Pending::Line, db_.entries.size() - 1, li, line, false);
            return;
        }
        if (t[0].kind != Token::Word) throw std::invalid_argument("expected a directive");
        const std::string& w = t[0].text;
        auto str = [&](size_t i) -> const std::string& {
            if (i >= t.size() || t[i].kind != Token::String) throw std::invalid_argument("expected a quoted string");
            return t[i].text;
        };
        if (w == "layout") {
            expectCount(t, 2, "'layout ng' or 'layout lv'");
            if (t[1].text == "lv") db_.lvLayout = true;
            else if (t[1].text == "ng") db_.lvLayout = false;
            else throw std::invalid_argument("layout is 'ng' or 'lv'");
        } else if (w == "title") {
            expectCount(t, 2, "title \"TEXT\"");
            if (seenTitle_) throw std::invalid_argument("second title");
            seenTitle_ = true;
            db_.title = checkedString(str(1), helpdb::TITLE_SIZE, "the title");  // shown up to a NUL
        } else if (w == "credit") {
            expectCount(t, 2, "credit \"TEXT\"");
            if (db_.credits.size() >= helpdb::CREDIT_LINES) throw std::invalid_argument("more than 5 credit lines");
            db_.credits.push_back(checkedString(str(1), helpdb::CREDIT_SIZE, "a credit line", true));
        } else if (w == "menucount") {
            expectCount(t, 2, "menucount N");
            db_.menuCount = static_cast<uint16_t>(parseNumber(t[1].text, 0, 0xFFFF));
        } else if (w == "menu") {
            expectCount(t, 2, "menu \"TITLE\"");
            if (db_.menus.size() >= helpdb::MAX_MENUS) throw std::invalid_argument("more than 10 menus");
            Menu m;
            m.title = checkedString(str(1), helpdb::MENU_TITLE_CHARS, "a menu title");
            m.srcLine = line;
            db_.menus.push_back(m);
            // Switched only after the checks have passed, so a refused menu does not open a block.
            block_ = InMenu;
        } else if (w == "item") {
            if (block_ != InMenu) throw std::invalid_argument("'item' belongs in a menu");
            Menu& m = db_.menus.back();
            if (m.items.size() >= helpdb::MENU_ITEMS) throw std::invalid_argument("more than 8 items in a menu");
            Item it;
            it.prompt = checkedString(str(1), helpdb::PROMPT_CHARS, "an item prompt");
            it.srcLine = line;
            // Stored first so that its index exists when the target is recorded. The arrow may be
            // left out here, and the item then leads nowhere.
            m.items.push_back(it);
            m.items.back().target = target(t, 2, Pending::Item, db_.menus.size() - 1, m.items.size() - 1, line, false);
        } else if (w == "short" || w == "long") {
            expectCount(t, 2, (w + " NAME").c_str());
            if (!validName(t[1].text)) throw std::invalid_argument("'" + t[1].text + "' is not a valid name");
            // The index is the one the entry gets from the push_back below, and nothing in between
            // can refuse it, so names_ and entries stay in step. A duplicate leaves the first
            // definition in place.
            auto [it, fresh] = names_.emplace(t[1].text, db_.entries.size());
            if (!fresh)
                throw std::invalid_argument("duplicate name '" + t[1].text + "' (first defined at line " +
                                            std::to_string(db_.entries[it->second].srcLine) + ")");
            Entry e;
            e.name = t[1].text;
            e.isLong = w == "long";
            e.srcLine = line;
            db_.entries.push_back(e);
            block_ = e.isLong ? InLong : InShort;
        } else if (w == "related") {
            if (block_ != InLong) throw std::invalid_argument("'related' belongs in a long entry");
            if (current().related.size() >= helpdb::RELATED_SLOTS) throw std::invalid_argument("more than 20 related topics");
            Related r;
            r.prompt = checkedString(str(1), helpdb::PROMPT_CHARS, "a related-topic prompt");
            r.srcLine = line;
            current().related.push_back(r);
            current().related.back().target =
                target(t, 2, Pending::Related, db_.entries.size() - 1, current().related.size() - 1, line, true);
        } else if (w == "parent" || w == "previous" || w == "next" || w == "menuitem") {
            if (block_ != InShort && block_ != InLong) throw std::invalid_argument("'" + w + "' belongs in an entry");
            // With strings and arrows ruled out, the token texts below can go straight to refWord
            // and parseNumber.
            for (size_t i = 1; i < t.size(); ++i)
                if (t[i].kind != Token::Word) throw std::invalid_argument("unexpected '" + t[i].text + "'");
            size_t e = db_.entries.size() - 1;
            LinkOverrides& o = current().overrides;
            if (w == "parent") {
                expectCount(t, 3, "parent NAME|none|@OFFSET LINE");
                // The override is set even when the word is none, which forces an absent parent;
                // an unset override would leave the computed one.
                o.parent = refWord(t[1].text, Pending::Parent, e, 0, line);
                o.parentLine = static_cast<uint16_t>(parseNumber(t[2].text, 0, 0xFFFF));
            } else if (w == "menuitem") {
                expectCount(t, 3, "menuitem MENU ITEM");
                o.parentMenu = static_cast<int16_t>(parseNumber(t[1].text, -32768, 32767));
                o.parentItem = static_cast<int16_t>(parseNumber(t[2].text, -32768, 32767));
            } else {
                expectCount(t, 2, (w + " NAME|none|@OFFSET").c_str());
                Pending::Slot s = w == "previous" ? Pending::Previous : Pending::Next;
                (w == "previous" ? o.previous : o.next) = refWord(t[1].text, s, e, 0, line);
            }
        } else {
            throw std::invalid_argument("unknown directive '" + w + "'");
        }
    }

    void addLine(const std::string& stored, Ref target, int line) {
        Entry& e = current();
        if (e.lines.size() >= helpdb::MAX_LINES) throw std::invalid_argument("more than 2000 lines in an entry");
        // The extra byte is the terminator: with the limit of 2048 that the message gives, 2047
        // bytes of text still fit.
        if (stored.size() + 1 > helpdb::MAX_LINE_BYTES)
            throw std::invalid_argument("line is " + std::to_string(stored.size() + 1) +
                                        " bytes stored; at most 2048 fit");
        // These checks come before the push, so a refused line never enters the entry. The first
        // throws; the second only warns and the line is kept.
        checkTerminators(stored);
        checkControls(stored, line);
        Line l;
        l.text = stored;
        l.target = target;
        l.srcLine = line;
        e.lines.push_back(l);
    }

    // A 00h inside a stored line is its end to every reader: the text after it
    // would be lost (or, in a long entry, become a line of its own).
    static void checkTerminators(const std::string& s) {
        int digits = 0;  // hex digit places after ^A or ^C are taken as they are
        for (size_t i = 0; i < s.size(); ++i) {
            unsigned char b = s[i];
            if (b == 0) throw std::invalid_argument("\\x00 would end the stored line early; the text after it would be lost");
            // Comes after the zero test, so a 00h is refused even in a digit place. It comes
            // before the other tests, so an FFh or caret in a digit place starts nothing: in ^A^B
            // the second caret is taken as a digit.
            if (digits) { --digits; continue; }
            // FFh and its count are taken together, so a count that happens to equal a caret is
            // not read as one. An FFh at the very end has no count and is passed over.
            if (b == 0xFF && i + 1 < s.size()) {
                if (s[i + 1] == 0)
                    throw std::invalid_argument(
                        "\\{0} stores FFh 00h, and its 00h would end the stored line early; leave the empty run out");
                ++i;
            } else if (b == '^' && i + 1 < s.size()) {
                // Any other byte after a caret is read as if the caret were not there.
                char c = s[i + 1];
                if (c == 'A' || c == 'a' || c == 'C' || c == 'c') { digits = 2; ++i; }
                else if (c == '^') ++i;
            }
        }
    }

    // The engine reads two hex digits after ^A and ^C: say when they are not.
    void checkControls(const std::string& s, int line) {
        for (size_t i = 0; i < s.size(); ++i) {
            unsigned char b = s[i];
            if (b == 0xFF) { ++i; continue; }  // the run count is no control
            if (b != '^' || i + 1 >= s.size()) continue;
            char c = s[i + 1];
            if (c == 'A' || c == 'a' || c == 'C' || c == 'c') {
                // Both digits must exist: "^A1" has 3 bytes, so from i = 0 the test 3 >= 3 warns,
                // while "^A1F" has 4 and goes on to the digit check.
                if (i + 3 >= s.size())
                    warn(line, std::string("^") + c + " needs two hex digits before the end of the line");
                else if (!std::isxdigit(static_cast<unsigned char>(s[i + 2])) ||
                         !std::isxdigit(static_cast<unsigned char>(s[i + 3])))
                    warn(line, std::string("^") + c + " is not followed by two hex digits");
                // With the loop's own step this passes the caret, the letter and two digit places,
                // whether or not they hold digits, in line with checkTerminators.
                i += 3;
            } else if (c == '^') {
                // Skips the second caret, so that in ^^A it does not start a control with the A.
                ++i;
            }  // any other byte after a caret counts as if the caret were not there
        }
    }

    // Each use of an undefined name is reported, and the rest are still resolved. The stored
    // indices are still valid because parsing only appends to the vectors.
    void resolve() {
        for (const Pending& p : pending_) {
            auto it = names_.find(p.name);
            if (it == names_.end()) {
                error(p.line, "undefined name '" + p.name + "'");
                continue;
            }
            Ref r = Ref::to(it->second);
            // The meaning of a and b depends on the slot, so a new slot needs a case here that
            // matches what its refWord call passed.
            switch (p.slot) {
            case Pending::Item: db_.menus[p.a].items[p.b].target = r; break;
            case Pending::Line: db_.entries[p.a].lines[p.b].target = r; break;
            case Pending::Related: db_.entries[p.a].related[p.b].target = r; break;
            case Pending::Parent: db_.entries[p.a].overrides.parent = r; break;
            case Pending::Previous: db_.entries[p.a].overrides.previous = r; break;
            case Pending::Next: db_.entries[p.a].overrides.next = r; break;
            }
        }
    }

    std::string file_;
    std::vector<std::string>* warnings_;
    std::vector<std::string> errors_;
    Database db_;
    Block block_ = None;
    bool seenTitle_ = false;
    std::map<std::string, size_t> names_;
    std::vector<Pending> pending_;
};

// The counterpart of refWord: what it returns reads back as the same reference. Raw 4660 becomes
// @0x1234, which parseNumber accepts because of its base 0. The longest form takes 12 bytes with
// its terminator, so buf is large enough.
std::string refText(const Database& db, const Ref& r) {
    switch (r.kind) {
    case Ref::None: return "none";
    case Ref::Entry: return db.entries[r.entry].name;
    case Ref::Raw: {
        char buf[16];
        snprintf(buf, sizeof buf, "@0x%X", r.raw);
        return buf;
    }
    }
    return "none";
}

}  // namespace

Database parseSource(const std::string& text, const std::string& fileName, std::vector<std::string>* warnings) {
    return Parser(fileName, warnings).run(text);
}

// Names are written without quotes, so they must satisfy validName and be unique for the result to
// parse again. Menus may name entries that come later, since the parser resolves names last.
std::string writeSource(const Database& db) {
    std::string out = "# Help database source (lvc). Entries are named; lvc computes every offset.\n";
    if (db.lvLayout) out += "layout lv\n";
    out += "title \"" + stringToSource(db.title) + "\"\n";
    for (const std::string& c : db.credits) out += "credit \"" + stringToSource(c) + "\"\n";
    if (db.menuCount) out += "menucount " + std::to_string(*db.menuCount) + "\n";
    for (const Menu& m : db.menus) {
        out += "\nmenu \"" + stringToSource(m.title) + "\"\n";
        for (const Item& it : m.items) out += "    item \"" + stringToSource(it.prompt) + "\" -> " + refText(db, it.target) + "\n";
    }
    for (const Entry& e : db.entries) {
        out += std::string("\n") + (e.isLong ? "long " : "short ") + e.name + "\n";
        const LinkOverrides& o = e.overrides;
        // The directive takes both values, so one half is enough to write the pair. A missing half
        // becomes none or 0, not the computed value; pruneOverrides fills in such halves
        // beforehand.
        if (o.parent || o.parentLine)
            out += "    parent " + refText(db, o.parent.value_or(Ref::none())) + " " +
                   std::to_string(o.parentLine.value_or(0)) + "\n";
        if (o.parentMenu || o.parentItem)
            out += "    menuitem " + std::to_string(o.parentMenu.value_or(-1)) + " " +
                   std::to_string(o.parentItem.value_or(-1)) + "\n";
        if (o.previous) out += "    previous " + refText(db, *o.previous) + "\n";
        if (o.next) out += "    next " + refText(db, *o.next) + "\n";
        for (const Line& l : e.lines) {
            if (e.isLong) {
                // No blank after the bar, since it would be read back as part of the text.
                out += "|" + lineToSource(l.text, false) + "\n";
            } else {
                out += "    \"" + lineToSource(l.text, true) + "\"";
                // An absent target is simply left out for a line, while related topics below
                // always get their arrow, because the parser requires it there.
                if (l.target.kind != Ref::None) out += " -> " + refText(db, l.target);
                out += "\n";
            }
        }
        for (const Related& r : e.related)
            out += "    related \"" + stringToSource(r.prompt) + "\" -> " + refText(db, r.target) + "\n";
    }
    return out;
}

// One-way output for reading: it leaves out targets, link overrides and the layout, so the model
// can't be rebuilt from it.
std::string writeText(const Database& db) {
    auto plain = [](const std::string& s) {
        // Entry lines go through lineToText, which resolves controls and compressed blanks, so the
        // trailing blanks can be trimmed only afterwards.
        std::string t = lineToText(s);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    auto fixed = [](const std::string& s) {  // title, credits, prompts: no controls
        std::string t = cp437ToUtf8(s);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    std::string out = fixed(db.title) + "\n";
    for (const std::string& c : db.credits) out += fixed(c) + "\n";
    for (const Menu& m : db.menus) {
        out += "\n[" + fixed(m.title) + "]\n";
        for (const Item& it : m.items) out += "  " + fixed(it.prompt) + "\n";
    }
    for (const Entry& e : db.entries) {
        out += "\n=== " + e.name + " ===\n";
        for (const Line& l : e.lines) out += plain(l.text) + "\n";
        if (!e.related.empty()) {
            out += "See also:";
            // The first prompt follows a blank and later ones a comma, giving "See also: A, B".
            for (size_t i = 0; i < e.related.size(); ++i) out += (i ? ", " : " ") + fixed(e.related[i].prompt);
            out += "\n";
        }
    }
    return out;
}

}  // namespace lvdb
