// The help database's file layout, the NG layout and the engine's own LV layout
// alike: the one description that the engine's readers, lvc and lvdump, and the
// tests' builders all use.
#pragma once
#include <stdint.h>

namespace helpdb {

// ---- header: plain bytes, records start after it -------------------------------------
constexpr uint16_t HEADER_SIZE = 378;
constexpr uint16_t HDR_MAGIC = 0;           // "NG" or "LV"
constexpr uint16_t HDR_MENU_COUNT = 6;      // the low byte is used
constexpr uint16_t HDR_TITLE = 8;
constexpr uint16_t TITLE_SIZE = 40;         // NUL padded
constexpr uint16_t HDR_CREDITS = 48;
constexpr uint16_t CREDIT_SIZE = 66;
constexpr uint16_t CREDIT_LINES = 5;
static_assert(HDR_CREDITS + CREDIT_LINES * CREDIT_SIZE == HEADER_SIZE);

// ---- records: every byte stored XOR MASK ----------------------------------------------
constexpr uint8_t MASK = 0x1A;
enum : uint16_t { TYPE_SHORT = 0, TYPE_LONG = 1, TYPE_MENU = 2 };

// The common header of a record; the body's offsets count from its end.
constexpr uint16_t REC_TYPE = 0;
constexpr uint16_t REC_LENGTH = 2;          // of the body
constexpr uint16_t REC_COUNT = 4;           // lines; a menu: items + 1
constexpr uint16_t REC_SEE_ALSO = 6;        // long entries: body offset of the related topics, 0 none
constexpr uint16_t REC_PARENT_LINE = 8;
constexpr uint16_t REC_PARENT = 10;         // 32 bits, NO_OFFSET for none
constexpr uint16_t REC_PARENT_MENU = 14;
constexpr uint16_t REC_PARENT_ITEM = 16;
constexpr uint16_t REC_PREVIOUS = 18;       // 32 bits, 0 or below for none
constexpr uint16_t REC_NEXT = 22;           // 32 bits, 0 or below for none
constexpr uint16_t RECORD_HEADER = 26;
constexpr uint32_t NO_OFFSET = 0xFFFFFFFFu;

// Bodies. A menu: the items' entry offsets (32 bits each), then Count slots whose
// first word is an item's text's body offset, then the title and the item texts.
// A short entry: one slot a line (its text's body offset, then its entry's
// offset), then the texts. A long entry: the lines' texts, then at See-Also the
// related topics: a count, the entry offsets (32 bits each), the prompts.
constexpr uint16_t MENU_TARGET_BYTES = 4;
constexpr uint16_t MENU_SLOT_BYTES = 8;
constexpr uint16_t LINE_SLOT_BYTES = 6;
constexpr uint16_t LINE_SLOT_TARGET = 2;
constexpr uint16_t RELATED_TARGET_BYTES = 4;

// ---- what the engine's tables hold --------------------------------------------------------
constexpr uint16_t MAX_MENUS = 10;
constexpr uint16_t MENU_ITEMS = 8;
constexpr uint16_t MAX_LINES = 2000;
constexpr uint16_t RELATED_SLOTS = 20;
constexpr uint16_t MAX_LINE_BYTES = 2048;   // one stored line, terminator included
constexpr uint16_t MENU_TITLE_CHARS = 66;
constexpr uint16_t PROMPT_CHARS = 70;

}  // namespace helpdb
