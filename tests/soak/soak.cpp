// lv_soak: a random soak of the resident engine. Each seed makes a script of
// its own (hot keys, viewer keys, text, ticks, an application, second starts
// with options, other programs' hooks, printer states, mouse, other displays
// and rows, damaged databases) over one of the screen tests' fixtures, and lv
// plays it with a time-out. A run fails when lv is killed by a signal, runs out
// of time, reports a sanitizer error or a fault of the simulated PC, or ends
// with a status other than 0 or 3 (3: the script ended while the engine waited
// for a key, which random scripts often do). A failing script is minimised
// (whole lines left out while it fails the same way) and written, with its seed,
// into the found folder; every script kept there is played again (--replay)
// and must pass.
//
//   lv_soak --lv LV --lvc LVC --fixtures DIR --work DIR [options]
//     --seeds A-B       the seeds to run (default 1-100)
//     --time SECONDS    instead: seeds from --first on until the time is up
//     --first N         the first seed for --time (default 1)
//     --jobs N          scripts run at once (default 2)
//     --timeout S       seconds a script may take (default 20)
//     --found DIR       where failures go (none: they are only reported)
//     --fixture NAME    only this fixture; --display TYPE only this display
//     --shrink-timeout S  seconds a script may take while a failure is minimised
//                       (default 8: a hang is found again sooner)
//     --replay FILE...  play these scripts (found ones) instead of seeds
//     --print SEED      write that seed's script to standard output
//     --keep            keep the work folder
//
// A script's header says how to set it up, then the body is lv's script:
//   # soak: seed 17
//   # fixture: paste                  (a folder of tests/screen/fixtures)
//   # damage: TARVELL.NG 452=7F       (bytes of a file changed, offset decimal)
//   # truncate: TARVELL.NG 900        (a file cut to that many bytes)
//   # args: --display mono -- -P2     (lv's host options -- the engine's)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- the random source: splitmix64, the same on every machine ----
struct Random {
    uint64_t s;
    // the seed mixed first: neighbouring seeds give unrelated streams
    explicit Random(uint64_t seed) : s(seed) { s = next() ^ 0x6C76736F616Bull; }
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 1 ? 0 : int(next() % uint64_t(n)); }
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, size_t N>
    const T& pick(const T (&a)[N]) {
        return a[below(int(N))];
    }
};

// ---- a case: how to set it up, and the script ----
struct Patch {
    std::string file;
    long offset;
    int value;
};

struct Case {
    uint64_t seed = 0;
    std::string fixture;
    std::vector<Patch> damage;
    std::string truncFile;
    long truncSize = -1;
    std::string args;                // the "# args:" line's text
    std::vector<std::string> body;   // the script proper, one command a line
    std::vector<std::string> notes;  // other comment lines kept from a file
};

std::string text(const Case& c) {
    std::ostringstream o;
    o << "# soak: seed " << c.seed << "\n";
    for (const std::string& n : c.notes) o << n << "\n";
    o << "# fixture: " << c.fixture << "\n";
    std::map<std::string, std::string> patches;
    for (const Patch& p : c.damage) {
        char b[32];
        std::snprintf(b, sizeof b, " %ld=%02X", p.offset, p.value);
        patches[p.file] += b;
    }
    for (auto& [file, list] : patches) o << "# damage: " << file << list << "\n";
    if (c.truncSize >= 0) o << "# truncate: " << c.truncFile << " " << c.truncSize << "\n";
    o << "# args:" << (c.args.empty() ? "" : " " + c.args) << "\n";
    for (const std::string& l : c.body) o << l << "\n";
    return o.str();
}

bool parse(const std::string& path, Case& c, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    std::string line;
    bool inBody = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto value = [&](const char* key) -> const char* {
            size_t n = std::strlen(key);
            if (inBody || line.compare(0, n, key) != 0) return nullptr;
            const char* v = line.c_str() + n;
            while (*v == ' ') v++;
            return v;
        };
        if (const char* v = value("# soak: seed")) {
            c.seed = std::strtoull(v, nullptr, 10);
        } else if (const char* v = value("# fixture:")) {
            c.fixture = v;
        } else if (const char* v = value("# damage:")) {
            std::istringstream w(v);
            std::string file, item;
            w >> file;
            while (w >> item) {
                size_t eq = item.find('=');
                if (eq == std::string::npos) {
                    error = path + ": bad damage item '" + item + "'";
                    return false;
                }
                c.damage.push_back({file, std::strtol(item.c_str(), nullptr, 10),
                                    int(std::strtol(item.c_str() + eq + 1, nullptr, 16))});
            }
        } else if (const char* v = value("# truncate:")) {
            std::istringstream w(v);
            w >> c.truncFile >> c.truncSize;
        } else if (const char* v = value("# args:")) {
            c.args = v;
            inBody = true;
        } else if (!inBody) {
            c.notes.push_back(line);
        } else {
            c.body.push_back(line);
        }
    }
    if (c.fixture.empty()) {
        error = path + ": no '# fixture:' line";
        return false;
    }
    return true;
}

