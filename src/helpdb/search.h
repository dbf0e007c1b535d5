// Text Search: the search dialog, searching the entry shown, the walk over all
// short entries, Find Next, and the lookup Auto-Lookup asks for.
#pragma once
#include <stdint.h>

namespace helpdb {

constexpr uint16_t SEARCH_TEXT_LENGTH = 60;

struct FallbackMatch {
    uint32_t entry;
    int16_t line;
    uint8_t valid;
};

// Kept between searches and between Popup Runs, except the Fallback Match, which
// lives for one search.
struct SearchState {
    char text[SEARCH_TEXT_LENGTH + 1];   // Search Text, lower case when searched
    uint16_t wantedMatch;
    uint16_t matchCount;
    int16_t lastFoundLine;               // -1: none
    uint8_t findNextMode;
    FallbackMatch fallback;
    uint32_t walkSteps;                  // entries the walk of one search has entered
};
extern SearchState search;

void resetSearch();

// The whole search: isNew for Text Search (with the dialog), false for Find Next
// and for the Auto-Lookup lookup (viewer::state.lookupPlacement still set).
void runSearch(bool isNew);
// Edits the Search Text; returns the key that ended the dialog.
uint16_t searchDialog();
// Searches the Current Record; on success shows the line and returns true.
bool searchEntry();
enum : uint8_t { WALK_NOT_FOUND = 0, WALK_FOUND = 1, WALK_ABORTED = 2 };
// Searches the short entries below the short entry read last.
uint8_t searchDescendants();

// Text Search (true) or Find Next from a key, when the viewer's state allows a
// search: Text Search and Find Next of the main loop.
void startFromKey(bool isNew);
// The skip-table scan LV.EXE uses for texts of three bytes and more, chosen on the
// host too (where a wider scan is the default), so that tests cover it.
void useSkipTable(bool on);
// The Auto-Lookup Word looked up at the loop start.
void lookUpWord();

}  // namespace helpdb
