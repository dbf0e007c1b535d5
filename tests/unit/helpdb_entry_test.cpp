// Reading entries: the Current Record, the Line Table, the Related Topics and the
// Previous Entry link, for good and for malformed records.
#include "helpdb_fixture.h"

namespace helpdb_test {
namespace {

using helpdb::NO_OFFSET;

std::string numbered(int i, size_t width) {
    std::string s = "line " + std::to_string(i) + " ";
    s.resize(width, char('a' + i % 26));
    return s;
}

// Line starts as the Line Table should hold them, and the text end last.
std::vector<uint16_t> starts(const std::vector<std::string>& lines) {
    std::vector<uint16_t> v{0};
    for (const std::string& l : lines) v.push_back(uint16_t(v.back() + l.size() + 1));
    return v;
}

void openAt(uint32_t at, uint16_t type) {
    ASSERT_EQ(helpdb::readRecordType(at), type);
    if (type == 0)
        helpdb::readShortEntry();
    else
        helpdb::readLongEntry();
}

TEST_F(HelpDbTest, ShortEntryLinesTargetsAndHeader) {
    Builder b;
    Links l;
    l.parentLine = 4;
    l.parentOffset = 0x1234;
    l.parentMenu = 1;
    l.parentItem = 2;
    l.previous = 0x777;
    l.next = 0x888;
    uint32_t e = b.shortEntry({{"first", 5000}, {"", NONE}, {"third line", 6000}}, l);
    open(b);
    db.previous = {1, 999, 3};
    openAt(e, 0);
    const helpdb::Record& r = db.current;
    EXPECT_EQ(r.offset, e);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.length, 18 + 6 + 1 + 11);
    EXPECT_EQ(r.parentLine, 4);
    EXPECT_EQ(r.parentOffset, 0x1234u);
    EXPECT_EQ(r.parentMenu, 1);
    EXPECT_EQ(r.parentItem, 2);
    EXPECT_EQ(r.previous, 0x777u);
    EXPECT_EQ(r.next, 0x888u);
    const uint16_t want[] = {18, 24, 25, 36};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(db.lineTable[i], want[i]) << i;
    EXPECT_EQ(helpdb::readLineTarget(0), 5000u);
    EXPECT_EQ(helpdb::readLineTarget(1), NO_OFFSET);
    EXPECT_EQ(helpdb::readLineTarget(2), 6000u);
    EXPECT_EQ(helpdb::readLineTarget(3), NO_OFFSET);   // past the last line
    EXPECT_EQ(db.previous.offered, 0);                 // a list ends the back-link
    EXPECT_EQ(db.previous.offset, 0u);
}

TEST_F(HelpDbTest, LongEntryLinesAcrossTextBufferPieces) {
    // 30 lines of 150 bytes: terminators on both sides of every 2048-byte piece.
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i) lines.push_back(numbered(i, 149));
    lines[13] = std::string(2047 - 13 * 150, 'x');   // its terminator is the piece's last byte
    Builder b;
    uint32_t e = b.longEntry(lines);
    open(b);
    openAt(e, 1);
    std::vector<uint16_t> want = starts(lines);
    ASSERT_EQ(db.current.count, 30);
    for (int i = 0; i <= 30; ++i) EXPECT_EQ(db.lineTable[i], want[i]) << i;
    EXPECT_EQ(db.lineTable[14], 2048);
    EXPECT_EQ(db.related.hasRelated, 0);
}

