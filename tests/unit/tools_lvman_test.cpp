// lvman's pieces without man: man's output to entry lines, the NAME and SEE
// ALSO sections, the databases within the layout's limits, and Auto-Lookup on
// one of them finding the name's own list line.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dbformat.h"
#include "helpdb/navigate.h"
#include "helpdb/search.h"
#include "helpdb_fixture.h"
#include "manpage.h"
#include "viewer/viewer.h"

namespace {

using lvman::Cells;

// Gives one letter a cell, so the result lines up with plainText() of the same line: B for bold, U
// for underline, a dot for the rest.
std::string looks(const Cells& c) {
    std::string s;
    for (const lvman::Cell& x : c) s += x.look == lvman::BOLD ? 'B' : x.look == lvman::UNDERLINE ? 'U' : '.';
    return s;
}

TEST(ToolsLvman, ManOutputToCellsAndStoredLines) {
    struct Case {
        const char* what;
        std::string output;
        std::string text, looks, stored;
    };
    // A character struck over itself becomes one bold cell, and one struck over an underscore
    // becomes an underlined cell. In the stored form ^B and ^U switch a look on and ^N ends it,
    // but a look still on at the end of the line is not closed: NAME is stored as ^BNAME. A run of
    // blanks becomes FF and a count, so a tab after two characters gives FF 06.
    const Case cases[] = {
        {"bold by overstrike", "N\bNA\bAM\bME\bE", "NAME", "BBBB", "^BNAME"},
        {"underline by overstrike", "a _\bf_\bd b", "a fd b", "..UU..", "a ^Ufd^N b"},
        {"an underscore struck on itself is bold", "_\b_x", "_x", "B.", "^B_^Nx"},
        {"bold and underlined stays bold", "_\bx\bx", "x", "B", "^Bx"},
        {"blanks between bold words are stored bold", "i\bin\bnt\bt p\bp", "int p", "BBB.B", "^Bint p"},
        {"a caret is doubled, a backslash kept", "a^b\\c", "a^b\\c", ".....", "a^^b\\c"},
        {"runs of blanks are compressed", "a      b", "a      b", "........", "a\xFF\x06" "b"},
        {"a tab to the next eighth column", "ab\tc", "ab      c", ".........", "ab\xFF\x06" "c"},
        {"UTF-8: code page 437's glyph, a near one, else an inverted question mark",
         "\xC3\xA9 \xE2\x80\x99 \xE2\x80\x90 \xE2\x98\x83 \xE2\x94\x82", "\x82 ' - \xA8 \xB3", ".........",
         "\x82 ' - \xA8 \xB3"},
        {"escape sequences and controls are dropped", "a\x1B[1mb\x1B[0m\x07" "c\r", "abc", "...", "abc"},
        {"trailing blanks go", "text   ", "text", "....", "text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Cells> lines = lvman::renderedLines(c.output);
        // Stops the test here when the count is wrong, since the checks below index the first
        // line.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lvman::plainText(lines[0]), c.text);
        EXPECT_EQ(looks(lines[0]), c.looks);
        EXPECT_EQ(lvman::storedLine(lines[0]), c.stored);
    }
    // a line wider than the entry window goes on in the next; blank lines at
    // the end go
    std::vector<Cells> wide = lvman::renderedLines(std::string(100, 'x') + "\nnext\n\n\n");
    // The 100 characters take two lines and the text after them one; the blank lines at the end
    // add none.
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[0].size(), size_t(lvman::WIDTH));
    EXPECT_EQ(wide[1].size(), 100u - lvman::WIDTH);
    EXPECT_EQ(lvman::plainText(wide[2]), "next");
}

// Puts a page's header and footer around a body, as man prints them. The footer is indented like
// section text, so a parser cannot tell the two apart by the indentation alone. The body is taken
// by value because it is changed here.
std::vector<std::string> page(std::vector<std::string> body) {
    body.insert(body.begin(), "PRINTF(3)        Library Functions Manual        PRINTF(3)");
    body.push_back("");
    body.push_back("                       2024-01-01                 PRINTF(3)");
    return body;
}

TEST(ToolsLvman, NameLines) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> names;
        std::string description;
    };
    // The text before the dash is split at commas into names, and the text after it, joined over
    // its lines, is the description. A line ending in a hyphen joins the next without a blank, so
    // "exam-" and "ples" give "examples". A name with blanks in it is dropped while its neighbours
    // stay: of "gcloud compute list, gcl" only gcl is left.
    const Case cases[] = {
        {"names and description", page({"NAME", "       printf,  fprintf, sprintf - formatted output", "       conversion"}),
         {"printf", "fprintf", "sprintf"}, "formatted output conversion"},
        {"the section ends at the next heading",
         page({"NAME", "       ls - list directory contents", "", "SYNOPSIS", "       ls [OPTION]"}), {"ls"},
         "list directory contents"},
        {"the footer is no part of it", page({"NAME", "       admin - administer"}), {"admin"}, "administer"},
        {"a word broken by a hyphen at the line's end",
         page({"NAME", "       x - one of the exam-", "       ples"}), {"x"}, "one of the examples"},
        {"a name of several words is none",
         page({"NAME", "       gcloud compute list, gcl - list them"}), {"gcl"}, "list them"},
        {"no dash: the whole text describes", page({"NAME", "       just some text"}), {}, "just some text"},
        {"no NAME section", page({"DESCRIPTION", "       a page"}), {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lvman::NameLine n = lvman::nameLine(c.lines);
        EXPECT_EQ(n.names, c.names);
        EXPECT_EQ(n.description, c.description);
    }
}

TEST(ToolsLvman, SeeAlsoReferences) {
    using R = lvman::Reference;
    std::vector<std::string> lines = page({"SEE ALSO",
                                           "       printf(1), asprintf(3), puts(3), SSL_new(3ssl), the (see",
                                           "       below) text, printf(1), git-add(1).", "", "BUGS",
                                           "       not(3) this one"});
    // References keep the order of their first appearance, and the second printf(1) is dropped. A
    // section may carry letters, as in 3ssl. The parenthesis in "the (see below) text" is no
    // reference, and not(3) stands under the next heading.
    std::vector<R> want = {{"printf", "1"}, {"asprintf", "3"}, {"puts", "3"}, {"SSL_new", "3ssl"}, {"git-add", "1"}};
    EXPECT_EQ(lvman::seeAlso(lines), want);
    EXPECT_TRUE(lvman::seeAlso(page({"NAME", "       x - y"})).empty());
}

// Each line of the page holds its number and the page's name, so a test can tell which page an
// entry came from and whether its last line arrived. The related references and aliases start
// empty and are added by the caller.
lvman::Page makePage(const std::string& name, const std::string& section, std::vector<std::string> names,
                     const std::string& description, size_t lines = 5) {
    lvman::Page p;
    p.name = name;
    p.section = section;
    p.names = std::move(names);
    p.description = description;
    for (size_t i = 0; i < lines; ++i) p.lines.push_back("line " + std::to_string(i + 1) + " of " + name);
    return p;
}

// Gives null for a reference that leads nowhere or holds a bare offset. The pointer goes into
// db.entries, so it is good only while that vector is not resized, and two equal pointers mean the
// same entry.
const lvdb::Entry* entryAt(const lvdb::Database& db, const lvdb::Ref& r) {
    return r.kind == lvdb::Ref::Entry ? &db.entries[r.entry] : nullptr;
}

// The list line of a label, and the entry it leads to.
const lvdb::Line* listLine(const lvdb::Database& db, const std::string& label) {
    // Long entries are skipped, as page text could begin like a label. The blanks on both sides of
    // the label make the match whole: " printf(3) " does not match the line of fprintf(3). The
    // first match wins, and null means there is none.
    for (const lvdb::Entry& e : db.entries)
        if (!e.isLong)
            for (const lvdb::Line& l : e.lines)
                if (lvdb::lineToText(l.text).rfind(" " + label + " ", 0) == 0) return &l;
    return nullptr;
}

TEST(ToolsLvman, EveryNameLeadsToItsPageAndSeeAlsoToRelatedTopics) {
    std::vector<lvman::Page> pages;
    pages.push_back(makePage("printf", "3", {"printf", "fprintf", "dprintf"}, "formatted output conversion"));
    // Holds a duplicate, the page itself and a page that is not in this database, so that just two
    // of the five references may remain.
    pages.back().seeAlso = {{"puts", "3"}, {"write", "2"}, {"printf", "3"}, {"ls", "1"}, {"puts", "3"}};
    // An alias is not among the page's names but must get a list line all the same.
    pages.back().aliases = {{"snprintf", "3"}};
    pages.push_back(makePage("puts", "3", {"puts", "fputs"}, "output of strings"));
    pages.push_back(makePage("write", "2", {"write"}, "write to a file descriptor"));
    pages.push_back(makePage("SSL_new", "3ssl", {"SSL_new"}, "a new SSL"));
    pages.back().seeAlso = {{"ssl_new", "3"}};
    pages.push_back(makePage("_exit", "2", {"_exit", "_Exit"}, "end the process"));
    lvdb::Database db = lvman::buildDatabase(lvman::GROUPS[1], pages);
    EXPECT_EQ(db.title, "Manual 2, 3: system calls, functions");

    const lvdb::Line* printf = listLine(db, "printf(3)");
    ASSERT_NE(printf, nullptr);
    const lvdb::Entry* page = entryAt(db, printf->target);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isLong);
    EXPECT_EQ(page->lines[0].text, "line 1 of printf");
    for (const char* label : {"fprintf(3)", "dprintf(3)", "snprintf(3)"}) {
        SCOPED_TRACE(label);
        const lvdb::Line* l = listLine(db, label);
        ASSERT_NE(l, nullptr);
        // Comparing pointers shows that the names share one stored page and not copies with the
        // same text.
        EXPECT_EQ(entryAt(db, l->target), page);
        EXPECT_NE(lvdb::lineToText(l->text).find("formatted output conversion"), std::string::npos);
    }
    // puts(3) once, write(2); not itself, not ls(1), which is in another database
    std::vector<std::string> prompts;
    // A prompt starts with the label, so the text up to the first blank is the name with its
    // section.
    for (const lvdb::Related& r : page->related) prompts.push_back(r.prompt.substr(0, r.prompt.find(' ')));
    EXPECT_EQ(prompts, (std::vector<std::string>{"puts(3)", "write(2)"}));
    EXPECT_EQ(entryAt(db, page->related[0].target), entryAt(db, listLine(db, "puts(3)")->target));
    // a reference by another case and the bare section finds SSL_new(3ssl)'s page... itself: none
    EXPECT_TRUE(entryAt(db, listLine(db, "SSL_new(3ssl)")->target)->related.empty());

    // menus by first letter, names that begin with no letter last
    ASSERT_GE(db.menus.size(), 2u);
    EXPECT_EQ(db.menus.back().title, "Manual");
    const lvdb::Menu& letters = db.menus[0];
    std::vector<std::string> items;
    for (const lvdb::Item& it : letters.items) items.push_back(it.prompt.substr(0, 1));
    // Letters are taken without regard to case, so SSL_new falls under S beside snprintf, while
    // _exit and _Exit go under the last item. Letters without names get no item.
    EXPECT_EQ(items, (std::vector<std::string>{"D", "F", "P", "S", "W", "#"}));
    const lvdb::Entry* p = entryAt(db, letters.items[2].target);
    std::vector<std::string> plines;
    for (const lvdb::Line& l : p->lines) plines.push_back(lvdb::lineToText(l.text).substr(0, 10));
    // The label is padded with blanks: " puts(3)" is 8 characters long, so two blanks follow
    // within the first 10.
    EXPECT_EQ(plines, (std::vector<std::string>{" printf(3)", " puts(3)  "}));
    std::vector<uint8_t> bytes = lvdb::writeDatabase(db, "MAN2.NG");
    EXPECT_GT(bytes.size(), size_t(helpdb::HEADER_SIZE));
}

