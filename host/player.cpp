#include "player.h"

#include <cstdio>
#include <fstream>

#include "pc/keymap.h"
#include "pc/memory.h"
#include "pc/pc.h"
#include "cp437.h"
#include "session.h"

namespace lvhost {

namespace {

struct ScriptEnded {};
// The script ended while a second start waited for a key.
struct SecondWaits {};
struct SnapFailed {
    std::string path;
};

std::string firstWord(const std::string& line) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = line.find_first_of(" \t\r", b);
    return line.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// The line without a comment (a '#' after a blank) and trailing blanks and CR.
std::string content(const std::string& line) {
    std::string t = line;
    for (size_t i = 1; i < t.size(); i++)
        if (t[i] == '#' && (t[i - 1] == ' ' || t[i - 1] == '\t')) {
            t.resize(i);
            break;
        }
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.pop_back();
    return t;
}

std::vector<std::string> words(const std::string& t) {
    std::vector<std::string> out;
    size_t i = 0;
    while ((i = t.find_first_not_of(" \t", i)) != std::string::npos) {
        size_t e = t.find_first_of(" \t", i);
        out.push_back(t.substr(i, e == std::string::npos ? std::string::npos : e - i));
        i = e;
    }
    return out;
}

bool hexWord(const std::string& w, uint16_t& out) {
    std::string t = w;
    if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H')) t.pop_back();
    if (t.empty() || t.size() > 4) return false;
    unsigned v = 0;
    for (char c : t) {
        int d = std::isdigit(uint8_t(c)) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + unsigned(d);
    }
    out = uint16_t(v);
    return true;
}

struct AppName {
    const char* name;
    pc::sim::App app;
};
const AppName appNames[] = {
    {"prompt", pc::sim::App::Prompt}, {"keyecho", pc::sim::App::KeyEcho},
    {"disk", pc::sim::App::Disk},     {"pattern", pc::sim::App::Pattern},
};

// The player's own words: 1 taken (into out), 0 not one of them, -1 bad arguments.
int parseHostLine(const std::string& line, Script& out, int lineNo, std::string& error) {
    std::string t = content(line);
    std::vector<std::string> w = words(t);
    if (w.empty()) return 0;
    HostStep step;
    script::Command cmd = {};
    if (w[0] == "app") {
        if (out.haveApp) {
            error = "one 'app' a script";
            return -1;
        }
        if (w.size() < 2) return -1;
        const AppName* a = nullptr;
        for (const AppName& n : appNames)
            if (w[1] == n.name) a = &n;
        if (!a) return -1;
        out.app = a->app;
        out.appArg = a->app == pc::sim::App::KeyEcho ? 0x10 : 0;
        if (a->app == pc::sim::App::Disk) {
            if (w.size() != 3) return -1;
            char* end = nullptr;
            long n = std::strtol(w[2].c_str(), &end, 10);
            if (*end || n < 1 || n > 65535) return -1;
            out.appArg = uint16_t(n);
        } else if (a->app == pc::sim::App::KeyEcho && w.size() == 3) {
            if (w[2] != "00" && w[2] != "10" && w[2] != "cr") return -1;
            out.appArg = w[2] == "00" ? 0 : w[2] == "cr" ? 0x10 | pc::sim::KEYECHO_CR_ONLY : 0x10;
        } else if (w.size() != 2) {
            return -1;
        }
        out.haveApp = true;
        return 1;
    }
    if (w[0] == "bios") {
        if (w.size() != 2) return -1;
        script::Command k[2];
        if (script::parseLine(w[1].c_str(), k, 2) != 1 || k[0].op != script::Op::Key) return -1;
        cmd = k[0];
        step.op = HostOp::BiosKey;
    } else if (w[0] == "buffer") {
        if (w.size() != 2 || !hexWord(w[1], step.word)) return -1;
        step.op = HostOp::BiosWord;
    } else if (w[0] == "hook") {
        // hook NN [buffer]: NN the vector in hex; buffer only for INT 09h
        uint16_t v;
        if (w.size() < 2 || w.size() > 3 || w[1].size() != 2 || !hexWord(w[1], v)) return -1;
        bool buffer = w.size() == 3;
        if (buffer && (w[2] != "buffer" || v != 0x09)) return -1;
        step.op = buffer ? HostOp::HookBuffer : HostOp::Hook;
        step.word = v;
        out.hooks++;
    } else if (w[0] == "unhook") {
        char* end = nullptr;
        long n = w.size() == 2 ? std::strtol(w[1].c_str(), &end, 10) : 0;
        if (w.size() != 2 || *end || n < 1) return -1;
        if (n > out.hooks) {
            error = "unhook " + w[1] + ": no hook " + w[1] + " before it";
            return -1;
        }
        step.op = HostOp::Unhook;
        step.word = uint16_t(n);
    } else if (w[0] == "second") {
        size_t at = t.find("second") + 6;
        step.tail = t.substr(at);
        if (step.tail.size() > 126) return -1;
        step.op = HostOp::Second;
    } else {
        return 0;
    }
    out.commands.push_back(cmd);
    out.host.push_back(step);
    out.lines.push_back(lineNo);
    return 1;
}

// Shift-state bits of the modifiers, in the flags word (0040:0017) and in the
// third flags byte (0040:0096, right Ctrl and Alt).
void modifierBits(uint8_t mods, uint16_t& flags, uint8_t& flags3) {
    flags = 0;
    flags3 = 0;
    if (mods & script::LSHIFT) flags |= keymap::LSHIFT;
    if (mods & script::RSHIFT) flags |= keymap::RSHIFT;
    if (mods & script::LCTRL) flags |= keymap::CTRL | keymap::LCTRL_DOWN;
    if (mods & script::RCTRL) {
        flags |= keymap::CTRL;
        flags3 |= 0x04;
    }
    if (mods & script::LALT) flags |= keymap::ALT | keymap::LALT_DOWN;
    if (mods & script::RALT) {
        flags |= keymap::ALT;
        flags3 |= 0x08;
    }
}

void setShiftState(uint16_t set, uint8_t set3, uint16_t clear, uint8_t clear3) {
    uint16_t f = pc::peekw(bda::SEG, BDA(kbdFlags));
    pc::pokew(bda::SEG, BDA(kbdFlags), uint16_t((f & ~clear) | set));
    uint8_t f3 = pc::peekb(bda::SEG, BDA(kbdFlags3));
    pc::pokeb(bda::SEG, BDA(kbdFlags3), uint8_t((f3 & ~clear3) | set3));
}

}  // namespace

bool loadScript(const std::string& path, Script& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    std::string line;
    int n = 0;
    script::Command buf[256];
    while (std::getline(in, line)) {
        n++;
        std::string hostError;
        int h = parseHostLine(line, out, n, hostError);
        if (h < 0) {
            error = path + ":" + std::to_string(n) + ": " +
                    (hostError.empty() ? "bad arguments to '" + firstWord(line) + "'" : hostError);
            return false;
        }
        if (h > 0) continue;
        int k = script::parseLine(line.c_str(), buf, 256);
        if (k < 0) {
            std::string w = firstWord(line);
            bool known = w == "ticks" || w == "mouse" || w == "snap" || w == "type" ||
                         w == "printer";
            error = path + ":" + std::to_string(n) + ": " +
                    (k == -2 ? "text too long for one line"
                     : known ? "bad arguments to '" + w + "'"
                             : "unknown word '" + w + "'");
            return false;
        }
        for (int i = 0; i < k; i++) {
            out.commands.push_back(buf[i]);
            out.host.push_back(HostStep{});
            out.lines.push_back(n);
        }
    }
    return true;
}

int play(const Script& s, const pc::sim::Config& config, const std::string& snapDir) {
    using pc::sim::Machine;
    Machine& m = Machine::current();
    m.reset(config);
    size_t next = 0;
    auto writeSnap = [&](const std::string& name) {
        std::string path = snapDir + "/" + name + ".SCR";
        if (!writeScr(path, snapshot(m))) throw SnapFailed{path};
    };
    // Every call is a key wait with the buffer empty: earlier input is taken, so
    // the snapshots due now are taken, then one input command is played.
    // A key's modifiers are made at one key wait and the key at the next, as a
    // person holds them before the key: the engine may sample the shift state
    // before it looks for a key. Key and modifiers stay held until the next key
    // wait (the engine samples the shift state after it has read the key, and
    // Set Hot-Key the make code at the keyboard port), and modifiers are let go
    // one key wait before the next command. The DOS driver does the same.
    struct {
        bool down, keyDue;
        uint8_t scan, e0, mods;
    } held = {};
    uint16_t heldFlags = 0;
    uint8_t heldFlags3 = 0;
    std::vector<int> hooks;  // the machine's number of each `hook` played
    m.idle = [&]() {
        if (held.keyDue) {
            held.keyDue = false;
            m.keyEvent(held.scan, true, held.e0 != 0);
            return;
        }
        if (held.down) {
            held.down = false;
            releaseKey(m, held.scan, held.e0 != 0, held.mods);
            // let go of the modifiers a key wait before the next key, too
            if (held.mods) return;
        }
        if (heldFlags || heldFlags3) {
            setShiftState(0, 0, heldFlags, heldFlags3);
            heldFlags = 0;
            heldFlags3 = 0;
        }
        while (next < s.commands.size()) {
            const HostStep& h = s.host[next];
            const script::Command& c = s.commands[next++];
            switch (h.op) {
            case HostOp::None: break;
            case HostOp::BiosKey: {
                // the shift state beside the key while it is read, as the DOS driver does
                modifierBits(c.mods, heldFlags, heldFlags3);
                uint16_t locks = uint16_t(pc::peekw(bda::SEG, BDA(kbdFlags)) & 0x00F0);
                uint16_t w = keymap::keyWord(c.scan, c.e0, uint16_t(heldFlags | locks));
                setShiftState(heldFlags, heldFlags3, 0, 0);
                if (w) m.bufferKey(w);
                return;
            }
            case HostOp::BiosWord: m.bufferKey(h.word); return;
            case HostOp::Second: {
                // as the command interpreter starts it, its key waits playing the
                // script on; inside a popup it waits for the popup to close
                std::string tail = h.tail;
                bool now = m.runAsCommand([&m, tail] {
                    int code;
                    try {
                        code = m.runSecondStart(tail, {}, m.idle);
                    } catch (ScriptEnded&) {
                        throw SecondWaits{};
                    } catch (const pc::sim::ProgramDoesNotFit&) {
                        std::fprintf(stderr, "lv: second start with \"%s\" not loaded: not enough memory\n",
                                     tail.c_str());
                        return;
                    }
                    std::fprintf(stderr, "lv: second start with \"%s\" ended with code %d\n", tail.c_str(), code);
                });
                if (now) return;
                continue;
            }
            case HostOp::Hook:
                hooks.push_back(m.hookInFront(uint8_t(h.word), [](pc::Regs&) { return true; }));
                return;
            case HostOp::HookBuffer: hooks.push_back(m.hookKeyboardToBuffer()); return;
            case HostOp::Unhook: m.removeHook(hooks[h.word - 1u]); return;
            }
            switch (c.op) {
            case script::Op::Snap: writeSnap(c.name); continue;
            case script::Op::Key:
                // held first: the key may pop a resident engine up at once, whose
                // key waits come before the press returns
                held = {true, c.mods != 0, c.scan, c.e0, c.mods};
                if (c.mods) pressModifiers(m, c.mods);
                else pressKeyHeld(m, c.scan, c.e0 != 0, 0);
                return;
            case script::Op::Ticks: m.tick(c.count); return;
            case script::Op::Printer: m.setPrinterStatus(c.status); return;
            case script::Op::Mouse:
                m.addMouseMotion(c.dx, c.dy);
                m.setMouseButtons(c.buttons);
                return;
            }
        }
        // time passing in a long operation needs no input
        if (m.idleTimePasses) return;
        throw ScriptEnded{};
    };
    int code = 0;
    bool atApp = false;
    try {
        try {
            code = m.runProgram();
            // the engine's last screen, as DOS leaves it when the program ends or
            // stays resident
            writeSnap("exit");
            if (m.resident() || s.haveApp) {
                atApp = true;
                try {
                    m.startApplication(s.haveApp ? s.app : pc::sim::App::Prompt, s.appArg);
                } catch (const pc::sim::ProgramDoesNotFit&) {
                    // second starts that stayed resident took the memory
                    std::fprintf(stderr, "lv: the application not loaded: not enough memory\n");
                    m.idle = nullptr;
                    return code;
                }
                // a command that brought the application nothing (a key word of no
                // key) leaves it waiting: the next one is played at its next run
                while (m.runApplication() == pc::sim::AppState::Waiting && next < s.commands.size()) {
                }
            }
        } catch (ScriptEnded&) {
            if (!atApp) {
                std::fprintf(stderr, "lv: the script ended while the engine waits for a key\n");
                m.idle = nullptr;
                return 3;
            }
            // the script ended at the application, a normal end
        } catch (pc::sim::NoInputLeft&) {
            if (atApp) {
                std::fprintf(stderr, "lv: the application waits for a key that brings no input\n");
                m.idle = nullptr;
                return 3;
            }
            std::fprintf(stderr, "lv: the engine waits for a key that brings no input (script line %d)\n",
                         next ? s.lines[next - 1] : 0);
            m.idle = nullptr;
            return 3;
        }
    } catch (SecondWaits&) {
        std::fprintf(stderr, "lv: the script ended while a second start waits for a key\n");
        m.idle = nullptr;
        return 3;
    } catch (SnapFailed& f) {
        std::fprintf(stderr, "lv: cannot write %s\n", f.path.c_str());
        m.idle = nullptr;
        return 4;
    }
    m.idle = nullptr;
    if (next < s.commands.size())
        std::fprintf(stderr, "lv: the engine exited with script line %d not played\n", s.lines[next]);
    return code;
}

std::string plainLines(const Screen& s) {
    std::vector<std::string> lines;
    for (int r = 0; r < s.rows; r++) {
        std::string line;
        for (int c = 0; c < s.columns; c++) appendUtf8(line, cp437Display(s.ch(r, c)));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

int runHeadless(const pc::sim::Config& config) {
    pc::sim::Machine& m = pc::sim::Machine::current();
    m.reset(config);
    m.idle = [&]() {
        // time passing in a long operation needs no input
        if (m.idleTimePasses) return;
        throw ScriptEnded{};
    };
    int code = 0;
    bool waits = false;
    try {
        code = m.runProgram();
    } catch (ScriptEnded&) {
        waits = true;
    } catch (pc::sim::NoInputLeft&) {
        waits = true;
    }
    m.idle = nullptr;
    std::string text = plainLines(snapshot(m));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (waits) {
        std::fprintf(stderr, "lv: the engine waits for a key, and standard output is not a terminal: "
                             "this is its screen (run lv in a terminal to use it)\n");
        return 3;
    }
    return code;
}

}  // namespace lvhost
