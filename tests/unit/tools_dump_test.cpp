// lvdump's reader: databases lvc did not make, and files that are broken.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

#include "tools_fixture.h"

namespace {

using toolstest::Builder;

const char* kSmall =
    "title \"Small\"\n"
    "menu \"M\"\n item \"List\" -> list\n"
    "short list\n \"one\" -> one\n \"two\" -> two\n"
    "long one\n|first   line\n|^Bsecond^B\n related \"Two\" -> two\n"
    "long two\n|2\n";

// Dump a model and compile the source again: the model that comes back.
lvdb::Database throughSource(lvdb::Database db) {
    lvdb::pruneOverrides(db);
    std::string src = lvdb::writeSource(db);
    std::vector<uint8_t> bytes = toolstest::compile(src, "dumped.src");
    return lvdb::readDatabase(bytes, "again.ng");
}

// A layout lvc never writes: records out of order with junk between them,
// slots and prompts in odd order, uninterpreted bytes set, links that differ
// from the computed ones, targets that lead nowhere.
TEST(ToolsDump, HandMadeDatabaseIsEquivalentAfterRoundTrip) {
    Builder b("LV", 1, "Hand");
    b.bytes[2] = 0x55;  // not interpreted
    b.bytes[48] = 'C';
    b.bytes[48 + 10] = 'D';  // a credit with a NUL inside it
    // Menu with one item; its prompt slots carry junk in the unused bytes.
    std::string menu;
    Builder::w32(menu, 0);  // patched to the list below
    const uint32_t strings = 4 + 8 * 2;
    Builder::w16(menu, strings + 5);
    menu += "junk!!";
    menu += std::string(8, '\x77');
    menu += std::string("Menu\0Item\0", 10);
    const uint32_t menuAt = b.record(2, 2, std::string(20, '\x33'), menu);
    b.raw(std::string(7, '\x42'));  // junk between records
    // A long entry before the list that leads to it.
    std::string longBody = std::string("Text\0^Bmore\xFF\x04!\0", 15);
    longBody += std::string("ignored bytes after the last line\0", 34);
    const uint16_t seeAlso = static_cast<uint16_t>(longBody.size());
    Builder::w16(longBody, 2);
    Builder::w32(longBody, 0xFFFFFFFF);
    Builder::w32(longBody, 0x00ABCDEF);  // past the end: absent
    longBody += std::string("Nowhere\0Far\0", 12);
    const uint32_t longAt = b.record(1, 2, Builder::links(seeAlso, 1, 0, 7, 3, 0, 0), longBody);
    b.raw(std::string(3, '\x10'));
    // The list: slots point at texts stored in reverse order.
    std::string list;
    Builder::w16(list, 6 * 3 + 8);  // line 0 "first"
    Builder::w32(list, longAt);
    Builder::w16(list, 6 * 3 + 4);  // line 1 "mid"
    Builder::w32(list, 0xFFFFFFFF);
    Builder::w16(list, 6 * 3);      // line 2 "end"
    Builder::w32(list, longAt);
    list += std::string("end\0mid\0first\0", 14);
    const uint32_t listAt = b.record(0, 3, Builder::links(0x999, 9, 0xFFFFFFFF, -1, -1, 0x1234, 0), list);
    b.patch32(menuAt + 26, listAt);
    b.patch32(longAt + 10, listAt);  // parent: the list, line 1 as stored
    // A record that nothing leads to, found only by following the records.
    std::string alone;
    alone += std::string("alone\0", 6);
    b.record(1, 1, Builder::links(0, 0, 0xFFFFFFFF, -1, -1, 0, 0), alone);

    std::vector<std::string> warnings;
    lvdb::Database db = lvdb::readDatabase(b.bytes, "hand.lv", &warnings);
    ASSERT_EQ(db.menus.size(), 1u);
    EXPECT_TRUE(db.lvLayout);
    EXPECT_EQ(db.title, "Hand");
    ASSERT_EQ(db.credits.size(), 1u);
    EXPECT_EQ(db.credits[0], std::string("C\0\0\0\0\0\0\0\0\0D", 11));
    EXPECT_EQ(db.menus[0].title, "Menu");
    EXPECT_EQ(db.menus[0].items[0].prompt, "Item");
    ASSERT_EQ(db.entries.size(), 3u);  // the long entry, the list, the lone record: file order
    const lvdb::Entry& lng = db.entries[0];
    const lvdb::Entry& lst = db.entries[1];
    ASSERT_TRUE(lng.isLong);
    ASSERT_EQ(lng.lines.size(), 2u);
    EXPECT_EQ(lng.lines[1].text, "^Bmore\xFF\x04!");
    ASSERT_EQ(lng.related.size(), 2u);
    EXPECT_EQ(lng.related[0].target.kind, lvdb::Ref::None);
    EXPECT_EQ(lng.related[1].target, lvdb::Ref::at(0x00ABCDEF));
    EXPECT_EQ(lst.lines[0].text, "first");
    EXPECT_EQ(lst.lines[2].text, "end");
    EXPECT_EQ(lst.lines[2].target, lvdb::Ref::to(0));
    EXPECT_EQ(db.entries[2].lines[0].text, "alone");

    lvdb::Database back = throughSource(db);
    std::string why;
    EXPECT_TRUE(lvdb::equivalent(db, back, &why)) << why;
    // The stored links that lvc would not compute travel as overrides.
    lvdb::pruneOverrides(db);
    std::string src = lvdb::writeSource(db);
    EXPECT_NE(src.find("parent item 1"), std::string::npos) << src;
    EXPECT_NE(src.find("menuitem 7 3"), std::string::npos) << src;
    EXPECT_NE(src.find("previous @0x1234"), std::string::npos) << src;
    EXPECT_NE(src.find("layout lv"), std::string::npos);

    // Equivalence notices a changed text, target or link.
    lvdb::Database changed = back;
    changed.entries[1].lines[1].text = "MID";
    EXPECT_FALSE(lvdb::equivalent(db, changed, &why));
    EXPECT_NE(why.find("line 1"), std::string::npos) << why;
    changed = back;
    changed.entries[0].overrides.parentLine = 2;
    EXPECT_FALSE(lvdb::equivalent(db, changed, &why));
    EXPECT_NE(why.find("parents differ"), std::string::npos) << why;
}

// Offsets that name no entry and fall among the records, where a new file could
// have an entry, dump as lvc will store them: the source lvdump writes compiles
// to a file that dumps to the same source.
TEST(ToolsDump, OffsetsIntoRecordsDumpAsTheyCompile) {
    std::vector<uint8_t> bytes = toolstest::compile(kSmall);
    lvdb::Database db = lvdb::readDatabase(bytes, "small.ng");
    auto offsetOf = [&](const char* name) {
        for (const lvdb::Entry& e : db.entries)
            if (e.name == name) return e.offset;
        ADD_FAILURE() << name;
        return 0u;
    };
    uint32_t list = offsetOf("list"), two = offsetOf("two");
    auto patch32 = [&](uint32_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<uint8_t>(((v >> (8 * i)) & 0xFF) ^ 0x1A);
    };
    // Offsets inside a record that do not read as one (its first word above 1)
    auto inside = [&](uint32_t record) {
        uint32_t o = record + 1;
        while (toolstest::field(bytes, o, 2) <= 1) ++o;
        return o;
    };
    patch32(two + 10, inside(list));       // the parent
    patch32(list + 26 + 2, inside(two));   // the first line's target
    auto dump = [](const std::vector<uint8_t>& f, const char* name) {
        lvdb::Database d = lvdb::readDatabase(f, name);
        lvdb::pruneOverrides(d);
        return lvdb::writeSource(d);
    };
    std::string first = dump(bytes, "damaged.ng");
    EXPECT_NE(first.find("parent @0x1 "), std::string::npos) << first;
    std::string second = dump(toolstest::compile(first, "dumped.src"), "again.ng");
    EXPECT_EQ(second, first);
}

TEST(ToolsDump, MalformedFilesGetAClearMessage) {
    const std::vector<uint8_t> good = toolstest::compile(kSmall);
    ASSERT_NO_THROW(lvdb::readDatabase(good, "good.ng"));
    lvdb::Database model = lvdb::parseSource(kSmall, "s");
    lvdb::writeDatabase(model);
    const uint32_t list = model.entries[0].offset, one = model.entries[1].offset;

    struct Case { const char* what; std::function<void(std::vector<uint8_t>&)> damage; const char* message; };
    const Case cases[] = {
        {"empty", [](auto& f) { f.clear(); }, "bad.ng: truncated header: 0 bytes"},
        {"truncated header", [](auto& f) { f.resize(300); }, "bad.ng: truncated header: 300 bytes"},
        {"magic", [](auto& f) { f[0] = 'X'; }, "bad.ng: not a help database: the file starts with 0x58 0x47"},
        {"first type", [](auto& f) { f[378] = 3 ^ 0x1A; }, "bad.ng: record at 0x17A: type 3 is not 0, 1 or 2"},
        {"menu length", [](auto& f) { f[380] = f[381] = 0xE5; }, "bad.ng: record at 0x17A: length runs past the end of the file"},
        {"menu count 0", [](auto& f) { f[382] = 0x1A; f[383] = 0x1A; }, "bad.ng: menu at 0x17A: count is 0"},
        {"huge menu count", [](auto& f) { f[382] = f[383] = 0xE5; }, "bad.ng: menu at 0x17A: 65534 items do not fit"},
        {"cut in a record", [=](auto& f) { f.resize(one + 30); }, "bad.ng: record at 0x"},
        {"entry length", [=](auto& f) { toolstest::Builder b; b.bytes = f; b.patch16(one + 2, 0xFFF0); f = b.bytes; },
         "bad.ng: record at 0x"},
        {"huge line count", [=](auto& f) { toolstest::Builder b; b.bytes = f; b.patch16(list + 4, 0xFFFF); f = b.bytes; },
         "bad.ng: short entry at 0x"},
        {"missing terminators", [=](auto& f) { toolstest::Builder b; b.bytes = f; b.patch16(one + 4, 40); f = b.bytes; },
         "bad.ng: long entry at 0x"},
        {"line past record", [=](auto& f) { toolstest::Builder b; b.bytes = f; b.patch16(list + 26, 0x7000); f = b.bytes; },
         "bad.ng: short entry at 0x"},
        {"related count", [=](auto& f) { toolstest::Builder b; b.bytes = f; b.patch16(one + 26 + toolstest::field(f, one + 6, 2), 5000); f = b.bytes; },
         "bad.ng: long entry at 0x"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        c.damage(f);
        try {
            lvdb::readDatabase(f, "bad.ng");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const lvdb::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ": " << e.what();
        }
    }
}

// The viewer shows the title up to its first NUL: what follows is never read,
// and a title lvc would refuse never reaches the source.
TEST(ToolsDump, TitleEndsAtItsFirstNul) {
    Builder b("NG", 0, std::string("Ab\0junk", 7));
    std::string body;
    Builder::w16(body, 6);
    Builder::w32(body, 0xFFFFFFFF);
    body += std::string("x\0", 2);
    b.record(0, 1, Builder::links(0, 0, 0xFFFFFFFF, -1, -1, 0, 0), body);
    std::vector<std::string> warnings;
    lvdb::Database db = lvdb::readDatabase(b.bytes, "t.ng", &warnings);
    EXPECT_EQ(db.title, "Ab");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("title"), std::string::npos) << warnings[0];
    lvdb::Database back = throughSource(db);
    std::string why;
    EXPECT_TRUE(lvdb::equivalent(db, back, &why)) << why;
}

// Links that go round in circles are data, not a reason to loop.
TEST(ToolsDump, CyclesInOffsetsEnd) {
    Builder b;
    std::string body;
    Builder::w16(body, 6);
    Builder::w32(body, 378);  // the line leads to its own entry
    body += std::string("me\0", 3);
    b.record(0, 1, Builder::links(0, 0, 378, 0, 0, 378, 378), body);
    lvdb::Database db = lvdb::readDatabase(b.bytes, "cycle.ng");
    ASSERT_EQ(db.entries.size(), 1u);
    EXPECT_EQ(db.entries[0].lines[0].target, lvdb::Ref::to(0));
    lvdb::Database back = throughSource(db);
    std::string why;
    EXPECT_TRUE(lvdb::equivalent(db, back, &why)) << why;
}

// Damaged copies of a good file: the reader answers quickly, with a model or
// an error; every model it gives compiles back to an equivalent database.
TEST(ToolsDump, DamagedFilesNeverCrashOrHang) {
    lvdb::Database model = lvdb::parseSource(toolstest::readFile(LV_TOOLS_EXAMPLES "/tour.src"), "tour.src");
    const std::vector<uint8_t> good = lvdb::writeDatabase(model);
    std::mt19937 rng(99);
    int accepted = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> f = good;
        int hits = 1 + rng() % 4;
        for (int h = 0; h < hits; ++h) {
            switch (rng() % 4) {
            case 0: f[rng() % f.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 1: f[378 + rng() % (f.size() - 378)] = static_cast<uint8_t>(rng()); break;
            case 2: f.resize(rng() % f.size()); break;
            default: f.insert(f.begin() + 378 + rng() % (f.size() - 378), static_cast<uint8_t>(rng())); break;
            }
            if (f.size() < 400) break;
        }
        try {
            lvdb::Database db = lvdb::readDatabase(f, "damaged.ng");
            ++accepted;
            lvdb::Database back;
            try {
                back = throughSource(db);
            } catch (const lvdb::Error& e) {
                // Only a limit of the engine may stop the way back.
                ASSERT_NE(e.messages.front().find("at most"), std::string::npos) << e.messages.front();
                continue;
            }
            std::string why;
            ASSERT_TRUE(lvdb::equivalent(db, back, &why)) << "case " << i << ": " << why;
        } catch (const lvdb::Error& e) {
            ASSERT_EQ(std::string(e.what()).rfind("damaged.ng: ", 0), 0u) << e.what();
        }
    }
    EXPECT_GT(accepted, 100);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