TEST(ToolsLvman, ManyNamesAndLongPagesStayWithinTheLayout) {
    // 5,000 names beginning with s, one a page, and a page of 6,000 lines
    std::vector<lvman::Page> pages;
    std::string description(50, 'd');
    for (int i = 0; i < 5000; ++i) {
        char name[32];
        // Zero padding makes the order of the strings the same as the order of the numbers.
        std::snprintf(name, sizeof name, "s%05d_function_name", i);
        pages.push_back(makePage(name, "3", {name}, description, 1));
    }
    pages.push_back(makePage("bash", "1", {"bash"}, "GNU Bourne-Again SHell", 6000));
    // More references than an entry has slots for; the check on bash's first part below expects
    // exactly RELATED_SLOTS of them to be kept.
    for (int i = 0; i < 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "s%05d_function_name", i);
        pages.back().seeAlso.push_back({name, "3"});
    }
    lvdb::Database db = lvman::buildDatabase(lvman::GROUPS[0], pages);
    std::vector<uint8_t> bytes = lvdb::writeDatabase(db, "MAN1.NG");  // throws when a record is too large
    ASSERT_LE(db.menus.size(), size_t(helpdb::MAX_MENUS));
    for (const lvdb::Menu& m : db.menus) EXPECT_LE(m.items.size(), size_t(helpdb::MENU_ITEMS));
    // Counts the list lines that lead straight to a page. Lines of an index lead to other lists
    // and are not counted, so 5,000 names and bash give 5,001; a name left out, a name listed
    // twice or a listed later part of bash would change the sum.
    size_t listed = 0;
    for (const lvdb::Entry& e : db.entries) {
        EXPECT_LE(e.lines.size(), size_t(helpdb::MAX_LINES));
        EXPECT_LE(e.related.size(), size_t(helpdb::RELATED_SLOTS));
        for (const lvdb::Line& l : e.lines) EXPECT_LT(l.text.size(), size_t(helpdb::MAX_LINE_BYTES));
        if (!e.isLong)
            for (const lvdb::Line& l : e.lines)
                if (entryAt(db, l.target) && entryAt(db, l.target)->isLong) ++listed;
    }
    EXPECT_EQ(listed, 5001u) << "every name has its list line";
    // the s names: an index of lists, each list sorted and leading on
    const lvdb::Item* s = nullptr;
    for (const lvdb::Menu& m : db.menus)
        for (const lvdb::Item& it : m.items)
            if (it.prompt[0] == 'S') s = &it;
    ASSERT_NE(s, nullptr);
    const lvdb::Entry* index = entryAt(db, s->target);
    ASSERT_GE(index->lines.size(), 2u);
    // Carried over from one list to the next, so the order is checked across the joins too. The
    // comparison is strict, so a name repeated at a join fails as well.
    std::string previous;
    for (const lvdb::Line& il : index->lines) {
        const lvdb::Entry* list = entryAt(db, il.target);
        ASSERT_NE(list, nullptr);
        ASSERT_FALSE(list->isLong);
        for (const lvdb::Line& l : list->lines) {
            std::string t = lvdb::lineToText(l.text);
            EXPECT_LT(previous, t);
            previous = t;
        }
    }
    // bash in parts: Next from one to the next, all with the first's parent
    const lvdb::Entry* first = entryAt(db, listLine(db, "bash(1)")->target);
    // The links come in the order of db.entries, so one index serves both vectors.
    std::vector<lvdb::Links> links = lvdb::computeLinks(db);
    size_t at = size_t(first - db.entries.data());
    size_t n = 1, lines = first->lines.size();
    EXPECT_EQ(first->related.size(), size_t(helpdb::RELATED_SLOTS));
    // Walks the chain of Next links from the first part and stops at the first entry that is not a
    // part of bash, since Next may go on to another page.
    while (links[at].next.kind == lvdb::Ref::Entry) {
        size_t next = links[at].next.entry;
        if (!db.entries[next].isLong || db.entries[next].name.rfind("page bash(1)", 0) != 0) break;
        EXPECT_EQ(links[next].previous, lvdb::Ref::to(at));
        // Every part shares the first one's parent and parent line, so going up from the middle of
        // the page leads to the same list line as from its start.
        EXPECT_EQ(links[next].parent, links[size_t(first - db.entries.data())].parent);
        EXPECT_EQ(links[next].parentLine, links[size_t(first - db.entries.data())].parentLine);
        lines += db.entries[next].lines.size();
        at = next;
        ++n;
    }
    EXPECT_GE(n, 3u) << "6,000 lines take several entries";
    EXPECT_GE(lines, 6000u);
    // The walk ended on the last part, so this shows that the end of the page was not cut off.
    EXPECT_EQ(lvdb::lineToText(db.entries[at].lines.back().text), "line 6000 of bash");
}

