// lvman: the manual pages installed on this machine as help databases.
//   lvman [-o DIR] [-j JOBS] [-M MANPATH] [-q] [--progress] [--if-changed]
//         [--timeout SECS] [SECTION...]
// man-db and groff render every page (man -l, in a fixed locale, at the entry
// window's width); the rendered text is kept compressed in DIR/.lvman/, so that
// a later build renders only the pages that changed and an interrupted one goes
// on where it stopped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "datafolder.h"
#include "manpage.h"

// Turns installed manual pages into help databases, one per section group, by running man on each
// page and passing the text to the database builder. main reads the options, locks the output
// folder and, under --if-changed, drops groups whose folders and database still match their state
// file. It sorts each group's files into pages of their own, aliases and left-out ones. Cached
// pages are finished at once; the rest are rendered by parallel children whose pipes one poll loop
// drains. Both routes go through the finish lambda, which fills the group's GroupBuild, from which
// the write lambda makes the database, the state file and a compacted cache.
extern char** environ;

namespace fs = std::filesystem;
using lvman::Group;
using lvman::GROUPS;

namespace {

const char USAGE[] =
    "usage: lvman [-o DIR] [-j JOBS] [-M MANPATH] [-q] [--progress] [--if-changed]\n"
    "             [--timeout SECS] [SECTION...]\n"
    "Builds help databases from the manual pages installed on this machine:\n"
    "MAN1.NG (sections 1, 6, 8: commands), MAN2.NG (2, 3: system calls and library\n"
    "functions), MAN4.NG (4, 5: devices, files and formats) and MAN7.NG (7:\n"
    "overviews); with SECTIONs, only the databases that hold them.\n"
    "\n"
    "  -o DIR           write the databases into DIR (default: lv's data folder,\n"
    "                   $XDG_DATA_HOME/lorvane or ~/.local/share/lorvane)\n"
    "  -j JOBS          render JOBS pages at a time (default: one a CPU)\n"
    "  -M MANPATH       the manual's folders, separated by colons (default: what\n"
    "                   man-db's manpath prints)\n"
    "  -q               quiet: no warnings and no summary\n"
    "  --progress       a progress bar on standard error: pages done, time left\n"
    "  --if-changed     build a database only when the manual's folders for it\n"
    "                   changed since the last build, or it is missing\n"
    "  --timeout SECS   leave out a page man has not rendered in SECS seconds\n"
    "                   (default: 20)\n"
    "  -h, --help       this text\n"
    "\n"
    "A page that cannot be rendered is left out with one warning line naming it.\n"
    "Exit status: 0 built (or up to date), 1 no manual or a file that cannot be\n"
    "written, 2 a bad command line, 130 interrupted (the pages rendered so far are\n"
    "kept for the next run).\n";

// Bumped when the rendering or the databases change: every database is built again.
const char FORMAT[] = "lvman 1";

// Used in three places that must agree: pageName strips these endings, pageHead gives up on those
// it cannot read, and resolveSo tries each one after a .so target. The match is case-sensitive,
// hence both .Z and .z.
const char* const COMPRESSED[] = {".gz", ".bz2", ".xz", ".lzma", ".zst", ".Z", ".z"};

// jobs == 0 and empty dir or manpath mean "not given"; main fills them in after parsing. groups
// points into the GROUPS table, which main relies on to compute a group's index.
struct Options {
    std::string dir, manpath;
    unsigned jobs = 0;
    bool quiet = false, progress = false, ifChanged = false;
    double timeout = 20;
    std::vector<const Group*> groups;
};

// A handler may portably do little more than set a flag of this type, so all cleaning up is left
// to main, which tests the flag once per turn of the render loop.
volatile sig_atomic_t interrupted = 0;
void onSignal(int) { interrupted = 1; }

// Returns the exit status for a bad command line, so that main can write "return usageError(...)".
int usageError(const std::string& why) {
    std::fprintf(stderr, "lvman: %s\nTry 'lvman --help'.\n", why.c_str());
    return 2;
}

// Seconds on the steady clock: only differences between two calls mean anything, and a change of
// the system time cannot make a page look late.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A file that cannot be opened gives the same empty string as an empty one; callers take both as
// "nothing kept from before".
std::string readFile(const std::string& path) {
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// The data goes to a temporary file beside the target and is then renamed over it, so a reader
// sees the old content or the new, not a half-written file. On failure the old file stays and the
// temporary one is removed.
bool writeFile(const std::string& path, const std::string& data) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts because buffered data may only reach the disk here.
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

// The environment man renders in: the same whatever the caller's locale.
std::vector<std::string> manEnvironment() {
    // LC_ALL has to stay the first entry: main overwrites element 0 when it sets up the
    // environment for manpath.
    std::vector<std::string> env = {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "MANWIDTH=" + std::to_string(lvman::WIDTH),
                                    "MAN_KEEP_FORMATTING=1", "GROFF_NO_SGR=1",
                                    // no hyphenation: a word the search looks for stays whole
                                    "MANROFFOPT=-rHY=0"};
    // Variables the caller has not set are left out, not passed on empty. MANPATH is not carried
    // over here; main adds it for the manpath call alone.
    for (const char* keep : {"PATH", "HOME", "TMPDIR", "MAN_DISABLE_SECCOMP"})
        if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    return env;
}

// Looks for an executable file by hand so that a missing man gives one clear message up front, not
// a failure for each page.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t a = 0;
    // "<=" lets the loop see the empty entry after a trailing colon: "/bin:" yields "/bin" and
    // then "", which PATH rules read as the current folder.
    while (a <= p.size()) {
        size_t b = p.find(':', a);
        if (b == std::string::npos) b = p.size();
        std::string d = p.substr(a, b - a);
        if (d.empty()) d = ".";
        if (access((d + "/" + program).c_str(), X_OK) == 0) return true;
        a = b + 1;
    }
    return false;
}

// A child of its own process group, its standard output and error in pipes.
struct Child {
    // pid stays -1 when the child could not be started; out and err are then not open and must not
    // be closed.
    pid_t pid = -1;
    int out = -1, err = -1;
};

// Starts argv[0], looked up on PATH, with the given environment. The caller owns the two read ends
// and must reap the pid; on failure everything opened here is closed again and the returned pid is
// -1.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    Child c;
    int o[2], e[2];
    // Close-on-exec matters with several children at a time: a write end inherited by another
    // child would hold this pipe open, and its end of file would not come until that child ended
    // too. The dup2 copies made below on 1 and 2 do not carry the flag.
    if (pipe2(o, O_CLOEXEC) != 0) return c;
    if (pipe2(e, O_CLOEXEC) != 0) {
        close(o[0]);
        close(o[1]);
        return c;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // With standard input on /dev/null, a program that tries to read gets end of file at once and
    // does not wait on the terminal.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, o[1], 1);
    posix_spawn_file_actions_adddup2(&fa, e[1], 2);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Group 0 means a new group numbered like the child's pid. So kill(-pid) reaches man together
    // with the programs it starts, and Ctrl+C at the terminal goes to lvman alone, which then ends
    // the children itself.
    posix_spawnattr_setpgroup(&at, 0);
    sigset_t all, none;
    // Ignored signals and the signal mask survive exec. main ignores SIGPIPE, so without this
    // reset man and its helpers would ignore it as well.
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&at, &all);
    posix_spawnattr_setsigmask(&at, &none);
    std::vector<char*> a, en;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : env) en.push_back(const_cast<char*>(s.c_str()));
    en.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, a[0], &fa, &at, a.data(), en.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    // The parent has to drop its copies of the write ends, or reading would never reach end of
    // file.
    close(o[1]);
    close(e[1]);
    if (rc != 0) {
        close(o[0]);
        close(e[0]);
        return c;
    }
    c.pid = pid;
    c.out = o[0];
    c.err = e[0];
    return c;
}

