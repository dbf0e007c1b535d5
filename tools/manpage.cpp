// Manual pages as entries, and the database of a group of them.
#include "manpage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "cp437.h"

namespace lvman {

// Turns man's terminal output into help database entries, in two stages. makePage decodes one
// page's overstruck text into cells, keeps each line in stored form, and reads names, description
// and references from a plain copy. buildDatabase then takes a group's pages and lays out name
// lists by letter, an About entry, the pages split into parts, and the menus. Targets between
// entries start as page numbers, because the pages are added after the lists, and are rewritten
// once all entries have their places. Links come last, since they are computed from the finished
// database.
const Group GROUPS[4] = {
    {"MAN1.NG", "168", "Manual 1, 6, 8: commands", "commands, games and system administration"},
    {"MAN2.NG", "23", "Manual 2, 3: system calls, functions", "system calls and library functions"},
    {"MAN4.NG", "45", "Manual 4, 5: devices, files, formats", "special files, file formats and conventions"},
    {"MAN7.NG", "7", "Manual 7: overviews, conventions", "overviews, conventions and miscellany"},
};

// The first character alone decides, looked up in the group's string of section characters: "3ssl"
// goes by its '3' to MAN2.NG. An empty section, or one no group holds, gives null, so callers must
// test the result.
const Group* groupOf(const std::string& section) {
    if (section.empty()) return nullptr;
    for (const Group& g : GROUPS)
        if (std::strchr(g.sections, section[0])) return &g;
    return nullptr;
}

// ---- man's output -------------------------------------------------------------------

namespace {

// A cell still holding its full code point. Overstriking compares characters, so the narrowing to
// CP437 waits until the line is complete.
struct Wide {
    char32_t ch;
    Look look;
};

// Zero counts as no match, like a negative code, so byte 0 never gets into a line.
uint8_t glyph(char32_t c) {
    int code = lvhost::nearestCp437(c);
    return code > 0 ? uint8_t(code) : uint8_t(0xA8);  // an inverted question mark
}

// Accents set over the character before them, and zero-width marks. They take no column, so
// renderedLines drops them to keep later text aligned.
bool isCombining(char32_t c) { return (c >= 0x300 && c <= 0x36F) || (c >= 0x200B && c <= 0x200F); }

// Closes the line in w and leaves w empty for the next. Trailing blanks go first, so they can't
// cause a fold; then the rest is cut every WIDTH cells, and a line of 2 * WIDTH + 5 cells becomes
// three.
void endLine(std::vector<Wide>& w, std::vector<Cells>& out) {
    while (!w.empty() && w.back().ch == U' ') w.pop_back();
    size_t i = 0;
    // The test stands at the end so that an empty line still gives one empty row; blank lines
    // between paragraphs depend on it.
    do {
        Cells line;
        for (size_t k = i; k < w.size() && k < i + WIDTH; ++k) line.push_back({glyph(w[k].ch), w[k].look});
        out.push_back(std::move(line));
        i += WIDTH;
    } while (i < w.size());
    w.clear();
}

}  // namespace

// Plays the output like a printing terminal: col is the print position in the line w, and a
// backspace moves it back so that the next character strikes a filled cell. What was struck over
// what tells the look: "X", backspace, "X" is bold, and "_", backspace, "X" is underlined.
std::vector<Cells> renderedLines(const std::string& output) {
    std::vector<Cells> out;
    std::vector<Wide> w;
    size_t col = 0;
    bool over = false;  // a backspace before this character: it strikes the cell
    for (size_t i = 0; i < output.size();) {
        char32_t c = lvhost::nextUtf8(output, i);
        // A malformed sequence becomes the replacement character, so it still fills a column.
        if (c == char32_t(-1)) c = 0xFFFD;
        if (c == U'\n') {
            endLine(w, out);
            col = 0;
            over = false;
            continue;
        }
        if (c == 8) {
            // A backspace at the line's start stays at column 0.
            if (col > 0) --col;
            over = true;
            continue;
        }
        if (c == U'\t') {
            // Goes at least one column, then on to a multiple of 8: from column 3 to 8, from 8 to
            // 16. Cells already there are passed over unchanged; blanks are added just past the
            // line's end.
            do {
                if (col >= w.size()) w.push_back({U' ', PLAIN});
                ++col;
            } while (col % 8);
            continue;
        }
        if (c == 0x1B) {  // an escape sequence (SGR, should groff send one): left out
            // Skips to the final byte, in the range 0x40 to 0x7E, and past it: for ESC [ 1 m that
            // is the 'm'. If the output ends inside the sequence, i lands one beyond the size,
            // which the loop's test still ends on. Without a '[' just the ESC itself is dropped.
            if (i < output.size() && output[i] == '[') {
                ++i;
                while (i < output.size() && !(output[i] >= 0x40 && output[i] <= 0x7E)) ++i;
                ++i;
            }
            continue;
        }
        // These are dropped without moving col or clearing over, so one that follows a backspace
        // doesn't use up the strike.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || isCombining(c)) continue;
        while (w.size() < col) w.push_back({U' ', PLAIN});
        // At the line's end there is no cell to strike, so a pending backspace has no effect here.
        if (col == w.size()) {
            w.push_back({c, PLAIN});
        } else if (over) {
            // The underscore may come before or after its letter; either way the letter stays and
            // is underlined. Bold wins over underline: "_", "X", "X" struck on one cell goes from
            // plain to underlined to bold. Any other pair, two underscores included, leaves the
            // later character in bold.
            Wide& cell = w[col];
            if (cell.ch == U'_' && c != U'_') cell = {c, cell.look == BOLD ? BOLD : UNDERLINE};
            else if (c == U'_' && cell.ch != U'_') cell.look = cell.look == BOLD ? BOLD : UNDERLINE;
            else cell = {c, BOLD};
        } else {
            // Reached after several backspaces in a row: in "ab", two backspaces, "AB", the A
            // strikes a and turns bold, while B comes without a backspace right before it and
            // simply replaces b.
            w[col] = {c, PLAIN};
        }
        // A backspace counts for one printed character.
        over = false;
        ++col;
    }
    // Output that lacks a final newline still gives its last line; with one, w is empty here and
    // no extra row is made.
    if (!w.empty()) endLine(w, out);
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// One byte per cell, still in CP437, so positions in the string equal columns. The looks are lost,
// which lets the section parsers match words directly.
std::string plainText(const Cells& line) {
    std::string s;
    for (const Cell& c : line) s += char(c.ch);
    return s;
}

// The bytes are taken as CP437 already; nothing is converted from UTF-8 here.
Cells plainCells(const std::string& cp437) {
    Cells c;
    for (char ch : cp437) c.push_back({uint8_t(ch), PLAIN});
    return c;
}

std::string storedLine(const Cells& line) {
    // lvc's source form of the line, which its encoder turns into stored bytes
    static const char hex[] = "0123456789ABCDEF";
    // blanks between bold words are bold too: they look the same, and the
    // words stay one run that a search finds ("SEE ALSO")
    Cells cells = line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].ch != ' ' || cells[i].look != PLAIN || i == 0 || cells[i - 1].look != BOLD) continue;
        // k runs to the end of the blanks. They turn bold just when a bold cell follows; blanks
        // before plain text or at the line's end stay plain.
        size_t k = i;
        while (k < cells.size() && cells[k].ch == ' ' && cells[k].look == PLAIN) ++k;
        if (k < cells.size() && cells[k].look == BOLD)
            for (size_t j = i; j < k; ++j) cells[j].look = BOLD;
        // k is at least i + 1 here, so this can't wrap, and the loop's own step goes on at k.
        i = k - 1;
    }
    std::string src;
    Look look = PLAIN;
    for (const Cell& c : cells) {
        // A look is ended with ^N before another begins, so bold "a" and then underlined "b" gives
        // ^Ba^N^Ub. A look that reaches the line's end is left open.
        if (c.look != look) {
            if (look != PLAIN) src += "^N";
            if (c.look == BOLD) src += "^B";
            if (c.look == UNDERLINE) src += "^U";
            look = c.look;
        }
        // Backslash and caret introduce codes in the source form, so as text they are doubled.
        // Bytes outside printable ASCII are written in hex: 0xC4 becomes \xC4.
        uint8_t b = c.ch;
        if (b == '\\') src += "\\\\";
        else if (b == '^') src += "^^";
        else if (b == '"') src += '"';
        else if (b >= 0x20 && b < 0x7F) src += char(b);
        else {
            src += "\\x";
            src += hex[b >> 4];
            src += hex[b & 15];
        }
    }
    return lvdb::encodeLine(src, false);
}