// ---- the generator ----
const char* const fixtures[] = {"resident", "paste", "autolookup", "menus", "nav",    "print",
                                "printwait", "files", "search",    "mark",  "related", "hotkey",
                                "newkey",    "colors", "sethotkey", "openfail"};

const char* const viewerKeys[] = {
    "Up",    "Down",  "Left",      "Right",     "PgUp",       "PgDn",     "Home",     "End",
    "Enter", "Enter", "Esc",       "Esc",       "Tab",        "Backspace", "Space",   "Ins",
    "Del",   "F1",    "F2",        "F3",        "F4",         "F5",       "F6",       "F7",
    "F8",    "F9",    "F10",       "F10",       "GrayPlus",   "GrayMinus", "GrayUp",  "GrayDown",
    "GrayPgDn", "GrayHome", "KeypadEnter", "KeypadSlash", "Shift+Up", "Shift+Down", "Ctrl+Right",
    "Alt+U", "Alt+L", "Alt+D", "Alt+O", "Alt+F", "Alt+C", "Alt+P", "Alt+S", "Alt+H", "Alt+K",
    "RAlt+u", "Alt+x", "Ctrl+Home", "a", "x", "y", "1", "?", "Shift+F1", "RShift+F1", "Ctrl+F1"};

const char* const words[] = {"key", "x", "menu", "line", "page", "exit", "cls", "dir",
                             "list",  "Alpha", "the", "lv -u", "e", "help"};

const char* const secondTails[] = {"", "", " -U", " -U", " -S", " -S", " -N", " -U -U",
                                   " -S -U", " -H", " -P2", " -I", " -V", " -S -V", " -N -I",
                                   " -B3", " -O", " -BW"};

const char* const printerStates[] = {"ready", "ready", "offline", "busy", "nopaper", "18h", "D0h", "0"};

const char* const displays[] = {"vga", "vga", "vga", "mono", "ega", "mcga", "cga", "cga-snow", "mda", "hercules"};

const char* const engineOptions[] = {"", "", "", "", "-P1", "-P9", "-I", "-V", "-B3", "-O", "-BW", "-S",
                                     "-N", "-M1", "-P5 -O"};

std::string hotKey(Random& r) {
    static const char* const forms[] = {"Shift+F1", "Shift+F1", "Shift+F1", "bios Shift+F1",
                                        "buffer 5400", "RShift+F1"};
    return r.pick(forms);
}

std::string oneCommand(Random& r, int& hooks, int& snaps) {
    int k = r.below(100);
    if (k < 14) return hotKey(r);
    if (k < 48) return r.pick(viewerKeys);
    if (k < 53) return std::string("type ") + r.pick(words);
    if (k < 63) return "ticks " + std::to_string(r.chance(70) ? r.range(1, 6) : r.range(7, 30));
    if (k < 70) return std::string("second") + r.pick(secondTails);
    if (k < 75) {
        if (hooks && r.chance(40)) return "unhook " + std::to_string(r.range(1, hooks));
        static const char* const hookLines[] = {"hook 09", "hook 16", "hook 09 buffer", "hook 28", "hook 08"};
        hooks++;
        return r.pick(hookLines);
    }
    if (k < 79) return std::string("printer ") + r.pick(printerStates);
    if (k < 84) {
        std::string m = "mouse " + std::to_string(r.range(-40, 40)) + " " + std::to_string(r.range(-40, 40));
        if (r.chance(30)) m += " left";
        if (r.chance(15)) m += " right";
        return m;
    }
    if (k < 88) return std::string("bios ") + r.pick(viewerKeys);
    if (k < 90) {
        char b[16];
        std::snprintf(b, sizeof b, "buffer %04X", unsigned(r.next() & 0xFFFF));
        return b;
    }
    return "snap s" + std::to_string(snaps++);
}

// Narrowing a soak down: a fixture or display of every script (empty: random).
struct Focus {
    std::string fixture, display;
} focus;

