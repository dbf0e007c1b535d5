// The navigator and the entry moves on small databases: Current Line, Bar Row and
// the first line shown after each movement, Back with and without the Return
// Point, and the refused Next.
#include <string>
#include <vector>

#include "helpdb/navigate.h"
#include "helpdb/related.h"
#include "helpdb_fixture.h"
#include "viewer/viewer.h"

namespace helpdb_test {
namespace {

using helpdb::navigate;

std::string lineName(int i) { return "L" + std::to_string(i); }

// Ties the view's own numbers to the simulated screen, so a test can check that both agree. Screen
// row 3 is the first text row throughout, hence the 3 in row() and top().
class NavTest : public HelpDbTest {
protected:
    // A list of n lines, opened as the entry shown.
    uint32_t list(int n) {
        // A target of NONE on every line means the list leads nowhere, and with n = 0 the entry
        // has no lines at all.
        Builder b;
        std::vector<std::pair<std::string, uint32_t>> lines;
        for (int i = 0; i < n; ++i) lines.push_back({lineName(i), NONE});
        uint32_t at = b.shortEntry(lines);
        open(b);
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void and
        // this one returns the entry's offset.
        EXPECT_TRUE(helpdb::openEntry(at));
        navigate(helpdb::NAV_SHOW_FROM_TOP, 0);
        return at;
    }
    // The text row's first characters, row 0 = the first text row.
    std::string row(int r) const {
        std::string t = console_test::textAt(1, 3 + r, 4);
        // Cuts the padding after the name. Four columns hold "L0" to "L49" with at least one blank
        // to stop at.
        return t.substr(0, t.find(' '));
    }
    int top() const { return view.currentLine - (view.barRow - 3); }
};

TEST_F(NavTest, MovementsPlaceLineBarAndPage) {
    // listHeight 7: eight rows. Each case starts on line `from` at Bar Row
    // `fromBar` (placed with Keep Bar Row), then one movement.
    struct Case {
        const char* what;
        int lines, from, fromBar;
        int16_t code;
        int line, barRow, top;
    };
    const Case cases[] = {
        {"page down from the first line", 50, 0, 3, helpdb::NAV_PAGE_DOWN, 7, 3, 7},
        {"page down onto the last page", 50, 40, 3, helpdb::NAV_PAGE_DOWN, 42, 3, 42},
        {"page down on the last page", 50, 42, 3, helpdb::NAV_PAGE_DOWN, 49, 10, 42},
        {"page up onto the first page", 50, 7, 3, helpdb::NAV_PAGE_UP, 7, 10, 0},
        {"page up in the middle", 50, 20, 3, helpdb::NAV_PAGE_UP, 20, 10, 13},
        {"page up on the first page", 50, 3, 6, helpdb::NAV_PAGE_UP, 0, 3, 0},
        {"eight lines: page down to the last", 8, 0, 3, helpdb::NAV_PAGE_DOWN, 7, 10, 0},
        {"eight lines: page up to the first", 8, 7, 10, helpdb::NAV_PAGE_UP, 0, 3, 0},
        {"five lines: page down", 5, 0, 3, helpdb::NAV_PAGE_DOWN, 4, 7, 0},
        {"line down scrolls at the last row", 50, 45, 10, helpdb::NAV_LINE_DOWN, 46, 10, 39},
        {"line up scrolls at the first row", 50, 20, 3, helpdb::NAV_LINE_UP, 19, 3, 19},
        {"line down inside the page", 50, 20, 5, helpdb::NAV_LINE_DOWN, 21, 6, 18},
        {"last line", 50, 0, 3, helpdb::NAV_LAST_LINE, 49, 10, 42},
        {"first line", 50, 30, 6, helpdb::NAV_FIRST_LINE, 0, 3, 0},
        {"line up on the first line", 50, 0, 3, helpdb::NAV_LINE_UP, 0, 3, 0},
        {"line down on the last line", 50, 49, 10, helpdb::NAV_LINE_DOWN, 49, 10, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list(c.lines);
        view.barRow = uint16_t(c.fromBar);
        // Keep Bar Row takes the row from view.barRow, so that has to be set before this call.
        navigate(helpdb::NAV_KEEP_BAR_ROW, uint16_t(c.from));
        EXPECT_EQ(navigate(c.code, 0), c.line);
        EXPECT_EQ(view.barRow, c.barRow);
        EXPECT_EQ(top(), c.top);
        // Checks the drawn text as well, since top() only proves that the view's numbers fit
        // together.
        EXPECT_EQ(row(0), lineName(c.top));
        EXPECT_EQ(row(view.barRow - 3), lineName(c.line));
        // Column 5 lies past the longest name, so this shows that the bar covers the row beyond
        // its text.
        EXPECT_EQ(console_test::attrAt(5, view.barRow), BAR);
        // the light bar is on one row only
        for (int r = 3; r <= 10; ++r)
            if (r != view.barRow) EXPECT_NE(console_test::attrAt(5, r), BAR) << r;
        // list() opens a new database on each turn, so this turn's is closed first.
        helpdb::closeHelpDatabase();
    }
}

TEST_F(NavTest, CentreOnLine) {
    struct Case {
        int lines, line, barRow, top;
    };
    const Case cases[] = {{50, 3, 6, 0}, {50, 20, 6, 17}, {50, 48, 9, 42}, {6, 5, 8, 0}, {50, 46, 7, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        list(c.lines);
        navigate(helpdb::NAV_CENTRE, uint16_t(c.line));
        EXPECT_EQ(view.barRow, c.barRow);
        EXPECT_EQ(top(), c.top);
        EXPECT_EQ(row(0), lineName(c.top));
        helpdb::closeHelpDatabase();
    }
}

TEST_F(NavTest, KeepBarRowAfterTheWindowShrank) {
    list(50);
    view.listHeight = 20;
    navigate(helpdb::NAV_CENTRE, 30);   // bar on row 13 of 21
    view.listHeight = 7;
    navigate(helpdb::NAV_KEEP_BAR_ROW, 30);
    EXPECT_EQ(view.barRow, 10);
    EXPECT_EQ(top(), 23);
    EXPECT_EQ(row(7), "L30");
}

TEST_F(NavTest, MovementsInAnEmptyListDoNothing) {
    list(0);
    for (int16_t code : {helpdb::NAV_LINE_DOWN, helpdb::NAV_PAGE_DOWN, helpdb::NAV_LAST_LINE,
                         helpdb::NAV_LINE_UP}) {
        EXPECT_EQ(navigate(code, 0), 0);
        EXPECT_EQ(view.barRow, 3);
    }
    // No cursor and no Line Counter: the status line's blanks stay.
    EXPECT_EQ(console_test::textAt(70, 11, 9), "         ");
}

TEST_F(NavTest, LineCounterOfTheFirstOfTwelve) {
    list(12);
    EXPECT_EQ(console_test::textAt(70, 11, 9), "   1/12  ");
    EXPECT_EQ(console_test::attrAt(70, 11), BAR);
}

// Two lists that both lead to one long entry; the first is its parent.
struct TwoLists {
    uint32_t parent, other, entry;
};

// The lists and the entry point at each other, so the lists are written first with target 0 and
// patched once the entry's offset is known. Only `parent` is recorded in the entry's links;
// nothing in the entry leads back to `other`.
TwoLists twoLists(Builder& b) {
    TwoLists t{};
    t.parent = b.shortEntry({{"P0", NONE}, {"P1", NONE}, {"P2", 0}});
    t.other = b.shortEntry({{"O0", NONE}, {"O1", 0}});
    Links l;
    l.parentOffset = t.parent;
    // Zero-based, the index of "P2", the line that leads to the entry.
    l.parentLine = 2;
    t.entry = b.longEntry({"text"}, {}, l);
    b.patchDword(Builder::lineTargetAt(t.parent, 2), t.entry);
    b.patchDword(Builder::lineTargetAt(t.other, 1), t.entry);
    return t;
}

TEST_F(NavTest, BackReturnsToTheListTheEntryWasOpenedFrom) {
    struct Case {
        const char* what;
        bool fromOther;
        const char* barLine;
    };
    for (const Case& c : {Case{"from its parent", false, "P2"}, Case{"from another list", true, "O1"}}) {
        SCOPED_TRACE(c.what);
        Builder b;
        TwoLists t = twoLists(b);
        open(b);
        uint32_t from = c.fromOther ? t.other : t.parent;
        helpdb::openEntry(from);
        // The list is opened directly here, so the view's list entry and line are set by hand
        // before selectLine().
        view.listEntry = from;
        navigate(helpdb::NAV_SHOW_FROM_TOP, 0);
        view.listLine = navigate(helpdb::NAV_LAST_LINE, 0);
        helpdb::selectLine();
        ASSERT_EQ(view.viewMode, helpdb::VIEW_LONG_ENTRY);
        // A Return Point is set only when the entry was opened from a list other than its parent;
        // otherwise the entry's own links are enough for the way back.
        EXPECT_EQ(view.returnPoint.valid, c.fromOther ? 1 : 0);
        helpdb::back();
        EXPECT_EQ(view.viewMode, helpdb::VIEW_SHORT_ENTRY);
        EXPECT_EQ(view.listEntry, from);
        EXPECT_EQ(console_test::textAt(1, view.barRow, 2), c.barLine);
        EXPECT_EQ(console_test::attrAt(1, view.barRow), BAR);
        // Back uses the Return Point up, so a later Back can't jump to the same list again.
        EXPECT_EQ(view.returnPoint.valid, 0);
        helpdb::closeHelpDatabase();
    }
}

TEST_F(NavTest, BackAtTheTopEndsTheViewer) {
    list(3);
    // The list was built without links to a parent, so there is nothing to go back to.
    helpdb::back();
    EXPECT_EQ(viewer::state.exitRequested, 1);
}

TEST_F(NavTest, NextLongEntryOfAnotherListIsRefused) {
    Builder b;
    uint32_t list1 = b.shortEntry({{"A", 0}});
    uint32_t list2 = b.shortEntry({{"B", 0}});
    Links la, lb;
    la.parentOffset = list1;
    lb.parentOffset = list2;
    uint32_t a = b.longEntry({"first entry"}, {{NONE, "Topic"}}, la);
    uint32_t bb = b.longEntry({"second entry"}, {}, lb);
    // Patched in afterwards because the second entry's offset is unknown while the first is being
    // written. The link itself is valid; only the differing parents set the two entries apart.
    b.patchDword(a + 22, bb);   // Next
    open(b);
    helpdb::openEntry(a);
    navigate(helpdb::NAV_SHOW_FROM_TOP, 0);
    helpdb::nextLongEntry();
    EXPECT_EQ(db.current.offset, a);
    // Only the first entry has a related topic, so this also shows that its related data survived
    // the refusal.
    EXPECT_EQ(db.related.hasRelated, 1);
    EXPECT_EQ(console_test::textAt(1, 3, 11), "first entry");
}

TEST_F(NavTest, SelectLineWithoutTargetDoesNothing) {
    uint32_t at = list(3);
    // Any line would do, as list() gives all of them the target NONE.
    view.listLine = 1;
    helpdb::selectLine();
    EXPECT_EQ(db.current.offset, at);
    EXPECT_EQ(view.viewMode, helpdb::VIEW_SHORT_ENTRY);
}

}  // namespace
}  // namespace helpdb_test
