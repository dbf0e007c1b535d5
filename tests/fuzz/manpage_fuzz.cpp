// lvman's reading of man's output: any bytes as the rendering of a page (up to
// the first NUL) and of a second page (after it), made into a database with
// lvc's writer and read back. Nothing may crash, and every record must fit the
// layout (the writer throws, and the fuzzer reports, when one does not).
#include <cstdint>
#include <string>
#include <vector>

#include "dbformat.h"
#include "manpage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    size_t cut = in.find('\0');
    std::vector<lvman::Page> pages;
    pages.push_back(lvman::makePage("first", "3", in.substr(0, cut)));
    if (cut != std::string::npos) {
        pages.push_back(lvman::makePage("second", "2", in.substr(cut + 1)));
        pages.back().aliases.push_back({"alias", "3"});
    }
    for (const lvman::Page& p : pages)
        for (const std::string& l : p.lines)
            if (l.size() >= helpdb::MAX_LINE_BYTES || l.find('\0') != std::string::npos) __builtin_trap();
    lvdb::Database db = lvman::buildDatabase(lvman::GROUPS[1], pages, {"gone(3): a test"});
    std::vector<uint8_t> bytes = lvdb::writeDatabase(db, "MAN2.NG");
    lvdb::Database back = lvdb::readDatabase(bytes, "MAN2.NG");
    if (back.menus.size() != db.menus.size()) __builtin_trap();
    return 0;
}
