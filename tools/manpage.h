// The manual's pages as help databases: man's output to entry lines, what the
// NAME and SEE ALSO sections say, and the database of a group of sections.
// Host-only code, used by lvman and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbformat.h"

namespace lvman {

// The entry window's text columns: man renders at this width.
constexpr int WIDTH = 78;

enum Look : uint8_t { PLAIN = 0, BOLD = 1, UNDERLINE = 2 };
struct Cell {
    uint8_t ch;  // code page 437
    Look look;
};
using Cells = std::vector<Cell>;

// man's output (UTF-8 with groff's overstrikes: c BS c bold, _ BS c underline)
// as lines of code page 437 cells: tabs expanded, other controls dropped,
// trailing blanks and blank lines at the end left out, lines wider than WIDTH
// wrapped.
std::vector<Cells> renderedLines(const std::string& output);
// The characters alone.
std::string plainText(const Cells& line);
// The stored bytes of an entry line: ^B and ^U around bold and underlined runs,
// a caret doubled, runs of blanks compressed (lvc's own line encoding).
std::string storedLine(const Cells& line);
// Code page 437 bytes as plain cells (the NAME line's texts in list lines).
Cells plainCells(const std::string& cp437);

// The NAME section: "printf, fprintf, sprintf - formatted output conversion".
struct NameLine {
    std::vector<std::string> names;
    std::string description;
};
NameLine nameLine(const std::vector<std::string>& plain);

// The references name(section) of the SEE ALSO section, in order, once each.
struct Reference {
    std::string name, section;
    bool operator==(const Reference&) const = default;
};
std::vector<Reference> seeAlso(const std::vector<std::string>& plain);

struct Page {
    std::string name, section;          // of its file: printf, 3
    std::vector<std::string> lines;     // stored entry lines
    std::vector<std::string> names;     // of its NAME line
    std::string description;
    std::vector<Reference> seeAlso;
    std::vector<Reference> aliases;     // links and .so stubs to it under other names
};
// The page of the file name.section from man's output.
Page makePage(const std::string& name, const std::string& section, const std::string& output);

// The databases: one per group of sections.
struct Group {
    const char* file;      // MAN2.NG
    const char* sections;  // "23"
    const char* title;     // the database's title (at most 40 characters)
    const char* what;      // for the About entry: "system calls and library functions"
};
extern const Group GROUPS[4];
// The group that holds a section ("3ssl" is in 3's), or nullptr.
const Group* groupOf(const std::string& section);

// The database of a group's pages: menus by first letter, sorted lists of
// every name with its page's description, the pages as long entries (a long
// page in several), SEE ALSO as Related Topics. `skipped` names the pages left
// out, for the About entry. Throws lvdb::Error when there is no page.
lvdb::Database buildDatabase(const Group& group, std::vector<Page> pages,
                             const std::vector<std::string>& skipped = {});

}  // namespace lvman
