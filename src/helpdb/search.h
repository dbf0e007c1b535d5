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

// The working areas of one search, set up by each search before it reads them.
constexpr uint8_t WALK_DEPTH = 4;
constexpr uint16_t WALK_TARGETS = 40;
constexpr uint8_t WALK_NOT_LISTS = 4;
struct SearchWork {
    // During one search the Text Buffer holds the file's bytes [winStart, winStart
    // + winLen), so that a record the walk enters is read with one DOS read, or
    // none when the previous read brought it in already. Anything else that uses
    // the buffer (the streams) empties the window first.
    uint32_t winStart;
    uint16_t winLen;
    uint8_t posKnown;    // db.filePos is the file's position (set by a seek of this search)
    // The Search Text as stored bytes: a lower-case letter matches either case.
    uint8_t patLo[SEARCH_TEXT_LENGTH], patUp[SEARCH_TEXT_LENGTH];
    uint16_t patLen;
    uint8_t patNever;    // a byte no lowered text byte can equal: nothing matches
    uint16_t patKey;     // the byte the scan looks for: the one least common in text
    uint8_t patReady;    // set for one search: the entries it walks share the tables
    // Horspool's shift by the stored byte under a candidate's last column, both
    // cases alike; 0 for the last byte of the text.
    uint8_t skip[256];
    uint8_t skipAfter;   // the shift past a candidate that fails: to the last byte's previous place
    uint8_t pollCount;   // Esc is looked for with the BIOS at every 16th line
    // Where the scan of one stored text stands: the next start of a candidate
    // of either case, lim when there is none.
    struct Scan {
        const uint8_t* s;
        uint16_t lim;   // starts a whole match fits before
        uint16_t nextLo, nextUp;
    } scan;
    // The lists the walk is in: the current one and, below it, the parents it
    // came down from, each with the Line Targets of a run of its lines, so that a
    // return from a child list goes on without reading the parent again.
    struct Level {
        uint32_t offset, parentOffset;
        uint16_t count, parentLine;
        uint16_t first, held;   // the targets of lines [first, first + held)
        uint8_t none;           // none of them leads anywhere
        uint32_t target[WALK_TARGETS];
    } levels[WALK_DEPTH];
    // records the walk found to be no list, the oldest replaced first
    uint32_t notList[WALK_NOT_LISTS];
    uint8_t notListNext;
};
extern SearchWork searchWork;
// Texts at least this long are found by Horspool's skips (fewer steps than
// bytes); shorter ones by scans for their key byte.
extern uint16_t skipFrom;
constexpr uint16_t SKIP_ALWAYS = 3, SKIP_NEVER = SEARCH_TEXT_LENGTH + 1;
#ifdef LV_DOS
constexpr uint16_t SKIP_DEFAULT = SKIP_ALWAYS;
#else
constexpr uint16_t SKIP_DEFAULT = SKIP_NEVER;   // memchr outruns the skips
#endif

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
