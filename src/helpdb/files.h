// Help files: opening the current database for a viewing, the Open Failure Screen,
// and the File Selection over the Program Directory's "*.NG" files.
#pragma once
#include <stdint.h>

namespace helpdb {

constexpr uint16_t FILE_ROWS = 6;

struct FileList {
    char name[FILE_ROWS + 1][13];      // slot 6 takes names that are not kept
    char title[FILE_ROWS][41];
    uint16_t count;                    // valid databases found
    uint16_t pageTop;                  // first line of the page Draw File Page draws
    struct {
        uint8_t viewMode;
        uint16_t currentLine, barRow, listHeight;
    } save;
    uint8_t dta[43];                   // private disk transfer area
};
extern FileList files;

// Opens the current database without its stamp; the Open Failure Screen when that
// fails, else Check Database Stamp.
void openForPopup();
void openFailureScreen();

void selectFile();
// Show From Top in View Mode File List: saves the entry's place, scans, draws.
void showFileList();
void drawFilePage(uint16_t first);
void loadSelectedFile();
void closeFileSelection();

}  // namespace helpdb