Case generate(uint64_t seed) {
    Random r(seed);
    Case c;
    c.seed = seed;
    c.fixture = r.pick(fixtures);
    if (!focus.fixture.empty()) c.fixture = focus.fixture;
    // host options: another display, more rows, no mouse
    std::string host;
    std::string display = r.chance(70) ? "vga" : r.pick(displays);
    if (!focus.display.empty()) display = focus.display;
    if (display != "vga") host += "--display " + display;
    bool tall = display == "vga" || display == "mono" || display == "ega";
    if (tall && r.chance(15)) host += std::string(host.empty() ? "" : " ") + "--rows " + (r.chance(50) ? "43" : "50");
    if (r.chance(10)) host += std::string(host.empty() ? "" : " ") + "--no-mouse";
    std::string engine = r.chance(80) ? "" : r.pick(engineOptions);
    c.args = host;
    if (!engine.empty()) c.args += std::string(host.empty() ? "" : " ") + "-- " + engine;
    // a damaged database (or options file) now and then
    if (r.chance(12)) {
        int n = r.range(1, 6);
        for (int i = 0; i < n; i++) c.damage.push_back({"", r.below(1 << 20), int(r.next() & 0xFF)});
    }
    if (r.chance(4)) {
        c.truncFile = "?";
        c.truncSize = r.below(1 << 20);
    }
    // the script: often a second start or a hot key at once, an application
    // somewhere, then a mix
    int hooks = 0, snaps = 0;
    int length = r.chance(80) ? r.range(4, 40) : r.range(40, 90);
    bool app = r.chance(75);
    int appAt = app ? r.below(length) : -1;
    if (r.chance(20)) c.body.push_back(std::string("second") + r.pick(secondTails));
    for (int i = 0; i < length; i++) {
        if (i == appAt) {
            static const char* const apps[] = {"app keyecho", "app keyecho", "app keyecho 00", "app keyecho cr",
                                               "app prompt", "app prompt", "app pattern", "app disk"};
            std::string a = r.pick(apps);
            if (a == "app disk") a += " " + std::to_string(r.range(1, 40));
            c.body.push_back(a);
        }
        c.body.push_back(oneCommand(r, hooks, snaps));
    }
    return c;
}

// ---- setting a case up and running it ----
struct Tools {
    std::string lv, lvc, fixtures;
    int timeout = 20;
    int shrinkTimeout = 8;
};

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream w(s);
    std::string t;
    while (w >> t) out.push_back(t);
    return out;
}

bool run(const std::vector<std::string>& argv, const std::string& err, int timeout, int& status, bool& timedOut);

// The fixture's files in `dir`, its sources compiled, the damage applied (a
// damage or truncation of file "?" picks one file by its offset, and is then
// named in the case).
bool prepare(Case& c, const Tools& t, const fs::path& dir, std::string& error) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    fs::path from = fs::path(t.fixtures) / c.fixture;
    if (!fs::is_directory(from)) {
        error = "no fixture folder " + from.string();
        return false;
    }
    for (auto& e : fs::directory_iterator(from)) {
        if (e.path().extension() == ".src") {
            std::string base = e.path().stem().string();
            std::transform(base.begin(), base.end(), base.begin(), ::toupper);
            int status = 0;
            bool late = false;
            fs::path out = dir / (base + ".NG");
            if (!run({t.lvc, e.path().string(), "-o", out.string()}, (dir / "lvc.err").string(), 60, status, late) ||
                status != 0) {
                error = "lvc failed on " + e.path().string();
                return false;
            }
        } else {
            fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
        }
    }
    fs::remove(dir / "lvc.err", ec);
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    auto named = [&](std::string& name, long offset) -> fs::path {
        if (name == "?") name = files.empty() ? "" : files[size_t(offset) % files.size()].filename().string();
        return dir / name;
    };
    for (Patch& p : c.damage) {
        if (p.file.empty()) p.file = "?";
        fs::path f = named(p.file, p.offset);
        if (p.file.empty()) continue;
        uintmax_t size = fs::file_size(f, ec);
        if (ec || size == 0) continue;
        p.offset = long(uintmax_t(p.offset) % size);
        std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
        io.seekp(p.offset);
        char b = char(p.value);
        io.write(&b, 1);
    }
    if (c.truncSize >= 0) {
        fs::path f = named(c.truncFile, c.truncSize);
        uintmax_t size = fs::file_size(f, ec);
        if (!ec && size) {
            c.truncSize = long(uintmax_t(c.truncSize) % size);
            fs::resize_file(f, uintmax_t(c.truncSize), ec);
        }
    }
    return true;
}