// ---- NAME and SEE ALSO --------------------------------------------------------------

namespace {

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// The text of the section headed `heading`, its lines joined by blanks.
std::string sectionText(const std::vector<std::string>& plain, const char* heading) {
    // Headings are the lines that start in column 0; body lines are indented. A word broken as
    // "conver-" and "sion" is joined to "conversion", but the hyphen stays unless a letter
    // precedes it and a lower-case letter follows. Without the heading, or with fewer than three
    // lines, the result is empty.
    std::string text;
    bool in = false;
    // the first line is the page's header, the last its footer
    for (size_t i = 1; i + 1 < plain.size(); ++i) {
        const std::string& l = plain[i];
        bool isHeading = !l.empty() && l[0] != ' ';
        if (isHeading) {
            // The next heading ends the wanted section, so a later one of the same name isn't
            // read.
            if (in) break;
            in = trim(l) == heading;
            continue;
        }
        if (!in) continue;
        std::string t = trim(l);
        if (t.empty()) continue;
        // a word broken at the line's end by a hyphen joins its rest
        if (!text.empty() && text.back() == '-' && text.size() > 1 && std::isalpha(uint8_t(text[text.size() - 2])) &&
            std::islower(uint8_t(t[0])))
            text.pop_back();
        else if (!text.empty())
            text += ' ';
        text += t;
    }
    // blanks collapsed
    std::string out;
    // A blank is kept only after a non-blank, which drops leading ones too; the trim below takes
    // off one left at the end.
    for (char c : text)
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    return trim(out);
}

// What seeAlso accepts when it walks left from a '(' to find where the name begins. Blanks and
// commas are not among them, so they end the name.
bool isNameChar(uint8_t c) {
    return std::isalnum(c) || c == '_' || c == '.' || c == ':' || c == '+' || c == '@' || c == '-' || c == '[' ||
           c == ']' || c == '~';
}

}  // namespace

