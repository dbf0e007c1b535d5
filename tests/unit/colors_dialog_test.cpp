// Set Colors: the four changes with their wrap-arounds, Accept into the Color Set
// of the display in use, Abandon, and Save Options keeping what was accepted.
#include <array>
#include <filesystem>

#include "console/keyboard.h"
#include "helpdb/entry.h"
#include "helpdb/navigate.h"
#include "helpdb_fixture.h"
#include "common/options.h"
#include "startup/readoptions.h"
#include "viewer/colors.h"
#include "viewer/colorsetup.h"
#include "viewer/viewer.h"

namespace {

using namespace helpdb_test;
namespace kb = keyboard;
using Set = std::array<uint8_t, 5>;

// Copies the five bytes into an array so that sets compare by value. The pointer must lead to at
// least five bytes.
Set set(const uint8_t* s) { return {s[0], s[1], s[2], s[3], s[4]}; }
// The order normal, bar, bold, underline, menu has to match that of the stored sets, because the
// tests compare the two directly. Index 0 is therefore NORMAL and index 2 BOLD.
Set activeSet() {
    const screen::Attributes& a = screen::active;
    return {a.attrNormal, a.attrBar, a.attrBold, a.attrUnderline, a.attrMenu};
}

TEST(Colors, ChangesWrapAround) {
    struct Case {
        uint8_t from;
        uint16_t key;
        uint8_t to;
    };
    // Right and Left step the low four bits, Up and Down the high four, and neither carries into
    // the other: 0x1F with Right gives 0x10, not 0x20. Up lowers the background, so 0x0E wraps to
    // 0xFE.
    const Case cases[] = {
        {0x1F, kb::KEY_RIGHT, 0x10}, {0x1E, kb::KEY_RIGHT, 0x1F}, {0x10, kb::KEY_LEFT, 0x1F},
        {0x1E, kb::KEY_LEFT, 0x1D},  {0x0E, kb::KEY_UP, 0xFE},    {0x4F, kb::KEY_UP, 0x3F},
        {0xFE, kb::KEY_DOWN, 0x0E},  {0x3F, kb::KEY_DOWN, 0x4F},  {0x00, kb::KEY_UP, 0xF0},
        {0xFF, kb::KEY_DOWN, 0x0F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colors::changed(c.from, c.key), c.to) << std::hex << int(c.from) << " " << c.key;
}

class ColorsTest : public HelpDbTest {
protected:
    void SetUp() override {
        HelpDbTest::SetUp();
        Builder b;
        uint32_t e = b.shortEntry({{"One", NONE}, {"Two", NONE}});
        open(b);
        ASSERT_EQ(helpdb::readRecordType(e), 0);
        helpdb::readShortEntry();
        view.viewMode = helpdb::VIEW_SHORT_ENTRY;
        colorSetup();
        helpdb::navigate(helpdb::NAV_SHOW_FROM_TOP, 0);
        viewer::state.optionsOpen = 1;
        viewer::openOptions();
    }
    // In the dialog: the NORMAL set one foreground up, BOLD one background down.
    void change() {
        // A single Enter leads from NORMAL to BOLD, so the dialog's order is not that of Set,
        // where the bar lies between them.
        colors::open();
        for (uint16_t k : {kb::KEY_RIGHT, kb::KEY_ENTER, kb::KEY_DOWN}) colors::key(k);
    }
};

TEST_F(ColorsTest, AcceptStoresIntoTheSetOfTheDisplayInUse) {
    for (uint8_t colour : {1, 0}) {
        SCOPED_TRACE(colour ? "colour display" : "monochrome display");
        // Each pass starts from the factory sets, otherwise the colours accepted in the first
        // would still be there in the second.
        settings = factorySettings;
        screen::model.colorDisplay = colour;
        // Has to follow the change of colorDisplay, which decides the set that becomes active.
        colorSetup();
        Set before = activeSet();
        change();
        EXPECT_EQ(viewer::state.colorsOpen, 1);
        colors::key(kb::KEY_F10);
        Set want = before;
        want[0] = colors::changed(before[0], kb::KEY_RIGHT);
        want[2] = colors::changed(before[2], kb::KEY_DOWN);
        EXPECT_EQ(set(colour ? settings.colorSet : settings.monoSet), want);
        // The set of the display not in use must keep its factory values.
        EXPECT_EQ(set(colour ? settings.monoSet : settings.colorSet),
                  set(colour ? factorySettings.monoSet : factorySettings.colorSet));
        EXPECT_EQ(activeSet(), want);
        EXPECT_EQ(viewer::state.colorsOpen, 0);
        EXPECT_EQ(viewer::state.optionsOpen, 0);
        // the viewer is drawn again in the new colours
        EXPECT_EQ(console_test::attrAt(0, 0), want[0]);
        // F10 closed the options along with the colours, so the next pass needs them open again.
        viewer::state.optionsOpen = 1;
        viewer::openOptions();
    }
}

TEST_F(ColorsTest, AbandonBringsBackAllFive) {
    Set before = activeSet();
    colors::open();
    for (int k = 0; k < 5; ++k) {
        colors::key(kb::KEY_UP);
        colors::key(kb::KEY_LEFT);
        colors::key(kb::KEY_ENTER);
    }
    // Without this check the comparison after Esc would also pass if the keys had changed nothing.
    EXPECT_NE(activeSet(), before);
    colors::key(kb::KEY_ESC);
    EXPECT_EQ(activeSet(), before);
    // Changes show in the active attributes at once but reach the settings only on Accept.
    EXPECT_EQ(set(settings.colorSet), set(factorySettings.colorSet));
    EXPECT_EQ(viewer::state.colorsOpen, 0);
    EXPECT_EQ(viewer::state.optionsOpen, 1);
    EXPECT_EQ(console_test::textAt(34, viewer::state.optionsTop + 1, 3), "Esc");
}

TEST_F(ColorsTest, SaveOptionsKeepsTheAcceptedColours) {
    change();
    colors::key(kb::KEY_F10);
    Set accepted = set(settings.colorSet);
    saveOptions();
    namespace fs = std::filesystem;
    // The options are saved as LV.RCM, and the copy puts them under the name LV.CLP before they
    // are read back.
    fs::copy_file(dir / "LV.RCM", dir / "LV.CLP", fs::copy_options::overwrite_existing);
    // Back to factory values, so that the accepted colours can come only from the file.
    settings = factorySettings;
    readOptionsFile();
    EXPECT_EQ(set(settings.colorSet), accepted);
    EXPECT_NE(accepted, set(factorySettings.colorSet));
}

}  // namespace