TEST_F(HelpDbTest, RelatedTopicsAndTheirAbsence) {
    Builder b;
    uint32_t with = b.longEntry({"text", "more"}, {{100, "Alpha"}, {NONE, "Beta"}, {300, "Gamma"}});
    uint32_t without = b.longEntry({"plain"});
    uint32_t empty = b.longEntry({"empty block"}, {}, {}, true);
    open(b);

    openAt(with, 1);
    EXPECT_EQ(db.related.count, 3);
    EXPECT_EQ(db.related.hasRelated, 1);
    EXPECT_EQ(db.related.offset[0], 100u);
    EXPECT_EQ(db.related.offset[1], NO_OFFSET);
    EXPECT_EQ(db.related.offset[2], 300u);
    EXPECT_STREQ(db.related.prompt[0], "Alpha");
    EXPECT_STREQ(db.related.prompt[2], "Gamma");
    EXPECT_EQ(db.lineTable[2], db.current.seeAlso);   // text ends at the block

    openAt(without, 1);   // See-Also Offset 0 after an entry with topics
    EXPECT_EQ(db.related.count, 0);
    EXPECT_EQ(db.related.hasRelated, 0);

    openAt(empty, 1);     // Related Count 0 in the block
    EXPECT_EQ(db.related.count, 0);
    EXPECT_EQ(db.related.hasRelated, 0);

    // Reached through the Related Topics menu: "PREVIOUS ENTRY" alone.
    db.previous.offered = 1;
    view.currentLine = 17;
    openAt(empty, 1);
    EXPECT_EQ(db.related.count, 1);
    EXPECT_EQ(db.related.hasRelated, 1);
    EXPECT_EQ(db.previous.line, 17);
    openAt(with, 1);
    EXPECT_EQ(db.related.count, 4);
}

TEST_F(HelpDbTest, ExcessLinesAndTopicsAreLeftOut) {
    std::vector<std::string> lines;
    for (int i = 0; i < 2300; ++i) lines.push_back(std::to_string(i));
    std::vector<Topic> topics;
    for (int i = 0; i < 25; ++i) topics.push_back({uint32_t(i), "T" + std::to_string(i)});
    Builder b;
    uint32_t e = b.longEntry(lines, topics);
    std::vector<std::pair<std::string, uint32_t>> items;
    for (int i = 0; i < 2100; ++i) items.push_back({"i", uint32_t(i)});
    uint32_t s = b.shortEntry(items);
    open(b);

    openAt(e, 1);
    EXPECT_EQ(db.current.count, 2000);
    std::vector<uint16_t> want = starts(lines);
    EXPECT_EQ(db.lineTable[1999], want[1999]);
    EXPECT_EQ(db.lineTable[2000], db.current.seeAlso);
    EXPECT_EQ(db.related.count, 20);
    EXPECT_EQ(db.related.offset[19], 19u);
    EXPECT_STREQ(db.related.prompt[19], "T19");   // prompts stay paired with offsets

    openAt(s, 0);
    EXPECT_EQ(db.current.count, 2000);
    EXPECT_EQ(helpdb::readLineTarget(1999), 1999u);
    EXPECT_EQ(helpdb::readLineTarget(2000), NO_OFFSET);
}

TEST_F(HelpDbTest, OpenEntryRefusesOtherRecords) {
    Builder b("NG", 1);
    uint32_t m = b.menu("Menu", {{"x", 1}});
    uint32_t e = b.longEntry({"a", "b"});
    open(b);
    ASSERT_TRUE(helpdb::openEntry(e));
    EXPECT_EQ(view.viewMode, helpdb::VIEW_LONG_ENTRY);
    EXPECT_FALSE(helpdb::openEntry(m));
    EXPECT_FALSE(helpdb::openEntry(NO_OFFSET));
    EXPECT_EQ(db.current.offset, e);   // the entry read before stays current
    EXPECT_EQ(db.current.count, 2);
}

TEST(HexDigitValue, ConvertsWithoutChecking) {
    struct Case {
        char digit;
        uint8_t low, high;
    } cases[] = {{'0', 0, 0x00}, {'9', 9, 0x90}, {'A', 10, 0xA0}, {'F', 15, 0xF0},
                 {'a', 10, 0xA0}, {'f', 15, 0xF0}, {'G', 0x17, 0x70}, {'g', 0x37, 0x70},
                 {'!', 0xF1, 0x10}, {'\xFF', 0xCF, 0xF0}};
    for (const Case& c : cases) {
        uint8_t stored = uint8_t(c.digit ^ 0x1A);
        EXPECT_EQ(helpdb::hexDigitValue(stored, 2), c.low) << c.digit;
        EXPECT_EQ(helpdb::hexDigitValue(stored, 1), c.high) << c.digit;
    }
}

// ---- malformed records ------------------------------------------------------------------

