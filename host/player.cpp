#include "player.h"

#include <cstdio>
#include <fstream>

#include "session.h"

namespace lvhost {

namespace {

struct ScriptEnded {};
struct SnapFailed {
    std::string path;
};

std::string firstWord(const std::string& line) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = line.find_first_of(" \t\r", b);
    return line.substr(b, e == std::string::npos ? std::string::npos : e - b);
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
    // A key's modifiers stay held until the next key wait, as the DOS test driver
    // holds them: the engine samples the shift state after it has read the key.
    uint8_t held = 0;
    m.idle = [&]() {
        if (held) {
            releaseModifiers(m, held);
            held = 0;
        }
        while (next < s.commands.size()) {
            const script::Command& c = s.commands[next++];
            switch (c.op) {
            case script::Op::Snap: writeSnap(c.name); continue;
            case script::Op::Key:
                pressKeyHeld(m, c.scan, c.e0, c.mods);
                held = c.mods;
                return;
            case script::Op::Ticks: m.tick(c.count); return;
            case script::Op::Printer: m.setPrinterStatus(c.status); return;
            case script::Op::Mouse:
                m.addMouseMotion(c.dx, c.dy);
                m.setMouseButtons(c.buttons);
                return;
            }
        }
        throw ScriptEnded{};
    };
    int code = 0;
    try {
        try {
            code = m.runProgram();
            if (m.resident()) runPrompt(m);
        } catch (ScriptEnded&) {
            if (!m.resident()) {
                std::fprintf(stderr, "lv: the script ended while the engine waits for a key\n");
                m.idle = nullptr;
                return 3;
            }
            // a resident engine: the script ended at the prompt, a normal end
        } catch (pc::sim::NoInputLeft&) {
            std::fprintf(stderr, "lv: the engine waits for a key that brings no input (script line %d)\n",
                         next ? s.lines[next - 1] : 0);
            m.idle = nullptr;
            return 3;
        }
        writeSnap("exit");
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

}  // namespace lvhost