// Auto-Lookup's search through all short entries takes a name's own list
// line: " printf(3)" and not dprintf's, fprintf's or asprintf's, which hold
// the word too.
class LvmanLookupTest : public helpdb_test::HelpDbTest {};

TEST_F(LvmanLookupTest, AWordFindsItsOwnListLine) {
    std::vector<lvman::Page> pages;
    pages.push_back(makePage("asprintf", "3", {"asprintf", "vasprintf"}, "print to allocated string"));
    pages.push_back(makePage("printf", "3", {"printf", "fprintf", "dprintf", "sprintf"}, "formatted output conversion"));
    // The word stands in this page's description, and its line sorts before printf's own, so a
    // search that took the first line holding the word would stop here.
    pages.push_back(makePage("abort", "3", {"abort"}, "uses printf to say so"));
    pages.push_back(makePage("write", "2", {"write"}, "write to a file descriptor"));
    lvdb::Database db = lvman::buildDatabase(lvman::GROUPS[1], pages);
    // Writing also fills in the offset of each entry, which the loop below needs to recognise the
    // entry the viewer has reached.
    std::vector<uint8_t> bytes = lvdb::writeDatabase(db, "MAN2.NG");
    // The file has to be in place before it is opened, and the menus are loaded from the opened
    // database.
    install(bytes);
    helpdb::openHelpDatabase(true);
    ASSERT_EQ(lastDosError, 0);
    helpdb::loadMenus();
    helpdb::readMenuCount();
    viewer::resetState();
    helpdb::resetSearch();
    // Supplies a key press and release at each wait, so that a search which waits for the keyboard
    // can go on.
    console_test::machine().idle = [] {
        console_test::machine().keyEvent(0x47, true);
        console_test::machine().keyEvent(0x47, false);
    };
    for (const char* word : {"printf", "write", "fprintf"}) {
        SCOPED_TRACE(word);
        helpdb::startEntry();
        std::strcpy(helpdb::search.text, word);
        // Set for the length of the search and cleared straight after it, so that it does not
        // carry over into the next word's startEntry().
        viewer::state.lookupPlacement = 1;
        helpdb::runSearch(false);
        viewer::state.lookupPlacement = 0;
        ASSERT_EQ(helpdb::view.viewMode, helpdb::VIEW_SHORT_ENTRY);
        const lvdb::Entry* list = nullptr;
        // The viewer knows its entry by file offset, so the model's entry with the same offset is
        // the one on screen.
        for (const lvdb::Entry& e : db.entries)
            if (e.offset == helpdb::db.current.offset) list = &e;
        ASSERT_NE(list, nullptr);
        // Guards the index used on the next line.
        ASSERT_LT(helpdb::view.listLine, list->lines.size());
        std::string line = lvdb::lineToText(list->lines[helpdb::view.listLine].text);
        // Cuts the line after its first closing parenthesis, which leaves the blank, the name and
        // the section: " printf(3)". Of the three words only write is in section 2.
        EXPECT_EQ(line.substr(0, line.find(')') + 1), " " + std::string(word) + (word[0] == 'w' ? "(2)" : "(3)"));
    }
}

}  // namespace
