// The binary layout: writing a model, reading any file back into one, and
// comparing two models.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbformat.h"

namespace lvdb {
namespace {


// Turns a Database model into the bytes of a help database and back, and compares two models.
// Writing takes two passes: the first sizes the records and gives each entry its offset, the
// second builds them again with those offsets, masks them and appends them in the same order,
// menus first. Reading follows offsets through a work queue, keeps the entries with their stored
// offsets, and turns these into references once all entries are known and sorted. The file header
// is stored plain; records are masked from their first byte on.
std::string hex(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// Collects plain little-endian bytes; masking comes later, in appendRecord(). u16() keeps the low
// 16 bits, so 0x1234 becomes 34 12 and anything above 0xFFFF loses its upper part.
struct Out {
    std::string bytes;
    void u16(uint32_t v) { bytes += char(v & 0xFF); bytes += char((v >> 8) & 0xFF); }
    void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    void str0(const std::string& s) { bytes += s; bytes += '\0'; }
};

// `none` is the caller's because the format has two ways to say it: NO_OFFSET for targets and
// parents, 0 for previous and next. An entry's offset is final only after the sizing pass of
// writeDatabase(); before that the value is of no use, but its size is right.
uint32_t refValue(const Database& db, const Ref& r, uint32_t none) {
    switch (r.kind) {
    case Ref::None: return none;
    case Ref::Entry: return db.entries[r.entry].offset;
    case Ref::Raw: return r.raw;
    }
    return none;
}

// A record's body (everything after the common header) and its Count.
struct Body {
    // `count` is items plus one for a menu and the number of lines for an entry. `seeAlso` counts
    // from the start of the body, not of the record or the file.
    uint16_t type, count, seeAlso = 0;
    std::string bytes;
};

// Body layout: one target per item, k slots, the title, then the prompts, each text with its NUL.
// readMenu() expects the title right behind the tables, so the order is part of the format.
Body menuBody(const Database& db, const Menu& m) {
    const size_t k = m.items.size() + 1;
    Body b{helpdb::TYPE_MENU, static_cast<uint16_t>(k), 0, {}};
    Out o;
    for (const Item& it : m.items) o.u32(refValue(db, it.target, helpdb::NO_OFFSET));
    // Offset of the first prompt within the body. The title "Menu" adds 5 bytes to the tables, its
    // NUL included.
    size_t text = helpdb::MENU_TARGET_BYTES * (k - 1) + helpdb::MENU_SLOT_BYTES * k + m.title.size() + 1;
    for (size_t i = 0; i < k; ++i) {
        // There is one slot more than there are prompts, and the last one holds 0. An offset too
        // big for 16 bits is cut here, but writeDatabase() rejects a body of that size before it
        // builds the file.
        o.u16(i + 1 < k ? text : 0);
        o.bytes.append(helpdb::MENU_SLOT_BYTES - 2, '\0');
        if (i + 1 < k) text += m.items[i].prompt.size() + 1;
    }
    o.str0(m.title);
    for (const Item& it : m.items) o.str0(it.prompt);
    b.bytes = o.bytes;
    return b;
}

// A short entry has a table of slots, text offset and target, followed by the texts. A long entry
// has its texts one after another without a table, then the related topics if there are any.
Body entryBody(const Database& db, const Entry& e) {
    Body b{e.isLong ? helpdb::TYPE_LONG : helpdb::TYPE_SHORT, static_cast<uint16_t>(e.lines.size()), 0, {}};
    Out o;
    if (!e.isLong) {
        // Text starts behind the whole slot table. At 6 bytes a slot, the lines "ab" and "c" get
        // the offsets 12 and 15, and the body is 17 bytes long.
        size_t text = helpdb::LINE_SLOT_BYTES * e.lines.size();
        for (const Line& l : e.lines) {
            o.u16(text);
            o.u32(refValue(db, l.target, helpdb::NO_OFFSET));
            text += l.text.size() + 1;
        }
        for (const Line& l : e.lines) o.str0(l.text);
    } else {
        for (const Line& l : e.lines) o.str0(l.text);
        if (!e.related.empty()) {
            // See-Also Offset 0 means no related topics: an entry without
            // lines keeps one unused byte before its block.
            if (o.bytes.empty()) o.bytes += '\0';
            // Where the text ends and the related block begins: 5 for the lines "ab" and "c". The
            // block is a count, all the targets, then all the prompts.
            b.seeAlso = static_cast<uint16_t>(o.bytes.size());
            o.u16(e.related.size());
            for (const Related& r : e.related) o.u32(refValue(db, r.target, helpdb::NO_OFFSET));
            for (const Related& r : e.related) o.str0(r.prompt);
        }
    }
    b.bytes = o.bytes;
    return b;
}

// Appends one record, header and body. `l` is null for a menu, whose link fields are all zero.
// `db` must already have its final entry offsets, since the links are written as offsets.
void appendRecord(std::string& file, const Body& b, const Links* l, const Database& db) {
    Out o;
    o.u16(b.type);
    // The length is that of the body alone; whoever steps from record to record has to add
    // RECORD_HEADER.
    o.u16(b.bytes.size());
    o.u16(b.count);
    if (!l) {
        o.bytes.append(helpdb::RECORD_HEADER - helpdb::REC_SEE_ALSO, '\0');
    } else {
        // The order and widths of these writes must match the REC_ offsets that the reader uses.
        // With the three fields above they come to 26 bytes, and the sizing pass advances by
        // RECORD_HEADER, so a change to one needs the other.
        o.u16(b.seeAlso);
        o.u16(l->parentLine);
        o.u32(refValue(db, l->parent, helpdb::NO_OFFSET));
        o.u16(static_cast<uint16_t>(l->parentMenu));
        o.u16(static_cast<uint16_t>(l->parentItem));
        o.u32(refValue(db, l->previous, 0));
        o.u32(refValue(db, l->next, 0));
    }
    o.bytes += b.bytes;
    // The mask covers the header as well as the body. As it is an exclusive-or, the reader's m8()
    // undoes it with the same operation.
    for (char& c : o.bytes) c = static_cast<char>(c ^ helpdb::MASK);
    file += o.bytes;
}

}  // namespace

// Changes the model it is given: entries get their offsets, and some raw references are replaced.
// Throws Error for a model without records or with a record that is too long.
std::vector<uint8_t> writeDatabase(Database& db, const std::string& fileName) {
    // The engine opens a file only when a record follows the header.
    if (db.menus.empty() && db.entries.empty())
        throw Error(fileName + ": no menu and no entry: a help database needs at least one record, "
                    "and the viewer refuses a file without any");
    // Oversized records are collected and thrown together, so that one run names all of them.
    std::vector<std::string> errors;
    auto where = [&](int line) { return fileName + ":" + std::to_string(line) + ": "; };
    // Bodies do not depend on offsets in size, so one pass finds every offset.
    uint32_t pos = helpdb::HEADER_SIZE;
    for (const Menu& m : db.menus) {
        // Built only for its size. Targets to entries further on have no final offset yet, but
        // each takes four bytes whatever its value.
        size_t len = menuBody(db, m).bytes.size();
        if (len > 0xFFFF) errors.push_back(where(m.srcLine) + "menu record is " + std::to_string(len) + " bytes; at most 65535 fit");
        pos += helpdb::RECORD_HEADER + static_cast<uint32_t>(len);
    }
    for (Entry& e : db.entries) {
        // refValue() hands this out in the second pass, which must therefore append the records in
        // the same order as these two loops.
        e.offset = pos;
        size_t len = entryBody(db, e).bytes.size();
        if (len > 0xFFFF)
            errors.push_back(where(e.srcLine) + "entry '" + e.name + "' takes " + std::to_string(len) +
                             " bytes; a record holds at most 65535");
        pos += helpdb::RECORD_HEADER + static_cast<uint32_t>(len);
    }
    // Must come before anything is written: the length field has 16 bits, and a longer body would
    // be stored with a wrong length.
    if (!errors.empty()) throw Error(errors);

    // A raw offset names no entry. One that falls among this file's records
    // could land on or inside one, so it is replaced: a target by none, a
    // parent by an offset inside the header, which is never an entry either.
    const uint32_t end = pos;
    // The range is half open: a raw offset equal to HEADER_SIZE is replaced, one equal to `end` is
    // kept. A parent becomes 1 rather than none because the two differ in the viewer: Back does
    // nothing with the first and ends the run with the second.
    auto clear = [&](Ref& r, bool parent) {
        if (r.kind == Ref::Raw && r.raw >= helpdb::HEADER_SIZE && r.raw < end) r = parent ? Ref::at(1) : Ref::none();
    };
    for (Menu& m : db.menus)
        for (Item& it : m.items) clear(it.target, false);
    for (Entry& e : db.entries) {
        for (Line& l : e.lines) clear(l.target, false);
        for (Related& r : e.related) clear(r.target, false);
        // Overrides are optional, and one that is not set stays unset.
        if (e.overrides.parent) clear(*e.overrides.parent, true);
        if (e.overrides.previous) clear(*e.overrides.previous, false);
        if (e.overrides.next) clear(*e.overrides.next, false);
    }

    // Worked out after the clearing above, so that the links come from the cleaned overrides. The
    // result has one element per entry, in the order of db.entries.
    std::vector<Links> links = computeLinks(db);
    std::string file(helpdb::HEADER_SIZE, '\0');
    file[helpdb::HDR_MAGIC] = db.lvLayout ? 'L' : 'N';
    file[helpdb::HDR_MAGIC + 1] = db.lvLayout ? 'V' : 'G';
    // A model may carry a menu count that differs from the number of its menus, as one read from
    // such a file does; that count is written back as it was.
    uint16_t menuCount = db.menuCount.value_or(static_cast<uint16_t>(db.menus.size()));
    file[helpdb::HDR_MENU_COUNT] = static_cast<char>(menuCount & 0xFF);
    file[helpdb::HDR_MENU_COUNT + 1] = static_cast<char>(menuCount >> 8);
    // The header was filled with NULs, so a short title is padded already. A title of TITLE_SIZE
    // bytes or more fills the field and has no terminator.
    std::copy(db.title.begin(), db.title.begin() + std::min<size_t>(db.title.size(), helpdb::TITLE_SIZE),
              file.begin() + helpdb::HDR_TITLE);
    // Credit lines beyond CREDIT_LINES are dropped, and long ones are cut to the field.
    for (size_t i = 0; i < db.credits.size() && i < helpdb::CREDIT_LINES; ++i) {
        const std::string& c = db.credits[i];
        std::copy(c.begin(), c.begin() + std::min<size_t>(c.size(), helpdb::CREDIT_SIZE),
                  file.begin() + helpdb::HDR_CREDITS + i * helpdb::CREDIT_SIZE);
    }
    // The bodies are built a second time because only now does refValue() return the final
    // offsets.
    for (const Menu& m : db.menus) appendRecord(file, menuBody(db, m), nullptr, db);
    for (size_t e = 0; e < db.entries.size(); ++e) appendRecord(file, entryBody(db, db.entries[e]), &links[e], db);
    return std::vector<uint8_t>(file.begin(), file.end());
}

// ---------------------------------------------------------------------------
// Reading. Every access is bounds-checked; every offset found is visited once;
// the work is capped so that no file can keep the reader busy for long.

namespace {

// 67,108,864 bytes. The limit also keeps sums of an offset in the file, a header and a 16-bit
// length well within 32 bits.
constexpr size_t kMaxFile = 64u << 20;

// An entry as stored, with file offsets where Entry has references. They can't be turned into
// references at once, because an entry's index is known only after all entries are read and
// sorted.
struct RawEntry {
    uint32_t offset;
    bool isLong;
    std::vector<std::pair<std::string, uint32_t>> lines;    // text, target
    std::vector<std::pair<std::string, uint32_t>> related;  // prompt, target
    uint16_t parentLine;
    uint32_t parent, previous, next;
    int16_t parentMenu, parentItem;
};

// Reads one file, once: run() adds to the queue, the set and the entry list and does not clear
// them. It refers to the caller's bytes, which must live as long as the Reader.
class Reader {
public:
    Reader(const std::vector<uint8_t>& b, const std::string& file, std::vector<std::string>* warnings)
        : b_(b), file_(file), warnings_(warnings) {}

