// lvdump: writes the source (or the plain text) of a help database.
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "dbformat.h"

namespace {

const char USAGE[] =
    "usage: lvdump [--text] FILE [-o OUT]\n"
    "Writes the source of the help database FILE, which lvc compiles back.\n"
    "\n"
    "  --text           the plain text of every entry instead of the source\n"
    "  -o OUT           write to OUT (default: standard output)\n"
    "  -h, --help       this text\n"
    "\n"
    "Exit status: 0 written, 1 a file that is not a help database or cannot be\n"
    "read or written, 2 a bad command line.\n";

int usage() {
    std::cerr << USAGE;
    return 2;
}

}  // namespace

// The result is complete before any output is opened, so a file that cannot be read as a database
// does not truncate an existing OUT.
int main(int argc, char** argv) {
    bool text = false;
    std::string file, output;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::cout << USAGE;
            // The flush makes a failed write to standard output show in the exit status.
            return std::cout.flush() ? 0 : 1;
        } else if (a == "--text") text = true;
        else if (a == "-o" && i + 1 < argc) output = argv[++i];
        else if (!a.empty() && a[0] == '-') return usage();
        else if (file.empty()) file = a;
        else return usage();
    }
    if (file.empty()) return usage();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "lvdump: " << file << ": cannot open: " << std::strerror(errno) << "\n";
        return 1;
    }
    std::vector<uint8_t> bytes;
    char buf[65536];
    // The last read usually comes up short and fails, yet still delivers bytes. Testing gcount
    // keeps that tail, and the next pass gets 0 and stops.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buf, buf + in.gcount());
        // Stopping here bounds memory use while leaving more than 64 MiB in the buffer, so an
        // oversized file still looks oversized to readDatabase.
        if (bytes.size() > (64u << 20) + 1) break;  // the reader refuses larger files
    }
    std::vector<std::string> warnings;
    std::string result;
    try {
        lvdb::Database db = lvdb::readDatabase(bytes, file, &warnings);
        // Runs before the choice of output, so both the source and the plain text are made from
        // the pruned database.
        lvdb::pruneOverrides(db);
        result = text ? lvdb::writeText(db) : lvdb::writeSource(db);
    } catch (const lvdb::Error& e) {
        for (const std::string& w : warnings) std::cerr << "lvdump: " << w << "\n";
        for (const std::string& m : e.messages) std::cerr << "lvdump: " << m << "\n";
        return 1;
    }
    // Warnings go to standard error, so they do not mix with a dump written to standard output.
    for (const std::string& w : warnings) std::cerr << "lvdump: " << w << "\n";
    if (output.empty()) {
        std::cout << result;
        return std::cout.flush() ? 0 : 1;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << result;
    // Also true when OUT could not be opened, since the stream is then already in a failed state.
    if (!out.flush()) {
        std::cerr << "lvdump: " << output << ": cannot write\n";
        return 1;
    }
    return 0;
}
