// A second start of the engine on the same PC. The engine's C++ state is static,
// so a second lv_main in this process would overwrite the resident copy's: it runs
// in a child process instead. The PC's memory is a shared mapping, so the child's
// writes (vector table, memory blocks, Resident Header, screen) are the parent's.
// What the Sim keeps in host memory is copied at the fork and goes with the
// child: open files, search state, DTA, current PSP, slots it sets, its own
// natives, its clock (the ticks are handed back at its end). Handlers of the
// parent's programs (the resident engine) are called in the parent through a
// pipe, so that they run with their own state; buffers a call passes by host
// pointer (Regs::buf) do not cross.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "pc/sim/internal.h"

// The engine's entry is linked in only by programs that contain the start-up.
#pragma weak lv_main

namespace pc::sim {

namespace {

enum : uint32_t { CALL = 1, DONE = 2 };

struct Request {
    uint32_t kind;
    uint32_t entry;      // CALL: the slot's linear address
    pc::Regs r;
    uint16_t curPsp;
    uint64_t ticks;      // DONE: the child's clock
    int32_t code;        // DONE: exit code
};

struct Reply {
    pc::Regs r;
    pc::FarPtr chain;
    uint16_t curPsp;
    uint8_t passOn;
    uint8_t failed;
    char message[200];
};

bool readAll(int fd, void* p, size_t n) {
    uint8_t* b = static_cast<uint8_t*>(p);
    while (n > 0) {
        ssize_t k = ::read(fd, b, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        b += k;
        n -= size_t(k);
    }
    return true;
}

bool writeAll(int fd, const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    while (n > 0) {
        ssize_t k = ::write(fd, b, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        b += k;
        n -= size_t(k);
    }
    return true;
}

// In the parent: one call of its own slot, as dispatch makes it.
Reply serve(const Request& q, std::exception_ptr& error) {
    Sim& g = sim();
    Reply a = {};
    a.r = q.r;
    auto it = g.slots.find(q.entry);
    if (it == g.slots.end() || !it->second.fn) {
        a.failed = 1;
        snprintf(a.message, sizeof a.message, "sim: the parent has no handler at %05X", q.entry);
        return a;
    }
    Sim::Slot sl = it->second;
    bool savedIf = g.intFlag;
    uint16_t savedPsp = g.curPsp;
    g.intFlag = false;
    g.curPsp = q.curPsp;
    try {
        a.passOn = sl.fn(a.r) ? 1 : 0;
    } catch (const std::exception& e) {
        a.failed = 1;
        snprintf(a.message, sizeof a.message, "%s", e.what());
        if (!error) error = std::current_exception();
    } catch (...) {
        a.failed = 1;
        snprintf(a.message, sizeof a.message, "sim: the parent's handler raised an exception");
        if (!error) error = std::current_exception();
    }
    a.chain = sl.chain;
    a.curPsp = g.curPsp;
    g.curPsp = savedPsp;
    g.intFlag = savedIf;
    return a;
}

[[noreturn]] void childMain(const std::string& tail, const std::function<void()>& entry,
                            const std::function<void()>& childIdle) {
    Sim& g = sim();
    Machine& m = *g.machine;
    int code = 255;
    bool failed = true;
    try {
        g.child = true;
        for (auto& sl : g.slots) sl.second.remote = true;
        m.idle = childIdle;
        g.cfg.commandTail = tail;
        g.needLoad = true;
        if (entry) {
            code = m.runProgram(entry);
        } else if (lv_main) {
            code = m.runProgram(lv_main);
        } else {
            throw std::logic_error("sim: a second start without the engine's start-up linked in");
        }
        failed = false;
    } catch (const NoInputLeft&) {
        fprintf(stderr, "sim: the second start waits for a key and no input is left\n");
        code = 255;
    } catch (const std::exception& e) {
        fprintf(stderr, "sim: the second start failed: %s\n", e.what());
        code = 255;
    } catch (...) {
        fprintf(stderr, "sim: the second start failed\n");
        code = 255;
    }
    // a program that did not end through DOS: its memory goes back as at an end
    if (failed && g.psp && ownsBlock(g.psp) && g.psp != g.residentPsp) freeProgram(g.psp);
    Request done = {};
    done.kind = DONE;
    done.ticks = g.ticks;
    done.code = code;
    writeAll(g.toParent, &done, sizeof done);
    fflush(nullptr);  // only what the child wrote: the parent flushed before the fork
    _exit(code & 0xFF);
}

}  // namespace

void remoteDispatch(uint32_t entry, pc::Regs& r) {
    Sim& g = sim();
    if (!g.child) throw std::logic_error("sim: a remote handler slot outside a second start");
    Request q = {};
    q.kind = CALL;
    q.entry = entry;
    q.r = r;
    q.r.buf = nullptr;
    q.curPsp = g.curPsp;
    Reply a;
    if (!writeAll(g.toParent, &q, sizeof q) || !readAll(g.fromParent, &a, sizeof a))
        throw std::logic_error("sim: the parent of the second start is gone");
    if (a.failed) throw std::logic_error(a.message);
    void* buf = r.buf;
    r = a.r;
    r.buf = buf;
    g.curPsp = a.curPsp;
    if (a.passOn) dispatch(a.chain, r);
}

int Machine::runSecondStart(const std::string& commandTail, std::function<void()> entry,
                            std::function<void()> childIdle) {
    Sim& g = sim();
    if (g.child) throw std::logic_error("sim: a second start inside a second start");
    releaseUnrunProgram();
    int up[2], down[2];
    if (pipe(up) != 0) throw std::runtime_error("sim: no pipe for a second start");
    if (pipe(down) != 0) {
        close(up[0]);
        close(up[1]);
        throw std::runtime_error("sim: no pipe for a second start");
    }
    // The child is a program the command interpreter started: DOS has left the
    // call that started it, whatever the parent's application was doing.
    pc::FarPtr in = indosAddress();
    uint8_t indos = rb(in.seg, in.off);
    wb(in.seg, in.off, 0);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        wb(in.seg, in.off, indos);
        for (int fd : {up[0], up[1], down[0], down[1]}) close(fd);
        throw std::runtime_error("sim: cannot fork a second start");
    }
    if (pid == 0) {
        close(up[0]);
        close(down[1]);
        g.toParent = up[1];
        g.fromParent = down[0];
        childMain(commandTail, entry, childIdle);
    }
    close(up[1]);
    close(down[0]);
    int code = 255;
    std::exception_ptr error;
    Request q;
    while (readAll(up[0], &q, sizeof q)) {
        if (q.kind == DONE) {
            g.ticks = q.ticks;
            code = q.code;
            continue;
        }
        Reply a = serve(q, error);
        if (!writeAll(down[1], &a, sizeof a)) break;
    }
    close(up[0]);
    close(down[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) code = 255;
    wb(in.seg, in.off, indos);
    g.progress++;  // the PC's memory changed under whoever waits
    // a resident program whose block the second start freed is gone
    if (g.residentPsp && !ownsBlock(g.residentPsp)) dropSlots(g.residentPsp);
    if (error) std::rethrow_exception(error);
    return code;
}

}  // namespace pc::sim
