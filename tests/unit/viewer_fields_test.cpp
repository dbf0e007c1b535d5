// Header fields of a damaged database that index the viewer's tables: the title
// line, the Menu Position and the line Back centres on stay inside what the file
// really has, whatever the field holds (8000h and above included).
#include <string>

#include "helpdb/navigate.h"
#include "helpdb_fixture.h"
#include "viewer/viewer.h"

namespace helpdb_test {
namespace {

class FieldsTest : public HelpDbTest {
protected:
    void SetUp() override {
        HelpDbTest::SetUp();
        viewer::resetState();
    }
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
        screen::fillRect(80, 2, ' ');
        viewer::drawTitleLine(true);
        EXPECT_EQ(trimmed(console_test::textAt(0, 0, 80)), c.title);
        EXPECT_EQ(console_test::textAt(0, 1, 80), std::string(80, ' '));
        helpdb::closeHelpDatabase();
    }
}

}  // namespace
}  // namespace helpdb_test
