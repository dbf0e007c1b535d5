// The shipped guide TARVELL.NG: its source keeps to what the viewer can show and
// use (widths, menus, first letters, balanced colour toggles, a tree of lists
// three deep), and the engine's own reader opens every entry of the compiled file.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbformat.h"
#include "helpdb_fixture.h"
#include "tools_fixture.h"

#ifndef LV_GUIDES_DIR
#define LV_GUIDES_DIR LV_TOOLS_EXAMPLES "/../../guides"
#endif

namespace {

const std::string kSource = LV_GUIDES_DIR "/tarvell.src";

struct Guide {
    lvdb::Database db;
    std::vector<std::string> warnings;
    std::vector<lvdb::Links> links;
};

const Guide& guide() {
    static const Guide g = [] {
        Guide r;
        std::string text = toolstest::readFile(kSource);
        EXPECT_FALSE(text.empty()) << kSource;
        r.db = lvdb::parseSource(text, kSource, &r.warnings);
        r.links = lvdb::computeLinks(r.db, kSource, &r.warnings);
        return r;
    }();
    return g;
}

// Screen columns of a UTF-8 text: one per code point.
size_t columns(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

char lowerFirst(const std::string& s) {
    char c = s.empty() ? 0 : s[0];
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

TEST(GuideTarvell, CompilesWithoutWarnings) {
    const Guide& g = guide();
    for (const std::string& w : g.warnings) ADD_FAILURE() << w;
    lvdb::Database copy = g.db;
    EXPECT_NO_THROW(lvdb::writeDatabase(copy, kSource));
}

TEST(GuideTarvell, HeaderMenusAndTitleLineFit) {
    const lvdb::Database& db = guide().db;
    EXPECT_FALSE(db.title.empty());
    EXPECT_LE(db.title.size(), 40u);
    ASSERT_EQ(db.credits.size(), 5u);
    for (const std::string& c : db.credits) {
        EXPECT_FALSE(c.empty());
        // The credits start at column 5 of a window whose inner edge is column 74.
        EXPECT_LE(columns(lvdb::cp437ToUtf8(c)), 70u) << c;
    }
    ASSERT_GE(db.menus.size(), 2u);
    ASSERT_LE(db.menus.size(), 10u);
    std::set<char> menuLetters;
    size_t barEnd = 3 + 6 + 2;  // "Expand" at column 3, two columns between titles
    for (const lvdb::Menu& m : db.menus) {
        // A menu opens by its first letter; "e" expands the line instead.
        EXPECT_NE(lowerFirst(m.title), 'e') << m.title;
        EXPECT_TRUE(menuLetters.insert(lowerFirst(m.title)).second) << m.title;
        barEnd += m.title.size() + 2;
        ASSERT_GE(m.items.size(), 1u) << m.title;
        EXPECT_LE(m.items.size(), 8u) << m.title;
        std::set<char> itemLetters;
        for (const lvdb::Item& it : m.items) {
            EXPECT_TRUE(itemLetters.insert(lowerFirst(it.prompt)).second)
                << m.title << ": " << it.prompt;
            EXPECT_NE(it.target.kind, lvdb::Ref::None) << it.prompt;
            // Title » Menu » Item uncut on the top frame line.
            EXPECT_LE(db.title.size() + m.title.size() + it.prompt.size() + 9, 78u)
                << m.title << " » " << it.prompt;
        }
    }
    EXPECT_LE(barEnd, 79u);
}

// Counts ^B, ^U and ^R toggles of a stored line; every line must end with all of
// them off, or the colour would run to the line's end.
bool togglesBalanced(const std::string& s) {
    bool b = false, u = false, r = false;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '^') continue;
        char c = char(s[i + 1] | 0x20);
        if (c == 'b') b = !b;
        else if (c == 'u') u = !u;
        else if (c == 'r') r = !r;
        else if (c == 'n') b = u = r = false;
        else if (c == 'a' || c == 'c') i += 2;
        ++i;  // "^^" and the control letter itself
    }
    return !b && !u && !r;
}

TEST(GuideTarvell, LinesFitTheWindowAndUseTheTextColours) {
    const lvdb::Database& db = guide().db;
    std::set<char> used;
    for (const lvdb::Entry& e : db.entries) {
        for (const lvdb::Line& l : e.lines) {
            std::string shown = lvdb::lineToText(l.text);
            EXPECT_LE(columns(shown), 78u) << e.name << ": " << shown;
            EXPECT_TRUE(togglesBalanced(l.text)) << e.name << ": " << l.text;
            for (size_t i = 0; i + 1 < l.text.size(); ++i)
                if (l.text[i] == '^') {
                    if (l.text[i + 1] != '^') used.insert(char(l.text[i + 1] | 0x20));
                    ++i;
                }
        }
    }
    EXPECT_TRUE(used.count('b'));
    EXPECT_TRUE(used.count('u'));
    EXPECT_TRUE(used.count('r'));
}

TEST(GuideTarvell, ListsFormATreeThreeDeepAndEveryPageIsReachable) {
    const Guide& g = guide();
    const lvdb::Database& db = g.db;
    std::set<size_t> reached;
    // Deepest run of lists from an entry down to a page: menu item -> list ->
    // list -> list -> page counts 3.
    std::function<int(size_t, int)> depth = [&](size_t e, int guard) -> int {
        reached.insert(e);
        const lvdb::Entry& en = db.entries[e];
        if (en.isLong || guard > 20) return 0;
        int best = -100;
        for (const lvdb::Line& l : en.lines)
            if (l.target.kind == lvdb::Ref::Entry)
                best = std::max(best, depth(l.target.entry, guard + 1));
        return best + 1;
    };
    int deepest = 0;
    for (const lvdb::Menu& m : db.menus)
        for (const lvdb::Item& it : m.items)
            if (it.target.kind == lvdb::Ref::Entry) deepest = std::max(deepest, depth(it.target.entry, 0));
    EXPECT_GE(deepest, 3);

    bool chained = false;
    for (size_t e = 0; e < db.entries.size(); ++e) {
        const lvdb::Entry& en = db.entries[e];
        EXPECT_TRUE(reached.count(e)) << en.name << " is reached by no menu item or list line";
        if (!en.isLong) continue;
        EXPECT_FALSE(en.related.empty()) << en.name << " has no related topics";
        std::set<char> letters;
        for (const lvdb::Related& r : en.related) {
            EXPECT_EQ(r.target.kind, lvdb::Ref::Entry) << en.name << ": " << r.prompt;
            if (r.target.kind == lvdb::Ref::Entry) EXPECT_NE(r.target.entry, e) << en.name;
            EXPECT_TRUE(letters.insert(lowerFirst(r.prompt)).second) << en.name << ": " << r.prompt;
        }
        chained = chained || g.links[e].next.kind == lvdb::Ref::Entry;
    }
    EXPECT_TRUE(chained) << "no page steps on with Gray +";
}

// The compiled guide through the engine's reader on the simulated PC.
class GuideEngine : public helpdb_test::HelpDbTest {};

TEST_F(GuideEngine, EngineOpensTheMenusAndEveryEntry) {
    lvdb::Database db = guide().db;
    std::vector<uint8_t> bytes = lvdb::writeDatabase(db, kSource);
    install(helpdb_test::Bytes(bytes.begin(), bytes.end()), "TEST.NG");
    helpdb::openHelpDatabase(true);
    ASSERT_EQ(lastDosError, 0);
    helpdb::loadMenus();
    helpdb::readMenuCount();
    ASSERT_EQ(helpdb::db.menuCount, db.menus.size());
    for (size_t m = 0; m < db.menus.size(); ++m) {
        const helpdb::MenuSlot& slot = helpdb::db.menus[m + 1];
        EXPECT_EQ(std::string(slot.title), db.menus[m].title);
        ASSERT_EQ(slot.lastItem + 1, int(db.menus[m].items.size()));
        for (size_t i = 0; i < db.menus[m].items.size(); ++i)
            EXPECT_EQ(slot.itemEntry[i], db.entries[db.menus[m].items[i].target.entry].offset);
    }
    for (const lvdb::Entry& e : db.entries) {
        ASSERT_TRUE(helpdb::openEntry(e.offset)) << e.name;
        EXPECT_EQ(helpdb::db.current.type, e.isLong ? helpdb::TYPE_LONG : helpdb::TYPE_SHORT) << e.name;
        EXPECT_EQ(helpdb::db.current.count, e.lines.size()) << e.name;
        if (e.isLong) {
            EXPECT_EQ(helpdb::db.related.count, e.related.size()) << e.name;
        } else {
            for (size_t l = 0; l < e.lines.size(); ++l)
                if (e.lines[l].target.kind == lvdb::Ref::Entry)
                    EXPECT_EQ(helpdb::readLineTarget(uint16_t(l)),
                              db.entries[e.lines[l].target.entry].offset) << e.name << " line " << l;
        }
    }
}

}  // namespace