    Database run() {
        if (b_.size() > kMaxFile) fail("file is larger than 64 MiB; not a help database");
        // The two bytes beyond the header are the first record's type, which is read below without
        // another check.
        if (b_.size() < helpdb::HEADER_SIZE + 2)
            fail("truncated header: " + std::to_string(b_.size()) + " bytes, a help database has at least " +
                 std::to_string(helpdb::HEADER_SIZE + 2));
        Database db;
        if ((b_[0] == 'N' && b_[1] == 'G') || (b_[0] == 'L' && b_[1] == 'V')) {
            db.lvLayout = b_[0] == 'L';
        } else {
            fail("not a help database: the file starts with " + hex(b_[0]) + " " + hex(b_[1]) +
                 ", not \"NG\" or \"LV\"");
        }
        uint16_t menuCount = static_cast<uint16_t>(b_[helpdb::HDR_MENU_COUNT] | (b_[helpdb::HDR_MENU_COUNT + 1] << 8));
        db.title = fixedField(helpdb::HDR_TITLE, helpdb::TITLE_SIZE);
        // The viewer shows the title up to its first NUL and never reads on.
        if (size_t nul = db.title.find('\0'); nul != std::string::npos) {
            warn("the title ends at its NUL at byte " + std::to_string(nul) + "; the bytes after it are dropped");
            db.title.resize(nul);
        }
        for (size_t i = 0; i < helpdb::CREDIT_LINES; ++i) db.credits.push_back(fixedField(helpdb::HDR_CREDITS + i * helpdb::CREDIT_SIZE, helpdb::CREDIT_SIZE));
        while (!db.credits.empty() && db.credits.back().empty()) db.credits.pop_back();
        // Records are masked, so this goes through u16(), while the header fields above are read
        // straight from the bytes.
        uint16_t firstType = u16(helpdb::HEADER_SIZE);
        if (firstType > 2) fail("record at 0x17A: type " + std::to_string(firstType) + " is not 0, 1 or 2");

        // The menus: the run of menu records at the start.
        uint32_t pos = helpdb::HEADER_SIZE;
        // Runs parallel to db.menus: itemTargets[m][i] is the stored offset of item i of menu m,
        // kept until references can be made.
        std::vector<std::vector<uint32_t>> itemTargets;
        // The first record that is not a menu ends the run. Menus further on are stepped over by
        // the walk below and do not get into the model.
        while (pos + 2 <= b_.size() && u16(pos) == 2) {
            uint32_t len = checkRecord(pos);
            db.menus.push_back(readMenu(pos, len, itemTargets));
            pos += helpdb::RECORD_HEADER + len;
        }
        if (db.menus.size() > helpdb::MAX_MENUS) warn(std::to_string(db.menus.size()) + " menus; the engine shows 10");
        // Set only when the file disagrees with itself, so an ordinary file yields a model without
        // an override.
        if (menuCount != db.menus.size()) db.menuCount = menuCount;

        // Entries: everything the menus and entries lead to, and the records
        // that follow one another after the menus.
        if (db.menus.empty()) want(helpdb::HEADER_SIZE);  // the first record is the start entry
        for (auto& targets : itemTargets)
            for (uint32_t t : targets) want(t);
        uint32_t walk = pos;
        // Finds whole records that nothing needs to lead to. Unlike checkRecord(), it stops
        // quietly at the first one that does not fit, because loose bytes at the end are no reason
        // to refuse the file.
        while (walk + helpdb::RECORD_HEADER <= b_.size()) {
            uint16_t type = u16(walk + helpdb::REC_TYPE);
            uint32_t len = u16(walk + helpdb::REC_LENGTH);
            if (type > 2 || walk + helpdb::RECORD_HEADER + len > b_.size()) break;
            if (type != 2) want(walk);
            walk += helpdb::RECORD_HEADER + len;
        }
        if (walk < b_.size() && warnings_)
            warn(std::to_string(b_.size() - walk) + " bytes from " + hex(walk) +
                 " follow the last record in sequence; records there are read only when something leads to them");
        // readEntry() adds the offsets it finds to the queue. Each offset is let in once, so the
        // loop ends even when entries lead to each other, and a long chain of links does not
        // deepen the stack.
        while (!queue_.empty()) {
            uint32_t off = queue_.front();
            queue_.pop_front();
            readEntry(off);
        }

        // The queue yields entries in the order they were found. Sorting restores file order,
        // which is also the order writeDatabase() lays them out in, and has to come before the
        // index is built.
        std::sort(raw_.begin(), raw_.end(), [](const RawEntry& a, const RawEntry& b) { return a.offset < b.offset; });
        std::map<uint32_t, size_t> index;
        for (size_t i = 0; i < raw_.size(); ++i) index[raw_[i].offset] = i;
        // An offset that names no entry is read as lvc stores it, so that lvdump's
        // source compiles to what it shows: among the records (where the new file
        // could have an entry) a target becomes none and a parent a header offset,
        // which never is an entry either.
        auto ref = [&](uint32_t v, bool signedNone, bool parent = false) {
            // Previous and next count as absent when zero or negative as a signed number, so both
            // 0 and 0xFFFFFFFF are none. For a target or a parent only NO_OFFSET is.
            if (signedNone ? static_cast<int32_t>(v) <= 0 : v == helpdb::NO_OFFSET) return Ref::none();
            auto it = index.find(v);
            if (it != index.end()) return Ref::to(it->second);
            // Offsets in the header or past the end of the file are kept as they are, since they
            // can't be taken for one of its records.
            if (v < helpdb::HEADER_SIZE || v >= b_.size()) return Ref::at(v);
            return parent ? Ref::at(1) : Ref::none();
        };
        for (size_t m = 0; m < db.menus.size(); ++m)
            for (size_t i = 0; i < db.menus[m].items.size(); ++i) db.menus[m].items[i].target = ref(itemTargets[m][i], false);
        for (const RawEntry& r : raw_) {
            Entry e;
            e.isLong = r.isLong;
            e.offset = r.offset;
            // Lines of a long entry have no targets in the file; the NO_OFFSET in their pairs is
            // only a filler.
            for (auto& [text, target] : r.lines) e.lines.push_back({text, r.isLong ? Ref::none() : ref(target, false), 0});
            for (auto& [prompt, target] : r.related) e.related.push_back({prompt, ref(target, false), 0});
            // All six links are set as overrides, so the model carries what the file says even
            // where it is unusual.
            e.overrides.parent = ref(r.parent, false, true);
            e.overrides.parentLine = r.parentLine;
            e.overrides.parentMenu = r.parentMenu;
            e.overrides.parentItem = r.parentItem;
            e.overrides.previous = ref(r.previous, true);
            e.overrides.next = ref(r.next, true);
            db.entries.push_back(e);
        }
        // Has to come last: it follows the finished references and uses the sorted order to decide
        // which text names an entry first.
        nameEntries(db);
        return db;
    }

private:
    [[noreturn]] void fail(const std::string& msg) { throw Error(file_ + ": " + msg); }
    // Callers that want no warnings pass null, and the messages are dropped.
    void warn(const std::string& msg) {
        if (warnings_) warnings_->push_back(file_ + ": warning: " + msg);
    }

