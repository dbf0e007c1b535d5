// lvc: the layout it writes, the links it computes, the errors it reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <random>

#include "tools_fixture.h"

namespace {

using toolstest::field;

// Every example and fixture: compile, dump, compile again: the same bytes, and
// the dumped source is a fixed point.
TEST(ToolsCompile, RoundTripIsByteIdentical) {
    // Counts the sources compiled, so that a wrong directory or an empty one cannot let the loops
    // pass without testing anything.
    int sources = 0;
    for (const char* dir : {LV_TOOLS_EXAMPLES, LV_TOOLS_FIXTURES})
        for (const auto& f : std::filesystem::directory_iterator(dir)) {
            if (f.path().extension() != ".src") continue;
            ++sources;
            std::string name = f.path().filename().string();
            for (bool lv : {false, true}) {
                lvdb::Database db = lvdb::parseSource(toolstest::readFile(f.path()), name);
                // The layout flag is set on the model, not in the source text. The second compile
                // gets nothing but the dumped text, so equal bytes in the LV pass also prove that
                // writeSource carries the layout along.
                db.lvLayout = lv;
                std::vector<uint8_t> first = lvdb::writeDatabase(db, name);
                lvdb::Database back = lvdb::readDatabase(first, name);
                EXPECT_TRUE(lvdb::equivalent(db, back)) << name;
                // Pruning has to come before writeSource: it drops the stored links that lvc would
                // compute by itself. Without it they would be written out as overrides and the
                // check for "parent " below would not hold.
                lvdb::pruneOverrides(back);
                std::string dumped = lvdb::writeSource(back);
                EXPECT_EQ(dumped.find("parent "), std::string::npos) << name << ": lvc's own links need no overrides";
                std::vector<uint8_t> second = toolstest::compile(dumped, name);
                EXPECT_EQ(first, second) << name << (lv ? " (LV)" : " (NG)");
                lvdb::Database again = lvdb::readDatabase(second, name);
                lvdb::pruneOverrides(again);
                EXPECT_EQ(lvdb::writeSource(again), dumped) << name;
            }
        }
    EXPECT_GE(sources, 2);
}

// Reads the file by fixed positions. The header is compared as raw bytes, while everything from
// 378 on goes through field() or an explicit XOR with 1Ah, because records are stored masked and
// the header is not.
TEST(ToolsCompile, HeaderAndMenuLayout) {
    std::vector<uint8_t> f = toolstest::compile(
        "title \"T\"\ncredit \"c1\"\ncredit \"\"\ncredit \"x\\ty\"\n"
        "menu \"Main\"\n item \"One\" -> one\n item \"Two\" -> none\n"
        "menu \"Empty\"\n"
        "long one\n|text\n");
    // Later lines index f directly, without bounds checks, so a file that is too short must end
    // the test here.
    ASSERT_GT(f.size(), 378u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 2), "NG");
    EXPECT_EQ(f[6] | (f[7] << 8), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[8])), "T");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[48])), "c1");
    // An empty credit still takes its whole 66-byte slot, so the third credit starts at 48 + 2 *
    // 66 = 180. Five slots end at 48 + 5 * 66 = 378, where the first record begins.
    EXPECT_EQ(f[48 + 66], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[48 + 132])), "x\ty");
    // First menu: type 2, Count = items + 1, item offsets, prompt slots, strings.
    const uint32_t m = 378;
    EXPECT_EQ(field(f, m, 2), 2u);
    const uint32_t len = field(f, m + 2, 2);
    EXPECT_EQ(field(f, m + 4, 2), 3u);
    // The body follows the 26-byte record header. It holds a 4-byte target for each of the 2
    // items, then 8-byte prompt slots for Count = 3, so the strings start at 8 + 24 = 32, measured
    // from the body.
    const uint32_t body = m + 26, strings = 4 * 2 + 8 * 3;
    const uint32_t m2 = m + 26 + len;
    EXPECT_EQ(field(f, body + 4, 4), 0xFFFFFFFFu);  // "Two" leads nowhere
    // The first slot belongs to the first item, not to the menu title, which sits at the start of
    // the strings. The slots hold 32 + 5 = 37 for "One" and 32 + 9 = 41 for "Two".
    EXPECT_EQ(field(f, body + 8, 2), strings + 5);   // after "Main\0"
    EXPECT_EQ(field(f, body + 16, 2), strings + 9);  // after "One\0"
    std::string s;
    // Runs to the end of the record, so stray bytes after the last prompt would show up. The 13
    // characters make len 32 + 13 = 45 and put the second menu at 378 + 26 + 45 = 449.
    for (uint32_t i = strings; i < len; ++i) s += static_cast<char>(f[body + i] ^ 0x1A);
    EXPECT_EQ(s, std::string("Main\0One\0Two\0", 13));
    EXPECT_EQ(field(f, m2, 2), 2u);
    EXPECT_EQ(field(f, m2 + 4, 2), 1u);  // a menu without items
    const uint32_t one = m2 + 26 + field(f, m2 + 2, 2);
    // The item points forward to a record written after both menus, as an absolute file offset.
    EXPECT_EQ(field(f, body, 4), one);
    EXPECT_EQ(field(f, one, 2), 1u);
    // The last record must end exactly at the end of the file, with no padding or trailer.
    EXPECT_EQ(one + 26 + field(f, one + 2, 2), f.size());
}

