// lv --over: a terminal program in a pseudo-terminal, played on the simulated PC
// as a DOS program over which the resident engine pops up. libvterm parses the
// program's output into a VtScreen; the bridge writes that into video memory
// with the program's cursor (and beside it what a PC attribute cannot say), reads the PC's keys with INT 16h and sends the bytes an xterm sends
// for them, and releases its time slice when nothing happens. While the engine
// is up the bridge does not run, so the program's output waits in the
// pseudo-terminal, as a DOS program is frozen under a pop-up.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "repaint.h"
#include "vtscreen.h"

struct VTerm;

namespace lvhost {

class Bridge {
public:
    Bridge();
    ~Bridge();  // hangs up on a program still running and reaps it
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Starts `command` through `shell -c` in a pseudo-terminal of rows x columns;
    // false with `error` when it cannot.
    bool start(const std::string& shell, const std::string& command, int rows, int columns,
               std::string& error);
    // The application's body: runs until the program has ended and everything it
    // wrote is on the screen.
    void run(pc::sim::Machine& m);

    int masterFd() const { return master_; }
    // The program's output is worth waiting for (its side of the terminal is open).
    bool watching() const { return master_ >= 0 && !hungUp_; }
    bool ended() const { return ended_; }
    // As a shell reports it: the exit code, or 128 + the signal that ended it.
    int exitStatus() const { return status_; }

    // Bytes straight to the program: keys no PC key expresses (characters
    // beyond code page 437's keys, sequences the PC has no key for).
    void passThrough(const std::string& bytes);
    // The outer terminal's mouse over a cell of the program's screen, buttons as
    // bits (1 left, 2 right, 4 middle), wheel -1 up / +1 down; only what the
    // program asked to be told reaches it.
    void mouse(int row, int column, uint16_t buttons, int wheel);

    // Asks for a PC screen of `rows` text rows (25, 43 or 50), as the terminal
    // was resized: the bridge changes the text mode as a DOS program does, at its
    // next turn (after the viewer, when it is up), and tells the program.
    void resizeTo(int rows) { wantRows_ = rows; }
    int rows() const { return rows_; }
    // Beside video memory: what the program asked for each cell beyond the PC's
    // attribute (its default colours, underline, italic), rows x 80.
    const std::vector<CellLook>& looks() const { return looks_; }

private:
    friend struct BridgeCallbacks;
    // The bytes a BIOS key word becomes, read with the shift flags `flags`
    // (0040:0017), in the terminal modes the program set; empty for key words no
    // terminal key matches.
    std::string keyBytes(uint16_t word, uint16_t flags);
    // The pseudo-terminal's foreground process group is shells only (of
    // /etc/shells, $SHELL or the shell lv started the program with): the
    // program reads command lines.
    bool shellInForeground() const;
    // What the foreground group's leader runs and the shell's children, in one
    // string that changes when either does.
    std::string foregroundLeader(pid_t group) const;
    void readOutput(bool& busy);
    void sendKeys(pc::sim::Machine& m, bool& busy);
    void endPaste();
    void endPasteAfterQuiet();
    void flushOutbox();
    void reap(bool wait);
    void updateInterpreter(pc::sim::Machine& m);
    void writeRows();  // the rows the program changed into video memory
    void placeCursor();
    void changeRows(pc::sim::Machine& m, int rows);
    void drawAll(pc::sim::Machine& m);

    VTerm* vt_ = nullptr;
    VtScreen screen_;
    std::vector<CellLook> looks_;
    int rows_ = 25, columns_ = 80;
    int wantRows_ = 0;       // a resize asked for, 0: none
    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;     // the program has ended (reaped)
    bool hungUp_ = false;    // its side of the terminal is closed
    bool hangupSent_ = false;
    int status_ = 0;
    std::string outbox_;     // bytes for the program that it has not taken yet
    std::string* capture_ = nullptr;  // keyBytes: vterm's output goes here instead
    std::set<std::string> shells_;
    pid_t lastGroup_ = -1;
    double lastCheck_ = 0;
    bool wroteSinceCheck_ = false;
    // the program the foreground group's leader ran then, and the shell's children
    std::string lastLeader_;
    uint16_t lastButtons_ = 0;
    // a paste (key words not typed) is being sent
    bool pasting_ = false;
    bool afterPastedEnter_ = false;
    uint16_t pasteTick_ = 0;  // the BIOS tick count at its last key

    // the PC side
    uint8_t* video_ = nullptr;   // the active page in the PC's memory
    bool mono_ = false;
    int placedRow_ = -1, placedColumn_ = -1;
    uint16_t placedShape_ = 0xFFFF;
};

}  // namespace lvhost
