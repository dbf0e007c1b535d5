#include "helpdb/search.h"

#include "console/format.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/entry.h"
#include "helpdb/navigate.h"
#include "helpdb/related.h"
#include "helpdb/viewstate.h"
#include "common/settings.h"
#include "common/viewerstate.h"
#include "pc/services.h"

namespace helpdb {

SearchState search = {{0}, 1, 1, -1, 0, {NO_OFFSET, -1, 0}, 0};
SearchWork searchWork;
uint16_t skipFrom = SKIP_DEFAULT;

namespace kb = keyboard;

namespace {

constexpr SearchWork& w = searchWork;   // the working areas, by a short name

constexpr uint16_t KEY_F3 = 0x3D00;
constexpr uint16_t MESSAGE_COL = 70;
constexpr uint16_t DIALOG_COL = 8, DIALOG_HEIGHT = 6, DIALOG_WIDTH = 64;
constexpr uint16_t SINGLE_LINE = 0x100;

bool isEnter(uint16_t k) { return k == kb::KEY_ENTER || k == kb::KEY_PAD_ENTER; }

void forgetFallback() { search.fallback = {NO_OFFSET, -1, 0}; }

void saveFallback(uint32_t entry, uint16_t line) {
    if (search.fallback.valid) return;
    search.fallback = {entry, int16_t(line), 1};
}

// The found line under the light bar (short entry) or the pointer (long entry).
void showFound(uint16_t line) {
    navigate(NAV_CENTRE, line);
    screen::saveBackdrop();
}

void useFallback() {
    FallbackMatch f = search.fallback;
    if (openEntry(f.entry) && view.viewMode == VIEW_SHORT_ENTRY) {
        view.listLine = uint16_t(f.line);
        view.listEntry = f.entry;
        recomputeMenuPosition();
    }
    showFound(uint16_t(f.line));
    forgetFallback();
}

// "Searching" and "Not Found" stand where the Line Counter does.
void message(const char* text) {
    uint8_t a = screen::active.attrBar;
    if (settings.blinkSetting == 1) a = uint8_t(a | 0x80);
    screen::setAttr(a);
    screen::setPos(MESSAGE_COL, uint16_t(screen::windowTop + view.listHeight + 4));
    screen::writeString(text);
}

void lineCounter() {
    screen::setAttr(screen::active.attrBar);
    screen::setPos(MESSAGE_COL, uint16_t(screen::windowTop + view.listHeight + 4));
    format::screenPrintf("%4d/%-4d", view.currentLine + 1, lineCount());
}

// The key that follows is carried out by the main loop as a command.
void notFound() {
    message("Not Found");
    kb::standardBeep();
    uint16_t key = kb::getKey();
    if (!kb::state.pendingHotKey) kb::stuffKey(key);
}

// Looks for the Search Text in the next len bytes of the stream (one stored line,
// terminator included), lowered; every byte is taken, so the stream ends up at the
// next line. Returns the match column, or -1.
int16_t matchInLine(uint16_t len, const uint8_t* pat, uint16_t m) {
    // The last m bytes in a ring: a line of any length is searched, however the
    // Text Buffer's pieces cut it.
    uint8_t ring[SEARCH_TEXT_LENGTH];
    uint16_t head = 0;   // where the next byte goes
    int16_t found = -1;
    Database::Stream& st = db.stream;
    for (uint16_t p = 0; p < len; ++p) {
        // The bytes held in the Text Buffer are taken without a call each: this
        // loop is where the walk spends its time.
        uint8_t b;
        if (st.pos < st.len) {
            b = uint8_t(textBuffer[st.pos++] ^ MASK);
        } else {
            int16_t c = streamByte();
            if (c < 0) break;
            b = uint8_t(c);
        }
        if (found >= 0) continue;
        if (b >= 'A' && b <= 'Z') b = uint8_t(b + 0x20);
        ring[head] = b;
        uint16_t last = head;
        head = uint16_t(head + 1 == m ? 0 : head + 1);
        if (p + 1 < m || b != pat[m - 1]) continue;
        // compare backwards from the byte before the last
        uint16_t k = 1, r = last;
        for (; k < m; ++k) {
            r = r ? uint16_t(r - 1) : uint16_t(m - 1);
            if (ring[r] != pat[m - 1 - k]) break;
        }
        if (k == m) found = int16_t(p + 1 - m);
    }
    return found;
}


// ---- the Text Buffer as a window on the file --------------------------------------

void dropWindow() { w.winLen = 0; }

void streamFrom(uint32_t from, uint32_t to) {
    dropWindow();
    streamOpen(from, to);
    w.posKnown = 1;
}

// dst[0, n) = src[0, n) for dst below src; LV.EXE moves four bytes a step.
inline void moveDown(uint8_t* dst, const uint8_t* src, uint16_t n) {
#ifdef LV_DOS
    uint16_t quads = uint16_t(n >> 2), rest = uint16_t(n & 3);
    asm volatile("push %%es\n\tpush %%ds\n\tpop %%es\n\tcld\n\trep movsl\n\tmov %%dx, %%cx\n\trep movsb\n\tpop %%es"
                 : "+D"(dst), "+S"(src), "+c"(quads)
                 : "d"(rest)
                 : "cc", "memory");
#else
    __builtin_memmove(dst, src, n);
#endif
}

// Bytes at offset held in the window, up to want; reads the file when fewer are
// there. Returns where they start in the Text Buffer and sets *got.
const uint8_t* windowAt(uint32_t offset, uint16_t want, uint16_t* got) {
    if (want > TEXT_BUFFER_SIZE) want = TEXT_BUFFER_SIZE;
    uint32_t end = w.winStart + w.winLen;
    if (offset >= w.winStart && offset < end && end - offset >= want) {
        *got = uint16_t(end - offset);
        return textBuffer + (offset - w.winStart);
    }
    // Keep what is already there from offset on, and read on behind it.
    uint16_t kept = 0;
    if (offset >= w.winStart && offset < end) {
        kept = uint16_t(end - offset);
        moveDown(textBuffer, textBuffer + (offset - w.winStart), kept);
    }
    uint32_t from = offset + kept;
    if (!w.posKnown || db.filePos != from) {
        seekTo(from);
        w.posKnown = 1;
    }
    uint16_t room = uint16_t(TEXT_BUFFER_SIZE - kept);
    uint16_t n = dos::read(db.file, textBuffer + kept, room);
    if (n > room) n = 0;
    db.filePos += n;
    w.winStart = offset;
    w.winLen = uint16_t(kept + n);
    *got = w.winLen;
    return textBuffer;
}

// Stored little-endian values, unmasked (both builds run on little-endian PCs).
static_assert(MASK == 0x1A, "word and dword unmask with 1A1Ah");
[[gnu::always_inline]] inline uint16_t word(const uint8_t* p) {
    uint16_t v;
    __builtin_memcpy(&v, p, 2);
    return uint16_t(v ^ 0x1A1Au);
}
[[gnu::always_inline]] inline uint32_t dword(const uint8_t* p) {
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v ^ 0x1A1A1A1Au;
}

void preparePattern() {
    // letters from the most to the least common in English text
    static const char common[] = "etaoinsrhldcumfpgwybvkxjqz";
    w.patLen = str::length(search.text);
    w.patNever = 0;
    w.patKey = 0;
    uint8_t best = 0;
    for (uint16_t k = 0; k < w.patLen; ++k) {
        uint8_t c = uint8_t(search.text[k]);
        if (c >= 'A' && c <= 'Z') w.patNever = 1;
        w.patLo[k] = uint8_t(c ^ MASK);
        w.patUp[k] = uint8_t((c >= 'a' && c <= 'z' ? c - 0x20 : c) ^ MASK);
        uint8_t rank = 1;
        while (rank <= 26 && uint8_t(common[rank - 1]) != c) ++rank;
        if (rank > best) {
            best = rank;
            w.patKey = k;
        }
    }
    if (w.patLen < skipFrom) return;
    __builtin_memset(w.skip, uint8_t(w.patLen), sizeof w.skip);
    for (uint16_t k = 0; k + 1 < w.patLen; ++k) w.skip[w.patLo[k]] = w.skip[w.patUp[k]] = uint8_t(w.patLen - 1 - k);
    w.skip[w.patLo[w.patLen - 1]] = w.skip[w.patUp[w.patLen - 1]] = 0;
    uint16_t k = uint16_t(w.patLen - 1);
    while (k && w.patLo[k - 1] != w.patLo[w.patLen - 1]) --k;
    w.skipAfter = uint8_t(w.patLen - k);
}

// Index of the first v in p[0, n), or n.
inline uint16_t scanFor(const uint8_t* p, uint16_t n, uint8_t v) {
#ifdef LV_DOS
    if (!n) return 0;
    const uint8_t* d = p;
    uint16_t c = n;
    asm volatile("push %%es\n\tpush %%ds\n\tpop %%es\n\tcld\n\trepne scasb\n\tpop %%es"
                 : "+D"(d), "+c"(c)
                 : "a"(v)
                 : "cc", "memory");
    // DI stops after the byte that matched, or after the last one
    return d[-1] == v ? uint16_t(d - 1 - p) : n;
#else
    const void* f = __builtin_memchr(p, v, n);
    return f ? uint16_t(static_cast<const uint8_t*>(f) - p) : n;
#endif
}

// On the host a pass of 16 bytes at a time outruns both.
#if !defined(LV_DOS) && defined(__SSE2__)
#define WIDE 1
#else
#define WIDE 0
#endif

// The scan of one stored text for the Search Text (its position: w.scan).
namespace scan {

constexpr SearchWork::Scan& sc = w.scan;

uint16_t next(uint8_t v, uint16_t from) {
    return uint16_t(from + scanFor(sc.s + w.patKey + from, uint16_t(sc.lim - from), v));
}

// s[0, len) stored bytes
bool start(const uint8_t* text, uint16_t len) {
    if (len < w.patLen || w.patNever) return false;
    sc.s = text;
    sc.lim = uint16_t(len - w.patLen + 1);
    if (w.patLen >= skipFrom || WIDE) return true;
    sc.nextLo = next(w.patLo[w.patKey], 0);
    sc.nextUp = w.patUp[w.patKey] == w.patLo[w.patKey] ? sc.lim : next(w.patUp[w.patKey], 0);
    return true;
}

#if WIDE
// 16 starts at a time whose first and last bytes match, either case; returns
// ~start of the first match, or where the bytes left are too few for a block.
uint16_t wideFind(uint16_t from) {
    typedef char v16 __attribute__((vector_size(16)));
    const uint16_t m1 = uint16_t(w.patLen - 1);
    v16 f0, f1, l0, l1;
    for (int j = 0; j < 16; ++j) {
        f0[j] = char(w.patLo[0]);
        f1[j] = char(w.patUp[0]);
        l0[j] = char(w.patLo[m1]);
        l1[j] = char(w.patUp[m1]);
    }
    uint16_t len = uint16_t(sc.lim + m1), i = from;
    for (; uint32_t(i) + 16 + m1 <= len; i = uint16_t(i + 16)) {
        v16 a, b;
        __builtin_memcpy(&a, sc.s + i, 16);
        __builtin_memcpy(&b, sc.s + i + m1, 16);
        v16 c = ((a == f0) | (a == f1)) & ((b == l0) | (b == l1));
        unsigned mask = unsigned(__builtin_ia32_pmovmskb128(c));
        for (; mask; mask &= mask - 1) {
            uint16_t q = uint16_t(i + __builtin_ctz(mask));
            uint16_t k = 1;
            while (k < m1 && (sc.s[q + k] == w.patLo[k] || sc.s[q + k] == w.patUp[k])) ++k;
            if (k >= m1) return uint16_t(~q);
        }
    }
    return i;
}
#endif

int16_t skipFind(uint16_t from) {
    if (from >= sc.lim) return -1;
    const uint16_t m1 = uint16_t(w.patLen - 1);
    const uint8_t* p = sc.s + from + m1;   // a candidate's last column
    const uint8_t* end = sc.s + sc.lim + m1;
    // three shifts a round while even three whole ones stay inside
    uint16_t reach = uint16_t(3u * w.patLen);
    const uint8_t* safe = uint16_t(end - sc.s) > reach ? end - reach : sc.s;
    for (;;) {
        while (p < safe) {
            p += w.skip[*p];
            p += w.skip[*p];
            p += w.skip[*p];
            if (!w.skip[*p]) break;
        }
        while (p < end && w.skip[*p]) p += w.skip[*p];
        if (p >= end) return -1;
        const uint8_t* q = p - m1;
        uint16_t k = 0;
        while (k < m1 && (q[k] == w.patLo[k] || q[k] == w.patUp[k])) ++k;
        if (k == m1) return int16_t(q - sc.s);
        p += w.skipAfter;
    }
}

// The first match that starts at from or later, or -1.
int16_t find(uint16_t from) {
    if (w.patLen >= skipFrom) return skipFind(from);
#if WIDE
    from = wideFind(from);
    if (int16_t(from) < 0) return int16_t(~from);   // lines fit the Text Buffer
    if (from >= sc.lim) return -1;
    sc.nextLo = next(w.patLo[w.patKey], from);
    sc.nextUp = w.patUp[w.patKey] == w.patLo[w.patKey] ? sc.lim : next(w.patUp[w.patKey], from);
#endif
    for (;;) {
        if (from >= sc.lim) return -1;
        if (sc.nextLo < from) sc.nextLo = next(w.patLo[w.patKey], from);
        if (sc.nextUp < from) sc.nextUp = w.patUp[w.patKey] == w.patLo[w.patKey] ? sc.lim : next(w.patUp[w.patKey], from);
        uint16_t i = sc.nextLo < sc.nextUp ? sc.nextLo : sc.nextUp;
        if (i >= sc.lim) return -1;
        uint16_t k = 0;
        while (k < w.patLen && (sc.s[i + k] == w.patLo[k] || sc.s[i + k] == w.patUp[k])) ++k;
        if (k == w.patLen) return int16_t(i);
        from = uint16_t(i + 1);
    }
}

}  // namespace scan

// The first column of the Search Text in the stored line s[0, len), or -1.
int16_t matchStored(const uint8_t* s, uint16_t len) {
    return scan::start(s, len) ? scan::find(0) : -1;
}

// The match column in the line [from, to) of the file, or -1: from the window
// when the line fits in the Text Buffer, else through a stream.
int16_t matchLine(uint32_t from, uint32_t to) {
    uint16_t len = uint16_t(to - from);
    if (to - from > TEXT_BUFFER_SIZE) {
        streamFrom(from, to);
        return matchInLine(len, reinterpret_cast<const uint8_t*>(search.text), w.patLen);
    }
    uint16_t got;
    const uint8_t* p = windowAt(from, len, &got);
    // A line the file ends inside has the bytes it has.
    return matchStored(p, got < len ? got : len);
}

// ---- the walk ----------------------------------------------------------------------

// The walk's position when it starts on an entry: it is a function of this pair
// alone, since it only follows what the file records. Parent links that form a
// cycle (or a list line that leads back up) would make it go round for ever;
// Brent's cycle test on these pairs notices the first repeated position. By then
// the walk has been once round the loop, so every short entry it can reach has
// been searched, and it stops there instead of a fixed limit on entries that a
// large database could legitimately exceed.
struct CycleGuard {
    uint32_t entry;
    uint16_t line;
    uint32_t power, steps;