// The links of tests/tools/links.src, read from the bytes.
TEST(ToolsCompile, ParentAndSequenceLinks) {
    lvdb::Database db = lvdb::parseSource(toolstest::readFile(LV_TOOLS_FIXTURES "/links.src"), "links.src");
    std::vector<uint8_t> f = lvdb::writeDatabase(db, "links.src");
    std::map<std::string, uint32_t> at;
    // The offsets are taken from db after writeDatabase has laid out the file, so this loop cannot
    // move above that call.
    for (const lvdb::Entry& e : db.entries) at[e.name] = e.offset;
    // A null name stands for "no entry", FFFFFFFFh. A name missing from the fixture makes at()
    // throw instead of quietly comparing with a wrong offset.
    auto off = [&](const char* n) { return n ? at.at(n) : 0xFFFFFFFFu; };
    struct Want { const char* name; const char* parent; int line, menu, item; const char *prev, *next; };
    // Lines, menus and items count from 0. An entry that nothing leads to has no parent and holds
    // -1 for menu and item, but its line is still 0.
    const Want wants[] = {
        {"top", nullptr, 0, 0, 0, nullptr, nullptr},
        {"sub", "top", 4, 0, 1, nullptr, nullptr},  // its own menu item, though a line leads to it too
        {"la", "top", 0, 0, 0, nullptr, "lb"},
        {"lb", "top", 1, 0, 0, "la", nullptr},      // the next line has no target
        {"lc", "top", 3, 0, 0, nullptr, nullptr},   // the next line leads to a list
        {"ld", "sub", 0, 0, 1, nullptr, "le"},      // menu item through the ancestor
        {"le", "sub", 1, 0, 1, "ld", nullptr},
        {"orphan", nullptr, 0, -1, -1, nullptr, nullptr},
    };
    for (const Want& w : wants) {
        uint32_t r = off(w.name);
        SCOPED_TRACE(w.name);
        EXPECT_EQ(field(f, r + 10, 4), off(w.parent));
        EXPECT_EQ(field(f, r + 8, 2), static_cast<uint32_t>(w.line));
        // The field is 16 bits wide and field() returns it unsigned, so -1 arrives as FFFFh and
        // needs the cast to compare equal.
        EXPECT_EQ(static_cast<int16_t>(field(f, r + 14, 2)), w.menu);
        EXPECT_EQ(static_cast<int16_t>(field(f, r + 16, 2)), w.item);
        // A missing neighbour is stored as 0, unlike a missing parent, which is FFFFFFFFh;
        // off(nullptr) would give the wrong value here.
        EXPECT_EQ(field(f, r + 18, 4), w.prev ? off(w.prev) : 0u);
        EXPECT_EQ(field(f, r + 22, 4), w.next ? off(w.next) : 0u);
    }
    // Line targets and the related-topics block of la.
    const uint32_t top = off("top");
    EXPECT_EQ(field(f, top + 26 + 2, 4), off("la"));
    EXPECT_EQ(field(f, top + 26 + 6 * 2 + 2, 4), 0xFFFFFFFFu);
    const uint32_t la = off("la");
    // The offset counts from the body, after the 26-byte header. The block it points to starts
    // with a 2-byte topic count, followed by the 4-byte targets. An entry without the block stores
    // 0, as lb shows below.
    const uint32_t seeAlso = field(f, la + 6, 2);
    EXPECT_EQ(seeAlso, 2u);  // "A\0"
    EXPECT_EQ(field(f, la + 26 + seeAlso, 2), 1u);
    EXPECT_EQ(field(f, la + 26 + seeAlso + 2, 4), off("orphan"));
    EXPECT_EQ(field(f, off("lb") + 6, 2), 0u);
}

