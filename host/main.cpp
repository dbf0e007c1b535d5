// lv: the engine on the simulated PC, in a terminal or playing a script.
//   lv [host options] -- [engine options]
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "datafolder.h"
#include "manual.h"
#include "player.h"
#include "terminal.h"

namespace fs = std::filesystem;
using pc::sim::Config;
using pc::sim::Display;

namespace {

// Printed by --help alone, to standard output and with status 0, so it can be piped. The text is
// kept by hand: an option added to or changed in the loop of main() has to be changed here too.
const char USAGE[] =
    "usage: lv [host options] [-- engine options]\n"
    "       lv --over COMMAND [host options] [-- engine options]\n"
    "\n"
    "Runs Lorvane on a simulated PC, showing its text screen in this terminal.\n"
    "\n"
    "  lv --over \"$SHELL\"   Lorvane resident under a shell (or any terminal\n"
    "                   program): left Shift+F1 shows help over its screen,\n"
    "                   Auto-Lookup finds the word under its cursor, Mark & Paste\n"
    "                   types into it, and F10 or the hot key gives it back.\n"
    "\n"
    "Host options (the simulated PC and this program):\n"
    "  --dir DIR        the folder the engine sees as its Program Directory\n"
    "                   (C:\\LV\\); default: $XDG_DATA_HOME/lorvane, seeded with\n"
    "                   the help databases shipped with lv; lvman builds the\n"
    "                   manual's there at the first start, and again when the\n"
    "                   manual changes\n"
    "  --no-manual      leave the manual's databases as they are: no lvman run\n"
    "  --rows N         text rows: 25, 43 or 50 (43 and 50 need vga, mono or ega)\n"
    "  --display TYPE   vga (default), mono (VGA with a monochrome monitor), ega,\n"
    "                   mcga, cga, cga-snow (IBM CGA in a PC/XT), mda, hercules\n"
    "  --no-mouse       no mouse driver\n"
    "  --printer FILE   what the engine prints on LPT1 goes to FILE, written as\n"
    "                   it is printed (default: discarded)\n"
    "  --play SCRIPT    play a script without a terminal; snapshots go to\n"
    "  --snap-dir DIR   DIR (default: the current folder) as NAME.SCR, the last\n"
    "                   screen as exit.SCR; the exit status is the engine's, 2 for a\n"
    "                   bad script, 3 when the script ends while the engine waits\n"
    "  --over COMMAND   load the engine resident (plain LV, or the engine options\n"
    "                   given) and run COMMAND through $SHELL -c in a terminal of\n"
    "                   80 columns and the PC screen's rows (the most of 50, 43, 25\n"
    "                   that fit, following resizes, or --rows); lv ends with\n"
    "                   COMMAND's exit status.\n"
    "                   Ctrl+] q quits lv (the program is hung up), Ctrl+] Ctrl+]\n"
    "                   sends Ctrl+] to the program\n"
    "  --resident       load the engine resident (plain LV, or the engine options\n"
    "                   given) and then run the simulated DOS prompt: type at\n"
    "                   C:\\>, left Shift+F1 pops the engine up, EXIT ends lv\n"
    "  --key-test       instead of the engine, show the BIOS key word of every\n"
    "                   key pressed (to check the terminal's keys)\n"
    "  -h, --help       this text\n"
    "\n"
    "When standard output is not a terminal, lv runs the engine without keys and\n"
    "prints its last screen as plain UTF-8 lines (exit status the engine's, 3 when\n"
    "it waited for a key), so that  lv -- -H | less  shows the usage screen.\n"
    "\n"
    "Engine options follow \"--\" and are passed to the engine as its DOS command\n"
    "line, for example  lv -- -N  (run the viewer once, not resident) or\n"
    "lv -- -H  (the engine's own list of its options). In a terminal, lv without\n"
    "\"--\" runs the viewer once, as  lv -- -N  does; \"lv --\" alone starts the\n"
    "resident engine.\n"
    "\n"
    "In the terminal, keys and the mouse reach the engine as on a PC; Ctrl+] quits\n"
    "lv at once. After the engine went resident, the simulated DOS prompt runs: it\n"
    "reads lines through DOS, the hot key pops the viewer up over it, and \"exit\"\n"
    "ends lv.\n";

// Hands back the status instead of exiting, so main() can write "return usageError(...)". It is
// the same 2 that main() gives for its other failures before a run starts.
int usageError(const std::string& why) {
    std::fprintf(stderr, "lv: %s\nTry 'lv --help'.\n", why.c_str());
    return 2;
}

struct DisplayName {
    const char* name;
    Display display;
    bool tallModes;  // offers 43 and 50 rows
};

// Searched by name for --display and later by display value for the row checks, so each Display
// should stand in one row only: with two, the later row would decide in some loops and either in
// others.
const DisplayName displays[] = {
    {"vga", Display::VgaColor, true}, {"mono", Display::VgaMono, true},
    {"ega", Display::Ega, true},      {"mcga", Display::Mcga, false},
    {"cga", Display::CgaNoEga, false}, {"cga-snow", Display::CgaSnow, false},
    {"mda", Display::Mda, false},     {"hercules", Display::Hercules, false},
};

// The extension is compared in capitals, so guide.ng and GUIDE.NG both count. The cast to uint8_t
// matters because toupper() is undefined for a negative char, which a byte of a UTF-8 name can be.
bool isShipped(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = char(std::toupper(uint8_t(c)));
    return ext == ".NG";
}

// Where an installed lv's shipped databases lie, relative to its bin folder
// (the build sets it from the install layout, so any prefix works).
#ifndef LV_SHARE_FROM_BIN
#define LV_SHARE_FROM_BIN "../share/lorvane"
#endif

// Copies the shipped files that the folder does not have yet (*.NG beside lv as
// in the build folder, in share/ beside it, and under the prefix lv is installed
// in); never overwrites the user's copies.
void seed(const fs::path& dir) {
    std::error_code ec;
    // The link names the running binary itself, so the databases are found whatever the current
    // folder is and however lv was started. Without it nothing is seeded and lv goes on.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    fs::path bin = self.parent_path();
    // The order is a priority: a name copied from an earlier folder exists by the time a later one
    // is read, so the first copy wins.
    for (const fs::path& from : {bin, bin / "share", bin / LV_SHARE_FROM_BIN}) {
        // With ec given, a folder that is missing yields an empty range instead of an exception;
        // normally not all three exist.
        for (const auto& e : fs::directory_iterator(from, ec)) {
            if (!e.is_regular_file() || !isShipped(e.path())) continue;
            fs::path to = dir / e.path().filename();
            // Only the name is looked at, not the content or age: a file the user edited stays as
            // it is, and one the user deleted comes back at the next start.
            if (!fs::exists(to)) fs::copy_file(e.path(), to, ec);
        }
    }
}

}  // namespace

