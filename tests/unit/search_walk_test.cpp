// The search on small databases built byte by byte: walks over parent links and
// list lines that go round in a circle still end, with every list searched; a
// match that straddles two pieces of the Text Buffer is found.
#include <string>
#include <vector>

#include "helpdb/navigate.h"
#include "helpdb/search.h"
#include "helpdb_fixture.h"
#include "viewer/viewer.h"

namespace helpdb_test {
namespace {

using helpdb::search;

class SearchTest : public HelpDbTest {
protected:
    void SetUp() override {
        HelpDbTest::SetUp();
        homeAtEveryKeyWait();
    }
    // The all-short-entries search as Auto-Lookup runs it: no dialog.
    void searchAll(const char* text) {
        std::strcpy(search.text, text);
        viewer::state.lookupPlacement = 1;
        helpdb::runSearch(false);
        viewer::state.lookupPlacement = 0;
    }
    // "Not Found" is written over by the Line Counter at the end: its beep stays.
    bool notFoundShown() { return !console_test::machine().tones.empty(); }
};

TEST_F(SearchTest, WalksThatGoRoundEnd) {
    // Menu item 0 leads to A, A's line to B, B's line to C. The parent links are
    // patched into a circle (or a list line leads back up); item 1's list Z holds
    // the only "needle" line, so the search must leave the circle to find it.
    enum Shape { PARENTS_CIRCLE, SELF_PARENT, LINE_BACK_UP };
    struct Case {
        const char* what;
        Shape shape;
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {"B and C each other's parent, text after them", PARENTS_CIRCLE, "needle", true},
        {"B and C each other's parent, text nowhere", PARENTS_CIRCLE, "nowhere", false},
        {"C its own parent, text in C", SELF_PARENT, "cee", true},
        {"C its own parent, text nowhere", SELF_PARENT, "nowhere", false},
        {"C's line leads back to A, text after them", LINE_BACK_UP, "needle", true},
        {"C's line leads back to A, text nowhere", LINE_BACK_UP, "nowhere", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Builder b("NG", 1);
        uint32_t menu = b.menu("Main", {{"A", 0}, {"Z", 0}});
        uint32_t a = b.shortEntry({{"a line", 0}}, Links{0, NONE, 0, 0});
        uint32_t bb = b.shortEntry({{"b line", 0}}, Links{0, a, 0, 0});
        uint32_t cc = b.shortEntry({{"cee line", 0}, {"c again", 0}}, Links{0, bb, 0, 0});
        uint32_t z = b.shortEntry({{"needle here", NONE}}, Links{0, NONE, 0, 1});
        b.patchDword(Builder::itemEntryAt(menu, 0), a);
        b.patchDword(Builder::itemEntryAt(menu, 1), z);
        b.patchDword(Builder::lineTargetAt(a, 0), bb);
        b.patchDword(Builder::lineTargetAt(bb, 0), cc);
        b.patchDword(Builder::lineTargetAt(cc, 0), NONE);
        b.patchDword(Builder::lineTargetAt(cc, 1), NONE);
        constexpr uint32_t PARENT = 10;
        if (c.shape == PARENTS_CIRCLE) b.patchDword(bb + PARENT, cc);
        if (c.shape == SELF_PARENT) b.patchDword(cc + PARENT, cc);
        if (c.shape == LINE_BACK_UP) b.patchDword(Builder::lineTargetAt(cc, 1), a);
        open(b);
        helpdb::loadMenus();
        helpdb::readMenuCount();
        helpdb::startEntry();

        searchAll(c.text);

        EXPECT_LT(search.walkSteps, 40u);
        EXPECT_EQ(notFoundShown(), !c.found);
        EXPECT_EQ(view.viewMode, helpdb::VIEW_SHORT_ENTRY);
        if (c.found) {
            uint32_t want = c.shape == SELF_PARENT ? cc : z;
            EXPECT_EQ(view.listEntry, want);
            EXPECT_EQ(db.current.offset, want);
            EXPECT_EQ(view.listLine, 0);
        } else {
            // the entry shown before the search is read again
            EXPECT_EQ(db.current.offset, a);
            EXPECT_EQ(view.listEntry, a);
        }
        TearDown();
    }
}

TEST_F(SearchTest, MatchAcrossTwoPiecesOfTheTextBuffer) {
    // A long entry whose "Needle" starts 3 bytes before the 2048th byte of its
    // text, and a second match far behind it for Find Next.
    std::vector<std::string> lines;
    std::string filler(99, 'x');   // 100 bytes a line with the terminator
    for (int i = 0; i < 20; ++i) lines.push_back(filler);
    lines.push_back(std::string(45, 'y') + "Needle in the middle");
    for (int i = 0; i < 30; ++i) lines.push_back(filler);
    lines.push_back("a needle at last");
    Builder b;
    uint32_t e = b.longEntry(lines);
    open(b);
    ASSERT_TRUE(helpdb::openEntry(e));
    helpdb::navigate(helpdb::NAV_SHOW_FROM_TOP, 0);

    std::strcpy(search.text, "needle");
    viewer::state.searchBoxOpen = 1;
    search.wantedMatch = 0;   // as after "Not Found": Find Next starts at the first
    helpdb::runSearch(false);
    EXPECT_EQ(view.currentLine, 20);
    helpdb::runSearch(false);
    EXPECT_EQ(view.currentLine, 51);
    EXPECT_FALSE(notFoundShown());
}

}  // namespace
}  // namespace helpdb_test