TEST(ToolsCompile, ShapesTheSearchWalkCannotHandleAreWarned) {
    const char* src =
        "menu \"M\"\n item \"a\" -> a\n"
        "short a\n \"b\" -> b\n \"b again\" -> b\n"
        "short b\n \"back\" -> a\n";
    std::vector<std::string> warnings;
    lvdb::Database db = lvdb::parseSource(src, "w.src", &warnings);
    // Appends to the vector that parseSource was given, so the count below covers both steps.
    std::vector<lvdb::Links> links = lvdb::computeLinks(db, "w.src", &warnings);
    ASSERT_EQ(warnings.size(), 2u);
    // Sorting frees the test from the order in which the warnings are found; ":5:" sorts before
    // ":7:".
    std::sort(warnings.begin(), warnings.end());
    EXPECT_NE(warnings[0].find("w.src:5: warning: short entry 'b' is already reached"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("w.src:7: warning: this line leads back to 'a'"), std::string::npos) << warnings[1];
    // The cycle never becomes a parent link: the walk can always climb to the top.
    EXPECT_EQ(links[0].parent.kind, lvdb::Ref::None);
    EXPECT_EQ(links[1].parent, lvdb::Ref::to(0));
}

// Lines made of escapes, controls and blanks: lvc either refuses one with a
// message, or the database shows exactly those lines and lvdump's source of it
// compiles to the same bytes.
TEST(ToolsCompile, EveryAcceptedLineComesBackExactly) {
    // Mixes blanks that may be compressed, run codes, attribute codes and their hex digits, so
    // that pieces change meaning by what precedes them. The byte 1Ah is the mask itself and is
    // stored as 00h in the file.
    const char* const pieces[] = {"a", " ", "   ", "\\x00", "\\{0}", "\\{3}", "\\xFF", "^", "^A", "^c",
                                  "1F", "\\ ", "\\t", "^^", "^B", "\\x1A", "☺"};
    // The fixed seed gives the same 10000 sources on each run, so a failure can be repeated.
    std::mt19937 rng(4321);
    int accepted = 0, refused = 0;
    for (int i = 0; i < 10000; ++i) {
        auto line = [&] {
            std::string l;
            for (size_t k = rng() % 6; k; --k) l += pieces[rng() % std::size(pieces)];
            return l;
        };
        std::string src = "long a\n";
        for (size_t n = 1 + rng() % 3; n; --n) src += "|" + line() + "\n";
        src += "short b\n";
        for (size_t n = 1 + rng() % 3; n; --n) src += " \"" + line() + "\" -> a\n";
        std::vector<uint8_t> first;
        lvdb::Database db;
        try {
            db = lvdb::parseSource(src, "r.src");
            first = lvdb::writeDatabase(db, "r.src");
        } catch (const lvdb::Error& e) {
            ++refused;
            // An early end of line is the one reason for refusal that these pieces may give;
            // another message means a valid line was rejected.
            ASSERT_NE(e.messages.front().find("would end the stored line early"), std::string::npos)
                << e.messages.front() << "\n" << src;
            continue;
        }
        ++accepted;
        lvdb::Database back = lvdb::readDatabase(first, "r.ng");
        std::string why;
        ASSERT_TRUE(lvdb::equivalent(db, back, &why)) << why << "\n" << src;
        lvdb::pruneOverrides(back);
        ASSERT_EQ(toolstest::compile(lvdb::writeSource(back), "dumped.src"), first) << src;
    }
    // Both outcomes must be common, or the loop would prove little about one of them.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(ToolsCompile, ErrorsNameFileAndLine) {
    struct Case { std::string src; const char* message; };
    const Case cases[] = {
        {"menu \"M\"\n item \"x\" -> nowhere\n", "t.src:2: undefined name 'nowhere'"},
        {"long a\n|x\nlong a\n", "t.src:3: duplicate name 'a' (first defined at line 1)"},
        {repeat("menu \"M\"\n", 11), "t.src:11: more than 10 menus"},
        {"menu \"M\"\n" + repeat(" item \"i\" -> none\n", 9), "t.src:10: more than 8 items in a menu"},
        {"long a\n" + repeat("|x\n", 2001), "t.src:2002: more than 2000 lines in an entry"},
        {"short a\n" + repeat("\"x\"\n", 2001), "t.src:2002: more than 2000 lines in an entry"},
        {"long a\n" + repeat(" related \"r\" -> a\n", 21), "t.src:22: more than 20 related topics"},
        {"long a\n|" + std::string(2048, 'x') + "\n", "t.src:2: line is 2049 bytes stored; at most 2048 fit"},
        {"long a\n|" + std::string(2047, 'x') + "\n|" + repeat("x   ", 700) + "\n", "t.src:3: line is 2101 bytes"},
        {"title \"" + std::string(41, 'x') + "\"\n", "t.src:1: the title is 41 bytes long; at most 40"},
        {repeat("credit \"c\"\n", 6), "t.src:6: more than 5 credit lines"},
        {"credit \"" + std::string(67, 'c') + "\"\n", "t.src:1: a credit line is 67 bytes long"},
        {"menu \"M\"\n item \"" + std::string(71, 'p') + "\" -> none\n", "t.src:2: an item prompt is 71 bytes"},
        {"\n\n item \"x\" -> a\n", "t.src:3: 'item' belongs in a menu"},
        {"long a\n\"x\" -> a\n", "t.src:2: a quoted line belongs in a short entry"},
        {"short a\n|x\n", "t.src:2: a text line '|' belongs in a long entry"},
        {"title \"open\n", "t.src:1: string has no closing quote"},
        {"frobnicate\n", "t.src:1: unknown directive 'frobnicate'"},
        {"long a\n|bad \\q escape\n", "t.src:2: unknown escape \\q"},
        {"long a\n|€\n", "t.src:2: character '€' is not in code page 437"},
        {"short a\n \"x\" -> \n", "t.src:2: expected '-> NAME'"},
        {"short a b\n", "t.src:1: expected short NAME"},
        {"short no/slash\n", "t.src:1: 'no/slash' is not a valid name"},
        {"long a\n parent a x\n", "t.src:2: 'x' is not a number"},
        {"long a\n" + repeat(std::string("|") + std::string(2000, 'x') + "\n", 40), "t.src:1: entry 'a' takes 80040 bytes"},
        // A stored 00h ends a line wherever it stands: the text after it would be lost.
        {"long a\n|one \\x00 two\n|second line\n", "t.src:2: \\x00 would end the stored line early"},
        {"long a\n|one \\{0} two\n|second line\n", "t.src:2: \\{0} stores FFh 00h"},
        {"long a\n|end\\{0}\n", "t.src:2: \\{0} stores FFh 00h"},
        {"long a\n|^A\\x001F\n", "t.src:2: \\x00 would end the stored line early"},
        {"long a\n|\\xFF\\x00\n", "t.src:2: \\{0} stores FFh 00h"},
        {"long a\n|^A\\xFF\\x00\n", "t.src:2: \\x00 would end the stored line early"},
        {"short a\n \"x\\x00y\"\n", "t.src:2: \\x00 would end the stored line early"},
        {"short a\n \"x\\{0}y\" -> a\n", "t.src:2: \\{0} stores FFh 00h"},
        // The viewer shows the title up to its first NUL.
        {"title \"ab\\x00cd\"\n", "t.src:1: \\x00 cannot be part of this string"},
        // A file without records is one the engine refuses to open.
        {"", "t.src: no menu and no entry"},
        {"# only a comment\n\ntitle \"T\"\ncredit \"c\"\n", "t.src: no menu and no entry"},
    };
    for (const Case& c : cases) {
        try {
            toolstest::compile(c.src);
            ADD_FAILURE() << "no error for: " << c.message;
        } catch (const lvdb::Error& e) {
            ASSERT_FALSE(e.messages.empty());
            // rfind with position 0 can match only at the start, so the message must begin with
            // the expected text but may go on after it.
            EXPECT_EQ(e.messages.front().rfind(c.message, 0), 0u) << e.messages.front();
        }
    }
    // Every problem is reported, not only the first.
    try {
        toolstest::compile("bogus\nmenu \"M\"\n item \"a\" -> x\n item \"b\" -> y\n");
        ADD_FAILURE();
    } catch (const lvdb::Error& e) {
        // One unknown directive and two undefined names: a bad first line must not stop the later
        // names from being checked.
        EXPECT_EQ(e.messages.size(), 3u);
    }
}

}  // namespace
