// scrtool: screen snapshots (.SCR) as readable text, and compared with an
// expected screen. Used by the screen tests and the DOSBox tests alike.
//   scrtool show FILE.SCR               the readable form on stdout
//   scrtool compare FILE.SCR EXPECTED   exit 0 when equal, 1 with a diff
//   scrtool update FILE.SCR EXPECTED    writes the readable form to EXPECTED
// --cursor after the command: the cursor's shape and blink too (show and update
// write the shape line; compare needs it in EXPECTED). Without it, compare still
// checks a shape line EXPECTED has.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "screenfile.h"

using lvhost::Screen;

namespace {

int usage() {
    std::fputs("usage: scrtool show [--cursor] FILE.SCR\n"
               "       scrtool compare [--cursor] FILE.SCR EXPECTED.txt\n"
               "       scrtool update [--cursor] FILE.SCR EXPECTED.txt\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1];
    bool cursor = std::string(argv[2]) == "--cursor";
    if (cursor) {
        argv++;
        argc--;
        if (argc < 3) return usage();
    }
    Screen actual;
    std::string error;
    if (!lvhost::readScr(argv[2], actual, error)) {
        std::fprintf(stderr, "scrtool: %s\n", error.c_str());
        return 2;
    }
    if (cmd == "show" && argc == 3) {
        std::fputs(lvhost::toText(actual, cursor).c_str(), stdout);
        return 0;
    }
    if (cmd == "update" && argc == 4) {
        std::ofstream out(argv[3], std::ios::binary);
        out << lvhost::toText(actual, cursor);
        if (!out) {
            std::fprintf(stderr, "scrtool: cannot write %s\n", argv[3]);
            return 2;
        }
        return 0;
    }
    if (cmd != "compare" || argc != 4) return usage();
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "scrtool: %s: cannot open\n", argv[3]);
        return 2;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Screen expected;
    if (!lvhost::parseText(text, expected, error)) {
        std::fprintf(stderr, "scrtool: %s:%s\n", argv[3], error.c_str());
        return 2;
    }
    if (cursor && !expected.shapeKnown) {
        std::fprintf(stderr, "scrtool: %s has no shape line (write it with update --cursor)\n", argv[3]);
        return 2;
    }
    std::string diff = lvhost::compareScreens(expected, actual);
    if (diff.empty()) return 0;
    std::printf("%s differs from %s:\n%s", argv[2], argv[3], diff.c_str());
    return 1;
}
