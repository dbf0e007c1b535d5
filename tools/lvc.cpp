// lvc: compiles a help database source into the NG (or LV) layout.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "dbformat.h"

namespace {

const char USAGE[] =
    "usage: lvc SOURCE [-o FILE] [--layout ng|lv]\n"
    "Compiles the help database source SOURCE into a help database.\n"
    "\n"
    "  -o FILE          the database to write (default: SOURCE with .NG)\n"
    "  --layout ng|lv   the NG layout (magic \"NG\") or the LV layout (magic\n"
    "                   \"LV\"); wins over the source's layout line (default: ng)\n"
    "  --lv             the same as --layout lv\n"
    "  -h, --help       this text\n"
    "\n"
    "Exit status: 0 written, 1 an error in the source or a file, 2 a bad command\n"
    "line.\n";

int usage() {
    std::cerr << USAGE;
    return 2;
}

}  // namespace

// The whole database is built in memory before the output is opened, so an error in the source
// leaves an existing output file untouched.
int main(int argc, char** argv) {
    std::string source, output, layout;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // "-o" as the last argument fails this test, reaches the dash test below and ends in the
        // usage text.
        if (a == "-o" && i + 1 < argc) output = argv[++i];
        else if (a == "--layout" && i + 1 < argc) layout = argv[++i];
        else if (a.rfind("--layout=", 0) == 0) layout = a.substr(9);
        else if (a == "--lv") layout = "lv";
        else if (a == "-h" || a == "--help") {
            std::cout << USAGE;
            return std::cout.flush() ? 0 : 1;
        }
        else if (!a.empty() && a[0] == '-') return usage();
        else if (source.empty()) source = a;
        else return usage();
    }
    // Checked after the loop, so the last layout option wins: "--lv --layout ng" selects ng.
    if (source.empty() || (!layout.empty() && layout != "ng" && layout != "lv")) return usage();
    if (output.empty()) {
        size_t dot = source.find_last_of('.');
        size_t slash = source.find_last_of('/');
        // A dot counts as an extension only after the last slash: "db/help.src" gives
        // "db/help.NG", but "a.b/help" gives "a.b/help.NG".
        output = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? source.substr(0, dot) : source) + ".NG";
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << "lvc: " << source << ": cannot open: " << std::strerror(errno) << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> warnings;
    try {
        lvdb::Database db = lvdb::parseSource(text.str(), source, &warnings);
        // With no option the parsed value stays. The choice must be made before computeLinks and
        // writeDatabase, which both receive db.
        if (layout == "lv") db.lvLayout = true;
        if (layout == "ng") db.lvLayout = false;
        lvdb::computeLinks(db, source, &warnings);
        std::vector<uint8_t> bytes = lvdb::writeDatabase(db, source);
        for (const std::string& w : warnings) std::cerr << w << "\n";
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The flush pushes out buffered data, so this one test also catches a failed open or
        // write.
        if (!out.flush()) {
            std::cerr << "lvc: " << output << ": cannot write\n";
            std::remove(output.c_str());
            return 1;
        }
    } catch (const lvdb::Error& e) {
        // Warnings collected before the error are still printed, ahead of the error messages.
        for (const std::string& w : warnings) std::cerr << w << "\n";
        for (const std::string& m : e.messages) std::cerr << m << "\n";
        return 1;
    }
    return 0;
}
