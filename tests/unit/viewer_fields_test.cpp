// Header fields of a damaged database that index the viewer's tables: the title
// line, the Menu Position and the line Back centres on stay inside what the file
// really has, whatever the field holds (8000h and above included).
#include <string>
#include <vector>

#include "helpdb/navigate.h"
#include "helpdb_fixture.h"
#include "viewer/viewer.h"

namespace helpdb_test {
namespace {

class FieldsTest : public HelpDbTest {
protected:
    static std::string trimmed(std::string s) {
        size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
        return a == std::string::npos ? "" : s.substr(a, b - a + 1);
    }
};

TEST_F(FieldsTest, TitleLineNamesOnlyAMenuAndItemTheFileHas) {
    struct Case {
        uint16_t menu, item;
        const char* title;
    };
    // The file has one menu with items 0 and 1, so item 2 and menu 1 are the first values out of
    // range. A bad item drops only the item name; a bad menu drops the menu name too. Values from
    // 8000h up are negative as signed 16-bit numbers and would pass a check that only compares
    // with the upper limit.
    const Case cases[] = {
        {0, 1, "Guide \xAF Menu \xAF Second"},
        {0, 2, "Guide \xAF Menu"},
        {0, 0x8000, "Guide \xAF Menu"},
        {0, 0xFFFE, "Guide \xAF Menu"},
        {0, 0xFFFF, "Guide \xAF Menu"},
        {1, 0, "Guide"},
        {0x8000, 0, "Guide"},
        {0xFFFE, 0, "Guide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.menu << "/" << c.item);
        Builder b("NG", 1, "Guide");
        b.menu("Menu", {{"First", 0}, {"Second", 0}});
        Links l;
        l.parentMenu = c.menu;
        l.parentItem = c.item;
        uint32_t at = b.shortEntry({{"line", NONE}}, l);
        open(b);
        helpdb::loadMenus();
        helpdb::readMenuCount();
        ASSERT_TRUE(helpdb::openEntry(at));
        screen::setAttr(NORMAL);
        screen::setPos(0, 0);
        // Row 1 is cleared along with the title row so that anything drawn past the end of row 0
        // shows up there.
        screen::fillRect(80, 2, ' ');
        viewer::drawTitleLine(true);
        EXPECT_EQ(trimmed(console_test::textAt(0, 0, 80)), c.title);
        EXPECT_EQ(console_test::textAt(0, 1, 80), std::string(80, ' '));
        helpdb::closeHelpDatabase();
    }
}

// Back from a long entry centres its list on the Parent Line, and selecting an
// entry sets the Menu Position from its Parent Menu and Item.
TEST_F(FieldsTest, BackAndMenuPositionStayInsideTheList) {
    struct Case {
        uint16_t parentLine, parentMenu, parentItem;
        uint16_t line;          // Current Line after Back
        uint8_t slot, item;     // Menu Position of the list selected from the long entry's list
    };
    const Case cases[] = {
        {1, 0, 1, 1, 1, 1},
        {2, 0xFFFF, 0xFFFF, 2, 0, 0xFF},
        {3, 0x0100, 0x0100, 2, 0, 0xFF},
        {0x8000, 0x8000, 0x8001, 2, 0, 0xFF},
        {0xFFFF, 0xFFFE, 0xFFFE, 2, 0, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parentLine);
        Builder b("NG", 1, "Guide");
        uint32_t menu = b.menu("Menu", {{"First", 0}, {"Second", 0}});
        Links ll;
        ll.parentMenu = c.parentMenu;
        ll.parentItem = c.parentItem;
        uint32_t top = b.shortEntry({{"to the list", 0}});
        uint32_t list = b.shortEntry({{"A", 0}, {"B", 0}, {"C", 0}}, ll);
        Links el;
        el.parentOffset = list;
        el.parentLine = c.parentLine;
        uint32_t entry = b.longEntry({"entry"}, {}, el);
        // The list and the long entry refer to each other, and an offset is known only once its
        // record is built. The targets are therefore written as 0 first and patched here.
        b.patchDword(Builder::itemEntryAt(menu, 0), top);
        b.patchDword(Builder::lineTargetAt(top, 0), list);
        // All three lines lead to the same entry, so the second selectLine() reaches it from
        // whichever line is current.
        for (int i = 0; i < 3; ++i) b.patchDword(Builder::lineTargetAt(list, i), entry);
        open(b);
        helpdb::loadMenus();
        helpdb::readMenuCount();
        helpdb::startEntry();
        // Goes from the start entry to the list, whose parent fields set the Menu Position checked
        // below.
        helpdb::selectLine();
        ASSERT_EQ(db.current.offset, list);
        EXPECT_EQ(view.menuSlot, c.slot);
        EXPECT_EQ(view.menuItem, c.item);
        helpdb::selectLine();
        ASSERT_EQ(db.current.offset, entry);
        helpdb::back();
        ASSERT_EQ(db.current.offset, list);
        EXPECT_EQ(view.currentLine, c.line);
        // The first list line is on screen row 3, so the bar row confirms that the drawing agrees
        // with Current Line.
        EXPECT_EQ(view.barRow, 3 + c.line);
        EXPECT_EQ(console_test::attrAt(1, view.barRow), BAR);
        helpdb::closeHelpDatabase();
    }
}

// Long names: the title line keeps to columns 1 to 78 of its row.
TEST_F(FieldsTest, TitleLineOfLongNamesStaysOnItsRow) {
    struct Case {
        size_t title, menu, item;
    };
    // Each separator takes three columns. 40 + 3 + 35 and 12 + 3 + 63 fill the 78 columns exactly,
    // and 40 + 3 + 29 + 3 + 1 = 76 fits. With 31 and 10 the sum is 87, and 77 columns are gone
    // before the item's first letter. In the last case title and menu alone need 109, so the menu
    // name must be shortened to leave room for the item.
    const Case cases[] = {{40, 31, 10}, {40, 30, 10}, {40, 29, 1}, {40, 35, 0}, {12, 63, 0}, {40, 66, 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.title << "/" << c.menu << "/" << c.item);
        Builder b("NG", 1, std::string(c.title, 'T'));
        std::vector<Item> items;
        // An item length of 0 leaves the menu without items, so Parent Item 0 names nothing and
        // only the menu name is expected.
        if (c.item) items.push_back({std::string(c.item, 'P'), 0});
        b.menu(std::string(c.menu, 'M'), items);
        Links l;
        l.parentMenu = 0;
        l.parentItem = 0;
        uint32_t at = b.shortEntry({{"line", NONE}}, l);
        open(b);
        helpdb::loadMenus();
        helpdb::readMenuCount();
        ASSERT_TRUE(helpdb::openEntry(at));
        screen::setAttr(NORMAL);
        screen::setPos(0, 0);
        // Dots instead of blanks: a blank written into column 0, column 79 or row 1 would be
        // noticed too.
        screen::fillRect(80, 2, '.');
        viewer::drawTitleLine(true);
        EXPECT_EQ(console_test::charAt(0, 0), '.');
        EXPECT_EQ(console_test::charAt(79, 0), '.');
        EXPECT_EQ(console_test::textAt(0, 1, 80), std::string(80, '.'));
        std::string row = console_test::textAt(1, 0, 78);
        // However much is cut, the end of the menu name, the separator and the start of the item
        // name must still stand side by side.
        EXPECT_NE(row.find(c.item ? "M \xAF P" : std::string(1, 'M')), std::string::npos) << row;
        helpdb::closeHelpDatabase();
    }
}

}  // namespace
}  // namespace helpdb_test
