// The File Selection on the simulated DOS: nothing to offer, the application's disk
// transfer area, and a chosen file that changed since the list was made.
#include <cstring>

#include "helpdb/files.h"
#include "helpdb/navigate.h"
#include "helpdb_fixture.h"
#include "viewer/viewer.h"

namespace helpdb_test {
namespace {

class FilesTest : public HelpDbTest {
protected:
    uint32_t listAt = 0;
    // The current database under `name`, showing its list.
    void start(const char* name, const char* title = "Current") {
        Builder b("NG", 0, title);
        listAt = b.shortEntry({{"only line", NONE}});
        install(b.bytes(), name);
        std::strcpy(settings.defaultHelpFile, name);
        helpdb::openHelpDatabase(true);
        ASSERT_EQ(lastDosError, 0);
        helpdb::loadMenus();
        helpdb::readMenuCount();
        helpdb::startEntry();
        screen::saveBackdrop();   // as the main loop does after every move
    }
    std::string boxRow(int k) const { return console_test::textAt(16, 3 + k, 43); }
};

TEST_F(FilesTest, NoValidFileFoundAndEnterLoadsNothing) {
    start("GUIDE.HLP");
    install({'N', 'G', 0, 0}, "SHORT.NG");   // too short to be valid
    helpdb::selectFile();
    EXPECT_EQ(helpdb::files.count, 0);
    EXPECT_EQ(lastDosError, 99);
    EXPECT_EQ(console_test::textAt(19, 5, 37), " No Files Found, Press <ESC> to Exit.");
    EXPECT_EQ(console_test::attrAt(19, 5), BAR);
    helpdb::loadSelectedFile();
    EXPECT_EQ(viewer::state.fileListOpen, 1);
    EXPECT_STREQ(settings.defaultHelpFile, "GUIDE.HLP");
    helpdb::closeFileSelection();
    EXPECT_EQ(view.viewMode, helpdb::VIEW_SHORT_ENTRY);
    EXPECT_EQ(console_test::textAt(1, 3, 9), "only line");
    EXPECT_EQ(console_test::charAt(15, 3), ' ');   // the box is gone
}

TEST_F(FilesTest, TheApplicationsTransferAreaIsPutBack) {
    start("TEST.NG");
    pc::FarPtr before = dos::getDta();
    helpdb::selectFile();
    EXPECT_EQ(helpdb::files.count, 1);
    EXPECT_EQ(dos::getDta(), before);
    EXPECT_EQ(boxRow(0).substr(0, 9), "\xFB Current");
}

TEST_F(FilesTest, InvalidFilesTakeNoRowOnAnyPage) {
    start("A0.NG", "File 0");
    const char* invalid[] = {"A2.NG", "A5.NG", "A7.NG"};
    for (const char* n : invalid) install({'X', 'Y'}, n);
    for (int i : {1, 3, 4, 6, 8, 9}) {
        Builder b("LV", 0, "File " + std::to_string(i));
        b.shortEntry({{"x", NONE}});
        install(b.bytes(), ("A" + std::to_string(i) + ".NG").c_str());
    }
    helpdb::selectFile();
    ASSERT_EQ(helpdb::files.count, 7);
    const char* want[] = {"File 0", "File 1", "File 3", "File 4", "File 6", "File 8", "File 9"};
    // every line once, in directory order, whichever page shows it
    for (int line = 0; line < 7; ++line) {
        helpdb::navigate(line ? helpdb::NAV_LINE_DOWN : helpdb::NAV_FIRST_LINE, 0);
        int k = view.barRow - 3;
        EXPECT_EQ(boxRow(k).substr(2, 6), want[line]) << line;
        EXPECT_EQ(console_test::attrAt(16, 3 + k), BAR);
    }
    helpdb::navigate(helpdb::NAV_FIRST_LINE, 0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(boxRow(k).substr(2, 6), want[k]);
}

TEST_F(FilesTest, AChosenFileThatChangedEndsTheViewer) {
    start("A.NG");
    Builder other("NG", 0, "Other");
    other.shortEntry({{"x", NONE}});
    install(other.bytes(), "B.NG");
    helpdb::selectFile();
    ASSERT_EQ(helpdb::files.count, 2);
    helpdb::navigate(helpdb::NAV_LINE_DOWN, 0);
    install({'b', 'a', 'd'}, "B.NG");
    // The failure screen waits for a key, which it leaves in the buffer.
    console_test::machine().keyEvent(0x01, true);
    console_test::machine().keyEvent(0x01, false);
    helpdb::loadSelectedFile();
    EXPECT_EQ(viewer::state.exitRequested, 1);
    EXPECT_EQ(viewer::state.fileListOpen, 0);
    EXPECT_EQ(lastDosError, 99);
    EXPECT_EQ(console_test::textAt(19, 3, 34), "Error:99 Opening File: B.NG       ");
    EXPECT_NE(keyboard::keyAvailable(), 0);
}

}  // namespace
}  // namespace helpdb_test