    // No bounds check here or in u16() and u32(): the caller must have made sure that all the
    // bytes read lie inside the file.
    uint8_t m8(uint32_t off) const { return b_[off] ^ helpdb::MASK; }
    uint16_t u16(uint32_t off) const { return static_cast<uint16_t>(m8(off) | (m8(off + 1) << 8)); }
    uint32_t u32(uint32_t off) const { return u16(off) | (static_cast<uint32_t>(u16(off + 2)) << 16); }

    // For header fields, which are not masked. Trailing NULs are padding and go; a NUL in the
    // middle stays for the caller to deal with.
    std::string fixedField(size_t off, size_t len) const {
        std::string s(b_.begin() + off, b_.begin() + off + len);
        while (!s.empty() && s.back() == '\0') s.pop_back();
        return s;
    }

    // Checks that the record at pos lies inside the file; returns its Length.
    uint32_t checkRecord(uint32_t pos) {
        // Added in 64 bits so that the sum can't wrap round and pass the test.
        if (static_cast<uint64_t>(pos) + helpdb::RECORD_HEADER > b_.size())
            fail("record at " + hex(pos) + ": header runs past the end of the file");
        uint32_t len = u16(pos + helpdb::REC_LENGTH);
        if (static_cast<uint64_t>(pos) + helpdb::RECORD_HEADER + len > b_.size())
            fail("record at " + hex(pos) + ": length runs past the end of the file");
        // Offsets may point into the middle of other records, so the same bytes can be read many
        // times under different offsets. This adds up the bytes of all records checked. For a file
        // of 1000 bytes the limit is 64,000 + 1,048,576 = 1,112,576.
        work_ += helpdb::RECORD_HEADER + len;
        if (work_ > 64 * static_cast<uint64_t>(b_.size()) + (1u << 20))
            fail("records overlap too much (more than 64 times the file read); not a sound help database");
        return len;
    }

