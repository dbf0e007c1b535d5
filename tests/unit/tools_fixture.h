// Helpers for the database tool tests: files, and records built byte by byte.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbformat.h"

namespace toolstest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<uint8_t> compile(const std::string& src, const std::string& name = "t.src") {
    lvdb::Database db = lvdb::parseSource(src, name);
    return lvdb::writeDatabase(db, name);
}

// Unmasked little-endian fields of a file, read independently of the tools.
inline uint32_t field(const std::vector<uint8_t>& f, uint32_t off, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | (f.at(off + i) ^ 0x1A);
    return v;
}

// A file built by hand: a header, then masked records appended in any order.
struct Builder {
    std::vector<uint8_t> bytes;
    explicit Builder(const char* magic = "NG", uint16_t menuCount = 0, const std::string& title = "Hand made") {
        bytes.assign(378, 0);
        bytes[0] = magic[0];
        bytes[1] = magic[1];
        bytes[6] = menuCount & 0xFF;
        bytes[7] = menuCount >> 8;
        for (size_t i = 0; i < title.size(); ++i) bytes[8 + i] = title[i];
    }
    uint32_t here() const { return static_cast<uint32_t>(bytes.size()); }
    void raw(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    static void w16(std::string& s, uint32_t v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); }
    static void w32(std::string& s, uint32_t v) { w16(s, v & 0xFFFF); w16(s, v >> 16); }
    // Appends a record; header words past Count come from `links` (20 bytes).
    uint32_t record(uint16_t type, uint16_t count, const std::string& links20, const std::string& body) {
        uint32_t at = here();
        std::string r;
        w16(r, type);
        w16(r, static_cast<uint32_t>(body.size()));
        w16(r, count);
        r += links20;
        r += body;
        for (char& c : r) c = static_cast<char>(c ^ 0x1A);
        raw(r);
        return at;
    }
    static std::string links(uint16_t seeAlso, uint16_t pline, uint32_t parent, int16_t pmenu, int16_t pitem,
                             uint32_t prev, uint32_t next) {
        std::string s;
        w16(s, seeAlso);
        w16(s, pline);
        w32(s, parent);
        w16(s, static_cast<uint16_t>(pmenu));
        w16(s, static_cast<uint16_t>(pitem));
        w32(s, prev);
        w32(s, next);
        return s;
    }
    // Patches a masked word or double word of a record already appended.
    void patch32(uint32_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<uint8_t>(((v >> (8 * i)) & 0xFF) ^ 0x1A);
    }
    void patch16(uint32_t off, uint16_t v) {
        for (int i = 0; i < 2; ++i) bytes[off + i] = static_cast<uint8_t>(((v >> (8 * i)) & 0xFF) ^ 0x1A);
    }
};

}  // namespace toolstest
