// Small help databases as byte arrays: a plain header and masked records, built in
// file order. Offsets of records not yet written are filled in later with patch().
#pragma once
#include <stdint.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace helpdb_test {

using Bytes = std::vector<uint8_t>;
// All bits set marks a missing parent offset; the previous and next links start out as 0 instead.
constexpr uint32_t NONE = 0xFFFFFFFFu;

// Common header fields after Type, Length, Count and See-Also.
struct Links {
    // The fields stand in the order in which record() writes them.
    uint16_t parentLine = 0;
    uint32_t parentOffset = NONE;
    uint16_t parentMenu = 0xFFFF;
    uint16_t parentItem = 0xFFFF;
    uint32_t previous = 0;
    uint32_t next = 0;
};

struct Topic {
    uint32_t entry;
    std::string prompt;
};
// The members are in the opposite order to Topic, which matters when either is filled from a
// braced list.
struct Item {
    std::string prompt;
    uint32_t entry;
};

class Builder {
public:
    explicit Builder(const char* magic = "NG", uint16_t menuCount = 0,
                     const std::string& title = "Test Guide") {
        // The header stays unmasked: magic at 0, menu count at 6 with the low byte first, title at
        // 8. The first record therefore starts at offset 378.
        file.assign(378, 0);
        file[0] = uint8_t(magic[0]);
        file[1] = uint8_t(magic[1]);
        file[6] = uint8_t(menuCount);
        file[7] = uint8_t(menuCount >> 8);
        // A title of 40 bytes or more is cut and fills its field without a closing zero.
        std::memcpy(&file[8], title.data(), title.size() < 40 ? title.size() : 40);
    }

    uint32_t here() const { return uint32_t(file.size()); }
    const Bytes& bytes() const { return file; }

    // Any record: the body is given plain; length < 0 means the body's size.
    uint32_t record(uint16_t type, uint16_t count, uint16_t seeAlso, const Bytes& body,
                    const Links& l = {}, int32_t length = -1) {
        // The offset is taken before anything is appended, so callers can use it as a link target
        // or for a later patch.
        uint32_t at = here();
        Bytes r;
        word(r, type);
        // The stored length leaves out the 26 header bytes. Passing a length makes it disagree
        // with the body on purpose.
        word(r, uint16_t(length < 0 ? body.size() : size_t(length)));
        word(r, count);
        word(r, seeAlso);
        word(r, l.parentLine);
        dword(r, l.parentOffset);
        word(r, l.parentMenu);
        word(r, l.parentItem);
        dword(r, l.previous);
        dword(r, l.next);
        r.insert(r.end(), body.begin(), body.end());
        // Header and body are masked alike, and the same XOR unmasks them.
        for (uint8_t b : r) file.push_back(uint8_t(b ^ 0x1A));
        return at;
    }

    uint32_t menu(const std::string& title, const std::vector<Item>& items) {
        // The count includes the title, hence one more than the items.
        uint16_t k = uint16_t(items.size() + 1);
        Bytes body;
        for (const Item& i : items) dword(body, i.entry);
        // String offsets count from the start of the body. Two items give 2 * 4 + 3 * 8 = 32, so a
        // four-letter title puts the first prompt at 37.
        uint16_t strings = uint16_t(4 * items.size() + 8 * k);
        uint16_t pos = uint16_t(strings + title.size() + 1);
        for (const Item& i : items) {
            word(body, pos);
            body.insert(body.end(), 6, 0);
            pos = uint16_t(pos + i.prompt.size() + 1);
        }
        // The last 8-byte slot has no prompt but is part of the size computed above.
        body.insert(body.end(), 8, 0);
        text(body, title);
        for (const Item& i : items) text(body, i.prompt);
        return record(2, k, 0, body);
    }

    // Lines with their Line Targets.
    uint32_t shortEntry(const std::vector<std::pair<std::string, uint32_t>>& lines,
                        const Links& l = {}) {
        Bytes body;
        // Each line takes 6 bytes in the table, a text offset and a target. With two lines the
        // first text starts at 12, and after "ab" the second at 15.
        uint16_t pos = uint16_t(6 * lines.size());
        for (const auto& [t, target] : lines) {
            word(body, pos);
            dword(body, target);
            pos = uint16_t(pos + t.size() + 1);
        }
        for (const auto& line : lines) text(body, line.first);
        return record(0, uint16_t(lines.size()), 0, body, l);
    }

    // withBlock: a related-topics block even when there are no topics.
    uint32_t longEntry(const std::vector<std::string>& lines, const std::vector<Topic>& topics = {},
                       const Links& l = {}, bool withBlock = false) {
        Bytes body;
        for (const std::string& t : lines) text(body, t);
        uint16_t seeAlso = 0;
        if (!topics.empty() || withBlock) {
            // The block is found by its offset within the body; 0 is stored when there is none.
            seeAlso = uint16_t(body.size());
            word(body, uint16_t(topics.size()));
            for (const Topic& t : topics) dword(body, t.entry);
            for (const Topic& t : topics) text(body, t.prompt);
        }
        return record(1, uint16_t(lines.size()), seeAlso, body, l);
    }

    // Masked fields written after the fact.
    void patchDword(uint32_t at, uint32_t v) {
        // Bytes are replaced, not combined with the old ones, so a field can be patched
        // repeatedly. This suits masked records only, not the plain header.
        for (int i = 0; i < 4; ++i) file[at + i] = uint8_t((v >> (8 * i)) ^ 0x1A);
    }
    void patchWord(uint32_t at, uint16_t v) {
        file[at] = uint8_t(v ^ 0x1A);
        file[at + 1] = uint8_t((v >> 8) ^ 0x1A);
    }
    static uint32_t itemEntryAt(uint32_t menu, int item) { return menu + 26 + 4 * item; }
    // Past the 26 header bytes and the earlier lines, the 2 skips the text offset in front of the
    // target.
    static uint32_t lineTargetAt(uint32_t entry, int line) { return entry + 26 + 6 * line + 2; }
    static uint32_t countAt(uint32_t rec) { return rec + 4; }
    static uint32_t lengthAt(uint32_t rec) { return rec + 2; }

    void truncate(size_t n) { file.resize(n); }
    // No record header is added, so the bytes simply continue whatever was written last.
    void appendMasked(const Bytes& b) {
        for (uint8_t x : b) file.push_back(uint8_t(x ^ 0x1A));
    }

    static void word(Bytes& b, uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    static void dword(Bytes& b, uint32_t v) {
        word(b, uint16_t(v));
        word(b, uint16_t(v >> 16));
    }
    static void text(Bytes& b, const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    }

private:
    Bytes file;
};

}  // namespace helpdb_test