// Splits at the first " - ", so "printf, fprintf - formatted output" gives two names and the
// description. The blanks matter: the hyphen in "apt-get" doesn't split. Without a dash the whole
// text is the description and there are no names.
NameLine nameLine(const std::vector<std::string>& plain) {
    NameLine n;
    std::string text = sectionText(plain, "NAME");
    size_t dash = text.find(" - ");
    std::string names = dash == std::string::npos ? std::string() : text.substr(0, dash);
    n.description = dash == std::string::npos ? text : trim(text.substr(dash + 3));
    // names between commas; one of several words ("gcloud compute list") is
    // a command line, not a name: its page's file name stands for it
    size_t a = 0;
    while (a <= names.size()) {
        size_t b = names.find(',', a);
        if (b == std::string::npos) b = names.size();
        std::string word = trim(names.substr(a, b - a));
        if (!word.empty() && word.size() <= 60 && word.find(' ') == std::string::npos) n.names.push_back(word);
        a = b + 1;
    }
    return n;
}

// Finds references by their parentheses: the section is inside, the name directly to the left.
// "printf(3)" counts, while "(see below)" and "printf (3)" don't. Repeats are dropped and the
// page's order is kept, which decides what buildDatabase takes first.
std::vector<Reference> seeAlso(const std::vector<std::string>& plain) {
    std::vector<Reference> refs;
    std::string text = sectionText(plain, "SEE ALSO");
    for (size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
        size_t close = text.find(')', open);
        // No ')' from here on means none for a later '(' either.
        if (close == std::string::npos) break;
        std::string sec = text.substr(open + 1, close - open - 1);
        // A section starts with a digit and has at most 8 characters, as in "3ssl". This keeps
        // most remarks in parentheses out.
        if (sec.empty() || sec.size() > 8 || !std::isdigit(uint8_t(sec[0]))) continue;
        bool ok = true;
        for (char c : sec) ok = ok && std::isalnum(uint8_t(c));
        size_t start = open;
        while (start > 0 && isNameChar(uint8_t(text[start - 1]))) --start;
        std::string name = text.substr(start, open - start);
        while (!name.empty() && (name[0] == '-' || name[0] == '.')) name.erase(0, 1);
        if (!ok || name.empty()) continue;
        Reference r{name, sec};
        if (std::find(refs.begin(), refs.end(), r) == refs.end()) refs.push_back(r);
    }
    return refs;
}