    // A NUL-terminated string of the body at [from, end).
    std::string cstr(uint32_t body, uint32_t from, uint32_t end, const std::string& what, uint32_t rec) {
        // `from` and `end` count from the body. An empty range, or one without a NUL, ends in
        // fail(), so a string can't run on into the next record.
        for (uint32_t i = from; i < end; ++i)
            if (m8(body + i) == 0) {
                std::string s;
                for (uint32_t j = from; j < i; ++j) s += static_cast<char>(m8(body + j));
                return s;
            }
        fail("record at " + hex(rec) + ": " + what + " has no terminator inside the record");
    }

    Menu readMenu(uint32_t pos, uint32_t len, std::vector<std::vector<uint32_t>>& targets) {
        const std::string at = "menu at " + hex(pos) + ": ";
        // One more than the number of items. A count of 1 is a menu with a title and no items, and
        // leaves the loops below nothing to do.
        uint32_t k = u16(pos + helpdb::REC_COUNT);
        if (k == 0) fail(at + "count is 0; a menu counts its items plus one");
        // Must be checked before the tables are read, as u32() and u16() do not check for
        // themselves.
        uint64_t tables = uint64_t(helpdb::MENU_TARGET_BYTES) * (k - 1) + uint64_t(helpdb::MENU_SLOT_BYTES) * k;
        if (tables > len) fail(at + std::to_string(k - 1) + " items do not fit in a record of " + std::to_string(len) + " bytes");
        if (k - 1 > helpdb::MENU_ITEMS) warn(at + std::to_string(k - 1) + " items; the engine shows 8");
        uint32_t body = pos + helpdb::RECORD_HEADER;
        Menu m;
        // Added even for a menu without items, so that the outer vector stays in step with
        // db.menus.
        targets.emplace_back();
        std::vector<uint32_t> starts;
        for (uint32_t i = 0; i + 1 < k; ++i) {
            targets.back().push_back(u32(body + helpdb::MENU_TARGET_BYTES * i));
            starts.push_back(u16(body + helpdb::MENU_TARGET_BYTES * (k - 1) + helpdb::MENU_SLOT_BYTES * i));
        }
        m.title = cstr(body, static_cast<uint32_t>(tables), len, "the menu title", pos);
        if (m.title.size() > helpdb::MENU_TITLE_CHARS) warn(at + "title longer than 66 bytes");
        for (uint32_t i = 0; i + 1 < k; ++i) {
            // A prompt may reach up to the start of the next one, the last up to the end of the
            // record. With two items, k is 3: prompt 0 ends at starts[1], prompt 1 at len.
            uint32_t from = starts[i], end = i + 2 < k ? starts[i + 1] : len;
            if (from > end || end > len)
                fail(at + "prompt " + std::to_string(i) + " lies outside the record or overlaps the next");
            Item it;
            // Unlike cstr(), this accepts a prompt without a NUL and ends it at its limit.
            for (uint32_t j = from; j < end && m8(body + j) != 0; ++j) it.prompt += static_cast<char>(m8(body + j));
            if (it.prompt.size() > helpdb::PROMPT_CHARS) warn(at + "prompt " + std::to_string(i) + " longer than 70 bytes");
            m.items.push_back(it);
        }
        return m;
    }