// Runs argv with stderr to `err`, standard input and output to /dev/null, in a
// process group of its own that is killed after `timeout` seconds.
bool run(const std::vector<std::string>& argv, const std::string& err, int timeout, int& status, bool& timedOut) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(null, 1);
        dup2(e >= 0 ? e : null, 2);
        std::vector<char*> a;
        for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execv(a[0], a.data());
        _exit(127);
    }
    setpgid(pid, pid);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    timedOut = false;
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) return true;
        if (w < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() > end) {
            timedOut = true;
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What went wrong, in a few words ("" when nothing did); the same words for the
// same failure, so that the minimiser keeps to it.
std::string verdict(int status, bool timedOut, const std::string& err) {
    if (timedOut) return "time-out";
    for (const char* mark : {"ERROR: AddressSanitizer: ", "runtime error: ", "ERROR: LeakSanitizer"}) {
        size_t at = err.find(mark);
        if (at == std::string::npos) continue;
        size_t end = err.find_first_of("\n(", at);
        std::string what = err.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // the address or value varies: the kind of report and its place stay
        if (mark[0] == 'E') return what.substr(0, what.find(" on address"));
        size_t loc = err.rfind('\n', at);
        std::string where = err.substr(loc == std::string::npos ? 0 : loc + 1, at - (loc == std::string::npos ? 0 : loc + 1));
        return "UBSan at " + where.substr(where.rfind('/') == std::string::npos ? 0 : where.rfind('/') + 1);
    }
    // a fault the simulated PC found (a call where no handler lives, ...); a
    // second start left waiting for a key is none
    for (size_t sim = err.find("sim: "); sim != std::string::npos; sim = err.find("sim: ", sim + 1)) {
        size_t end = err.find('\n', sim);
        std::string line = err.substr(sim, end == std::string::npos ? std::string::npos : end - sim);
        if (line.rfind("sim: the second start waits for a key", 0) != 0) return line;
    }
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) {
        int code = WEXITSTATUS(status);
        if (code == 0 || code == 3) return "";
        return "exit status " + std::to_string(code);
    }
    return "unknown end";
}

struct Outcome {
    std::string failure;   // "" passed
    std::string err;       // lv's standard error
    double seconds = 0;
};

