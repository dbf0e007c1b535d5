// The simulated DOS: INT 21h on a host folder that appears as the program's
// directory on drive C:, memory control blocks, the loaded program's PSP and
// environment, InDOS, and the default INT 23h/24h/28h/2Eh handlers.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pc/sim/internal.h"

namespace pc::sim {

namespace {

Sim& s() { return sim(); }

// Start of the conventional chain; installDos puts the command interpreter's block here and the
// chain walks begin from it.
constexpr uint16_t FIRST_MCB = 0x0A00;
enum : uint16_t {
    E_FUNCTION = 1, E_NOT_FOUND = 2, E_PATH = 3, E_HANDLES = 4, E_ACCESS = 5, E_HANDLE = 6,
    E_MCB = 7, E_MEMORY = 8, E_BLOCK = 9, E_NO_MORE = 0x12,
};

// Reports success through CF alone. AX is left as it is, so a function with a result must set it
// itself.
void ok(pc::Regs& r) { r.flags &= uint16_t(~pc::FLAG_CF); }
void fail(pc::Regs& r, uint16_t code) {
    r.ax = code;
    r.flags |= pc::FLAG_CF;
}

// ---- memory control blocks ----
struct Mcb {
    // An Mcb is a view, not a copy: it holds a segment, and its methods read and write the header
    // in simulated memory. The block's own memory starts one paragraph higher.
    uint16_t seg;
    uint8_t type() const { return rb(seg, MCB(type)); }
    uint16_t owner() const { return rw(seg, MCB(owner)); }
    uint16_t size() const { return rw(seg, MCB(paragraphs)); }
    void set(uint8_t t, uint16_t own, uint16_t sz) const {
        wb(seg, MCB(type), t);
        ww(seg, MCB(owner), own);
        ww(seg, MCB(paragraphs), sz);
    }
    void setOwner(uint16_t own) const { ww(seg, MCB(owner), own); }
    // The size leaves out the header paragraph, hence the + 1: a block at 0A00h of FFh paragraphs
    // is followed by one at 0B00h. Past a 'Z' block there is no next one to rely on.
    Mcb next() const { return Mcb{uint16_t(seg + size() + 1)}; }
    bool valid() const { return type() == 'M' || type() == 'Z'; }
};

// The chains' first blocks: conventional memory's, then the upper memory blocks'
// when there are any (FFFFh: none).
uint16_t chainStart(int chain) { return chain == 0 ? FIRST_MCB : s().umbChain; }

// Joins neighbouring free blocks in both chains. allocate, largestFree and the resize call run it
// first, because AH=49h frees a block without joining it to its neighbours.
void mergeFree() {
    for (int c = 0; c < 2; ++c) {
        if (chainStart(c) == 0xFFFF) continue;
        for (Mcb m{chainStart(c)}; m.valid() && m.type() == 'M'; ) {
            Mcb n = m.next();
            if (m.owner() == 0 && n.valid() && n.owner() == 0) {
                // The + 1 is the swallowed header: 10h and 20h paragraphs become 31h. Taking the
                // second block's type passes a 'Z' on, which also ends the loop. m stays in place,
                // so a run of several free blocks collapses into one.
                m.set(n.type(), 0, uint16_t(m.size() + n.size() + 1));
            } else {
                m = n;
            }
        }
    }
}

// Cuts block m to `size` paragraphs; the rest becomes a free block.
void split(Mcb m, uint16_t size) {
    uint16_t total = m.size();
    if (size >= total) return;
    Mcb rest{uint16_t(m.seg + size + 1)};
    // The rest takes the old type before m becomes 'M', so the end mark stays on the last block.
    // Cutting 100h to 40h leaves BFh paragraphs after a header; cutting to one less than the total
    // leaves a free block of size 0.
    rest.set(m.type(), 0, uint16_t(total - size - 1));
    m.set('M', m.owner(), size);
}

// Returns the segment just past the header, or 0 when nothing fits. *largest keeps the biggest
// free block seen, across calls for both chains, which AH=48h hands back in BX on failure.
uint16_t allocateIn(uint16_t chain, uint16_t paras, uint16_t owner, uint16_t* largest) {
    for (Mcb m{chain}; m.valid(); m = m.next()) {
        if (m.owner() == 0) {
            if (m.size() >= paras) {
                split(m, paras);
                // The type is read again here because split may have changed 'Z' to 'M'.
                m.set(m.type(), owner, m.size());
                return uint16_t(m.seg + 1);
            }
            *largest = std::max(*largest, m.size());
        }
        if (m.type() == 'Z') break;
    }
    return 0;
}

// First fit in conventional memory; `high`: in the upper memory blocks first, as
// DOS does for LH.
uint16_t allocate(uint16_t paras, uint16_t owner, uint16_t* largest, bool high = false) {
    mergeFree();
    *largest = 0;
    uint16_t seg = 0;
    if (high && s().umbChain != 0xFFFF) seg = allocateIn(s().umbChain, paras, owner, largest);
    // A request for high memory that finds no room there falls back to conventional memory.
    if (!seg) seg = allocateIn(FIRST_MCB, paras, owner, largest);
    return seg;
}

uint16_t largestIn(uint16_t chain) {
    uint16_t best = 0;
    for (Mcb m{chain}; m.valid(); m = m.next()) {
        if (m.owner() == 0) best = std::max(best, m.size());
        if (m.type() == 'Z') break;
    }
    return best;
}

// `high`: the upper memory blocks' largest when a program fits there.
uint16_t largestFree(bool high = false) {
    mergeFree();
    if (high && s().umbChain != 0xFFFF) {
        uint16_t upper = largestIn(s().umbChain);
        // 20h paragraphs is also the least createProcess accepts, so a smaller upper block is
        // passed over in favour of conventional memory.
        if (upper >= 0x20) return upper;
    }
    return largestIn(FIRST_MCB);
}

// Pads the name with zeros to 8 bytes; a name of 8 characters or more fills the field with no
// terminator.
void writeName(Mcb m, const char* name) {
    for (int i = 0; i < 8; i++) wb(m.seg, uint16_t(MCB(name) + i), 0);
    for (int i = 0; i < 8 && name[i]; i++) wb(m.seg, uint16_t(MCB(name) + i), uint8_t(name[i]));
}

// ---- handles ----
uint8_t* jft(uint16_t psp) {
    // The table is found through the far pointer in the PSP, not at its usual place inside it, so
    // a program that has moved its table is followed.
    return &s().mem[lin(rw(psp, pc::highWord(PSP(jftPointer))), rw(psp, pc::lowWord(PSP(jftPointer))))];
}

// Goes from handle to table byte to open-file entry, and returns null for a handle past the table,
// an FFh byte or an unused entry. The pointer points into the sft vector, so it must not be kept
// across openFile, which may resize it.
OpenFile* handleFile(uint16_t h, uint8_t* index = nullptr) {
    uint16_t psp = s().curPsp;
    if (h >= rw(psp, PSP(jftSize))) return nullptr;
    uint8_t i = jft(psp)[h];
    if (i == 0xFF || i >= s().sft.size() || !s().sft[i].used) return nullptr;
    if (index) *index = i;
    return &s().sft[i];
}

void releaseHandle(uint16_t psp, uint16_t h) {
    uint8_t& e = jft(psp)[h];
    if (e == 0xFF || e >= s().sft.size()) return;
    OpenFile& f = s().sft[e];
    // The host file is closed when the last reference goes. Device entries have fd -1 and so keep
    // their place in the table.
    if (f.used && --f.refs == 0 && f.fd >= 0) {
        ::close(f.fd);
        f = OpenFile{};
    }
    e = 0xFF;
}

// ---- paths ----
std::string upper(std::string t) {
    // The cast matters: toupper is undefined for negative values, which a plain char above 7Fh can
    // be.
    for (char& c : t) c = char(toupper(uint8_t(c)));
    return t;
}

std::string readName(pc::Regs& r, uint16_t seg, uint16_t off) {
    // A name from the host program comes as a C string in r.buf. Otherwise it is read from
    // simulated memory up to its zero byte, 128 characters at most.
    if (r.buf) return std::string(static_cast<const char*>(r.buf));
    std::string t;
    for (uint16_t i = 0; i < 128; i++) {
        char c = char(rb(seg, uint16_t(off + i)));
        if (!c) break;
        t += c;
    }
    return t;
}

std::vector<std::string> splitPath(const std::string& p) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : p) {
        if (c == '\\') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// DOS keeps 8 characters of a name and 3 of an extension.
std::string to83(const std::string& c) {
    if (c == "." || c == "..") return c;
    size_t dot = c.find('.');
    std::string base = c.substr(0, dot), ext = dot == std::string::npos ? "" : c.substr(dot + 1);
    // LONGFILENAME.TEXT becomes LONGFILE.TEX.
    base = base.substr(0, 8);
    ext = ext.substr(0, 3);
    return ext.empty() ? base : base + "." + ext;
}

// Tells which host names a DOS search may list. Names with a leading dot, a second dot, blanks or
// overlong parts are refused, and findFirst leaves those files out.
bool valid83(const std::string& n) {
    if (n.empty() || n[0] == '.') return false;
    size_t dot = n.find('.');
    if (dot != std::string::npos && n.find('.', dot + 1) != std::string::npos) return false;
    size_t base = dot == std::string::npos ? n.size() : dot;
    size_t ext = dot == std::string::npos ? 0 : n.size() - dot - 1;
    if (base == 0 || base > 8 || ext > 3) return false;
    for (char c : n)
        if (c == ' ' || c == '*' || c == '?' || c == '\\' || c == '/' || uint8_t(c) < 0x20) return false;
    return true;
}

// The parts of the program's directory without drive and file name: C:\GAMES\X\P.EXE gives GAMES
// and X. mapPath uses it both as the current directory and as the place of hostDir.
std::vector<std::string> programDir() {
    std::string p = upper(s().cfg.programPath);
    if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
    size_t b = p.rfind('\\');
    return splitPath(b == std::string::npos ? "" : p.substr(0, b));
}

// The host entry of `dir` whose name is `name` ignoring case, or "".
std::string findEntry(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.c_str());
    if (!d) return "";
    std::string found;
    while (dirent* e = readdir(d)) {
        // The name must already be in upper case. On a host that tells case apart several entries
        // may match; the one spelled exactly so ends the search, otherwise the last one read is
        // used.
        if (upper(e->d_name) == name) {
            found = e->d_name;
            if (found == name) break;
        }
    }
    closedir(d);
    return found;
}

bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Maps a DOS path to the host: the program's directory is hostDir, C:\ lies as
// many levels above it as the program's directory is deep. Returns 0 and the host
// path (its last part as found on disk, or upper-cased when missing), or a DOS
// error code.
uint16_t mapPath(const std::string& dosPath, std::string& host, bool* exists = nullptr) {
    std::string p = upper(dosPath);
    std::replace(p.begin(), p.end(), '/', '\\');
    if (p.size() >= 2 && p[1] == ':') {
        if (p[0] != 'C') return E_PATH;
        p = p.substr(2);
    }
    if (p.empty()) return E_NOT_FOUND;
    std::vector<std::string> dir = programDir(), parts;
    // A path without a leading backslash starts in the program's directory.
    if (p[0] != '\\') parts = dir;
    for (auto& c : splitPath(p)) {
        if (c == ".") continue;
        if (c == "..") {
            // Going above the root is a path error.
            if (parts.empty()) return E_PATH;
            parts.pop_back();
            continue;
        }
        parts.push_back(to83(c));
    }
    size_t from = 0;
    std::string h = s().cfg.hostDir;
    // Paths under the program's directory start at hostDir itself, since the host folder's name
    // need not match the DOS one. Others climb first: with the program in \A\B, \A\C.TXT becomes
    // hostDir/../.. and then A and C.TXT are looked up.
    if (parts.size() >= dir.size() && std::equal(dir.begin(), dir.end(), parts.begin())) {
        from = dir.size();
    } else {
        for (size_t i = 0; i < dir.size(); i++) h += "/..";
    }
    for (size_t i = from; i < parts.size(); i++) {
        std::string e = findEntry(h, parts[i]);
        bool last = i + 1 == parts.size();
        if (e.empty()) {
            // A missing folder is an error, but a missing last part is not: the call succeeds with
            // *exists false, so that openFile can create the file.
            if (!last) return E_PATH;
            h += "/" + parts[i];
            if (exists) *exists = false;
            host = h;
            return 0;
        }
        h += "/" + e;
        if (!last && !isDir(h)) return E_PATH;
    }
    if (exists) *exists = true;
    host = h;
    return 0;
}

void dosStamp(time_t t, uint16_t* time, uint16_t* date) {
    struct tm tm;
    localtime_r(&t, &tm);
    // Years before 1980 cannot be expressed and are stored as 1980. For 10 June 1992 the date word
    // is 12 << 9 | 6 << 5 | 10 = 18CAh; seconds are kept in steps of two.
    int year = std::max(0, tm.tm_year + 1900 - 1980);
    *date = uint16_t((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Gives the data buffer of a call, from the host pointer when there is one, else from seg:off. No
// length is known here; callers limit what they copy.
uint8_t* callBuffer(pc::Regs& r, uint16_t seg, uint16_t off) {
    if (r.buf) return static_cast<uint8_t*>(r.buf);
    return &s().mem[lin(seg, off)];
}

// ---- files ----
void openFile(pc::Regs& r, bool create) {
    std::string host;
    bool exists = false;
    std::string name = readName(r, r.ds, r.dx);
    if (name.find_first_of("*?") != std::string::npos) return fail(r, create ? E_PATH : E_NOT_FOUND);
    uint16_t e = mapPath(name, host, &exists);
    if (e) return fail(r, e);
    if (!create && !exists) return fail(r, E_NOT_FOUND);
    if (exists && isDir(host)) return fail(r, E_ACCESS);
    uint16_t psp = s().curPsp;
    uint16_t count = rw(psp, PSP(jftSize));
    uint16_t h = 0;
    while (h < count && jft(psp)[h] != 0xFF) h++;
    if (h >= count) return fail(r, E_HANDLES);
    // Entries 0 to 2 are the devices set up by installDos, so files start at 3; with the limit
    // below at most 37 files are open at once.
    size_t slot = 3;
    while (slot < s().sft.size() && s().sft[slot].used) slot++;
    if (slot >= 40) return fail(r, E_HANDLES);
    if (slot >= s().sft.size()) s().sft.resize(slot + 1);
    // The low three bits of AL give the access mode and the sharing bits are ignored. A created
    // file is open for reading and writing.
    uint8_t mode = create ? 2 : uint8_t(r.al & 7);
    if (mode > 2) return fail(r, 0x0C);
    int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR;
    if (create) flags |= O_CREAT | O_TRUNC;
    int fd = ::open(host.c_str(), flags, 0644);
    if (fd < 0) return fail(r, errno == ENOENT ? E_PATH : E_ACCESS);
    OpenFile& f = s().sft[slot];
    // The entry and the handle are filled in after the host open has succeeded, so a failed call
    // uses up neither.
    f = OpenFile{true, fd, 0, mode, 1};
    jft(psp)[h] = uint8_t(slot);
    r.ax = h;
    ok(r);
}

void readWrite(pc::Regs& r, bool write) {
    uint8_t idx = 0;
    OpenFile* f = handleFile(r.bx, &idx);
    if (!f) return fail(r, E_HANDLE);
    uint8_t* buf = callBuffer(r, r.ds, r.dx);
    if (f->fd < 0) {
        // devices (SFT 0 AUX, 1 CON, 2 PRN): the console reads nothing here;
        // output is recorded
        if (write) {
            if (idx == 1) s().machine->consoleOutput.append(reinterpret_cast<char*>(buf), r.cx);
            if (idx == 2) {  // PRN
                Machine& m = *s().machine;
                m.printed.insert(m.printed.end(), buf, buf + r.cx);
                if (m.onPrint) m.onPrint(buf, r.cx);
            }
        }
        // A device takes all the bytes it is given; reading one returns 0 bytes, which a program
        // sees as end of file.
        r.ax = write ? r.cx : 0;
        return ok(r);
    }
    if (write && f->mode == 0) return fail(r, E_ACCESS);
    if (!write && f->mode == 1) return fail(r, E_ACCESS);
    ssize_t n;
    if (write && r.cx == 0) {
        // In DOS a write of zero bytes sets the file's length to the current position, cutting or
        // extending it.
        n = ftruncate(f->fd, f->pos) == 0 ? 0 : -1;
    } else {
        // The position is kept in f->pos and passed explicitly, so the host descriptor's own
        // offset plays no part and seek need not touch the host file.
        n = write ? pwrite(f->fd, buf, r.cx, f->pos) : pread(f->fd, buf, r.cx, f->pos);
    }
    if (n < 0) return fail(r, E_ACCESS);
    if (!write) {
        ++s().machine->dosReads;
        s().machine->dosBytesRead += uint64_t(n);
    }
    f->pos += uint32_t(n);
    // Fewer bytes than asked is not an error: at end of file AX is 0 with CF clear.
    r.ax = uint16_t(n);
    ok(r);
}

void seek(pc::Regs& r) {
    OpenFile* f = handleFile(r.bx);
    if (!f) return fail(r, E_HANDLE);
    // CX:DX is a signed offset: FFFFh:FFF0h means 16 bytes back.
    int32_t off = int32_t((uint32_t(r.cx) << 16) | r.dx);
    uint32_t base;
    switch (r.al) {
    case 0: base = 0; break;
    case 1: base = f->pos; break;
    case 2: {
        struct stat st;
        // The size is asked of the host each time, so growth since the open is seen. A device
        // counts as length 0.
        base = (f->fd >= 0 && fstat(f->fd, &st) == 0) ? uint32_t(st.st_size) : 0;
        break;
    }
    default: return fail(r, E_FUNCTION);
    }
    f->pos = base + uint32_t(off);  // DOS lets a position wrap, as here
    r.ax = uint16_t(f->pos);
    r.dx = uint16_t(f->pos >> 16);
    ok(r);
}

void fileStamp(pc::Regs& r) {
    OpenFile* f = handleFile(r.bx);
    if (!f || f->fd < 0) return fail(r, E_HANDLE);
    struct stat st;
    if (r.al == 0) {
        if (fstat(f->fd, &st) != 0) return fail(r, E_ACCESS);
        dosStamp(st.st_mtime, &r.cx, &r.dx);
        return ok(r);
    }
    if (r.al == 1) {
        struct tm tm = {};
        // Reverses dosStamp: 18CAh gives year 12 + 80 = 92 since 1900, month index 5 and day 10.
        tm.tm_year = (r.dx >> 9) + 80;
        tm.tm_mon = ((r.dx >> 5) & 15) - 1;
        tm.tm_mday = r.dx & 31;
        tm.tm_hour = r.cx >> 11;
        tm.tm_min = (r.cx >> 5) & 63;
        tm.tm_sec = (r.cx & 31) * 2;
        // Lets mktime decide whether daylight saving applied, matching the local time dosStamp
        // shows.
        tm.tm_isdst = -1;
        struct timespec ts[2];
        ts[0].tv_sec = ts[1].tv_sec = mktime(&tm);
        ts[0].tv_nsec = ts[1].tv_nsec = 0;
        if (futimens(f->fd, ts) != 0) return fail(r, E_ACCESS);
        return ok(r);
    }
    fail(r, E_FUNCTION);
}

// ---- find first / next ----
// The DTA's reserved bytes hold the search: 00h drive, 0Dh search number + 1
// (word), 0Fh next entry (word).
uint8_t* dta() {
    if (s().dtaHost) return static_cast<uint8_t*>(s().dtaHost);
    return &s().mem[lin(s().dta.seg, s().dta.off)];
}

bool matchField(const std::string& pat, const std::string& name, size_t width) {
    std::string p = pat, n = name;
    size_t star = p.find('*');
    // A star fills the rest of its field with question marks, and what follows it in the field is
    // ignored: A*B in a name becomes A followed by seven question marks.
    if (star != std::string::npos) p = p.substr(0, star) + std::string(width - std::min(width, star), '?');
    p.resize(width, ' ');
    n.resize(width, ' ');
    // Both sides are padded with blanks to the same width, so a question mark also matches a
    // missing character: A? matches A.
    for (size_t i = 0; i < width; i++)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

bool wildMatch(const std::string& pattern, const std::string& name) {
    auto splitName = [](const std::string& t, std::string& b, std::string& e) {
        size_t dot = t.find('.');
        b = t.substr(0, dot);
        e = dot == std::string::npos ? "" : t.substr(dot + 1);
    };
    std::string pb, pe, nb, ne;
    splitName(pattern, pb, pe);
    splitName(name, nb, ne);
    // Name and extension are compared apart. *.* therefore matches names without an extension,
    // while * alone has a blank extension and matches nothing else.
    return matchField(pb, nb, 8) && matchField(pe, ne, 3);
}

bool fillDta(uint16_t search, uint16_t index) {
    auto& list = s().searches[search];
    uint8_t* d = dta();
    // Past the end of the list the DTA is left as it was.
    if (index >= list.size()) return false;
    const FoundEntry& e = list[index];
    memset(d, 0, 43);
    d[0] = 3;
    // The search number is stored plus one, so that a zeroed DTA does not look like a search;
    // findNext refuses 0.
    d[0x0D] = uint8_t(search + 1);
    d[0x0E] = uint8_t((search + 1) >> 8);
    d[0x0F] = uint8_t(index + 1);
    d[0x10] = uint8_t((index + 1) >> 8);
    d[0x15] = e.attr;
    d[0x16] = uint8_t(e.time);
    d[0x17] = uint8_t(e.time >> 8);
    d[0x18] = uint8_t(e.date);
    d[0x19] = uint8_t(e.date >> 8);
    for (int i = 0; i < 4; i++) d[0x1A + i] = uint8_t(e.size >> (8 * i));
    // At most 12 characters from offset 1Eh, which leaves the last of the 43 cleared bytes as the
    // terminator.
    memcpy(d + 0x1E, e.name.c_str(), std::min<size_t>(e.name.size(), 12));
    return true;
}

void findFirst(pc::Regs& r) {
    std::string pat = upper(readName(r, r.ds, r.dx));
    std::replace(pat.begin(), pat.end(), '/', '\\');
    size_t cut = pat.find_last_of("\\:");
    std::string dirPart = cut == std::string::npos ? "" : pat.substr(0, cut + 1);
    std::string namePart = cut == std::string::npos ? pat : pat.substr(cut + 1);
    // the folder: map a name that no host file has, then drop it
    std::string host;
    if (mapPath(dirPart + "?", host)) return fail(r, E_PATH);
    host = host.substr(0, host.rfind('/'));
    if (!isDir(host)) return fail(r, E_PATH);
    DIR* dir = opendir(host.c_str());
    if (!dir) return fail(r, E_PATH);
    std::vector<FoundEntry> list;
    while (dirent* de = readdir(dir)) {
        std::string n = upper(de->d_name);
        if (!valid83(n) || !wildMatch(to83(namePart), n)) continue;
        struct stat st;
        if (stat((host + "/" + de->d_name).c_str(), &st) != 0) continue;
        bool directory = S_ISDIR(st.st_mode);
        // Folders are listed when bit 4 of the attribute mask in CX is set; files are listed
        // whatever the mask.
        if (directory && !(r.cx & 0x10)) continue;
        FoundEntry e{n, uint8_t(directory ? 0x10 : 0x20), 0, 0, directory ? 0u : uint32_t(st.st_size)};
        dosStamp(st.st_mtime, &e.time, &e.date);
        list.push_back(e);
    }
    closedir(dir);
    // The host returns entries in no fixed order; sorting by name makes the results repeatable.
    std::sort(list.begin(), list.end(), [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
    if (list.empty()) return fail(r, E_NO_MORE);
    // The 64 lists are reused in turn, so a search still in progress loses its list once 64 newer
    // ones have started.
    uint16_t id = uint16_t(s().nextSearch++ % 64);
    if (s().searches.size() <= id) s().searches.resize(id + 1);
    s().searches[id] = std::move(list);
    fillDta(id, 0);
    ok(r);
}

void findNext(pc::Regs& r) {
    uint8_t* d = dta();
    // The search's whole position comes from the DTA, so a program can run several searches in
    // turn by switching DTAs.
    uint16_t id = uint16_t(d[0x0D] | (d[0x0E] << 8)), next = uint16_t(d[0x0F] | (d[0x10] << 8));
    if (id == 0 || id > s().searches.size()) return fail(r, E_NO_MORE);
    if (!fillDta(uint16_t(id - 1), next)) return fail(r, E_NO_MORE);
    ok(r);
}

// ---- program end ----
void restoreExitVectors(uint16_t psp) {
    // Puts back vectors 22h, 23h and 24h from the three far pointers that createProcess saved in
    // the PSP, undoing changes the program made.
    for (int i = 0; i < 3; i++) {
        ww(0, uint16_t(4 * (0x22 + i)), rw(psp, uint16_t(PSP(terminateVector) + 4 * i)));
        ww(0, uint16_t(4 * (0x22 + i) + 2), rw(psp, uint16_t(PSP(terminateVector) + 2 + 4 * i)));
    }
}

[[noreturn]] void endProgram(uint8_t code, bool keep, uint16_t paragraphs) {
    Sim& g = s();
    // Uses the loaded program's PSP rather than curPsp, which the program can change through
    // AH=50h.
    uint16_t psp = g.psp;
    restoreExitVectors(psp);
    if (keep) {
        Mcb m{uint16_t(psp - 1)};
        // A resident program keeps at least 6 paragraphs, and its block is cut but never grown
        // here. Its files stay open, unlike in the other branch.
        if (paragraphs < 6) paragraphs = 6;
        if (paragraphs < m.size()) split(m, paragraphs);
        mergeFree();
    } else {
        // The files are closed while the block is still owned, since the handle table is found
        // through the PSP.
        closeProcessFiles(psp);
        freeProgram(psp);
    }
    g.curPsp = rw(psp, PSP(parentPsp));
    // Ends the program by unwinding out of the interrupt handlers, so InDos guards still active
    // count themselves down on the way.
    throw ProgramEnd{code, keep};
}

// InDOS while DOS works on a call that waits or takes time.
struct InDos {
    // The flag is a counter, raised and lowered by one, so nested guards work and it returns to
    // its old value even when an exception passes through.
    pc::FarPtr in = s().machine->indosAddress();
    InDos() { wb(in.seg, in.off, uint8_t(rb(in.seg, in.off) + 1)); }
    ~InDos() { wb(in.seg, in.off, uint8_t(rb(in.seg, in.off) - 1)); }
};

// DOS console input for an application: the idle call (INT 28h) made while it
// waits, the key read through INT 16h as the CON driver does. The caller holds
// InDOS.
uint16_t consoleKey() {
    for (;;) {
        pc::Regs r = {};
        r.ah = 0x01;
        // Calls go through the interrupt vectors, so a resident program's hooks on INT 16h and INT
        // 28h are run. Polling with AH=01h, instead of blocking in AH=00h, is what makes room for
        // the idle call.
        pc::intr(0x16, r);
        if (!(r.flags & pc::FLAG_ZF)) break;
        pc::Regs idle = {};
        pc::intr(0x28, idle);
        waitForInput(true);
    }
    pc::Regs r = {};
    r.ah = 0x00;
    pc::intr(0x16, r);
    return r.ax;
}

// The CON device's output: the video BIOS's teletype.
void conOut(uint8_t c) {
    pc::Regs r = {};
    r.ah = 0x0E;
    r.al = c;
    r.bh = rb(bda::SEG, BDA(activePage));
    pc::intr(0x10, r);
}

// AH=0Ah: a line into DS:DX (maximum, count, characters, CR), echoed; Backspace
// takes a character back, Esc the whole line.
void bufferedInput(pc::Regs& r) {
    uint8_t* b = callBuffer(r, r.ds, r.dx);
    // The maximum includes the closing CR: with 5, four characters fit and the next one just
    // beeps. The count stored at the end leaves the CR out.
    uint8_t max = b[0];
    if (max == 0) return;
    InDos busy;
    uint8_t n = 0;
    for (;;) {
        uint8_t c = uint8_t(consoleKey());
        if (c == '\r') {
            b[2 + n] = '\r';
            b[1] = n;
            conOut('\r');
            return;
        }
        if (c == 0x08 || c == 0x1B) {
            // Backspace takes one character and Esc all n; the n > 0 test makes both harmless on
            // an empty line. Each is wiped on screen by stepping back, writing a blank and
            // stepping back again.
            for (uint8_t k = c == 0x08 ? 1 : n; k > 0 && n > 0; k--, n--)
                for (uint8_t e : {uint8_t(0x08), uint8_t(' '), uint8_t(0x08)}) conOut(e);
        } else if (c == 0) {
            // an extended key: not part of a line
        } else if (n + 1 < max) {
            b[2 + n++] = c;
            conOut(c);
        } else {
            conOut(0x07);
        }
    }
}

// The simulated DOS's own function (AH=E0h): a disk operation of CX timer ticks,
// inside DOS with interrupts enabled and no idle call.
void diskOperation(pc::Regs& r) {
    Sim& g = s();
    Machine& m = *g.machine;
    InDos busy;
    bool savedIf = g.intFlag;
    g.intFlag = true;
    // With CX 0 the loop does not run at all.
    uint64_t end = g.ticks + r.cx;
    while (g.ticks < end) {
        uint64_t before = g.ticks;
        deliverPending();
        if (m.idle) {
            // input may come meanwhile; none is needed
            m.idleMayBlock = false;
            m.idleTimePasses = true;
            // Clears the mark on the way out of this block, also when the hook throws.
            struct Reset {
                Machine& m;
                ~Reset() { m.idleTimePasses = false; }
            } reset{m};
            auto hook = m.idle;  // a second start it plays sets another
            hook();
            deliverPending();
        }
        // If neither the interrupts nor the hook moved the clock, it is advanced here by one tick,
        // so the loop is sure to make progress.
        if (g.ticks == before) m.tick(1);
        if (applicationTimeUp()) suspendApplication();
    }
    g.intFlag = savedIf;
}

void int21(pc::Regs& r) {
    Sim& g = s();
    switch (r.ah) {
    case 0x01:
    case 0x07:
    case 0x08: {
        InDos busy;
        r.al = uint8_t(consoleKey());
        return;
    }
    case 0x0A: return bufferedInput(r);
    // The character goes to the recorded console output, not through conOut to the screen.
    case 0x02: g.machine->consoleOutput += char(r.dl); return;
    case 0x0E: r.al = 26; return;
    case 0x19: r.al = 2; return;
    case 0x1A:
        // Address and host pointer are set together: a call with a real-mode address has a null
        // r.buf, which clears an older host pointer that dta() would otherwise prefer.
        g.dta = pc::FarPtr{r.dx, r.ds};
        g.dtaHost = r.buf;
        return;
    case 0x25:
        ww(0, uint16_t(4 * r.al), r.dx);
        ww(0, uint16_t(4 * r.al + 2), r.ds);
        return;
    case 0x2F:
        r.bx = g.dta.off;
        r.es = g.dta.seg;
        return;
    case 0x30:
        r.al = g.cfg.dosMajor;
        r.ah = g.cfg.dosMinor;
        r.bx = 0xFF00;
        r.cx = 0;
        return;
    // endProgram throws and never returns, so control does not fall into the next case.
    case 0x31: endProgram(r.al, true, r.dx);
    case 0x33:
        if (r.al == 0x00) r.dl = g.breakFlag;
        else if (r.al == 0x01) g.breakFlag = r.dl ? 1 : 0;
        else if (r.al == 0x05) r.dl = 3;
        return;
    case 0x34: {
        pc::FarPtr p = g.machine->indosAddress();
        r.es = p.seg;
        r.bx = p.off;
        return;
    }
    case 0x35:
        r.bx = rw(0, uint16_t(4 * r.al));
        r.es = rw(0, uint16_t(4 * r.al + 2));
        return;
    case 0x3C: return openFile(r, true);
    case 0x3D: return openFile(r, false);
    case 0x3E:
        // Checked first because releaseHandle indexes the handle table without testing the handle.
        if (!handleFile(r.bx)) return fail(r, E_HANDLE);
        releaseHandle(g.curPsp, r.bx);
        return ok(r);
    case 0x3F: return readWrite(r, false);
    case 0x40: return readWrite(r, true);
    case 0x42: return seek(r);
    case 0x44:
        if (r.al == 0x00) {
            uint8_t idx = 0;
            if (!handleFile(r.bx, &idx)) return fail(r, E_HANDLE);
            // Bit 7 set tells the program that the handle is a device; for a file the low bits
            // give the drive, 2 for C:.
            r.dx = g.sft[idx].fd < 0 ? 0x80D3 : 0x0002;
            return ok(r);
        }
        return fail(r, E_FUNCTION);
    case 0x47: {
        uint8_t* b = callBuffer(r, r.ds, r.si);
        std::string d;
        // The path comes without drive and leading backslash, as GAMES\X; for the root it is an
        // empty string.
        for (auto& c : programDir()) d += (d.empty() ? "" : "\\") + c;
        memcpy(b, d.c_str(), d.size() + 1);
        return ok(r);
    }
    case 0x48: {
        uint16_t largest = 0;
        uint16_t seg = allocate(r.bx, g.curPsp, &largest);
        if (!seg) {
            r.bx = largest;
            return fail(r, E_MEMORY);
        }
        r.ax = seg;
        return ok(r);
    }
    case 0x49: {
        Mcb m{uint16_t(r.es - 1)};
        if (!m.valid()) return fail(r, E_BLOCK);
        // A block that owns itself is a PSP's, so the native handlers registered in its code go
        // with it.
        if (m.owner() == r.es) dropSlots(r.es);  // a program's own block: its handlers go
        m.set(m.type(), 0, m.size());
        return ok(r);
    }
    case 0x4A: {
        Mcb m{uint16_t(r.es - 1)};
        if (!m.valid()) return fail(r, E_BLOCK);
        mergeFree();
        Mcb n = m.next();
        uint16_t avail = m.size();
        // The block can grow into a free neighbour and gains that one's header too: 20h beside a
        // free 30h gives 51h paragraphs.
        if (m.type() == 'M' && n.valid() && n.owner() == 0) avail = uint16_t(avail + n.size() + 1);
        if (r.bx > avail) {
            r.bx = avail;
            return fail(r, E_MEMORY);
        }
        // The whole neighbour is taken in first and split then gives back what is not wanted: of
        // 51h, asking for 40h leaves a free block of 10h. Shrinking takes the same path, so the
        // freed part is already joined with its neighbour.
        if (avail != m.size()) m.set(n.type(), m.owner(), avail);
        split(m, r.bx);
        return ok(r);
    }
    case 0x4C: endProgram(r.al, false, 0);
    case 0x4E: return findFirst(r);
    case 0x4F: return findNext(r);
    case 0x50: g.curPsp = r.bx; return;
    case 0x51:
    case 0x62: r.bx = g.curPsp; return;
    case 0x52:
        r.es = DOS_DATA;
        r.bx = LIST_OF_LISTS;
        return;
    case 0x57: return fileStamp(r);
    case Machine::DOS_DISK_OPERATION: return diskOperation(r);
    default: {
        char b[64];
        snprintf(b, sizeof b, "sim DOS: INT 21h function %02Xh is not provided", r.ah);
        // A function not listed above stops the run with an exception instead of returning a DOS
        // error.
        throw std::logic_error(b);
    }
    }
}

void setVec(uint8_t n, pc::FarPtr p) {
    ww(0, uint16_t(4 * n), p.off);
    ww(0, uint16_t(4 * n + 2), p.seg);
}

}  // namespace

void installDos() {
    Sim& g = s();
    // the command interpreter's block, then all the rest free
    Mcb cmd{FIRST_MCB};
    cmd.set('M', COMMAND_PSP, 0xFF);
    writeName(cmd, "COMMAND");
    // The command interpreter is its own parent, which marks the end of the chain of programs.
    ww(COMMAND_PSP, PSP(parentPsp), COMMAND_PSP);
    // The 12h covers two block headers and the smallest environment, 10h paragraphs. With that
    // environment, and if memTop is not capped, the program's block gets exactly freeParagraphs.
    uint32_t top = uint32_t(FIRST_FREE) + 0x12 + g.cfg.freeParagraphs;
    // with upper memory blocks a block of DOS's own past conventional memory (at
    // 9FFFh when that is all there) leads to them
    g.memTop = uint16_t(std::min<uint32_t>(top, g.cfg.umbParagraphs ? 0x9FFF : 0xA000));
    g.umbChain = g.cfg.umbParagraphs ? g.memTop : 0xFFFF;
    Mcb free{FIRST_FREE};
    free.set('Z', 0, uint16_t(g.memTop - FIRST_FREE - 1));
    if (g.cfg.umbParagraphs) {
        if (g.cfg.umbSegment < 0xA000 || uint32_t(g.cfg.umbSegment) + g.cfg.umbParagraphs > 0xF000)
            throw std::logic_error("sim: upper memory blocks lie between A000h and F000h");
        Mcb system{g.umbChain};
        // The size makes the next block start exactly at umbSegment. The non-zero owner keeps this
        // stretch from being allocated or merged.
        system.set('M', 0x0008, uint16_t(g.cfg.umbSegment - g.umbChain - 1));
        writeName(system, "SC");
        Mcb{g.cfg.umbSegment}.set('Z', 0, uint16_t(g.cfg.umbParagraphs - 1));
    }
    ww(DOS_DATA, uint16_t(LIST_OF_LISTS + dosmem::LOL_FIRST_MCB), FIRST_MCB);
    ww(DOS_DATA, uint16_t(LIST_OF_LISTS + dosmem::LOL_UMB_CHAIN), g.umbChain);
    // The entries for AUX, CON and PRN, in the order createProcess's first handles refer to them;
    // fd -1 marks a device.
    g.sft.assign(3, OpenFile{true, -1, 0, 2, 1});
    g.curPsp = COMMAND_PSP;

    setVec(0x21, installNative(int21));
    setVec(0x20, installNative([](pc::Regs&) { endProgram(0, false, 0); }));
    setVec(0x28, installNative([](pc::Regs&) {}));
    setVec(0x2E, installNative([](pc::Regs&) {}));
    // the multiplex interrupt: only the time-slice release of an idle program
    setVec(0x2F, installNative([](pc::Regs& r) {
        if (r.ax == 0x1680) {
            releaseTimeSlice();
            r.al = 0x00;
        }
    }));
    // the command interpreter's handlers live in its segment
    pc::FarPtr c2e{0x0105, COMMAND_PSP};
    // The native is registered under the linear address of the entry, so the vector can point into
    // the command interpreter's own segment.
    g.natives[lin(c2e.seg, c2e.off)] = [](pc::Regs&) {};
    wb(c2e.seg, c2e.off, 0xFB);
    setVec(0x2E, c2e);
    setVec(0x22, pc::FarPtr{0x0110, COMMAND_PSP});
    g.natives[lin(COMMAND_PSP, 0x0110)] = [](pc::Regs&) {};
    wb(COMMAND_PSP, 0x0110, 0xFB);
    setVec(0x23, installNative([](pc::Regs&) { endProgram(0, false, 0); }));
    setVec(0x24, installNative([](pc::Regs& r) { r.al = 3; }));  // fail the call
}

// Builds environment, memory block and PSP, and returns the PSP's segment without making it
// current. paragraphs 0 means the largest free block. It throws ProgramDoesNotFit when either
// block cannot be had.
uint16_t createProcess(const std::string& path, const std::string& tailText, uint16_t paragraphs,
                       const char* name, bool high) {
    Sim& g = s();
    // environment: COMSPEC, the double zero, a count of 1 and the program's path
    std::vector<uint8_t> env;
    const char* vars[] = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"};
    for (const char* v : vars) env.insert(env.end(), v, v + strlen(v) + 1);
    env.push_back(0);
    env.push_back(1);
    env.push_back(0);
    env.insert(env.end(), path.begin(), path.end());
    env.push_back(0);
    uint16_t largest = 0;
    uint16_t envSeg =
        allocate(uint16_t(std::max<size_t>(0x10, (env.size() + 15) / 16)), 0xFFFF, &largest, high);
    if (!envSeg) throw ProgramDoesNotFit("sim: no memory for the program's environment");
    // Measured after the environment has been allocated, so the program gets what is left.
    uint16_t paras = paragraphs ? paragraphs : largestFree(high);
    uint16_t psp = allocate(paras, 0xFFFF, &largest, high);
    if (!psp || paras < 0x20) {
        // Both blocks were allocated under the stand-by owner FFFFh, as the PSP's segment was not
        // known yet; freeing that owner returns whichever were obtained.
        if (envSeg) freeProgram(0xFFFF);
        throw ProgramDoesNotFit("sim: no memory for the program");
    }
    Mcb{uint16_t(envSeg - 1)}.setOwner(psp);
    Mcb pm{uint16_t(psp - 1)};
    pm.setOwner(psp);
    writeName(pm, name);
    for (size_t i = 0; i < env.size(); i++) wb(envSeg, uint16_t(i), env[i]);

    for (int i = 0; i < 0x100; i++) wb(psp, uint16_t(i), 0);
    wb(psp, pc::element(PSP(int20), 0), 0xCD);
    wb(psp, PSP(int20) + 1, 0x20);
    ww(psp, PSP(memTop), uint16_t(psp + pm.size()));
    for (int i = 0; i < 3; i++) {
        // Saves the current vectors 22h to 24h in the PSP, from where restoreExitVectors takes
        // them when the program ends.
        ww(psp, uint16_t(PSP(terminateVector) + 4 * i), rw(0, uint16_t(4 * (0x22 + i))));
        ww(psp, uint16_t(PSP(terminateVector) + 2 + 4 * i), rw(0, uint16_t(4 * (0x22 + i) + 2)));
    }
    ww(psp, PSP(parentPsp), g.curPsp);
    // Handles 0, 1 and 2 are the console, 3 is AUX and 4 is PRN; the values index the entries made
    // in installDos.
    const uint8_t jftInit[5] = {1, 1, 1, 0, 2};
    for (int i = 0; i < dosmem::JOB_FILES; i++) wb(psp, uint16_t(PSP(jobFiles) + i), i < 5 ? jftInit[i] : 0xFF);
    ww(psp, PSP(envSegment), envSeg);
    ww(psp, PSP(jftSize), dosmem::JOB_FILES);
    ww(psp, pc::lowWord(PSP(jftPointer)), PSP(jobFiles));
    ww(psp, pc::highWord(PSP(jftPointer)), psp);
    // The bytes CD 21 CB are INT 21h followed by a far return, so a program can reach DOS with a
    // far call into its PSP.
    wb(psp, pc::element(PSP(int21Retf), 0), 0xCD);
    wb(psp, PSP(int21Retf) + 1, 0x21);
    wb(psp, PSP(int21Retf) + 2, 0xCB);
    // The tail area has 128 bytes: the count, up to 126 characters and the closing CR, which the
    // count leaves out.
    std::string tail = tailText.substr(0, 126);
    wb(psp, pc::element(PSP(tail), 0), uint8_t(tail.size()));
    for (size_t i = 0; i < tail.size(); i++) wb(psp, uint16_t(PSP(tail) + 1 + i), uint8_t(tail[i]));
    wb(psp, uint16_t(PSP(tail) + 1 + tail.size()), 0x0D);
    return psp;
}

void loadProgram() {
    Sim& g = s();
    const Config& c = g.cfg;
    std::string base = upper(c.programPath);
    size_t b = base.rfind('\\');
    // The block's name is the file name without path and extension: C:\X\GAME.EXE gives GAME.
    if (b != std::string::npos) base = base.substr(b + 1);
    base = base.substr(0, base.find('.'));
    uint16_t psp = createProcess(c.programPath, c.commandTail, 0, base.c_str(), c.loadHigh);
    // memTop as DOS reports it: the end of conventional memory (of the block in
    // upper memory)
    if (psp < g.memTop) ww(psp, PSP(memTop), g.memTop);

    g.psp = psp;
    g.env = rw(psp, PSP(envSegment));
    g.curPsp = psp;
    // The default DTA is the PSP's tail area, so a file search made without setting another
    // overwrites the command tail.
    g.dta = pc::FarPtr{PSP(tail), psp};
    g.dtaHost = nullptr;
    g.needLoad = false;
    // Removes handlers an earlier program may have left registered at the same addresses.
    dropSlots(psp);
    programOwnsEngineState(psp);
    // the code image: the Resident Header's marker (set once it stays
    // resident), and the handler entries
    uint16_t code = uint16_t(psp + 0x10);
    ww(code, HEADER(marker), resident::MARKER_NOT_RESIDENT);
    // (the slots and, after them, the countdown entry)
    for (int i = 0; i <= pc::HANDLER_SLOTS; i++) wb(code, uint16_t(SLOT_ENTRIES + SLOT_SIZE * i), 0xFB);
}

void releaseUnrunProgram() {
    Sim& g = s();
    // Does nothing when no load is current, when the block is no longer the program's, or when the
    // program has become the resident one.
    if (g.needLoad || !g.psp || !ownsBlock(g.psp) || g.psp == g.residentPsp) return;
    freeProgram(g.psp);
    // The PSP can still be read after the free, because freeing changes the block headers and not
    // the contents.
    g.curPsp = rw(g.psp, PSP(parentPsp));
    g.needLoad = true;
}

void dropSlots(uint16_t psp) {
    uint32_t from = lin(uint16_t(psp + 0x10), SLOT_ENTRIES);
    auto& slots = s().slots;
    // Erases a half-open range of linear addresses covering all the handler slots and the
    // countdown entry after them; handlers of other programs lie outside it.
    slots.erase(slots.lower_bound(from), slots.lower_bound(from + SLOT_SIZE * (pc::HANDLER_SLOTS + 1)));
}

bool ownsBlock(uint16_t psp) {
    // A program's block is owned by its own PSP segment; once freed, its owner is 0 and this
    // returns false.
    Mcb m{uint16_t(psp - 1)};
    return m.valid() && m.owner() == psp;
}

void closeProcessFiles(uint16_t psp) {
    uint16_t saved = s().curPsp;
    s().curPsp = psp;
    // Bounded by the table's stated size and by JOB_FILES, whichever is smaller.
    for (uint16_t h = 0; h < rw(psp, PSP(jftSize)) && h < dosmem::JOB_FILES; h++) releaseHandle(psp, h);
    s().curPsp = saved;
}

void freeProgram(uint16_t psp) {
    dropSlots(psp);
    // Both chains are walked because the environment and the program may have landed in different
    // ones, and blocks the program allocated itself carry the same owner.
    for (int c = 0; c < 2; ++c) {
        if (chainStart(c) == 0xFFFF) continue;
        for (Mcb m{chainStart(c)}; m.valid(); m = m.next()) {
            if (m.owner() == psp) m.set(m.type(), 0, m.size());
            if (m.type() == 'Z') break;
        }
    }
    // Joining waits until the walk is over, so the blocks do not change under it.
    mergeFree();
}

}  // namespace pc::sim
