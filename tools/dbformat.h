// Help database model shared by lvc and lvdump: the source reader, the link
// computation, the binary writer, the binary reader and the source writer.
// Host-only code: ordinary C++ with the standard library.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpdb/layout.h"   // the file layout, shared with the engine

namespace lvdb {

// A reference to an entry: none (-1), an entry of the model, or a raw offset
// that names no entry of the model (kept as it was, never relocated).
struct Ref {
    enum Kind : uint8_t { None, Entry, Raw } kind = None;
    size_t entry = 0;
    uint32_t raw = 0;
    static Ref none() { return {}; }
    static Ref to(size_t e) { Ref r; r.kind = Entry; r.entry = e; return r; }
    static Ref at(uint32_t off) { Ref r; r.kind = Raw; r.raw = off; return r; }
    bool operator==(const Ref&) const = default;
};

struct Item {
    std::string prompt;  // CP437 bytes
    Ref target;
    int srcLine = 0;
};

struct Menu {
    std::string title;
    std::vector<Item> items;
    int srcLine = 0;
};

struct Line {
    std::string text;  // stored bytes, unmasked, without the terminator
    Ref target;        // short entries only
    int srcLine = 0;
};

struct Related {
    std::string prompt;
    Ref target;
    int srcLine = 0;
};

// The links of an entry's common header.
struct Links {
    Ref parent;
    uint16_t parentLine = 0;
    int16_t parentMenu = -1;
    int16_t parentItem = -1;
    Ref previous;
    Ref next;
    bool operator==(const Links&) const = default;
};

// Values given in the source that replace the computed ones.
struct LinkOverrides {
    std::optional<Ref> parent;
    std::optional<uint16_t> parentLine;
    std::optional<int16_t> parentMenu, parentItem;
    std::optional<Ref> previous, next;
};

struct Entry {
    std::string name;
    bool isLong = false;
    std::vector<Line> lines;
    std::vector<Related> related;
    LinkOverrides overrides;
    int srcLine = 0;
    uint32_t offset = 0;  // where the entry was found (reader) or written (writer)
};

struct Database {
    bool lvLayout = false;  // magic "LV" instead of "NG"
    std::string title;      // at most 40 bytes
    std::vector<std::string> credits;  // at most 5, 66 bytes each
    std::optional<uint16_t> menuCount;  // Header Menu Count when not the number of menus
    std::vector<Menu> menus;
    std::vector<Entry> entries;
};

// Errors carry ready-made messages ("FILE:LINE: text" for sources).
struct Error : std::runtime_error {
    std::vector<std::string> messages;
    explicit Error(std::vector<std::string> m)
        : std::runtime_error(m.empty() ? std::string("error") : m.front()), messages(std::move(m)) {}
    explicit Error(const std::string& m) : Error(std::vector<std::string>{m}) {}
};

// ---- source -> model -------------------------------------------------------
// Throws Error with every problem found; warnings are appended to *warnings.
Database parseSource(const std::string& text, const std::string& fileName,
                     std::vector<std::string>* warnings = nullptr);

// Parent, previous and next links as lvc computes them, overrides applied.
// Warnings about link structures the engine's search walk cannot handle go to
// *warnings (prefixed with fileName:line when the entries have source lines).
std::vector<Links> computeLinks(const Database& db, const std::string& fileName = {},
                                std::vector<std::string>* warnings = nullptr,
                                bool applyOverrides = true);

// ---- model -> binary -------------------------------------------------------
// Sets each entry's offset. Throws Error when a record does not fit the layout.
std::vector<uint8_t> writeDatabase(Database& db, const std::string& fileName = {});

// ---- binary -> model -------------------------------------------------------
// Throws Error("FILE: what is wrong") for a malformed file. Links found in the
// file are stored as overrides; pruneOverrides drops those lvc would compute.
Database readDatabase(const std::vector<uint8_t>& bytes, const std::string& fileName,
                      std::vector<std::string>* warnings = nullptr);
void pruneOverrides(Database& db);

// ---- model -> source / text ------------------------------------------------
std::string writeSource(const Database& db);
std::string writeText(const Database& db);

// ---- equivalence -----------------------------------------------------------
// Same header texts, menus, entries (by position), texts, targets and links;
// an absent target equals any other absent one. Explains the first difference.
bool equivalent(const Database& a, const Database& b, std::string* why = nullptr);

// ---- line encoding helpers (exposed for tests) -----------------------------
// Source text of an entry line (escapes, UTF-8) to stored bytes, with runs of
// three or more plain spaces compressed. Throws std::invalid_argument.
std::string encodeLine(const std::string& src, bool quoted);
// Stored line bytes to source text that encodeLine turns back into them.
std::string lineToSource(const std::string& stored, bool quoted);
// Plain strings (titles, prompts, credits): no compression, no controls.
std::string encodeString(const std::string& src, bool allowNul);
std::string stringToSource(const std::string& bytes);
// Plain bytes as the screen shows them (TAB as three blanks), as UTF-8.
std::string cp437ToUtf8(const std::string& bytes);
// What the engine draws for a stored line, as UTF-8.
std::string lineToText(const std::string& stored);

}  // namespace lvdb