// Each line is kept twice: in stored form for the entry, and plain for nameLine and seeAlso, which
// couldn't match words through the look codes. The aliases are not set here, though buildDatabase
// reads them as further names.
Page makePage(const std::string& name, const std::string& section, const std::string& output) {
    Page p;
    p.name = name;
    p.section = section;
    std::vector<Cells> lines = renderedLines(output);
    std::vector<std::string> plain;
    plain.reserve(lines.size());
    p.lines.reserve(lines.size());
    for (const Cells& l : lines) {
        plain.push_back(plainText(l));
        p.lines.push_back(storedLine(l));
    }
    NameLine n = nameLine(plain);
    p.names = std::move(n.names);
    p.description = std::move(n.description);
    p.seeAlso = seeAlso(plain);
    return p;
}

// ---- the database -------------------------------------------------------------------

namespace {

using lvdb::Entry;
using lvdb::Line;
using lvdb::Ref;

// What a record holds: the layout's counts and the 16-bit Length of its body.
constexpr size_t RECORD_BYTES = 0xFFFF;
constexpr size_t LIST_LINES = helpdb::MAX_LINES;
constexpr size_t LABEL_COLUMNS = 24;  // where a list line's description starts
constexpr size_t MENU_ITEMS = helpdb::MENU_ITEMS;

// A list line: " printf(3)          formatted output conversion".
struct Name {
    std::string name, section;
    // Index into the pages as buildDatabase has sorted them, so their order must not change once
    // names exist.
    size_t page;
};

// The '(' also marks the end of the name for the letter indexes, which read names back out of the
// list lines.
std::string label(const std::string& name, const std::string& section) { return name + "(" + section + ")"; }

// " printf(3)" has 10 characters and gets 14 blanks, so its description starts at column 24. A
// label of 23 or more gets two blanks and pushes its description right. The cut at WIDTH keeps the
// line on one row.
std::string listText(const Name& n, const std::string& description) {
    std::string t = " " + label(n.name, n.section);
    t += t.size() + 2 <= LABEL_COLUMNS ? std::string(LABEL_COLUMNS - t.size(), ' ') : std::string("  ");
    t += description;
    if (t.size() > size_t(WIDTH)) t.resize(WIDTH);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// Names sort by their letters first, case aside, then as they are.
bool nameLess(const Name& a, const Name& b) {
    auto lower = [](const std::string& s) {
        std::string l = s;
        for (char& c : l) c = char(std::tolower(uint8_t(c)));
        return l;
    };
    // Case breaks ties only, so "Printf" comes right before "printf". Section and page follow, so
    // that equal names still have a fixed order.
    std::string la = lower(a.name), lb = lower(b.name);
    if (la != lb) return la < lb;
    if (a.name != b.name) return a.name < b.name;
    if (a.section != b.section) return a.section < b.section;
    return a.page < b.page;
}

// The menus' letters: a to z, and '#' for names that begin with anything else.
char letterOf(const std::string& name) {
    uint8_t c = uint8_t(std::tolower(uint8_t(name[0])));
    return c >= 'a' && c <= 'z' ? char(c) : '#';
}

// The related-topics block of a long entry.
size_t relatedBytes(const std::vector<lvdb::Related>& r) {
    // No related topics means no block at all, not even its two leading bytes. Otherwise each one
    // costs its target, its prompt and one byte more: 21 bytes beside the target for a prompt of
    // 20.
    if (r.empty()) return 0;
    size_t n = 2;
    for (const lvdb::Related& x : r) n += helpdb::RELATED_TARGET_BYTES + x.prompt.size() + 1;
    return n;
}

// Collects the entries. The index add returns is what a Ref holds, so entries may be appended but
// not moved or removed. Appending can reallocate db.entries, which ends references into it.
struct Builder {
    lvdb::Database db;
    size_t add(Entry e) {
        db.entries.push_back(std::move(e));
        return db.entries.size() - 1;
    }
    Line line(const std::string& cp437, Ref target = Ref::none()) {
        Line l;
        l.text = storedLine(plainCells(cp437));
        l.target = target;
        return l;
    }
};

}  // namespace

lvdb::Database buildDatabase(const Group& group, std::vector<Page> pages, const std::vector<std::string>& skipped) {
    // Later steps rely on this: with no page there would be no names, and so no letters for the
    // menus.
    if (pages.empty()) throw lvdb::Error(std::string(group.file) + ": no page to build it from");
    std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) {
        return a.name != b.name ? a.name < b.name : a.section < b.section;
    });
    Builder b;
    lvdb::Database& db = b.db;
    db.title = group.title;

    // every name that leads to a page: its NAME line's, its file's, its links'
    std::vector<Name> names;
    for (size_t p = 0; p < pages.size(); ++p) {
        const Page& pg = pages[p];
        // Stops repeats within one page, as when its file name is also in its NAME line. Two pages
        // may still share a name, and each then gets its own list line.
        std::set<std::pair<std::string, std::string>> seen;
        auto add = [&](const std::string& n, const std::string& s) {
            if (n.empty() || !seen.insert({n, s}).second) return;
            names.push_back({n, s, p});
        };
        for (const std::string& n : pg.names) add(n, pg.section);
        add(pg.name, pg.section);
        for (const Reference& a : pg.aliases) add(a.name, a.section);
    }
    std::sort(names.begin(), names.end(), nameLess);

    // the pages' long entries come after the lists; their indexes are known once
    // the lists are made, so list lines first name pages by number
    std::map<char, std::vector<Line>> byLetter;
    for (const Name& n : names) {
        Line l = b.line(listText(n, pages[n.page].description));
        l.target = Ref::to(n.page);  // page number for now
        byLetter[letterOf(n.name)].push_back(std::move(l));
    }
    // '#' sorts before the letters; it goes last
    std::vector<char> letters;
    // The map holds just letters that have names, already in order.
    for (auto& [c, lines] : byLetter)
        if (c != '#') letters.push_back(c);
    if (byLetter.count('#')) letters.push_back('#');

    struct ListRef {
        size_t entry;
        size_t count;
    };
    // Index lines are not recorded here: their targets are real entries from the start, and the
    // later rewrite would take them for page numbers.
    std::vector<std::pair<size_t, size_t>> toFix;  // (entry, line) of every list line
    std::vector<ListRef> letterEntry;
    for (char c : letters) {
        std::vector<Line>& all = byLetter[c];
        // lists of what a record holds
        std::vector<std::vector<Line>> lists(1);
        size_t bytes = 0;
        for (Line& l : all) {
            // A line costs its slot, its text and one byte more. The test for an empty list below
            // means an oversized line still goes into a list instead of opening empty ones.
            size_t need = helpdb::LINE_SLOT_BYTES + l.text.size() + 1;
            if (!lists.back().empty() && (bytes + need > RECORD_BYTES || lists.back().size() >= LIST_LINES)) {
                lists.emplace_back();
                bytes = 0;
            }
            bytes += need;
            // Moving a line out leaves its element in all, so all.size() is still the letter's
            // number of names for the menu.
            lists.back().push_back(std::move(l));
        }
        std::vector<size_t> made;
        for (std::vector<Line>& lines : lists) {
            Entry e;
            e.name = std::string("list ") + c + " " + std::to_string(made.size() + 1);
            e.lines = std::move(lines);
            size_t at = b.add(std::move(e));
            for (size_t i = 0; i < db.entries[at].lines.size(); ++i) toFix.push_back({at, i});
            made.push_back(at);
        }
        // A single list is opened straight from the menu, without an index between.
        if (made.size() == 1) {
            letterEntry.push_back({made[0], all.size()});
            continue;
        }
        // more names than a list holds: an index of the letter's lists
        Entry index;
        index.name = std::string("index ") + c;
        for (size_t k = 0; k < made.size(); ++k) {
            // This reference holds because nothing is added to db.entries inside the loop; the
            // index itself is added after it.
            const std::vector<Line>& ls = db.entries[made[k]].lines;
            auto nameAt = [&](size_t i) {
                std::string t = lvdb::lineToText(ls[i].text);
                // " printf(3)" has its '(' at 7, so 6 characters from position 1 give "printf".
                t = t.substr(1, t.find('(') - 1);
                return t;
            };
            std::string text = "   " + nameAt(0) + " ... " + nameAt(ls.size() - 1) + "  (" +
                               std::to_string(ls.size()) + " names)";
            if (text.size() > size_t(WIDTH)) text.resize(WIDTH);
            index.lines.push_back(b.line(text, Ref::to(made[k])));
        }
        letterEntry.push_back({b.add(std::move(index)), all.size()});
    }

    // the About entry
    size_t aboutEntry;
    {
        Entry e;
        e.name = "about";
        e.isLong = true;
        std::vector<std::string> text = {
            std::string(" ") + group.title,
            "",
            " The manual pages of this machine about " + std::string(group.what) + ",",
            " rendered by man-db and groff at 78 columns: " + std::to_string(pages.size()) + " pages under " +
                std::to_string(names.size()) + " names.",
            "",
            " The menus lead to the names by their first letter. A list line leads to",
            " the page of its name, with the page's one-line description beside it.",
            " A page longer than one entry goes on in the next: Gray + and Gray - step",
            " through its parts. The pages its SEE ALSO section names, when they are in",
            " this database, are its Related Topics.",
            "",
            " lv keeps these databases up to date: at each start it runs",
            " lvman --if-changed, which builds them again when the manual has changed.",
        };
        if (!skipped.empty()) {
            text.push_back("");
            text.push_back(" Left out: " + std::to_string(skipped.size()) +
                           (skipped.size() == 1 ? " page that" : " pages that") + " could not be rendered:");
            for (const std::string& s : skipped) {
                // Stops one line short of the limit, so the "..." still fits.
                if (text.size() >= LIST_LINES - 1) {
                    text.push_back("   ...");
                    break;
                }
                std::string t = "   " + s;
                if (t.size() > size_t(WIDTH)) t.resize(WIDTH);
                text.push_back(t);
            }
        }
        for (const std::string& t : text) e.lines.push_back(b.line(t));
        // Put in front after storing, because storedLine would escape the caret as text.
        e.lines[0].text = "^B" + e.lines[0].text;
        aboutEntry = b.add(std::move(e));
    }

    // the pages: each a run of long entries
    std::vector<std::vector<size_t>> parts(pages.size());
    std::map<std::pair<std::string, std::string>, size_t> byName, byNameLower;
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(uint8_t(c)));
        return s;
    };
    for (const Name& n : names) {
        // insert keeps the first page for a key. As names are sorted, that is the lowest page for
        // equal names, and in the lower-case map the capitalised spelling.
        byName.insert({{n.name, n.section}, n.page});
        byNameLower.insert({{lower(n.name), n.section}, n.page});
    }
    // Gives a page number, or -1 when this database lacks the page. The exact spelling is tried
    // first, with its own section and then with one of the same first digit; lower case comes
    // after both.
    auto resolve = [&](const Reference& r) -> long {
        for (auto* m : {&byName, &byNameLower}) {
            std::string n = m == &byName ? r.name : lower(r.name);
            auto it = m->find({n, r.section});
            if (it != m->end()) return long(it->second);
            // "3" names a page of section 3ssl, "3ssl" one of section 3
            for (auto j = m->lower_bound({n, ""}); j != m->end() && j->first.first == n; ++j)
                if (j->first.second[0] == r.section[0]) return long(j->second);
        }
        return -1;
    };
    std::vector<std::vector<std::pair<std::string, size_t>>> related(pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        for (const Reference& r : pages[p].seeAlso) {
            long t = resolve(r);
            // References to pages outside this group, and to the page itself, are left out.
            if (t < 0 || size_t(t) == p) continue;
            bool dup = false;
            // Compared by page, not by name: printf(3) and fprintf(3) on one page give one topic,
            // under the name met first.
            for (auto& x : related[p]) dup = dup || x.second == size_t(t);
            if (dup) continue;
            std::string prompt = label(r.name, r.section);
            if (!pages[t].description.empty()) prompt += "  " + pages[t].description;
            if (prompt.size() > 60) prompt.resize(60);
            while (!prompt.empty() && prompt.back() == ' ') prompt.pop_back();
            related[p].push_back({prompt, size_t(t)});
            if (related[p].size() == helpdb::RELATED_SLOTS) break;
        }
    }
    for (size_t p = 0; p < pages.size(); ++p) {
        Page& pg = pages[p];
        std::vector<lvdb::Related> rel;
        for (auto& [prompt, t] : related[p]) {
            lvdb::Related r;
            r.prompt = prompt;  // plain text, shown as it is
            r.target = Ref::to(t);  // page number for now
            rel.push_back(r);
        }
        // split into parts of what a record holds, leaving room for the lines
        // that tell of the parts
        const size_t room = RECORD_BYTES - relatedBytes(rel) - 2 * (WIDTH * 3 + 1);
        std::vector<std::vector<Line>> chunks(1);
        size_t bytes = 0;
        for (std::string& s : pg.lines) {
            size_t need = s.size() + 1;
            // The 3 keeps places for the heading, the blank line under it and the closing note.
            if (!chunks.back().empty() && (bytes + need > room || chunks.back().size() >= LIST_LINES - 3)) {
                chunks.emplace_back();
                bytes = 0;
            }
            bytes += need;
            Line l;
            l.text = std::move(s);
            chunks.back().push_back(std::move(l));
        }
        pg.lines.clear();
        const size_t n = chunks.size();
        for (size_t k = 0; k < n; ++k) {
            Entry e;
            e.isLong = true;
            e.name = "page " + label(pg.name, pg.section) + " " + std::to_string(k + 1);
            std::string of = label(pg.name, pg.section) + ", part " + std::to_string(k + 1) + " of " +
                             std::to_string(n);
            // The first part opens with the page's own header and needs no heading.
            if (k > 0) {
                Line head;
                head.text = "^B" + storedLine(plainCells(of));
                e.lines.push_back(std::move(head));
                e.lines.push_back(Line{});
            }
            for (Line& l : chunks[k]) e.lines.push_back(std::move(l));
            if (k + 1 < n)
                e.lines.push_back(b.line("   (" + of + ": Gray + for part " + std::to_string(k + 2) + ")"));
            e.related = rel;
            parts[p].push_back(b.add(std::move(e)));
        }
    }

    // page numbers to entries
    for (auto [e, i] : toFix) {
        // t.entry is a page number until this line and an entry index after it, so this must run
        // exactly once for each line.
        Ref& t = db.entries[e].lines[i].target;
        t = Ref::to(parts[t.entry][0]);
    }
    for (size_t p = 0; p < pages.size(); ++p)
        for (size_t e : parts[p])
            for (lvdb::Related& r : db.entries[e].related) r.target = Ref::to(parts[r.target.entry][0]);

    // menus of eight letters each, then the Manual menu
    for (size_t i = 0; i < letters.size(); i += MENU_ITEMS) {
        lvdb::Menu m;
        // Inclusive, so a last menu with one letter has last equal to i and a title without a
        // dash.
        size_t last = std::min(letters.size(), i + MENU_ITEMS) - 1;
        auto up = [](char c) { return std::string(1, char(std::toupper(uint8_t(c)))); };
        m.title = up(letters[i]);
        if (last > i) m.title += "-" + up(letters[last]);
        for (size_t k = i; k <= last; ++k) {
            lvdb::Item it;
            size_t count = letterEntry[k].count;
            it.prompt = up(letters[k]) + "  (" + std::to_string(count) + (count == 1 ? " name" : " names") +
                        (letters[k] == '#' ? ": digits, signs)" : ")");
            it.target = Ref::to(letterEntry[k].entry);
            m.items.push_back(it);
        }
        db.menus.push_back(std::move(m));
    }
    lvdb::Menu manual;
    manual.title = "Manual";
    lvdb::Item about;
    about.prompt = "About these databases";
    // No list or other entry leads to About, so this item is the way to it.
    about.target = Ref::to(aboutEntry);
    manual.items.push_back(about);
    db.menus.push_back(std::move(manual));
    db.credits = {
        "The manual pages of this machine, rendered by man-db and groff:",
        std::to_string(pages.size()) + " pages under " + std::to_string(names.size()) + " names.",
        "Built by lvman; lv brings it up to date at each start.",
    };

    // A page in parts: the parts share the first's parent, so that Gray + and
    // Gray - step through them (and on to the pages beside it in its list).
    std::vector<lvdb::Links> links = lvdb::computeLinks(db);
    for (size_t p = 0; p < pages.size(); ++p) {
        const std::vector<size_t>& ps = parts[p];
        if (ps.size() < 2) continue;
        const lvdb::Links& first = links[ps[0]];
        for (size_t k = 0; k < ps.size(); ++k) {
            lvdb::LinkOverrides& o = db.entries[ps[k]].overrides;
            // No list line leads to the later parts, so they borrow the first's parent. The first
            // part keeps its own computed parent and previous.
            if (k > 0) {
                o.parent = first.parent;
                o.parentLine = first.parentLine;
                o.parentMenu = first.parentMenu;
                o.parentItem = first.parentItem;
                o.previous = Ref::to(ps[k - 1]);
            }
            if (k + 1 < ps.size()) o.next = Ref::to(ps[k + 1]);
        }
        db.entries[ps.back()].overrides.next = first.next;
        // Stepping back from the next entry lands on the last part, not the first. With parts 10,
        // 11, 12 and next entry 13, 12 leads to 13 and 13 back to 12. If 13 starts a page in parts
        // itself, this holds in either order, as the loop sets no previous for a first part.
        if (first.next.kind == Ref::Entry) db.entries[first.next.entry].overrides.previous = Ref::to(ps.back());
    }
    return db;
}

}  // namespace lvman