    // Queues an offset if an entry could start there and quietly ignores it otherwise. Only the
    // type is looked at; a record that turns out to run past the end of the file makes readEntry()
    // fail the whole read.
    void want(uint32_t off) {
        if (off == helpdb::NO_OFFSET || off < helpdb::HEADER_SIZE || static_cast<uint64_t>(off) + 2 > b_.size()) return;
        if (u16(off) > 1) return;  // not an entry: the engine treats it as absent
        if (seen_.insert(off).second) queue_.push_back(off);
    }

    // A record right behind another is read too when it is whole: records
    // nothing leads to still come out of the dump.
    void wantFollowing(uint32_t off) {
        // The whole record has to fit before it is queued. Otherwise stray bytes behind the last
        // record could make the read fail.
        if (static_cast<uint64_t>(off) + helpdb::RECORD_HEADER > b_.size() || u16(off) > 1) return;
        if (static_cast<uint64_t>(off) + helpdb::RECORD_HEADER + u16(off + helpdb::REC_LENGTH) <= b_.size()) want(off);
    }

    // Reads one entry into raw_ and queues whatever it leads to: line targets, related topics,
    // parent, neighbours and the record behind it.
    void readEntry(uint32_t pos) {
        uint32_t len = checkRecord(pos);
        const bool isLong = u16(pos + helpdb::REC_TYPE) == helpdb::TYPE_LONG;
        const std::string at = (isLong ? "long entry at " : "short entry at ") + hex(pos) + ": ";
        const uint32_t body = pos + helpdb::RECORD_HEADER;
        RawEntry r;
        r.offset = pos;
        r.isLong = isLong;
        uint32_t count = u16(pos + helpdb::REC_COUNT);
        // Has a meaning only for a long entry; for a short one it is read and not used.
        uint32_t seeAlso = u16(pos + helpdb::REC_SEE_ALSO);
        r.parentLine = u16(pos + helpdb::REC_PARENT_LINE);
        r.parent = u32(pos + helpdb::REC_PARENT);
        r.parentMenu = static_cast<int16_t>(u16(pos + helpdb::REC_PARENT_MENU));
        r.parentItem = static_cast<int16_t>(u16(pos + helpdb::REC_PARENT_ITEM));
        r.previous = u32(pos + helpdb::REC_PREVIOUS);
        r.next = u32(pos + helpdb::REC_NEXT);
        if (count > helpdb::MAX_LINES) warn(at + std::to_string(count) + " lines; the engine shows 2000");
        if (!isLong) {
            // The slot table is checked as a whole, so the reads in the loop need no checks of
            // their own.
            const uint64_t slots = uint64_t(helpdb::LINE_SLOT_BYTES) * count;
            if (slots > len)
                fail(at + std::to_string(count) + " lines need " + std::to_string(slots) +
                     " bytes of line slots, but the record holds " + std::to_string(len));
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t textOff = u16(body + helpdb::LINE_SLOT_BYTES * i);
                uint32_t target = u32(body + helpdb::LINE_SLOT_BYTES * i + helpdb::LINE_SLOT_TARGET);
                // Text offsets may come in any order, and two lines may share a text; each only
                // has to start inside the record and find its NUL there.
                if (textOff >= len) fail(at + "line " + std::to_string(i) + " starts past the end of the record");
                r.lines.push_back({cstr(body, textOff, len, "line " + std::to_string(i), pos), target});
                want(target);
            }
        } else {
            // A See-Also Offset of 0 means there is no related block, and the text may then fill
            // the whole body.
            uint32_t textEnd = seeAlso ? seeAlso : len;
            if (textEnd > len) fail(at + "related topics start past the end of the record");
            uint32_t start = 0;
            for (uint32_t i = 0; i < count; ++i) {
                // The number of lines comes from the header and the text has to supply that many
                // NULs. A count of 3 over "ab" and "c" fails at i = 2. Bytes left over behind the
                // last counted line are ignored, among them the filler that entryBody() puts into
                // an entry without lines.
                if (start >= textEnd)
                    fail(at + std::to_string(count) + " lines declared, but the text holds only " + std::to_string(i));
                uint32_t p = start;
                while (p < textEnd && m8(body + p) != 0) ++p;
                if (p >= textEnd)
                    fail(at + std::to_string(count) + " lines declared, but the text holds only " + std::to_string(i));
                std::string s;
                for (uint32_t j = start; j < p; ++j) s += static_cast<char>(m8(body + j));
                r.lines.push_back({s, helpdb::NO_OFFSET});
                start = p + 1;
            }
            if (seeAlso) {
                if (static_cast<uint64_t>(seeAlso) + 2 > len) fail(at + "related-topics count lies past the end of the record");
                // Taken as signed, so a count of 0x8000 or more is negative and means no related
                // topics, as 0 does.
                int16_t n = static_cast<int16_t>(u16(body + seeAlso));
                if (n > 0) {
                    if (n > static_cast<int>(helpdb::RELATED_SLOTS)) warn(at + std::to_string(n) + " related topics; the engine shows 20");
                    // First byte behind the target table. With the block at 5 and two topics of 4
                    // bytes each, that is 5 + 2 + 8 = 15.
                    uint64_t p = seeAlso + 2ull + uint64_t(helpdb::RELATED_TARGET_BYTES) * n;
                    if (p > len)
                        fail(at + std::to_string(n) + " related topics do not fit in the record");
                    std::vector<uint32_t> targets;
                    for (int i = 0; i < n; ++i) targets.push_back(u32(body + seeAlso + 2 + helpdb::RELATED_TARGET_BYTES * i));
                    for (int i = 0; i < n; ++i) {
                        std::string prompt = cstr(body, static_cast<uint32_t>(p), len, "related prompt " + std::to_string(i), pos);
                        // Prompts have no offset table; each one starts right behind the NUL of
                        // the one before.
                        p += prompt.size() + 1;
                        if (prompt.size() > helpdb::PROMPT_CHARS) warn(at + "related prompt longer than 70 bytes");
                        r.related.push_back({prompt, targets[i]});
                        want(targets[i]);
                    }
                }
            }
        }
        for (const auto& l : r.lines)
            if (l.first.size() + 1 > helpdb::MAX_LINE_BYTES) warn(at + "a line is longer than 2048 stored bytes");
        wantFollowing(pos + helpdb::RECORD_HEADER + len);
        // Links back and sideways are followed too, so an entry that is named only as a parent or
        // a neighbour still gets into the model.
        want(r.parent);
        if (static_cast<int32_t>(r.previous) > 0) want(r.previous);
        if (static_cast<int32_t>(r.next) > 0) want(r.next);
        raw_.push_back(std::move(r));
    }