    void start(uint32_t e, uint16_t l) {
        entry = e;
        line = l;
        power = 1;
        steps = 0;
    }
    // true when the walk is back at a position it had before
    bool repeats(uint32_t e, uint16_t l) {
        ++search.walkSteps;
        if (e == entry && l == line) return true;
        if (++steps == power) {
            entry = e;
            line = l;
            power <<= 1;
            steps = 0;
        }
        return false;
    }
};

// A key during the walk: Esc stops it, anything else is dropped. A look at the
// BIOS buffer's head and tail at every line sees a key typed at once; the BIOS
// and the mouse driver, slow to call, are asked at the first line and every
// 16th after it.
bool escPressed() {
    bool waiting = kb::keyInBuffer();
    if (!waiting && (w.pollCount++ & 15)) return false;
    uint16_t key = 0;
    if (kb::keyAvailable())
        key = kb::getKey();
    else if (kb::state.mouseInUse && kb::state.mouseStateBuffer)
        key = kb::mouseKey();
    return key == kb::KEY_ESC;
}

using Level = SearchWork::Level;
constexpr uint8_t DEPTH = WALK_DEPTH;
constexpr uint16_t TARGETS = WALK_TARGETS;

// The Type word of the record at offset: from the window when it holds it, else
// with a read of those two bytes alone, which keeps the window (a list whose
// lines lead to long entries costs a small read a line, not a Text Buffer). The
// last records found to be no list are remembered: the names of one page lead to
// it from lines near each other (acos, acosf, acosh, acoshf, acosl).
uint16_t typeAt(uint32_t offset) {
    if (offset >= w.winStart && offset - w.winStart + 2u <= w.winLen)
        return word(textBuffer + (offset - w.winStart));
    for (uint32_t k : w.notList)
        if (k == offset) return TYPE_LONG;
    if (!w.posKnown || db.filePos != offset) {
        seekTo(offset);
        w.posKnown = 1;
    }
    uint8_t b[2];
    uint16_t n = dos::read(db.file, b, 2);
    if (n > 2) n = 0;
    db.filePos += n;
    uint16_t type = n == 2 ? word(b) : uint16_t(0xFFFF);
    if (type != TYPE_SHORT) {
        w.notList[w.notListNext] = offset;
        w.notListNext = uint8_t((w.notListNext + 1) % WALK_NOT_LISTS);
    }
    return type;
}

// The short entry at offset read as readShortEntry reads it, from the window:
// one DOS read at most, with the Line Targets of its first lines into the level
// `into` while its slots are at hand. Anything else leaves the Current Record as
// it was.
bool readShort(uint32_t offset, Level& into) {
    if (typeAt(offset) != TYPE_SHORT) return false;
    uint16_t got;
    const uint8_t* p = windowAt(offset, RECORD_HEADER, &got);
    if (got >= RECORD_HEADER) {
        if (word(p + REC_TYPE) != TYPE_SHORT) return false;
        uint16_t count = word(p + REC_COUNT);
        if (count > MAX_LINES) count = MAX_LINES;
        uint16_t need = uint16_t(RECORD_HEADER + LINE_SLOT_BYTES * count);
        if (need <= TEXT_BUFFER_SIZE) {
            p = windowAt(offset, need, &got);
            if (got >= need) {
                Record& r = db.current;
                r.offset = offset;
                r.type = TYPE_SHORT;
                r.length = word(p + REC_LENGTH);
                r.count = count;
                r.seeAlso = word(p + REC_SEE_ALSO);
                r.parentLine = word(p + REC_PARENT_LINE);
                r.parentOffset = dword(p + REC_PARENT);
                r.parentMenu = word(p + REC_PARENT_MENU);
                r.parentItem = word(p + REC_PARENT_ITEM);
                r.previous = dword(p + REC_PREVIOUS);
                r.next = dword(p + REC_NEXT);
                const uint8_t* slot = p + RECORD_HEADER;
                uint16_t prev = 0;
                for (uint16_t i = 0; i < count; ++i, slot += LINE_SLOT_BYTES) {
                    uint16_t off = word(slot);
                    // as readShortEntry: line starts only move forward, inside the record
                    if (off > r.length) off = r.length;
                    if (off < prev) off = prev;
                    db.lineTable[i] = prev = off;
                }
                db.lineTable[count] = r.length;
                uint16_t held = count < TARGETS ? count : TARGETS;
                slot = p + RECORD_HEADER + LINE_SLOT_TARGET;
                uint32_t all = NO_OFFSET;
                for (uint16_t i = 0; i < held; ++i, slot += LINE_SLOT_BYTES) all &= into.target[i] = dword(slot);
                into.none = all == NO_OFFSET;
                into.offset = offset;
                into.first = 0;
                into.held = held;
                db.previous.offset = 0;
                db.previous.offered = 0;
                view.viewMode = VIEW_SHORT_ENTRY;
                return true;
            }
        }
    }
    // The end of the file or a list too long for the Text Buffer: read it in pieces.
    dropWindow();
    into.held = 0;
    uint32_t here = db.current.offset;
    if (readRecordType(offset) != TYPE_SHORT) {
        db.current.offset = here;
        return false;
    }
    readShortEntry();
    view.viewMode = VIEW_SHORT_ENTRY;
    return true;
}

uint8_t walkAllShortEntries() {
    uint8_t slots = db.menuCount;
    uint8_t s0 = slots == 0 ? 1 : view.menuSlot;
    // The Menu Position of a list below a list may name slot 0 or none at all:
    // the walk then starts at the first menu, so that it comes round again.
    if (s0 < 1 || (slots && s0 > slots)) s0 = 1;
    uint8_t s = s0;
    do {
        const MenuSlot& m = db.menus[s];
        int16_t last = m.lastItem;
        if (last < 0 && m.itemEntry[0] == FIRST_RECORD) last = 0;
        for (int16_t k = 0; k <= last; ++k) {
            uint32_t e = db.menus[s].itemEntry[k];
            if (e == NO_OFFSET || !readShort(e, w.levels[0])) continue;
            if (searchEntry()) return WALK_FOUND;
            uint8_t r = searchDescendants();
            if (r != WALK_NOT_FOUND) return r;
        }
        s = uint8_t(s + 1);
        if (s > slots) s = 1;
    } while (s != s0);
    return WALK_NOT_FOUND;
}

void searchAllShortEntries() {
    message("Searching");
    search.lastFoundLine = -1;
    search.findNextMode = 0;
    uint32_t before = db.current.offset;
    uint8_t slot = view.menuSlot, item = view.menuItem, mode = view.viewMode;
    // The walk's short entries clear the Previous Entry link; a long entry shown
    // again after a failed walk keeps its "PREVIOUS ENTRY" offer.
    PreviousEntryLink previous = db.previous;
    uint8_t hadRelated = db.related.hasRelated;
    if (mode == VIEW_LONG_ENTRY) db.related.hasRelated = 0;

    uint8_t r = walkAllShortEntries();
    if (r == WALK_FOUND) return;
    if (search.fallback.valid) {
        useFallback();
        return;
    }
    notFound();
    db.previous = previous;
    if (!openEntry(before)) {
        db.related.hasRelated = hadRelated;
        view.viewMode = mode;
    }
    view.menuSlot = slot;
    view.menuItem = item;
    forgetFallback();
    search.matchCount = 1;
    lineCounter();
}

void searchEntryShown() {
    message("Searching");
    if (searchEntry()) {
        forgetFallback();
        search.matchCount = 1;
    } else if (search.fallback.valid) {
        useFallback();
        search.matchCount = 1;
    } else {
        notFound();
        search.lastFoundLine = -1;
        search.matchCount = 1;
        search.wantedMatch = 0;   // the next Find Next starts again at the first match
        lineCounter();
    }
}

bool searchAllowed() {
    const ViewerState& v = viewerState;
    return !v.optionsOpen && !v.fileListOpen && !markingActive() &&
           !(view.viewMode == VIEW_LONG_ENTRY && relatedMenu.open);
}

}  // namespace

void startFromKey(bool isNew) {
    if (!searchAllowed()) return;
    viewerState.lookupPlacement = 0;
    viewerEvents.closePullDownIfOpen();
    viewerState.searchBoxOpen = 1;
    runSearch(isNew);
}

void useSkipTable(bool on) { skipFrom = on ? SKIP_ALWAYS : SKIP_NEVER; }

LV_STARTUP_ONLY void resetSearch() {
    search = {};
    search.wantedMatch = 1;
    search.matchCount = 1;
    search.lastFoundLine = -1;
    forgetFallback();
}

// ---- Search Entry ------------------------------------------------------------------------

bool searchEntry() {
    if (!w.patReady) preparePattern();
    if (w.patLen == 0) return false;
    const Record& r = db.current;
    bool isLong = r.type == TYPE_LONG;
    uint32_t body = r.offset + RECORD_HEADER;
    int16_t result = -1;
    bool farSeen = false;   // a candidate that does not begin the line

    // A line with a match at column c; true when nothing later changes anything.
    auto take = [&](uint16_t line, int16_t c) {
        if (search.matchCount != search.wantedMatch) {
            ++search.matchCount;
            return false;
        }
        if (isLong) {
            result = int16_t(line);
            view.flashLine = 1;
            return true;
        }
        if (search.findNextMode) {
            if (int16_t(line) <= search.lastFoundLine) return false;
            result = int16_t(line);
            search.lastFoundLine = result;
            return true;
        }
        if (c <= 1) {
            if (result < 0) {
                result = int16_t(line);
                search.lastFoundLine = result;
            }
        } else if (!farSeen) {
            farSeen = true;
            search.lastFoundLine = int16_t(line);
            saveFallback(r.offset, line);
        }
        return result >= 0 && farSeen;
    };

    // The lines that lie whole in the window are searched with one scan over
    // them, each match mapped to its line (a match across the end of a line is
    // none); then the window moves on to the first line not yet searched.
    const uint16_t* lt = db.lineTable;
    for (uint16_t line = 0; line < r.count;) {
        uint16_t first = lt[line], len = uint16_t(lt[line + 1] - first);
        uint16_t got = 0;
        const uint8_t* text = len <= TEXT_BUFFER_SIZE ? windowAt(body + first, len, &got) : nullptr;
        if (!text || got < len) {
            // longer than the Text Buffer, or cut by the end of the file
            int16_t c = matchLine(body + first, body + lt[line + 1]);
            if (c >= 0 && take(line, c)) break;
            ++line;
            continue;
        }
        uint16_t last = uint16_t(line + 1);   // lines [line, last) are whole here
        while (last < r.count && uint16_t(lt[last + 1] - first) <= got) ++last;
        bool done = false;
        if (scan::start(text, uint16_t(lt[last] - first))) {
            uint16_t l = line;
            for (int16_t q = scan::find(0); q >= 0;) {
                while (uint16_t(lt[l + 1] - first) <= uint16_t(q)) ++l;
                uint16_t end = uint16_t(lt[l + 1] - first);
                if (uint16_t(q) + w.patLen > end) {
                    q = scan::find(uint16_t(q + 1));
                    continue;
                }
                if ((done = take(l, int16_t(uint16_t(q) - uint16_t(lt[l] - first))))) break;
                q = scan::find(end);   // the first match of a line is the one that counts
            }
        }
        if (done) break;
        line = last;
    }
    if (result < 0) return false;
    if (!isLong) {
        view.listLine = uint16_t(result);
        view.listEntry = r.offset;
        recomputeMenuPosition();
    }
    forgetFallback();
    showFound(uint16_t(result));
    return true;
}

// ---- Search Descendants ------------------------------------------------------------------

namespace {

// The targets readShort held stay when they belong to this record.
void enterLevel(Level& v) {
    const Record& r = db.current;
    if (v.offset != r.offset) v.held = 0;
    v.offset = r.offset;
    v.parentOffset = r.parentOffset;
    v.count = r.count;
    v.parentLine = r.parentLine;
}

// The targets from line on; a slot the file does not hold has none.
void holdTargets(Level& v, uint16_t line) {
    uint16_t want = uint16_t(v.count - line);
    if (want > TARGETS) want = TARGETS;
    uint16_t got;
    const uint8_t* p = windowAt(v.offset + RECORD_HEADER + uint32_t(LINE_SLOT_BYTES) * line,
                                uint16_t(LINE_SLOT_BYTES * want), &got);
    uint32_t all = NO_OFFSET;
    for (uint16_t i = 0; i < want; ++i, p += LINE_SLOT_BYTES)
        all &= v.target[i] = LINE_SLOT_BYTES * (i + 1u) <= got ? dword(p + LINE_SLOT_TARGET) : NO_OFFSET;
    v.none = all == NO_OFFSET;
    v.first = line;
    v.held = want;
}

}  // namespace

uint8_t searchDescendants() {
    CycleGuard guard;
    guard.start(db.current.offset, 0);
    uint8_t top = 0, below = 0;   // the current level, and how many parents lie under it
    Level* v = &w.levels[0];
    enterLevel(*v);
    uint16_t line = 0;
    for (;;) {
        for (; line < v->count; ++line) {
            if (uint16_t(line - v->first) >= v->held) holdTargets(*v, line);
            if (v->none) {
                // the same looks for Esc as line by line: at every 16th line
                uint16_t end = uint16_t(v->first + v->held);
                for (uint16_t l = uint16_t((line + 15u) & ~15u); l < end; l = uint16_t(l + 16))
                    if (escPressed()) return WALK_ABORTED;
                line = uint16_t(end - 1);
                continue;
            }
            uint32_t target = v->target[line - v->first];
            // Lines that lead nowhere pass in microseconds: a look at every 16th
            // of them is enough to see Esc at once.
            if ((target != NO_OFFSET || !(line & 15)) && escPressed()) return WALK_ABORTED;
            if (target == NO_OFFSET || !readShort(target, w.levels[(top + 1) % DEPTH])) continue;
            if (searchEntry()) return WALK_FOUND;
            top = uint8_t((top + 1) % DEPTH);   // the oldest parent makes room
            if (below < DEPTH - 1) ++below;
            v = &w.levels[top];
            enterLevel(*v);
            line = 0xFFFF;   // descend: line 0 of the target after the increment
            if (guard.repeats(db.current.offset, 0)) return WALK_NOT_FOUND;
        }
        uint32_t parent = v->parentOffset;
        if (parent == NO_OFFSET) return WALK_NOT_FOUND;
        line = uint16_t(v->parentLine + 1);
        uint8_t under = uint8_t((top + DEPTH - 1) % DEPTH);
        if (below && w.levels[under].offset == parent) {
            top = under;
            --below;
            v = &w.levels[top];
        } else {
            // A parent that is no list ends the climb, as the top of the file does.
            if (!readShort(parent, *v)) return WALK_NOT_FOUND;
            below = 0;
            enterLevel(*v);
        }
        if (guard.repeats(parent, line)) return WALK_NOT_FOUND;
    }
}

// ---- Search Dialog -----------------------------------------------------------------------

uint16_t searchDialog() {
    const screen::Attributes& a = screen::active;
    uint16_t top = uint16_t(screen::windowTop + 3);
    screen::openWindow(top, DIALOG_HEIGHT, DIALOG_COL, DIALOG_WIDTH, SINGLE_LINE, a.attrMenu, 1);
    struct Text {
        uint8_t col, row;
        const char* text;
    };
    static const Text texts[] = {
        {33, 0, " Text Search "},
        {10, 1, "Enter text to find:   Press <ESC> to Abandon Search."},
        {17, 3, "<Enter>: Search Current Entry, Long or Short."},
        {20, 4, "<F2>: Search All Short Entries in File."},
    };
    for (const Text& t : texts) {
        screen::setAttr(a.attrMenu);
        screen::setPos(t.col, uint16_t(top + t.row));
        screen::writeString(t.text);
    }

    int16_t cursor = 0;
    screen::setPos(10, uint16_t(top + 2));
    screen::setAttr(a.attrBar);
    uint16_t key = kb::editField(search.text, SEARCH_TEXT_LENGTH, &cursor, kb::firstKeyFilter);
    if (key == kb::KEY_ESC || isEnter(key) || key == kb::KEY_F2) {
        screen::hideCursor();
        return key;
    }
    cursor = key == kb::KEY_PGUP ? 1 : key == kb::KEY_PGDN ? int16_t(SEARCH_TEXT_LENGTH) : 0;
    do {
        screen::setPos(10, uint16_t(top + 2));
        screen::setAttr(a.attrBar);
        key = kb::editField(search.text, SEARCH_TEXT_LENGTH, &cursor, kb::getFieldKey);
    } while (key != kb::KEY_ESC && !isEnter(key) && key != kb::KEY_F2 && key != KEY_F3);
    str::lower(search.text);
    screen::hideCursor();
    return key;
}

// ---- Run Search --------------------------------------------------------------------------

void runSearch(bool isNew) {
    screen::saveBackdrop();
    uint16_t key;
    if (isNew) {
        key = searchDialog();
        search.wantedMatch = 1;
        search.lastFoundLine = -1;
        search.findNextMode = 0;
    } else if (!search.text[0]) {
        key = kb::KEY_ESC;
    } else {
        key = kb::KEY_ENTER;
        ++search.wantedMatch;
        search.findNextMode = 1;
    }
    if (viewerState.lookupPlacement) {
        key = view.viewMode == VIEW_SHORT_ENTRY ? kb::KEY_F2 : kb::KEY_ESC;
        search.wantedMatch = 1;
        search.findNextMode = 0;
    }
    viewerState.searchBoxOpen = 0;
    screen::restoreBackdrop();
    if (!search.text[0]) key = kb::KEY_ESC;
    search.walkSteps = 0;
    dropWindow();   // the Text Buffer served others since the last search
    w.posKnown = 0;
    w.pollCount = 0;
    for (Level& v : w.levels) v.held = 0;
    for (uint32_t& k : w.notList) k = NO_OFFSET;

    preparePattern();
    w.patReady = 1;
    if (isEnter(key)) {
        searchEntryShown();
    } else if (key == kb::KEY_F2 && (isNew || viewerState.lookupPlacement)) {
        searchAllShortEntries();
    }
    w.patReady = 0;
}

}  // namespace helpdb

namespace helpdb {

// The Auto-Lookup Word looked up at the loop start.
void lookUpWord() {
    if (search.text[0] && view.viewMode == VIEW_SHORT_ENTRY) runSearch(false);
}

}  // namespace helpdb