// Works in stages whose order matters: read the options, check them against each other, build the
// engine's command line, load the script, prepare the folder and the printer file, then hand over
// to one of play(), runHeadless() or runInTerminal(), whose result becomes the exit status.
int main(int argc, char** argv) {
    Config config;
    std::string dir, playScript, snapDir = ".", printerFile;
    lvhost::TerminalOptions termOptions;
    bool rowsGiven = false, manual = true;
    int i = 1;
    bool dash = false;
    for (; i < argc; i++) {
        std::string a = argv[i];
        // Takes the next argument whatever it looks like and moves i past it, so "--dir --rows"
        // names a folder called --rows. At the end of the line it returns false and leaves out
        // untouched.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--") {
            dash = true;
            // Steps past "--" so that the loop building the tail starts at the first engine
            // option. Without "--", i ends at argc and that loop adds nothing.
            i++;
            break;
        } else if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--dir") {
            if (!value(dir)) return usageError("--dir needs a folder");
        } else if (a == "--rows") {
            // Compared as text before atoi() sees it, so "043" and "43x" are refused.
            if (!value(v) || (v != "25" && v != "43" && v != "50"))
                return usageError("--rows takes 25, 43 or 50");
            config.rows = std::atoi(v.c_str());
            // A flag of its own, because --rows 25 must also pin the size under --over, which the
            // number alone could not tell from the default.
            rowsGiven = true;
        } else if (a == "--display") {
            if (!value(v)) return usageError("--display needs a type");
            const DisplayName* d = nullptr;
            for (const DisplayName& n : displays)
                if (v == n.name) d = &n;
            if (!d) return usageError("unknown display '" + v + "'");
            config.display = d->display;
        } else if (a == "--no-manual") {
            manual = false;
        } else if (a == "--no-mouse") {
            config.mouse = false;
            termOptions.mouse = false;
        } else if (a == "--resident") {
            termOptions.prompt = true;
        } else if (a == "--over") {
            // An empty command is refused because an empty termOptions.over is what later stands
            // for "no --over".
            if (!value(termOptions.over) || termOptions.over.empty())
                return usageError("--over needs a command");
        } else if (a == "--key-test") {
            termOptions.keyTest = true;
        } else if (a == "--play") {
            if (!value(playScript)) return usageError("--play needs a script");
        } else if (a == "--printer") {
            if (!value(printerFile)) return usageError("--printer needs a file");
        } else if (a == "--snap-dir") {
            if (!value(snapDir)) return usageError("--snap-dir needs a folder");
        } else {
            return usageError("unknown option '" + a + "' (engine options go after \"--\")");
        }
    }
    // Checked after the loop because --rows and --display may come in either order: "--rows 43
    // --display cga" passes both options singly and fails here.
    for (const DisplayName& n : displays)
        if (n.display == config.display && config.rows != 25 && !n.tallModes)
            return usageError(std::string("the ") + n.name + " display has 25 rows only");
    bool over = !termOptions.over.empty();
    if (over && (termOptions.prompt || termOptions.keyTest || !playScript.empty()))
        return usageError("--over runs alone: not with --resident, --key-test or --play");
    if (over) {
        const char* shell = std::getenv("SHELL");
        // With SHELL unset or empty, the default in TerminalOptions stays.
        if (shell && *shell) termOptions.shell = shell;
        // the tallest PC screen that fits the terminal
        winsize ws = {};
        bool tall = false;
        for (const DisplayName& n : displays)
            if (n.display == config.display) tall = n.tallModes;
        // If the terminal does not tell its size, config.rows keeps its default.
        if (!rowsGiven && tall && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0)
            config.rows = lvhost::fittingRows(ws.ws_row);
        // Later resizes change the PC screen only when the user fixed no row count and the display
        // has more than one to choose from.
        termOptions.followSize = !rowsGiven && tall;
    }
    std::string tail;
    // Each argument gets a blank before it, the first one too, as in a DOS command tail: "lv --
    // -N" gives " -N", three characters. These blanks count towards the 126.
    for (; i < argc; i++) tail += std::string(" ") + argv[i];
    if (tail.size() > 126) return usageError("the engine's command line is longer than DOS allows (126)");
    // In a terminal, lv without engine options runs the viewer once; --resident
    // starts plain LV and the prompt to pop up over.
    bool engineOptions = dash || termOptions.prompt || over;
    // "lv --" sets dash, so its tail stays empty and the engine gets no options; plain "lv" gets "
    // -N". Scripts and the key test are left with an empty tail as well.
    if (!engineOptions && playScript.empty() && !termOptions.keyTest) tail = " -N";
    config.commandTail = tail;

    // Loaded before any folder is made or filled, so a bad script ends lv with nothing changed on
    // disk.
    lvhost::Script script;
    if (!playScript.empty()) {
        std::string error;
        if (!lvhost::loadScript(playScript, script, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }

    std::error_code ec;
    // Noted before dir is filled in, since afterwards the two cases look alike. A folder given
    // with --dir is created if need be, but gets no shipped files and no lvman run.
    bool ownDir = dir.empty();
    if (ownDir) dir = lvhost::dataFolder();
    fs::create_directories(dir, ec);
    // This test, not ec, decides: it also catches a path that exists but is a file.
    if (!fs::is_directory(dir)) {
        std::fprintf(stderr, "lv: %s is not a folder\n", dir.c_str());
        return 2;
    }
    if (ownDir) seed(dir);
    // Returns only after lvman has ended, so the engine does not start while the databases are
    // being written.
    if (ownDir && manual && !termOptions.keyTest) lvhost::updateManual(dir);
    config.hostDir = dir;

    if (!printerFile.empty()) {
        // written through byte by byte, so a run cut short by an error or a
        // signal leaves everything printed so far in the file
        int fd = ::open(printerFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "lv: cannot write %s\n", printerFile.c_str());
            return 2;
        }
        // The descriptor is captured by value and stays open until lv exits, because the engine
        // may print at any moment of the run.
        pc::sim::Machine::current().onPrint = [fd](const uint8_t* p, size_t n) {
            // write() may take less than asked: of 10 bytes it takes 4, say, then p moves on by 4
            // and the next round offers the other 6.
            while (n > 0) {
                ssize_t k = ::write(fd, p, n);
                if (k <= 0) return;
                p += k;
                n -= size_t(k);
            }
        };
    }

    // Comes before the terminal checks, so a script plays with input and output redirected.
    if (!playScript.empty()) {
        fs::create_directories(snapDir, ec);
        if (!fs::is_directory(snapDir)) {
            std::fprintf(stderr, "lv: %s is not a folder\n", snapDir.c_str());
            return 2;
        }
        return lvhost::play(script, config, snapDir);
    }
    // piped or redirected: the screen as plain text, so that  lv -- -H | less  reads
    if (over && (!isatty(STDOUT_FILENO) || !isatty(STDIN_FILENO))) {
        // Must precede the headless case: runHeadless() is not given termOptions, so with output
        // redirected the command would be dropped without a word.
        std::fprintf(stderr, "lv: --over needs a terminal\n");
        return 2;
    }
    // Tested before standard input, because a headless run takes no keys and so needs no terminal
    // on either side.
    if (!isatty(STDOUT_FILENO)) return lvhost::runHeadless(config);
    if (!isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "lv: needs a terminal (or --play SCRIPT)\n");
        return 2;
    }
    return lvhost::runInTerminal(config, termOptions);
}