    // Names from the first text that leads to each entry: readable sources.
    void nameEntries(Database& db) {
        // One label per entry, empty until some text claims it.
        std::vector<std::string> label(db.entries.size());
        auto offer = [&](const Ref& r, const std::string& text) {
            // The first text that isn't empty wins. Menu prompts are offered before lines and
            // related topics, so an entry that a menu leads to is named after the menu item.
            if (r.kind == Ref::Entry && label[r.entry].empty()) label[r.entry] = text;
        };
        for (const Menu& m : db.menus)
            for (const Item& it : m.items) offer(it.target, cp437ToUtf8(it.prompt));
        for (const Entry& e : db.entries) {
            for (const Line& l : e.lines) offer(l.target, lineToText(l.text));
            for (const Related& r : e.related) offer(r.target, cp437ToUtf8(r.prompt));
        }
        std::set<std::string> used;
        for (size_t i = 0; i < db.entries.size(); ++i) {
            std::string n;
            // Letters and digits are kept in lower case, and a run of anything else becomes one
            // underscore, with none at the start. "File I/O" gives file_i_o.
            for (char c : label[i]) {
                if (std::isalnum(static_cast<unsigned char>(c))) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                else if (!n.empty() && n.back() != '_') n += '_';
                if (n.size() >= 24) break;
            }
            while (!n.empty() && n.back() == '_') n.pop_back();
            // An entry without a usable label is named after its offset, without the 0x: entry_17A
            // for the first record of a file.
            if (n.empty()) n = "entry_" + hex(db.entries[i].offset).substr(2);
            // A name must not start with a digit or be the word "none": "2nd try" becomes
            // e_2nd_try.
            if (std::isdigit(static_cast<unsigned char>(n[0])) || n == "none") n = "e_" + n;
            std::string name = n;
            // Entries with the same label get _2, _3 and so on. Each candidate is tested against
            // all names given so far, so a number is passed over when another entry already has
            // that very name.
            for (int k = 2; !used.insert(name).second; ++k) name = n + "_" + std::to_string(k);
            db.entries[i].name = name;
        }
    }

