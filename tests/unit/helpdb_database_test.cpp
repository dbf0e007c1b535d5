// Opening and validating help databases, the stamp check and the Menu Table.
#include <chrono>

#include "helpdb_fixture.h"

namespace helpdb_test {
namespace {

using helpdb::NO_OFFSET;

// ---- validation -------------------------------------------------------------------------

struct ValidationCase {
    const char* name;
    const char* magic;
    int firstType;     // Type low byte of the first record; -1: no record at all
    bool valid;
};

class Validation : public HelpDbTest, public ::testing::WithParamInterface<ValidationCase> {};

// The database holds the header and at most one record, so the magic and the first type decide the
// outcome. The whole 16-bit type is written: 0x0300 has low byte 0 and is accepted, while 3 is
// refused.
TEST_P(Validation, MagicAndFirstRecordType) {
    const ValidationCase& c = GetParam();
    Builder b(c.magic);
    if (c.firstType >= 0) b.record(uint16_t(c.firstType), 0, 0, {});
    install(b.bytes());
    helpdb::openHelpDatabase(true);
    EXPECT_EQ(db.valid, c.valid);
    if (c.valid) {
        EXPECT_EQ(lastDosError, 0);
        // An accepted database stays open, so its stamp can be read again here; 0 is what a failed
        // open stores.
        EXPECT_EQ(db.stamp, dos::fileStamp(db.file));
        EXPECT_NE(db.stamp, 0u);
    } else {
        EXPECT_EQ(lastDosError, 99);
        // A fresh state holds 0xFFFFFFFF, so 0 proves that the failed open wrote the stamp.
        EXPECT_EQ(db.stamp, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Validation,
    ::testing::Values(ValidationCase{"NgShortEntry", "NG", 0, true},
                      ValidationCase{"NgLongEntry", "NG", 1, true},
                      ValidationCase{"LvMenu", "LV", 2, true},
                      ValidationCase{"OtherMagic", "XY", 2, false},
                      ValidationCase{"LowerCaseMagic", "ng", 0, false},
                      ValidationCase{"TypeThree", "NG", 3, false},
                      ValidationCase{"TypeHighByteOnly", "NG", 0x0300, true},
                      ValidationCase{"HeaderOnly", "NG", -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelpDbTest, MissingFileGivesError99AndStampZero) {
    helpdb::openHelpDatabase(true);
    EXPECT_EQ(lastDosError, 99);
    EXPECT_EQ(db.valid, 0);
    EXPECT_EQ(db.stamp, 0u);
    // The stamp is cleared even when the open does not take it.
    db.stamp = 0x12345678;
    helpdb::openHelpDatabase(false);
    EXPECT_EQ(lastDosError, 99);
    EXPECT_EQ(db.stamp, 0u);
}

// SetUp leaves the stamp at 0xFFFFFFFF. An open with false must keep it, because
// checkDatabaseStamp compares the stored value with the file's own.
TEST_F(HelpDbTest, OpenWithoutStampKeepsTheStamp) {
    Builder b;
    b.record(0, 0, 0, {});
    install(b.bytes());
    EXPECT_EQ(db.stamp, 0xFFFFFFFFu);
    helpdb::openHelpDatabase(false);
    EXPECT_EQ(lastDosError, 0);
    EXPECT_EQ(db.stamp, 0xFFFFFFFFu);
}

TEST_F(HelpDbTest, InvalidFileIsNotLeftOpen) {
    install(Builder("XY").bytes());
    for (int i = 0; i < 40; ++i) {   // more opens than DOS has handles
        helpdb::openHelpDatabase(true);
        ASSERT_EQ(lastDosError, 99);
    }
    // Error 99 also stands for a file that is missing, so the loop alone would not show leaked
    // handles. A valid database that still opens afterwards does.
    Builder good;
    good.record(0, 0, 0, {});
    install(good.bytes());
    helpdb::openHelpDatabase(true);
    EXPECT_EQ(lastDosError, 0);
}

TEST_F(HelpDbTest, HeaderFields) {
    Builder b("NG", 0x0203, std::string(40, 'T'));
    b.record(0, 0, 0, {});
    open(b);
    char title[41];
    // Filling the buffer first makes a missing terminator show: title[40] must become NUL, or an x
    // would follow the last T.
    std::memset(title, 'x', sizeof title);
    helpdb::readTitle(title);
    EXPECT_EQ(std::string(title), std::string(40, 'T'));   // 40 characters shown whole
    helpdb::readMenuCount();
    EXPECT_EQ(db.menuCount, 3);   // the low byte only

    // 200 exceeds the ten menus that fit into slots 1 to 10; slot 0 is taken by the Expand menu.
    Builder big("NG", 200);
    big.record(0, 0, 0, {});
    helpdb::closeHelpDatabase();
    open(big);
    helpdb::readMenuCount();
    EXPECT_EQ(db.menuCount, 10);   // never more than the table's menus
}

// ---- the stamp check ------------------------------------------------------------------

TEST_F(HelpDbTest, CheckStampReloadsOnlyAChangedFile) {
    Builder first("NG", 1);
    first.menu("One", {{"a", 900}});
    open(first);
    helpdb::loadMenus();
    helpdb::readMenuCount();
    helpdb::closeHelpDatabase();

    // Same file: nothing happens.
    view.viewMode = helpdb::VIEW_LONG_ENTRY;
    db.related.hasRelated = 1;
    // Passing false keeps the stamp of the earlier open; with true the stored stamp would be
    // renewed and the check could not see a difference.
    helpdb::openHelpDatabase(false);
    helpdb::checkDatabaseStamp();
    EXPECT_EQ(view.reloadRequest, 0);
    EXPECT_EQ(view.viewMode, helpdb::VIEW_LONG_ENTRY);
    helpdb::closeHelpDatabase();

    // Another file with another time: menus, count and stamp follow it.
    Builder second("NG", 2);
    second.menu("Alpha", {{"x", 1000}});
    second.menu("Beta", {{"y", 2000}});
    install(second.bytes());
    // The two files are written moments apart and DOS file times count in two-second steps, so
    // their stamps could be equal. Going back 30 hours changes the date as well as the hour.
    fs::last_write_time(dir / "TEST.NG", fs::last_write_time(dir / "TEST.NG") - std::chrono::hours(30));
    db.previous.offered = 1;
    helpdb::openHelpDatabase(false);
    // Read before the check, which replaces db.stamp; the assertion makes sure that the two files
    // really differ.
    uint32_t now = dos::fileStamp(db.file);
    ASSERT_NE(now, db.stamp);
    helpdb::checkDatabaseStamp();
    EXPECT_EQ(view.reloadRequest, 1);
    EXPECT_EQ(view.viewMode, helpdb::VIEW_SHORT_ENTRY);
    EXPECT_EQ(db.related.hasRelated, 0);
    EXPECT_EQ(db.previous.offered, 0);
    EXPECT_EQ(db.menuCount, 2);
    EXPECT_STREQ(db.menus[2].title, "Beta");
    EXPECT_EQ(db.stamp, now);
}

// ---- Load Menus -------------------------------------------------------------------------

TEST_F(HelpDbTest, NoMenusStartAtTheFirstRecord) {
    db.currentMenu = 4;   // as another database left it
    Builder b;
    b.shortEntry({{"only", NONE}});
    open(b);
    helpdb::loadMenus();
    // Slot 0 gets its Expand title without any menu record. Menu 1 receives an entry offset
    // although its lastItem of -1 says that it has no items, and currentMenu goes from the stale 4
    // to 1.
    EXPECT_STREQ(db.menus[0].title, "Expand");
    EXPECT_EQ(db.menus[1].itemEntry[0], 378u);
    EXPECT_EQ(db.menus[1].lastItem, -1);
    EXPECT_EQ(db.currentMenu, 1);
    for (int s = 0; s < 11; ++s) EXPECT_EQ(db.menus[s].lastItem, -1);
}

TEST_F(HelpDbTest, MenuCountDoesNotLimitLoading) {
    // The header promises three menus but four menu records follow. Loading goes by the records
    // and ends at the short entry, while menuCount still reports 3.
    Builder b("NG", 3);
    b.menu("First", {{"f1", 1000}, {"f2", 1001}});
    b.menu("Second", {{"s1", 2000}});
    b.menu("Third", {{"t1", 3000}});
    b.menu("Fourth", {{"u1", 4000}, {"u2", 4001}, {"u3", 4002}});
    b.shortEntry({{"entry", NONE}});
    open(b);
    helpdb::loadMenus();
    helpdb::readMenuCount();
    EXPECT_EQ(db.menuCount, 3);
    const char* titles[] = {"Expand", "First", "Second", "Third", "Fourth", ""};
    for (int s = 0; s < 6; ++s) EXPECT_STREQ(db.menus[s].title, titles[s]) << s;
    // lastItem is an index, not a count: three items give 2, and -1 means none.
    EXPECT_EQ(db.menus[4].lastItem, 2);
    EXPECT_STREQ(db.menus[4].prompt[2], "u3");
    EXPECT_EQ(db.menus[4].itemEntry[2], 4002u);
    EXPECT_STREQ(db.menus[1].prompt[1], "f2");
    EXPECT_EQ(db.menus[1].itemEntry[1], 1001u);
    EXPECT_EQ(db.menus[5].lastItem, -1);
    EXPECT_EQ(db.currentMenu, 1);
}

TEST_F(HelpDbTest, MenuWithoutItemsIsSkippedAsCurrentMenu) {
    Builder b("NG", 2);
    b.menu("Title only", {});
    b.menu("Items", {{"one", 500}});
    open(b);
    helpdb::loadMenus();
    EXPECT_STREQ(db.menus[1].title, "Title only");
    EXPECT_EQ(db.menus[1].lastItem, -1);
    EXPECT_EQ(db.menus[2].lastItem, 0);
    EXPECT_EQ(db.currentMenu, 2);
}

TEST_F(HelpDbTest, ExcessMenusItemsAndCharactersAreLeftOut) {
    Builder b("NG", 12);
    std::vector<Item> ten;
    // Ten items against eight places; the records below also exceed the 66 characters of a title,
    // the 70 of a prompt and the ten menus of the table.
    for (int i = 0; i < 10; ++i) ten.push_back({"item" + std::to_string(i), uint32_t(100 + i)});
    b.menu(std::string(80, 'T'), ten);
    b.menu("Long prompt", {{std::string(90, 'p'), 7}, {"after", 8}});
    for (int m = 3; m <= 12; ++m) b.menu("M" + std::to_string(m), {{"x", uint32_t(m)}});
    open(b);
    // Guard bytes around the table show that nothing is written past it.
    uint8_t* end = reinterpret_cast<uint8_t*>(&db.menus[11]);
    // This is the first byte behind slot 10, where an eleventh menu would land. Its old value is
    // kept for comparison because it need not be zero.
    uint8_t saved = end[0];
    helpdb::loadMenus();
    EXPECT_EQ(end[0], saved);
    EXPECT_EQ(std::string(db.menus[1].title), std::string(66, 'T'));
    EXPECT_EQ(db.menus[1].lastItem, 7);
    EXPECT_STREQ(db.menus[1].prompt[7], "item7");   // ends where item 8 starts
    EXPECT_EQ(db.menus[1].itemEntry[7], 107u);
    EXPECT_EQ(std::string(db.menus[2].prompt[0]), std::string(70, 'p'));
    EXPECT_STREQ(db.menus[2].prompt[1], "after");
    EXPECT_STREQ(db.menus[10].title, "M10");
    EXPECT_EQ(db.menus[10].itemEntry[0], 10u);
}

TEST_F(HelpDbTest, MalformedMenuRecordsStopAtRecordAndFile) {
    // A prompt without its NUL ends at the record's end, not in the next record.
    Builder b("NG", 2);
    Bytes body;
    // The prompt offset of 22 adds up as 4 bytes for this dword, 2 for the word and 14 zeros,
    // which make 20, then T and its NUL; the unterminated ab starts at byte 22.
    Builder::dword(body, 77);                 // item 0
    Builder::word(body, 4 + 16 + 2);          // prompt body offset
    body.insert(body.end(), 6 + 8, 0);
    Builder::text(body, "T");
    body.push_back('a');
    body.push_back('b');                      // no NUL
    b.record(2, 2, 0, body);
    b.menu("Next", {{"n", 1}});
    open(b);
    helpdb::loadMenus();
    EXPECT_STREQ(db.menus[1].prompt[0], "ab");
    EXPECT_STREQ(db.menus[2].title, "Next");

    // A record whose Count and Length reach far past the end of the file.
    Builder c("NG", 1);
    uint32_t m = c.menu("Cut", {{"one", 5}, {"two", 6}});
    // Count becomes 65535 and Length 65520 in a record that was built correctly. Loading must cap
    // the items at eight, giving lastItem 7, and find no second menu past the end.
    c.patchWord(Builder::countAt(m), 0xFFFF);
    c.patchWord(Builder::lengthAt(m), 0xFFF0);
    helpdb::closeHelpDatabase();
    open(c);
    helpdb::loadMenus();
    EXPECT_EQ(db.menus[1].lastItem, 7);
    EXPECT_EQ(db.menus[1].itemEntry[0], 5u);
    EXPECT_EQ(db.menus[2].lastItem, -1);
}

}  // namespace
}  // namespace helpdb_test
