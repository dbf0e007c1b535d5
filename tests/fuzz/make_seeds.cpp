// Writes the seed corpora of the fuzz targets: small help databases and options
// files of our own, and man's output of a page. Usage: fuzz_seeds <dir>; makes
// <dir>/helpdb, <dir>/options and <dir>/manpage.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "helpdb_builder.h"

using namespace helpdb_test;
namespace fs = std::filesystem;

namespace {

void save(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                             std::streamsize(b.size()));
}

// Two menus leading to a list whose lines lead to long entries with topics and
// every control sequence.
Bytes guide() {
    Builder b("NG", 2, "Seed Guide");
    uint32_t m1 = b.menu("Topics", {{"List", 0}, {"Page", 0}});
    uint32_t m2 = b.menu("More", {{"Again", 0}});
    uint32_t list = b.shortEntry({{"First page", 0}, {"Second page", 0}, {"Nowhere", NONE}});
    Links l;
    l.parentOffset = list;
    uint32_t p1 = b.longEntry({"^Bbold^B ^Uunder^U ^Rrev^R ^A1Fexp^N", "^C41^^x^q\xFF\x10" "end",
                               std::string(90, 'w')},
                              {{0, "Second"}, {NONE, "None"}}, l);
    l.parentLine = 1;
    l.previous = p1;
    uint32_t p2 = b.longEntry({"second", "page"}, {}, l, true);
    b.patchDword(Builder::itemEntryAt(m1, 0), list);
    b.patchDword(Builder::itemEntryAt(m1, 1), p1);
    b.patchDword(Builder::itemEntryAt(m2, 0), p2);
    b.patchDword(Builder::lineTargetAt(list, 0), p1);
    b.patchDword(Builder::lineTargetAt(list, 1), p2);
    b.patchDword(p1 + 22, p2);   // Next
    // the first topic of p1 leads to p2
    const Bytes& f = b.bytes();
    uint32_t seeAlso = uint32_t((f[p1 + 6] ^ 0x1A) | (f[p1 + 7] ^ 0x1A) << 8);
    b.patchDword(p1 + 26 + seeAlso + 2, p2);
    return b.bytes();
}

// No menus: the first record is a long entry with lines across 2048-byte pieces.
Bytes longFirst() {
    Builder b("LV", 0, "Long");
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(std::string(130, char('a' + i % 26)));
    b.longEntry(lines);
    return b.bytes();
}

// Many menus with many items and long strings.
Bytes manyMenus() {
    Builder b("NG", 12, std::string(40, 'M'));
    for (int m = 0; m < 12; ++m) {
        std::vector<Item> items;
        for (int i = 0; i < 10; ++i) items.push_back({std::string(75, char('A' + i)), 378});
        b.menu(std::string(70, char('a' + m)), items);
    }
    b.shortEntry({{"x", NONE}});
    return b.bytes();
}

Bytes options(bool valid) {
    Bytes b(1024, 0);
    std::memcpy(b.data(), valid ? "LV103 " : "LV999 ", 6);
    const char* name = "Lt-Shift-F1";
    b[6] = 0xA5;
    b[8] = 0xA4;
    const uint8_t attrs[] = {0x1E, 0x4F, 0x1F, 0x3F, 0x1D};
    for (int i = 0; i < 5; ++i) b[10 + 2 * i] = attrs[i];
    b[20] = 0x3B ^ 0xA5;
    b[21] = 0x02 ^ 0xA5;
    std::memcpy(&b[23], name, std::strlen(name));
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    fs::path dir = argv[1];
    fs::create_directories(dir / "helpdb");
    fs::create_directories(dir / "options");
    save(dir / "helpdb" / "guide", guide());
    save(dir / "helpdb" / "longfirst", longFirst());
    save(dir / "helpdb" / "manymenus", manyMenus());
    save(dir / "options" / "valid", options(true));
    save(dir / "options" / "invalid", options(false));
    // man's output as lvman reads it: overstrikes, UTF-8, NAME and SEE ALSO; a
    // second page after a NUL
    fs::create_directories(dir / "manpage");
    std::string page =
        "PRINTF(3)          Library Functions Manual          PRINTF(3)\n\n"
        "N\bNA\bAM\bME\bE\n       printf, fprintf \xE2\x80\x90 formatted output conversion\n\n"
        "S\bSY\bYN\bNO\bOP\bPS\bSI\bIS\bS\n       i\bin\bnt\bt _\bf_\bo_\br_\bm_\ba_\bt\tx ^ \\ caf\xC3\xA9\n\n"
        "SEE ALSO\n       puts(3), write(2), second(2)\n\n"
        "Test pages                2024-01-01                   PRINTF(3)\n";
    std::ofstream(dir / "manpage" / "printf", std::ios::binary) << page;
    std::ofstream(dir / "manpage" / "two", std::ios::binary) << page << '\0' << "NAME\n       second - a page\n";
    return 0;
}