// Plays the case in `work` (a folder of its own).
Outcome play(Case c, const Tools& t, const fs::path& work) {
    Outcome o;
    std::string error;
    if (!prepare(c, t, work / "dir", error)) {
        o.failure = "set-up: " + error;
        return o;
    }
    fs::create_directories(work / "snaps");
    std::ofstream(work / "play.script") << text(c);
    std::vector<std::string> argv = {t.lv, "--dir", (work / "dir").string()};
    std::vector<std::string> a = split(c.args);
    auto dash = std::find(a.begin(), a.end(), "--");
    argv.insert(argv.end(), a.begin(), dash);
    argv.insert(argv.end(), {"--printer", (work / "printer.out").string(), "--play", (work / "play.script").string(),
                             "--snap-dir", (work / "snaps").string()});
    argv.insert(argv.end(), dash, a.end());
    int status = 0;
    bool timedOut = false;
    auto start = std::chrono::steady_clock::now();
    if (!run(argv, (work / "stderr").string(), t.timeout, status, timedOut)) {
        o.failure = "cannot run " + t.lv;
        return o;
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.err = readFile(work / "stderr");
    o.failure = verdict(status, timedOut, o.err);
    return o;
}

// ---- minimising: whole lines left out while it fails the same way ----
Case minimise(const Case& failing, const std::string& failure, const Tools& tools, const fs::path& work) {
    Tools t = tools;
    t.timeout = std::min(t.timeout, t.shrinkTimeout);
    Case best = failing;
    // the damage as it was applied: offsets and files fixed
    {
        std::string error;
        prepare(best, t, work / "dir", error);
    }
    auto fails = [&](const Case& c) { return play(c, t, work).failure == failure; };
    // the set-up first: no damage, no options
    if (!best.damage.empty() || best.truncSize >= 0) {
        Case c = best;
        c.damage.clear();
        c.truncSize = -1;
        if (fails(c)) best = c;
    }
    for (size_t i = 0; i < best.damage.size();) {
        Case c = best;
        c.damage.erase(c.damage.begin() + long(i));
        if (fails(c)) best = c;
        else i++;
    }
    {
        std::vector<std::string> a = split(best.args);
        for (size_t i = 0; i < a.size();) {
            if (a[i] == "--") {
                i++;
                continue;
            }
            // an option with its value (--display mono, --rows 43)
            size_t n = (a[i] == "--display" || a[i] == "--rows") && i + 1 < a.size() ? 2 : 1;
            std::vector<std::string> b = a;
            b.erase(b.begin() + long(i), b.begin() + long(i + n));
            if (!b.empty() && b.back() == "--") b.pop_back();
            Case c = best;
            c.args.clear();
            for (const std::string& s : b) c.args += (c.args.empty() ? "" : " ") + s;
            if (fails(c)) {
                best = c;
                a = b;
            } else {
                i += n;
            }
        }
    }
    // then the lines, in chunks halving down to one line
    for (size_t chunk = std::max<size_t>(1, best.body.size() / 2);; chunk = std::max<size_t>(1, chunk / 2)) {
        bool removed = false;
        for (size_t at = 0; at < best.body.size();) {
            Case c = best;
            size_t n = std::min(chunk, c.body.size() - at);
            c.body.erase(c.body.begin() + long(at), c.body.begin() + long(at + n));
            // an unhook of a hook left out would be a bad script: drop it
            int hooks = 0;
            std::vector<std::string> kept;
            for (const std::string& l : c.body) {
                if (l.rfind("hook ", 0) == 0) hooks++;
                if (l.rfind("unhook ", 0) == 0 && std::atoi(l.c_str() + 7) > hooks) continue;
                kept.push_back(l);
            }
            c.body = kept;
            if (fails(c)) {
                best = c;
                removed = true;
            } else {
                at += n;
            }
        }
        if (chunk == 1 && !removed) break;
    }
    return best;
}

// ---- the runs ----
struct Options {
    Tools tools;
    fs::path work, found;
    uint64_t firstSeed = 1, lastSeed = 100;
    int seconds = 0;
    int jobs = 2;
    bool keep = false;
    std::vector<std::string> replay;
};

int usage() {
    std::fputs("usage: lv_soak --lv LV --lvc LVC --fixtures DIR --work DIR [--seeds A-B | --time S [--first N]]\n"
               "               [--jobs N] [--timeout S] [--found DIR] [--keep] [--replay FILE...]\n"
               "       lv_soak --print SEED\n",
               stderr);
    return 2;
}

struct Result {
    Case c;
    Outcome o;
};

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    long printSeed = -1;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "lv_soak: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--lv") opt.tools.lv = value();
        else if (a == "--lvc") opt.tools.lvc = value();
        else if (a == "--fixtures") opt.tools.fixtures = value();
        else if (a == "--work") opt.work = value();
        else if (a == "--found") opt.found = value();
        else if (a == "--timeout") opt.tools.timeout = std::atoi(value().c_str());
        else if (a == "--shrink-timeout") opt.tools.shrinkTimeout = std::atoi(value().c_str());
        else if (a == "--fixture") focus.fixture = value();
        else if (a == "--display") focus.display = value();
        else if (a == "--jobs") opt.jobs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--time") opt.seconds = std::atoi(value().c_str());
        else if (a == "--first") opt.firstSeed = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--keep") opt.keep = true;
        else if (a == "--print") printSeed = std::atol(value().c_str());
        else if (a == "--seeds") {
            std::string v = value();
            size_t dash = v.find('-');
            opt.firstSeed = std::strtoull(v.c_str(), nullptr, 10);
            opt.lastSeed = dash == std::string::npos ? opt.firstSeed : std::strtoull(v.c_str() + dash + 1, nullptr, 10);
        } else if (a == "--replay") {
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) opt.replay.push_back(argv[++i]);
        } else {
            return usage();
        }
    }
    if (printSeed >= 0) {
        std::fputs(text(generate(uint64_t(printSeed))).c_str(), stdout);
        return 0;
    }
    if (opt.tools.lv.empty() || opt.tools.lvc.empty() || opt.tools.fixtures.empty() || opt.work.empty()) return usage();
    // sanitizer reports with a status of their own, leaks aside
    setenv("ASAN_OPTIONS", "detect_leaks=0:exitcode=86", 0);
    setenv("UBSAN_OPTIONS", "print_stacktrace=1:exitcode=86", 0);
    fs::create_directories(opt.work);

    std::vector<Case> replayCases;
    for (const std::string& f : opt.replay) {
        Case c;
        std::string error;
        if (!parse(f, c, error)) {
            std::fprintf(stderr, "lv_soak: %s\n", error.c_str());
            return 2;
        }
        c.notes.insert(c.notes.begin(), "# from " + fs::path(f).filename().string());
        replayCases.push_back(c);
    }
    size_t nextReplay = 0;
    uint64_t nextSeed = opt.firstSeed;
    auto start = std::chrono::steady_clock::now();
    auto next = [&](Case& c) {
        if (!opt.replay.empty()) {
            if (nextReplay == replayCases.size()) return false;
            c = replayCases[nextReplay++];
            return true;
        }
        if (opt.seconds > 0) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(opt.seconds)) return false;
        } else if (nextSeed > opt.lastSeed) {
            return false;
        }
        c = generate(nextSeed++);
        return true;
    };

    // Each job is a child process of ours that plays one case and writes its
    // outcome into the job's folder; the failures are minimised here, one by one.
    struct Running {
        pid_t pid;
        Case c;
        fs::path work;
    };
    std::vector<Running> running;
    std::vector<Result> failed;
    long played = 0;
    double slowest = 0;
    uint64_t slowestSeed = 0;
    for (;;) {
        while (int(running.size()) < opt.jobs) {
            Case c;
            if (!next(c)) break;
            // a folder no running job has
            int free = 0;
            while (std::any_of(running.begin(), running.end(),
                               [&](const Running& r) { return r.work.filename() == "job" + std::to_string(free); }))
                free++;
            fs::path work = opt.work / ("job" + std::to_string(free));
            std::error_code ec;
            fs::remove_all(work, ec);
            fs::create_directories(work);
            std::fflush(nullptr);
            pid_t pid = fork();
            if (pid < 0) {
                std::perror("lv_soak: fork");
                return 1;
            }
            if (pid == 0) {
                Outcome o = play(c, opt.tools, work);
                std::ofstream(work / "failure") << o.failure;
                std::ofstream(work / "seconds") << o.seconds;
                _exit(0);
            }
            running.push_back({pid, c, work});
        }
        if (running.empty()) break;
        int status;
        pid_t w = wait(&status);
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        auto it = std::find_if(running.begin(), running.end(), [&](const Running& r) { return r.pid == w; });
        if (it == running.end()) continue;
        Running r = *it;
        running.erase(it);
        played++;
        Outcome o;
        o.failure = readFile(r.work / "failure");
        o.err = readFile(r.work / "stderr");
        o.seconds = std::atof(readFile(r.work / "seconds").c_str());
        if (o.seconds > slowest) {
            slowest = o.seconds;
            slowestSeed = r.c.seed;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) o.failure = "the job itself failed";
        if (o.failure.empty()) continue;
        std::string name = opt.replay.empty() ? "seed " + std::to_string(r.c.seed) : r.c.notes.front().substr(2);
        std::fprintf(stderr, "lv_soak: %s failed: %s\n", name.c_str(), o.failure.c_str());
        std::string tail = o.err.size() > 1500 ? o.err.substr(o.err.size() - 1500) : o.err;
        if (!tail.empty()) std::fprintf(stderr, "%s%s", tail.c_str(), tail.back() == '\n' ? "" : "\n");
        failed.push_back({r.c, o});
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int kept = 0;
    if (!opt.found.empty() && opt.replay.empty()) {
        fs::create_directories(opt.found);
        for (Result& f : failed) {
            fs::path work = opt.work / "minimise";
            Case small = minimise(f.c, f.o.failure, opt.tools, work);
            small.notes = {"# found: " + f.o.failure};
            fs::path out = opt.found / ("seed-" + std::to_string(f.c.seed) + ".script");
            std::ofstream(out) << text(small);
            std::fprintf(stderr, "lv_soak: seed %llu minimised to %zu lines: %s\n",
                         (unsigned long long)f.c.seed, small.body.size(), out.string().c_str());
            kept++;
        }
    }
    std::printf("lv_soak: %ld scripts in %.1f s on %d jobs, %zu failed%s; slowest %.2f s (seed %llu)\n", played,
                elapsed, opt.jobs, failed.size(), kept ? (", " + std::to_string(kept) + " kept").c_str() : "",
                slowest, (unsigned long long)slowestSeed);
    if (!opt.keep) {
        std::error_code ec;
        fs::remove_all(opt.work, ec);
    }
    return failed.empty() ? 0 : 1;
}