    const std::vector<uint8_t>& b_;
    std::string file_;
    std::vector<std::string>* warnings_;
    std::deque<uint32_t> queue_;
    // Every offset ever queued, including those already read; without it, entries that lead to
    // each other would be read again and again.
    std::set<uint32_t> seen_;
    std::vector<RawEntry> raw_;
    uint64_t work_ = 0;
};

}  // namespace

// Throws Error when the file can't be read as a help database. `fileName` is used only in
// messages, and `warnings` may be null.
Database readDatabase(const std::vector<uint8_t>& bytes, const std::string& fileName, std::vector<std::string>* warnings) {
    return Reader(bytes, fileName, warnings).run();
}

// ---------------------------------------------------------------------------

bool equivalent(const Database& a, const Database& b, std::string* why) {
    // Returns false so that a mismatch can be noted and returned in one statement. `why` may be
    // null and is left alone when the models match.
    auto differ = [&](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    // Targets: the same entry, or both absent (the engine does nothing with either).
    auto sameTarget = [](const Ref& x, const Ref& y) {
        // No target and a raw offset count as equal here, so a model still matches after
        // writeDatabase() has replaced a raw target by none.
        if (x.kind == Ref::Entry || y.kind == Ref::Entry) return x == y;
        return true;
    };
    // A parent that is not an entry still makes Back do nothing rather than end the run.
    auto sameParent = [](const Ref& x, const Ref& y) { return x.kind == y.kind && (x.kind != Ref::Entry || x == y); };
    if (a.title != b.title) return differ("titles differ");
    auto credits = [](const Database& d) {
        std::vector<std::string> c = d.credits;
        while (!c.empty() && c.back().empty()) c.pop_back();
        return c;
    };
    if (credits(a) != credits(b)) return differ("credits differ");
    // Compares the counts as they would be written, so an override equal to the number of menus
    // matches a model without one.
    if (a.menuCount.value_or(a.menus.size()) != b.menuCount.value_or(b.menus.size())) return differ("menu counts differ");
    if (a.menus.size() != b.menus.size()) return differ("numbers of menus differ");
    for (size_t m = 0; m < a.menus.size(); ++m) {
        const Menu &x = a.menus[m], &y = b.menus[m];
        if (x.title != y.title || x.items.size() != y.items.size()) return differ("menu " + std::to_string(m) + " differs");
        for (size_t i = 0; i < x.items.size(); ++i)
            if (x.items[i].prompt != y.items[i].prompt || !sameTarget(x.items[i].target, y.items[i].target))
                return differ("menu " + std::to_string(m) + " item " + std::to_string(i) + " differs");
    }
    if (a.entries.size() != b.entries.size()) return differ("numbers of entries differ");
    // Compares the links that result, not the overrides, so it does not matter whether a link was
    // set by hand or worked out.
    std::vector<Links> la = computeLinks(a), lb = computeLinks(b);
    // Entries are matched by position. Their names do not count and appear only in the message,
    // taken from `a`.
    for (size_t e = 0; e < a.entries.size(); ++e) {
        const Entry &x = a.entries[e], &y = b.entries[e];
        const std::string at = "entry " + std::to_string(e) + " (" + x.name + "): ";
        if (x.isLong != y.isLong) return differ(at + "kinds differ");
        if (x.lines.size() != y.lines.size()) return differ(at + "numbers of lines differ");
        // The target of a line counts only in a short entry, as a long entry has no place to store
        // one.
        for (size_t i = 0; i < x.lines.size(); ++i)
            if (x.lines[i].text != y.lines[i].text || (!x.isLong && !sameTarget(x.lines[i].target, y.lines[i].target)))
                return differ(at + "line " + std::to_string(i) + " differs");
        if (x.related.size() != y.related.size()) return differ(at + "numbers of related topics differ");
        for (size_t i = 0; i < x.related.size(); ++i)
            if (x.related[i].prompt != y.related[i].prompt || !sameTarget(x.related[i].target, y.related[i].target))
                return differ(at + "related topic " + std::to_string(i) + " differs");
        const Links &p = la[e], &q = lb[e];
        if (!sameParent(p.parent, q.parent) || p.parentLine != q.parentLine) return differ(at + "parents differ");
        if (p.parentMenu != q.parentMenu || p.parentItem != q.parentItem) return differ(at + "parent menu items differ");
        if (!sameTarget(p.previous, q.previous) || !sameTarget(p.next, q.next)) return differ(at + "previous/next differ");
    }
    return true;
}

}  // namespace lvdb