TEST_F(HelpDbTest, LongEntryWithTooFewTerminatorsEndsAtTheFile) {
    // Count 10, three terminators, then the file ends with no terminator at all.
    Builder b;
    Bytes body;
    for (const char* t : {"one", "two", "three"}) Builder::text(body, t);
    body.insert(body.end(), 3000, 'z');
    uint32_t e = b.record(1, 10, 0, body, {}, 60000);   // Length past the end of the file
    open(b);
    openAt(e, 1);
    EXPECT_EQ(db.current.count, 4);   // the lines found, the unterminated rest last
    EXPECT_EQ(db.lineTable[3], 14);
    EXPECT_EQ(db.lineTable[4], 60000);

    // No terminator anywhere: a single line.
    Builder c;
    Bytes none(5000, 'q');
    uint32_t f = c.record(1, 5, 0, none);
    helpdb::closeHelpDatabase();
    open(c);
    openAt(f, 1);
    EXPECT_EQ(db.current.count, 1);
    EXPECT_EQ(db.lineTable[1], 5000);
}

TEST_F(HelpDbTest, LongEntrySplitterStaysInsideItsText) {
    // Count 3, but only one terminator before the related block: the block's bytes
    // are not taken for lines.
    Builder b;
    Bytes body;
    Builder::text(body, "only");
    body.push_back('x');
    uint16_t seeAlso = uint16_t(body.size());
    Builder::word(body, 1);
    Builder::dword(body, 55);
    Builder::text(body, "topic");
    uint32_t e = b.record(1, 3, seeAlso, body);
    open(b);
    openAt(e, 1);
    EXPECT_EQ(db.current.count, 2);
    EXPECT_EQ(db.lineTable[1], 5);
    EXPECT_EQ(db.lineTable[2], seeAlso);
    EXPECT_STREQ(db.related.prompt[0], "topic");
}

TEST_F(HelpDbTest, MalformedRelatedBlockStopsAtTheRecord) {
    Builder b;
    Bytes body;
    Builder::text(body, "line");
    Builder::word(body, 3);                       // three topics
    for (uint32_t o : {1u, 2u, 3u}) Builder::dword(body, o);
    Builder::text(body, "first");
    body.push_back('s');                          // second without NUL, third missing
    uint32_t e = b.record(1, 1, 5, body);
    b.longEntry({"next record"});
    open(b);
    openAt(e, 1);
    EXPECT_EQ(db.related.count, 3);
    EXPECT_STREQ(db.related.prompt[0], "first");
    EXPECT_STREQ(db.related.prompt[1], "s");
    EXPECT_STREQ(db.related.prompt[2], "");

    // A block past the end of the file.
    Builder c;
    uint32_t f = c.record(1, 1, 40000, Bytes{'a', 0});
    helpdb::closeHelpDatabase();
    open(c);
    openAt(f, 1);
    EXPECT_EQ(db.lineTable[1], 2);   // a See-Also Offset past the record ends the text there
    EXPECT_EQ(db.related.hasRelated, 0);
}

TEST_F(HelpDbTest, ShortEntryLineStartsStayOrderedInsideTheRecord) {
    Builder b;
    Bytes body;
    const uint16_t offs[] = {12, 500, 3};   // past the record, backwards
    for (uint16_t o : offs) {
        Builder::word(body, o);
        Builder::dword(body, NONE);
    }
    Builder::text(body, "abc");
    Builder::text(body, "de");
    uint32_t e = b.record(0, 3, 0, body);
    // Count far beyond the slots that exist, in the last record of the file.
    uint32_t g = b.record(0, 1500, 0, Bytes{1, 0});
    open(b);
    openAt(e, 0);
    EXPECT_EQ(db.lineTable[0], 12);
    EXPECT_EQ(db.lineTable[1], 25);
    EXPECT_EQ(db.lineTable[2], 25);
    EXPECT_EQ(db.lineTable[3], 25);
    openAt(g, 0);
    for (int i = 0; i < 1500; ++i) ASSERT_LE(db.lineTable[i], db.lineTable[i + 1]);
    EXPECT_EQ(db.lineTable[1500], 2);
}

}  // namespace
}  // namespace helpdb_test