// What a program prints, or nothing when it fails.
bool capture(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& out) {
    // Appends to out even when the program then fails, so out means something only when the result
    // is true. A child ended by a signal counts as failed.
    Child c = spawn(argv, env);
    if (c.pid < 0) return false;
    // Standard error is not wanted here; closing it means an unread pipe cannot fill up and block
    // the child while only its output is being read.
    close(c.err);
    char buf[4096];
    ssize_t n;
    while ((n = read(c.out, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(c.out);
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- the manual's files ---------------------------------------------------------------

struct PageFile {
    std::string path, name, section;
    bool stub = false;
};

// "printf.3.gz" in man3: printf, 3.
bool pageName(const std::string& file, char sectionDigit, std::string& name, std::string& section) {
    std::string base = file;
    for (const char* z : COMPRESSED) {
        size_t n = std::strlen(z);
        if (base.size() > n && base.compare(base.size() - n, n, z) == 0) {
            base.resize(base.size() - n);
            break;
        }
    }
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= base.size() || base[dot + 1] != sectionDigit)
        return false;
    name = base.substr(0, dot);
    section = base.substr(dot + 1);
    return true;
}

// The first bytes of a page, uncompressed where zlib can (a .so stub is one line).
std::string pageHead(const std::string& path) {
    // The buffer starts at full length and is cut to what was read, so a short page carries no
    // zero bytes at its end. Compressed formats other than .gz give an empty head, which soTarget
    // treats as a page of its own; man then follows any .so itself.
    const size_t want = 1024;
    std::string s(want, '\0');
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
        gzFile g = gzopen(path.c_str(), "rb");
        if (!g) return {};
        int n = gzread(g, s.data(), unsigned(want));
        gzclose(g);
        s.resize(n > 0 ? size_t(n) : 0);
        return s;
    }
    for (const char* z : COMPRESSED) {
        size_t n = std::strlen(z);
        if (path.size() > n && path.compare(path.size() - n, n, z) == 0) return {};
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    s.resize(std::fread(s.data(), 1, want, f));
    std::fclose(f);
    return s;
}

// The target of a .so stub ("man7/queue.7"), or empty for a page of its own.
std::string soTarget(const std::string& head) {
    // Only the first line that is not blank, a lone "." or a roff comment decides: ".so
    // man7/queue.7" gives "man7/queue.7", and any other request or text means the file has content
    // of its own.
    size_t a = 0;
    while (a < head.size()) {
        size_t b = head.find('\n', a);
        if (b == std::string::npos) b = head.size();
        std::string l = head.substr(a, b - a);
        a = b + 1;
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
        if (l.empty() || l.rfind(".\\\"", 0) == 0 || l.rfind("'\\\"", 0) == 0 || l == ".") continue;
        if (l.rfind(".so ", 0) != 0) return {};
        std::string t = l.substr(4);
        size_t s = t.find_first_not_of(' ');
        return s == std::string::npos ? std::string() : t.substr(s);
    }
    return {};
}

// The manual's roots and the section folders of each group.
struct Manual {
    std::vector<std::string> roots;
    std::vector<std::vector<std::string>> folders;  // per group, in search order
};

// Splits the colon-separated path and collects the section folders, root by root. That order
// matters later: main keeps the first file with a given name and section, so an earlier root hides
// the same page in a later one.
Manual findManual(const std::string& manpath) {
    Manual m;
    // One list per entry of GROUPS; the index g used here is the same as GroupBuild::index.
    m.folders.resize(4);
    std::set<std::string> seen;
    size_t a = 0;
    while (a <= manpath.size()) {
        size_t b = manpath.find(':', a);
        if (b == std::string::npos) b = manpath.size();
        std::string root = manpath.substr(a, b - a);
        a = b + 1;
        std::error_code ec;
        if (root.empty() || !fs::is_directory(root, ec)) continue;
        fs::path canon = fs::canonical(root, ec);
        // Two entries that lead to the same folder through links count once. The root is kept as
        // it was written, though, and that spelling goes into cache keys and warnings.
        if (ec || !seen.insert(canon.string()).second) continue;
        m.roots.push_back(root);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root, ec)) {
            std::string n = e.path().filename().string();
            // man1, man3, man3type ...: the untranslated pages (translations
            // live in folders named by their language)
            if (n.size() >= 4 && n.compare(0, 3, "man") == 0 && std::isdigit(uint8_t(n[3])) && e.is_directory(ec))
                names.push_back(n);
        }
        // Directory iteration has no defined order. Sorting makes the fingerprint and the choice
        // between duplicates the same on each run, with man3 before man3type.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names)
            for (size_t g = 0; g < 4; ++g)
                if (std::strchr(GROUPS[g].sections, n[3])) m.folders[g].push_back(root + "/" + n);
    }
    return m;
}

// What --if-changed compares: the folders as they are now.
std::string fingerprint(const Manual& m, size_t g) {
    std::string f = std::string(FORMAT) + " width " + std::to_string(lvman::WIDTH) + "\n";
    for (const std::string& d : m.folders[g]) {
        struct stat st;
        if (stat(d.c_str(), &st) != 0) continue;
        f += d + " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
             std::to_string(st.st_ino) + "\n";
    }
    return f;
}

// Size and time of a database as kept in the state file. "none" for a missing one is a value like
// any other: a group without pages records it and matches again next time, while a database
// deleted after a build does not match.
std::string fileStamp(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "none";
    return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// ---- the cache of rendered pages ------------------------------------------------------------

// DIR/.lvman/MANn.cache: records of (file, size, time) -> man's output
// compressed, or why the page was left out. New records are appended as pages
// are rendered; a complete build writes the file again with the ones in use.
struct Cached {
    bool ok;
    std::string data;  // compressed output (raw length first), or the reason
};

// The cache's first line names the rendering: a cache of another is not used.
const std::string CACHE_MAGIC = std::string("lvman cache: ") + FORMAT + " width " + std::to_string(lvman::WIDTH) + "\n";

// Lowest byte first whatever the machine: 258 is stored as 2, 1, 0, 0. get32 reads it back, moves
// i past the four bytes, and leaves i alone when fewer than four remain.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
bool get32(const std::string& s, size_t& i, uint32_t& v) {
    if (i + 4 > s.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t(uint8_t(s[i + k])) << (8 * k);
    i += 4;
    return true;
}

// Layout: key length, key, 'Y' or 'N', data length, data. A 10-byte key with a 5-byte reason takes
// 4 + 10 + 1 + 4 + 5 = 24 bytes. loadCache reads exactly this, so a change here needs a new
// FORMAT.
std::string record(const std::string& key, const Cached& c) {
    std::string r;
    put32(r, uint32_t(key.size()));
    r += key;
    r += c.ok ? 'Y' : 'N';
    put32(r, uint32_t(c.data.size()));
    r += c.data;
    return r;
}

// Gives an empty map for a missing file or another first line; main then starts the file afresh.
// When a key occurs twice the later record wins.
std::map<std::string, Cached> loadCache(const std::string& path) {
    std::map<std::string, Cached> m;
    std::string s = readFile(path);
    if (s.compare(0, CACHE_MAGIC.size(), CACHE_MAGIC) != 0) return m;
    size_t i = CACHE_MAGIC.size();
    for (;;) {
        uint32_t kl, dl;
        // The extra 1 is for the Y/N byte, which is read below without a check of its own.
        if (!get32(s, i, kl) || i + kl + 1 > s.size()) break;
        std::string key = s.substr(i, kl);
        i += kl;
        char ok = s[i++];
        if (!get32(s, i, dl) || i + dl > s.size()) break;  // cut short by an interruption
        m[key] = {ok == 'Y', s.substr(i, dl)};
        i += dl;
    }
    return m;
}

// Puts the raw length in front, since zlib's format does not tell uncompress how large a buffer it
// needs. A failure gives an empty string, which uncompress later rejects, so the page ends up left
// out.
std::string compress(const std::string& raw) {
    uLongf n = compressBound(uLong(raw.size()));
    std::string out;
    put32(out, uint32_t(raw.size()));
    out.resize(4 + n);
    if (compress2(reinterpret_cast<Bytef*>(&out[4]), &n, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 6) != Z_OK)
        return {};
    // compress2 has set n to the length really used; compressBound was only the upper limit.
    out.resize(4 + n);
    return out;
}

// Succeeds only if the data unpacks to exactly the length stored in front of it, so a damaged
// record is noticed. The leading :: picks zlib's function over this one.
bool uncompress(const std::string& data, std::string& raw) {
    size_t i = 0;
    uint32_t n;
    if (!get32(data, i, n)) return false;
    raw.resize(n);
    uLongf got = n;
    return ::uncompress(reinterpret_cast<Bytef*>(raw.data()), &got, reinterpret_cast<const Bytef*>(data.data() + 4),
                        uLong(data.size() - 4)) == Z_OK &&
           got == n;
}

// ---- the build --------------------------------------------------------------------------

struct GroupBuild {
    const Group* group;
    size_t index;
    std::string print;  // fingerprint
    std::vector<PageFile> files;
    std::vector<std::string> keys;       // cache key per page to render
    std::vector<lvman::Page> pages;      // rendered, in file order once sorted
    std::vector<std::string> skipped;    // for the About entry
    std::vector<std::pair<size_t, lvman::Reference>> aliases;  // page file index -> alias
    std::map<std::string, Cached> cache;
    std::map<std::string, Cached> used;
    FILE* append = nullptr;
    size_t pending = 0;
    std::vector<lvman::Page> byFile;  // parallel to files
    std::vector<bool> have;
};

// done counts finished pages of either kind against total; rendered counts only those collected
// from man against toRender. Keeping them apart stops a burst of cached pages from making the time
// left look far too short.
struct Progress {
    bool on = false;
    size_t total = 0, done = 0, toRender = 0, rendered = 0;
    double start = 0, renderStart = 0, last = 0;
    bool shown = false;

    void draw(bool force = false) {
        if (!on) return;
        double t = now();
        // At most ten redraws a second, however fast the pages come in.
        if (!force && t - last < 0.1) return;
        last = t;
        const int barWidth = 24;
        // 50 of 200 pages fill 50 * 24 / 200 = 6 of the 24 places. With nothing to do the bar is
        // full, which also avoids a division by zero.
        int full = total ? int(double(done) * barWidth / double(total)) : barWidth;
        std::string bar(size_t(full), '#');
        bar += std::string(size_t(barWidth - full), '-');
        std::string left;
        // An estimate needs at least four pages and a second of rendering. With 50 of 200 rendered
        // in 10 s the rate is 5 a second, so the 150 left take 30 s and ", 0:30 left" is shown.
        if (rendered >= 4 && t - renderStart >= 1 && rendered < toRender) {
            double rate = double(rendered) / (t - renderStart);
            long secs = long(std::ceil(double(toRender - rendered) / rate));
            char b[32];
            std::snprintf(b, sizeof b, ", %ld:%02ld left", secs / 60, secs % 60);
            left = b;
        }
        std::fprintf(stderr, "\r\033[Klvman: the manual [%s] %zu/%zu pages%s", bar.c_str(), done, total,
                     left.c_str());
        std::fflush(stderr);
        shown = true;
    }
    void erase() {
        if (shown) std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        shown = false;
    }
};

// Indexes, not pointers: group into builds, file into that group's files.
struct Job {
    size_t group, file;
};

// One man process and what it has printed so far. The two flags tell which pipes still have to be
// read and closed.
struct Running {
    Child child;
    Job job;
    std::string out, err;
    double started;
    bool outOpen = true, errOpen = true;
};

// Erases the bar first, so that the message starts on an empty line; the next draw brings the bar
// back.
void warn(const Options& o, Progress& p, const std::string& text) {
    if (o.quiet) return;
    p.erase();
    std::fprintf(stderr, "lvman: %s\n", text.c_str());
}

std::string plural(size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string firstLine(const std::string& s) {
    std::string t = s.substr(0, s.find('\n'));
    while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) t.pop_back();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // A set, so that "1 8", which name the same group, build it once. The build order comes from
    // GROUPS, not from the command line.
    std::set<const Group*> picked;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value by moving i onto it, so the loop does not
        // see it again.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            std::fputs(USAGE, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (a == "-o") {
            if (!value(o.dir) || o.dir.empty()) return usageError("-o needs a folder");
        } else if (a == "-j") {
            // The digit check comes first because atoi would take "4x" as 4.
            if (!value(v) || v.empty() || v.find_first_not_of("0123456789") != std::string::npos ||
                std::atoi(v.c_str()) < 1)
                return usageError("-j takes a number of jobs, 1 or more");
            o.jobs = unsigned(std::atoi(v.c_str()));
        } else if (a == "-M") {
            if (!value(o.manpath)) return usageError("-M needs the manual's folders");
        } else if (a == "-q") {
            o.quiet = true;
        } else if (a == "--progress") {
            o.progress = true;
        } else if (a == "--if-changed") {
            o.ifChanged = true;
        } else if (a == "--timeout") {
            char* end = nullptr;
            // The comma expression parses and then tests that nothing follows the number, so "20s"
            // is refused. An empty value parses as 0 and fails the last test; !(x > 0) is written
            // that way round to refuse NaN as well.
            if (!value(v) || (o.timeout = std::strtod(v.c_str(), &end), *end) || !(o.timeout > 0))
                return usageError("--timeout takes a number of seconds");
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option '" + a + "'");
        } else {
            const Group* g = lvman::groupOf(a);
            if (!g || a.size() != 1)
                return usageError("no database holds section '" + a + "' (sections 1 to 8)");
            picked.insert(g);
        }
    }
    for (const Group& g : GROUPS)
        if (picked.empty() || picked.count(&g)) o.groups.push_back(&g);
    if (o.dir.empty()) o.dir = lvhost::dataFolder();
    // hardware_concurrency may return 0 when it cannot tell; zero jobs would leave the render loop
    // turning without starting a page.
    if (o.jobs == 0) o.jobs = std::max(1u, std::thread::hardware_concurrency());

    std::vector<std::string> env = manEnvironment();
    if (!onPath("man")) {
        if (!o.ifChanged || !o.quiet) std::fprintf(stderr, "lvman: man (man-db) is not installed\n");
        return 1;
    }
    if (o.manpath.empty()) {
        std::vector<std::string> cenv = env;
        cenv[0] = "LC_ALL=C";
        // The caller's MANPATH may change what manpath answers, so it is passed on for this one
        // call.
        if (const char* mp = std::getenv("MANPATH")) cenv.push_back(std::string("MANPATH=") + mp);
        std::string out;
        if (!capture({"manpath", "-q"}, cenv, out)) {
            if (!o.quiet) std::fprintf(stderr, "lvman: man-db's manpath found no manual\n");
            return 1;
        }
        o.manpath = firstLine(out);
    }

    std::error_code ec;
    std::string work = o.dir + "/.lvman";
    fs::create_directories(work, ec);
    if (!fs::is_directory(work, ec)) {
        std::fprintf(stderr, "lvman: cannot make the folder %s\n", work.c_str());
        return 1;
    }
    // one build at a time in a folder
    int lock = open((work + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0) {
        std::fprintf(stderr, "lvman: cannot write into %s\n", work.c_str());
        return 1;
    }
    // The lock is tried without waiting first, only to tell whether there is a wait to announce.
    // It is held until the process ends, and since the descriptor is close-on-exec a man process
    // does not keep it.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (o.ifChanged) return 0;  // another lvman brings them up to date
        if (!o.quiet) std::fprintf(stderr, "lvman: waiting for another lvman in %s\n", o.dir.c_str());
        flock(lock, LOCK_EX);
    }

    // Folders, state files and caches are read only after the lock is held, so a run that had to
    // wait sees what the other one wrote.
    Manual manual = findManual(o.manpath);
    std::vector<GroupBuild> builds;
    for (const Group* g : o.groups) {
        GroupBuild b;
        b.group = g;
        // Valid because o.groups was filled with addresses of GROUPS elements.
        b.index = size_t(g - GROUPS);
        // Taken before the folders are listed: pages installed during the build leave a state that
        // no longer matches, and the next --if-changed run builds again.
        b.print = fingerprint(manual, b.index);
        std::string dbPath = o.dir + "/" + g->file;
        std::string state = readFile(work + "/" + g->file + ".state");
        if (o.ifChanged && !state.empty()) {
            // The state file is the fingerprint followed by a line "database " and the file's
            // stamp. rfind finds that last line even if a folder's name contains the word, and 9
            // is the length of "database ". Both halves must match for the group to be skipped.
            size_t cut = state.rfind("database ");
            if (cut != std::string::npos && state.substr(0, cut) == b.print &&
                firstLine(state.substr(cut + 9)) == fileStamp(dbPath))
                continue;
        }
        builds.push_back(std::move(b));
    }
    if (builds.empty()) return 0;

    // Installed only now: until here there is nothing to save and Ctrl+C simply ends the program.
    // From here on it sets the flag, and calls that were cut short return EINTR, which the waitpid
    // loops retry.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Progress progress;
    // The bar relies on terminal control codes, so it is not drawn into a file or a pipe.
    progress.on = o.progress && isatty(STDERR_FILENO);
    progress.start = now();

    // The pages of each group: the first root that has a name.section wins;
    // links and .so stubs to a page of the same group become its aliases.
    std::deque<Job> queue;
    for (GroupBuild& b : builds) {
        std::set<std::string> seen;
        std::vector<PageFile> files;
        for (const std::string& folder : manual.folders[b.index]) {
            char digit = folder.back();
            for (size_t k = folder.size(); k-- > 0;)
                if (folder[k] == '/') {
                    // The folder ends in "/man3" or the like: k is at the slash, and k + 4 skips
                    // "man" to the digit, 3 also for man3type.
                    digit = folder[k + 4];
                    break;
                }
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
            std::sort(names.begin(), names.end());
            for (const std::string& n : names) {
                PageFile f;
                if (!pageName(n, digit, f.name, f.section)) continue;
                f.path = folder + "/" + n;
                if (fs::is_directory(f.path, ec)) continue;
                // Names are sorted, so when a folder holds both printf.3 and printf.3.gz the
                // uncompressed one is kept.
                if (!seen.insert(f.name + "." + f.section).second) continue;
                files.push_back(std::move(f));
            }
        }
        std::map<std::string, size_t> byCanonical;
        for (size_t i = 0; i < files.size(); ++i) {
            struct stat st;
            // Symbolic links are left out of the map, so a canonical path leads to the real file
            // and not back to a link.
            if (lstat(files[i].path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
                byCanonical[fs::canonical(files[i].path, ec).string()] = i;
        }
        // what each file is: its own page (self), another's alias, or left out
        std::vector<long> target(files.size(), -2);  // -2 unknown, -1 own page, -3 left out
        std::vector<std::string> why(files.size());
        // A .so target is normally relative to the manual's root, so "man7/queue.7" is tried there
        // first, then beside the stub, each time as written and then with each compression ending,
        // which finds queue.7.gz.
        auto resolveSo = [&](size_t i, const std::string& t, std::string& found) {
            fs::path file(files[i].path);
            std::vector<fs::path> bases = {file.parent_path().parent_path(), file.parent_path()};
            for (const fs::path& base : bases) {
                fs::path p = t.size() && t[0] == '/' ? fs::path(t) : base / t;
                std::vector<std::string> tries = {p.string()};
                for (const char* z : COMPRESSED) tries.push_back(p.string() + z);
                for (const std::string& x : tries)
                    if (fs::is_regular_file(x, ec)) {
                        found = fs::canonical(x, ec).string();
                        return true;
                    }
            }
            return false;
        };
        // the file a link or stub names (canonical), "" for a page of its own
        std::vector<std::string> next(files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            struct stat st;
            lstat(files[i].path.c_str(), &st);
            if (S_ISLNK(st.st_mode)) {
                fs::path c = fs::canonical(files[i].path, ec);
                if (ec || !fs::is_regular_file(c, ec)) {
                    target[i] = -3;
                    std::error_code e2;
                    why[i] = "a link to a missing page (" + fs::read_symlink(files[i].path, e2).string() + ")";
                    continue;
                }
                next[i] = c.string();
            } else {
                std::string so = soTarget(pageHead(files[i].path));
                if (so.empty()) continue;
                files[i].stub = true;
                std::string found;
                if (!resolveSo(i, so, found)) {
                    target[i] = -3;
                    why[i] = ".so to a missing page (" + so + ")";
                    continue;
                }
                next[i] = found;
            }
        }
        for (size_t i = 0; i < files.size(); ++i) {
            // Chains are followed to their end: if a links to b and b is a stub for c, both a and
            // b become aliases of c. When the chain leaves the group, reaches a left-out file or
            // takes more than 16 steps, as in a loop, the entry stays a page of its own and man is
            // asked to render it.
            if (target[i] == -3) continue;
            // follow links and stubs to a page of this group that is its own
            size_t at = i;
            std::string n = next[i];
            int steps = 0;
            long t = -1;
            while (!n.empty() && steps++ < 16) {
                auto it = byCanonical.find(n);
                if (it == byCanonical.end()) break;  // outside the group: man follows it
                at = it->second;
                if (target[at] == -3) break;
                if (next[at].empty()) {
                    t = long(at);
                    break;
                }
                n = next[at];
            }
            target[i] = t >= 0 && size_t(t) != i ? t : -1;
        }
        b.files = files;
        b.byFile.resize(files.size());
        b.have.assign(files.size(), false);
        std::string cachePath = work + "/" + b.group->file + ".cache";
        b.cache = loadCache(cachePath);
        for (size_t i = 0; i < files.size(); ++i) {
            if (target[i] == -3) {
                std::string w = files[i].path + ": " + why[i];
                warn(o, progress, "left out " + w);
                b.skipped.push_back(files[i].name + "(" + files[i].section + "): " + why[i]);
            } else if (target[i] >= 0) {
                b.aliases.push_back({size_t(target[i]), {files[i].name, files[i].section}});
            }
        }
        b.keys.resize(files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            if (target[i] != -1) continue;
            struct stat st;
            stat(files[i].path.c_str(), &st);
            // The path together with size, time and inode names one state of the file. An edited
            // page gets a new key and is rendered again; its old record goes when write rewrites
            // the cache.
            b.keys[i] = files[i].path + "\t" + std::to_string(st.st_size) + "\t" + std::to_string(st.st_mtim.tv_sec) +
                        "." + std::to_string(st.st_mtim.tv_nsec) + "\t" + std::to_string(st.st_ino);
            // Taking the index here is sound because builds no longer grows once this loop has
            // begun.
            queue.push_back({size_t(&b - builds.data()), i});
            ++b.pending;
            ++progress.total;
        }
        // a cache of another rendering (or none) starts again
        if (b.cache.empty()) writeFile(cachePath, CACHE_MAGIC);
        // Opened for appending, so results are added behind the records already there.
        b.append = std::fopen(cachePath.c_str(), "ab");
    }

    size_t fileCount = 0;
    for (const GroupBuild& b : builds) fileCount += b.files.size();
    size_t renderedCount = 0, cachedCount = 0;
    int status = 0;
    // A page's result, rendered or from the cache.
    auto finish = [&](const Job& j, const Cached& c, bool fresh) {
        GroupBuild& b = builds[j.group];
        const PageFile& f = b.files[j.file];
        const std::string& key = b.keys[j.file];
        // Failures are recorded like successes, so a page that gave nothing is not tried again
        // while its key stays the same.
        if (fresh && b.append) {
            std::string r = record(key, c);
            std::fwrite(r.data(), 1, r.size(), b.append);
        }
        // Marked as used before unpacking, since write keeps only the records in used.
        b.used[key] = c;
        std::string raw;
        if (c.ok && uncompress(c.data, raw)) {
            b.byFile[j.file] = lvman::makePage(f.name, f.section, raw);
            b.have[j.file] = true;
        } else {
            std::string why = c.ok ? "the rendered text kept for it is damaged" : c.data;
            warn(o, progress, "left out " + f.path + ": " + why);
            b.skipped.push_back(f.name + "(" + f.section + "): " + why);
        }
        --b.pending;
        ++progress.done;
    };
    // The database of a group whose pages are all done.
    auto write = [&](GroupBuild& b) {
        std::vector<lvman::Page> pages;
        // Maps positions in files to positions in pages, which has no gaps: with the second of
        // three files left out it holds 0, -1, 1. Aliases of a page that was left out are dropped
        // with it.
        std::vector<long> pageOf(b.files.size(), -1);
        for (size_t i = 0; i < b.files.size(); ++i)
            if (b.have[i]) {
                pageOf[i] = long(pages.size());
                pages.push_back(std::move(b.byFile[i]));
            }
        for (auto& [file, alias] : b.aliases)
            if (pageOf[file] >= 0) pages[size_t(pageOf[file])].aliases.push_back(alias);
        b.byFile.clear();
        std::string dbPath = o.dir + "/" + b.group->file;
        std::string statePath = work + "/" + b.group->file + ".state";
        if (pages.empty()) {
            // nothing to show: no database (one of ours from before goes)
            if (!readFile(statePath).empty()) fs::remove(dbPath, ec);
            writeFile(statePath, b.print + "database " + fileStamp(dbPath) + "\n");
            return;
        }
        // Counted now because pages is moved into buildDatabase below and is needed again for the
        // summary.
        size_t count = pages.size();
        std::vector<uint8_t> bytes;
        try {
            lvdb::Database db = lvman::buildDatabase(*b.group, std::move(pages), b.skipped);
            bytes = lvdb::writeDatabase(db, b.group->file);
        } catch (const lvdb::Error& e) {
            for (const std::string& m : e.messages) std::fprintf(stderr, "lvman: %s\n", m.c_str());
            status = 1;
            return;
        }
        if (!writeFile(dbPath, std::string(bytes.begin(), bytes.end()))) {
            progress.erase();
            std::fprintf(stderr, "lvman: cannot write %s\n", dbPath.c_str());
            status = 1;
            return;
        }
        // Written only after the database is in place, as it records that file's stamp. After an
        // error above, the old state stays and does not vouch for this build.
        writeFile(statePath, b.print + "database " + fileStamp(dbPath) + "\n");
        // the cache keeps what this build used
        if (b.append) std::fclose(b.append);
        b.append = nullptr;
        std::string all = CACHE_MAGIC;
        for (auto& [k, c] : b.used) all += record(k, c);
        writeFile(work + "/" + b.group->file + ".cache", all);
        b.used.clear();
        b.cache.clear();
        if (!o.quiet) {
            progress.erase();
            std::fprintf(stderr, "lvman: %s: %s, %zu left out, %zu bytes\n", dbPath.c_str(),
                         plural(count, "page").c_str(), b.skipped.size(), bytes.size());
        }
    };

    // pages from the cache first: they take no time
    std::deque<Job> toRender;
    for (const Job& j : queue) {
        GroupBuild& b = builds[j.group];
        auto it = b.cache.find(b.keys[j.file]);
        if (it != b.cache.end()) {
            finish(j, it->second, false);
            ++cachedCount;
        } else {
            toRender.push_back(j);
        }
    }
    progress.toRender = toRender.size();
    if (progress.on && !toRender.empty())
        std::fprintf(stderr, "lvman: building help databases of the manual in %s (%zu pages; Ctrl+C stops,\n"
                             "lvman: the next run goes on where it stopped)\n",
                     o.dir.c_str(), toRender.size());
    progress.renderStart = now();
    // Groups served wholly from the cache, or without pages, have no job left that could trigger
    // their write in the loop below.
    for (GroupBuild& b : builds)
        if (b.pending == 0) write(b);

    std::vector<Running> running;
    const std::vector<std::string> manArgs = {"man", "-l"};
    while ((!toRender.empty() || !running.empty()) && !interrupted) {
        while (!toRender.empty() && running.size() < o.jobs) {
            Job j = toRender.front();
            toRender.pop_front();
            Running r;
            r.job = j;
            r.started = now();
            std::vector<std::string> args = manArgs;
            args.push_back(builds[j.group].files[j.file].path);
            r.child = spawn(args, env);
            if (r.child.pid < 0) {
                finish(j, {false, "man could not be started"}, true);
                continue;
            }
            running.push_back(std::move(r));
        }
        std::vector<pollfd> fds;
        for (Running& r : running) {
            if (r.outOpen) fds.push_back({r.child.out, POLLIN, 0});
            if (r.errOpen) fds.push_back({r.child.err, POLLIN, 0});
        }
        // The 100 ms limit lets the loop notice a late page and redraw the bar even while no child
        // prints anything. The results are not looked at; each pipe is asked again below, so the
        // order of fds does not matter.
        poll(fds.data(), fds.size(), 100);
        char buf[65536];
        double t = now();
        for (size_t k = 0; k < running.size();) {
            Running& r = running[k];
            for (int which = 0; which < 2; ++which) {
                bool& open = which ? r.errOpen : r.outOpen;
                int fd = which ? r.child.err : r.child.out;
                std::string& into = which ? r.err : r.out;
                if (!open) continue;
                pollfd p = {fd, POLLIN, 0};
                // The pipes are blocking, so read is called only when poll reports something;
                // otherwise one quiet page would hold up all the others.
                if (poll(&p, 1, 0) <= 0) continue;
                ssize_t n = read(fd, buf, sizeof buf);
                if (n > 0) {
                    // Past 64 MiB the output is still read but thrown away: memory stays bounded
                    // and the child does not block on a full pipe.
                    if (into.size() < (64u << 20)) into.append(buf, size_t(n));
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    open = false;
                    close(fd);
                }
            }
            bool late = t - r.started > o.timeout;
            // A page is complete when both pipes have reached end of file. One that is not yet
            // complete is left for the next turn unless its time is up, in which case its whole
            // process group is killed and the pipes still open are closed.
            if (r.outOpen || r.errOpen) {
                if (!late) {
                    ++k;
                    continue;
                }
                kill(-r.child.pid, SIGKILL);
                if (r.outOpen) close(r.child.out);
                if (r.errOpen) close(r.child.err);
            }
            int st = 0;
            while (waitpid(r.child.pid, &st, 0) < 0 && errno == EINTR) {
            }
            if (!late) kill(-r.child.pid, SIGKILL);  // whatever it left running
            Cached c;
            // Output of nothing but white space counts as no page, and the first line man wrote to
            // standard error becomes the reason. If there is text, it is kept whatever the exit
            // status, so a page with mere warnings is not lost.
            bool blank = r.out.find_first_not_of(" \n\t") == std::string::npos;
            char secs[32];
            std::snprintf(secs, sizeof secs, "%g", o.timeout);
            if (late) {
                c = {false, std::string("man gave no page in ") + secs + " s (--timeout)"};
            } else if (blank) {
                std::string e = firstLine(r.err);
                c = {false, e.empty() ? (WIFEXITED(st) ? "man's output is empty (status " +
                                                             std::to_string(WEXITSTATUS(st)) + ")"
                                                       : std::string("man was ended by a signal"))
                                      : "man: " + e};
            } else {
                c = {true, compress(r.out)};
            }
            // Copied first because r refers into running and erase invalidates it. k is not
            // advanced, as the next element has moved into its place.
            Job j = r.job;
            running.erase(running.begin() + long(k));
            finish(j, c, true);
            ++renderedCount;
            ++progress.rendered;
            if (builds[j.group].pending == 0) write(builds[j.group]);
        }
        progress.draw();
    }
    // Pages in progress are killed, reaped and forgotten. Closing the append files flushes the
    // finished ones to the cache, where the next run finds them; databases already written stay as
    // they are.
    if (interrupted) {
        for (Running& r : running) {
            kill(-r.child.pid, SIGKILL);
            if (r.outOpen) close(r.child.out);
            if (r.errOpen) close(r.child.err);
            waitpid(r.child.pid, nullptr, 0);
        }
        for (GroupBuild& b : builds)
            if (b.append) std::fclose(b.append);
        progress.erase();
        if (!o.quiet)
            std::fprintf(stderr, "lvman: stopped; the %zu pages rendered are kept for the next run\n",
                         renderedCount);
        return 130;
    }
    progress.erase();
    // With --if-changed an empty manual is not an error, so a program that starts lvman routinely
    // does not get a failure on a machine without pages.
    if (fileCount == 0 && !o.ifChanged) {
        if (!o.quiet) std::fprintf(stderr, "lvman: no manual pages in %s\n", o.manpath.c_str());
        return 1;
    }
    if (!o.quiet)
        std::fprintf(stderr, "lvman: %s rendered, %zu from the last build, in %.1f s\n",
                     plural(renderedCount, "page").c_str(), cachedCount, now() - progress.start);
    // 1 if a database could not be built or written, even when the other groups succeeded; pages
    // left out do not count as failure.
    return status;
}
