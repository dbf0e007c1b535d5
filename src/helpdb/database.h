// The help database: file layout, the in-memory tables of the one open database,
// and the low-level readers every other part of the subsystem uses.
#pragma once
#include <stdint.h>

#include "common/engine.h"
#include "helpdb/layout.h"

namespace helpdb {

// ---- file layout (helpdb/layout.h) and the tables' sizes ---------------------------
constexpr uint16_t FIRST_RECORD = HEADER_SIZE;
constexpr uint16_t MENU_SLOTS = MAX_MENUS + 1;   // slot 0 is "Expand", 1..10 the file's menus
constexpr uint16_t MENU_TITLE_SIZE = MENU_TITLE_CHARS + 1;
constexpr uint16_t ITEM_PROMPT_SIZE = PROMPT_CHARS + 1;
constexpr uint16_t LINE_TABLE_SIZE = MAX_LINES + 1;
constexpr uint16_t RELATED_PROMPT_SIZE = PROMPT_CHARS + 1;

// ---- tables -----------------------------------------------------------------------
struct MenuSlot {
    char title[MENU_TITLE_SIZE];
    char prompt[MENU_ITEMS][ITEM_PROMPT_SIZE];
    uint32_t itemEntry[MENU_ITEMS];
    int8_t lastItem;                 // -1: no items
};

// The record read last and its common header, field for field (REC_* of
// helpdb/layout.h)
struct Record {
    uint32_t offset;
    uint16_t type;
    uint16_t length;
    uint16_t count;
    uint16_t seeAlso;
    uint16_t parentLine;
    uint32_t parentOffset;
    uint16_t parentMenu;
    uint16_t parentItem;
    uint32_t previous;
    uint32_t next;
};

struct RelatedTopics {
    uint32_t offset[RELATED_SLOTS];
    char prompt[RELATED_SLOTS][RELATED_PROMPT_SIZE];
    uint16_t count;       // topics of the entry, plus one while "PREVIOUS ENTRY" is offered
    uint8_t hasRelated;
};

// The one back-link between long entries.
struct PreviousEntryLink {
    uint8_t offered;
    uint32_t offset;
    uint16_t line;
};

struct Database {
    MenuSlot menus[MENU_SLOTS];
    uint8_t menuCount;
    uint16_t currentMenu;
    Record current;
    uint16_t lineTable[LINE_TABLE_SIZE];
    RelatedTopics related;
    PreviousEntryLink previous;
    uint16_t file;           // DOS handle, 0xFFFF when none is open
    uint32_t filePos;        // position of the next byte to be read
    uint32_t stamp;          // DOS date (high) and time (low) of the last stamped Open
    uint8_t valid;
    // Masked reading of a byte range through the Text Buffer (see streamOpen).
    struct Stream {
        uint16_t pos, len;   // next byte and bytes held in the Text Buffer
        uint32_t remain;     // bytes of the range not yet read from the file
    } stream;
};
extern Database db;

// The tables as at load time: no file, stamp all ones, Current Menu 1.
void resetState();

// ---- readers ------------------------------------------------------------------------
enum : uint8_t { FROM_START = 0, FROM_CURRENT = 1 };

uint16_t readRaw(uint32_t offset, void* buf, uint16_t count, uint8_t origin);
uint8_t readMaskedByte();
uint16_t readMaskedWord();
uint32_t readMaskedDword();
uint16_t readRecordType(uint32_t offset);
// Moves the read position to offset from the start of the file.
void seekTo(uint32_t offset);

// Reads the range [from, to) of the file piece by piece through the Text Buffer:
// streamByte gives the next byte unmasked, or -1 past the range or at the end of
// the file, so that a reader driven by terminators never runs past either.
void streamOpen(uint32_t from, uint32_t to);
int16_t streamByte();
// A NUL-terminated string from the stream into dst (size bytes with its NUL): what
// does not fit is cut, and the stream is left after the string's NUL.
void streamString(char* dst, uint16_t size);

void openHelpDatabase(bool takeStamp);
void closeHelpDatabase();
bool validateHeader();
void checkDatabaseStamp();
void loadMenus();
void readMenuCount();
void readTitle(char* buf);   // 41 bytes

}  // namespace helpdb
