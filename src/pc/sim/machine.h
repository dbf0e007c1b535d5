// The simulated PC of the host build: 1 MB of memory with the vector table, the
// BIOS data area and video memory at their real addresses, native handlers at ROM
// addresses for the BIOS, DOS and mouse services, and the hardware the engine
// programs (keyboard controller, timer, speaker, CRT controller, attribute
// controller). Not an instruction emulator: code at an address is either a native
// handler of the machine or one of the engine's own handler slots.
#pragma once
#include <stdint.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace pc::sim {

enum class Display {
    VgaColor,     // VGA with a colour monitor (default)
    VgaMono,      // VGA BIOS, monochrome monitor, mode 7
    Ega,          // EGA BIOS, colour monitor
    Mcga,         // MCGA (PS/2 model 30), colour
    CgaSnow,      // IBM CGA in a PC/XT: retrace synchronisation needed
    CgaNoEga,     // CGA-class adapter, no EGA BIOS, not a PC/XT
    Mda,          // monochrome display adapter
    Hercules,     // Hercules: MDA with a toggling vertical-retrace bit
};

struct Config {
    Display display = Display::VgaColor;
    int rows = 25;                  // 25, 43 or 50 (text rows; only VGA/EGA offer more than 25)
    bool mouse = true;              // INT 33h driver present
    uint16_t mouseStateSize = 320;  // bytes the driver reports for function 15h
    uint8_t dosMajor = 6, dosMinor = 22;
    // The host folder that appears as the program's directory (drive C:), and the
    // program's DOS path in the environment, e.g. "C:\\LV\\LV.EXE"; the folder of
    // that path is the host folder.
    std::string hostDir = ".";
    std::string programPath = "C:\\LV\\LV.EXE";
    std::string commandTail;        // as typed after the program name, e.g. " -H"
    // Paragraphs DOS can give the program's block beyond its PSP (memory set-up).
    uint16_t freeParagraphs = 0x9000;
    // An upper memory block (DOS=UMB) of umbParagraphs from umbSegment, its memory
    // control block included, in a chain of its own (not linked to the first,
    // as DOS leaves it between LH runs); 0: none. loadHigh: the program and its
    // environment go there (LH), when it has room for a PSP and a little more (DOS
    // would also want the program's minimum: a block too small is the program's
    // to refuse, as the engine's memory set-up does).
    uint16_t umbSegment = 0xD000;
    uint16_t umbParagraphs = 0;
    bool loadHigh = false;
    // Reads of the tick count (0040:006C) that make one timer tick pass, so that
    // busy-waiting code advances time deterministically. 0: only tick() does.
    uint32_t readsPerTick = 3680;
    // ROM bytes at F000:FFEA read "CO" (a BIOS that marks a monochrome display).
    bool romCO = false;
    // Machine model byte at F000:FFFE; 0 picks the usual one for the display
    // (FCh AT, FAh PS/2 model 30 for MCGA, FEh XT for the snow CGA).
    uint8_t modelByte = 0;
    // Without a mouse driver: vector 33h points at an IRET (true) or is 0000:0000.
    bool mouseVectorIret = false;
    // INT 17h status of LPT1 (90h: selected, not busy).
    uint8_t printerStatus = 0x90;
    // INT 16h functions 05h and 10h-12h (an AT BIOS of 1986 or later)
    bool enhancedBios = true;
    // The EGA/VGA BIOS keeps the mode-control copy 40:65h (blink bit 5) with its
    // mode set and INT 10h AX=1003h, as IBM's does; false: as SeaBIOS, which
    // leaves 00h there.
    bool biosKeepsModeCopy = true;
};

// Host programs that run on the simulated PC after the engine, as a DOS program
// would (see Machine::startApplication).
enum class App : uint8_t {
    Prompt,    // "C:\>", reads lines with INT 21h AH=0Ah; knows CLS and EXIT
    KeyEcho,   // reads keys with INT 16h (AH=10h, or 00h with arg 0), one line each
               // (arg | KEYECHO_CR_ONLY: each line ends with CR alone, AH=10h)
    Disk,      // a disk operation of arg ticks inside DOS, then as KeyEcho
    Pattern,   // fills the screen, sets the cursor, then reads keys and shows nothing
    Host,      // a host function given to startApplication (lv --over's terminal)
};

constexpr uint16_t KEYECHO_CR_ONLY = 0x0100;

enum class AppState : uint8_t {
    None,      // no application started
    Waiting,   // it waits for input the idle hook did not bring
    TimeUp,    // the ticks runApplication was given have passed
    Ended,     // it ended (EXIT at the prompt); its memory went back to DOS
};

struct Tone {
    uint32_t divisor;      // PIT channel 2 divisor (65536 for 0)
    uint64_t startTick;    // machine time in ticks when the speaker went on
    uint64_t endTick;      // when it went off (0 while still on)
};

// Mouse motion and buttons for the INT 33h driver.
struct MouseInput {
    int dx = 0, dy = 0;    // mickeys since the last read of function 0Bh
    uint16_t buttons = 0;  // 1 left, 2 right, 4 middle
};

class Machine {
public:
    // The one machine the platform layer's free functions act on.
    static Machine& current();

    // A fresh machine as after POST and DOS boot, with the program loaded (PSP,
    // environment with the program path, command tail, Resident Header marker).
    void reset(const Config& config);
    const Config& config() const;

    // Runs the engine's program entry until it terminates; returns the exit code.
    // A program that stays resident (Keep Process) also returns here, with
    // resident() true.
    int runProgram();
    // The same with a host function as the program's entry: a stand-in for another
    // resident program (pc::setHandler, INT 21h AH=31h) in tests.
    int runProgram(const std::function<void()>& entry);
    // True while the last program that stayed resident still owns its memory
    // block (a later start that frees it makes this false).
    bool resident() const;
    uint16_t residentPsp() const;    // its PSP, or 0

    // ---- applications to pop up over ----
    // Starts `app` as DOS's current program: a PSP and environment of its own in
    // DOS's memory, the current PSP its own while it runs. A program loaded by
    // reset that has not run gives its memory back first. The application runs
    // on a stack of its own, so that it keeps its place between runs.
    void startApplication(App app, uint16_t arg = 0);
    // The same with a host function as the application, named NAME.COM. It must
    // talk to the PC as a DOS program does; when it has nothing to do it releases
    // its time slice (INT 2Fh AX=1680h), where the idle hook is called with
    // idleReleasesSlice set; when that brings the PC nothing the application is
    // suspended (runApplication returns Waiting) or, in a run with ticks, a tick passes.
    void startApplication(const std::string& name, std::function<void(Machine&)> body);
    // The running application takes INT 2Eh into its own segment, as a command
    // interpreter does (true), or gives the vector back (false).
    void setApplicationInterpreter(bool interpreter);
    // Runs the started application until it waits for input that the idle hook
    // does not bring (Waiting) or it ends. With `ticks`, the PC's clock runs on
    // while it waits for input that does not come, and the run stops once that
    // many ticks have passed (TimeUp), even inside DOS. Rethrows what the
    // application (or the idle hook inside it) threw; the application is then gone.
    AppState runApplication(uint32_t ticks = 0);
    AppState applicationState() const;
    uint16_t applicationPsp() const;    // 0 when none runs
    // What the applications read: every line entered at the prompt (without its
    // CR), every key word KeyEcho, Disk and Pattern read. Cleared by
    // startApplication.
    std::vector<std::string> appLines;
    std::vector<uint16_t> appKeys;
    // The simulated DOS's own function AH=E0h: a disk operation of CX ticks
    // (InDOS set, interrupts enabled, no INT 28h; the idle hook is called with
    // idleTimePasses set).
    static constexpr uint8_t DOS_DISK_OPERATION = 0xE0;

    // ---- other resident programs ----
    // Puts `fn` in front of vector n as another program's hook: it sees the
    // interrupt first and returns true to pass it on to the vector it replaced.
    // Returns the hook's number for removeHook.
    int hookInFront(uint8_t n, std::function<bool(pc::Regs&)> fn);
    // Takes the hook out: the vector it replaced goes back when the vector still
    // points at the hook; otherwise (a later hook sits in front) the hook only
    // passes everything on from now on, and the result is false.
    bool removeHook(int id);
    // A keyboard program's INT 09h hook in front: it puts every key other than the
    // shift keys and prefixes into the BIOS buffer itself and does not pass it on,
    // so the handlers behind it (the engine's) never see those keys. Remove it
    // with removeHook.
    int hookKeyboardToBuffer();
    // A key word straight into the BIOS buffer (false when it is full).
    bool bufferKey(uint16_t word);
    // The key word INT 16h AH=00h/10h handed out last was typed: the BIOS stored
    // it while the keyboard's interrupt was in service. False for words a
    // program put into the buffer (the engine's paste, AH=05h, bufferKey).
    bool lastKeyTyped() const;

    // ---- a second start of the engine ----
    // Runs the program (lv_main, or `entry`) once more, as the command interpreter
    // would start it now: a new PSP, environment and command tail in DOS's
    // memory, the parent the current PSP, InDOS 0 while it runs. It starts with
    // the engine's state as loaded, an image of its own (the engine's variables
    // hold one program's state at a time: cmake/engine-state.ld.in), and calls
    // the handlers of the programs loaded before it (a resident engine), which
    // run with theirs. Its key waits call `childIdle` (none: it ends with code
    // 255 at its first key wait); the running application waits meanwhile. A
    // second start that stays resident keeps its image, and its handlers work
    // beside the others'. Returns its exit code (255 also when it failed at a key
    // wait); what its idle hook threw comes out here, once its memory went back,
    // and ProgramDoesNotFit when DOS had no room to load it.
    // The current PSP, DTA and `idle` are the caller's again afterwards.
    int runSecondStart(const std::string& commandTail, std::function<void()> entry = {},
                       std::function<void()> childIdle = {});
    // Runs `fn` (a second start) as the command interpreter runs a program:
    // outside every resident program's handler. For the idle hook: called where
    // no handler is in progress, fn runs at once (true). Inside the application's
    // call of a handler (its key wait in the engine's INT 16h loop), that call is
    // abandoned (an exception through the hook), fn runs, and the call is made
    // again through its vector. Inside a task of a resident program (its popup),
    // fn waits (false), and the hook goes on with its next input; it runs at the
    // first idle call or interrupt call outside the task's handler. So it does
    // while a second start runs: that one is the program DOS runs now.
    bool runAsCommand(std::function<void()> fn);
    // Whether the programs loaded from now on (a second start) go into upper
    // memory, as Config::loadHigh.
    void setLoadHigh(bool high);

    // ---- memory ----
    uint8_t* mem();                                 // 1 MB + 64 KB (wrap area)
    static uint32_t linear(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 4) + off; }

    // ---- input ----
    // A make or break code through the keyboard controller and IRQ 1 (INT 09h
    // through the vector table). e0 sends the E0h prefix first.
    void keyEvent(uint8_t scan, bool make, bool e0 = false);
    void tick(int n = 1);                           // IRQ 0 n times
    void setMouse(const MouseInput& m);
    void addMouseMotion(int dx, int dy);
    void setMouseButtons(uint16_t buttons);
    // The INT 17h status LPT1 reports from now on (Config::printerStatus at reset).
    void setPrinterStatus(uint8_t status);
    // Called whenever the engine waits: a BIOS keyboard call with an empty buffer,
    // a DOS console wait. lv renders and reads the terminal here; scripted runs
    // play their next command. It may call keyEvent, tick and the mouse setters.
    std::function<void()> idle;
    // Set for each idle call: false while the engine is busy between its polls
    // (it reads files or prints, as in a search walk), so a real-time front end
    // should only look for input, not wait for it.
    bool idleMayBlock = true;
    // Set for an idle call made while time passes in a long operation (the Disk
    // application's): input may be played, none is needed, and an idle hook
    // with nothing left should just return.
    bool idleTimePasses = false;
    // Set for an idle call made because the application released its time slice
    // (INT 2Fh AX=1680h): nothing else of the PC waits, so the idle hook may
    // wait for the application's own outside input too, and return without any
    // input for the machine.
    bool idleReleasesSlice = false;

    // ---- outputs a test looks at ----
    std::vector<Tone> tones;                        // every speaker tone so far
    uint64_t ticks() const;                         // machine time in ticks
    // Screen of the active page: rows x columns cells, character then attribute.
    std::vector<uint8_t> screenCells() const;
    int rows() const;
    int columns() const;
    // The hardware cursor as the CRT controller shows it (cell index) and whether
    // it is visible (cursor shape start line bit 5 clear and start <= end).
    uint16_t cursorCell() const;
    bool cursorVisible() const;
    uint16_t cursorShape() const;
    // Attribute bit 7 is blink (true) or background intensity (false), as the
    // hardware is programmed now.
    bool blinkEnabled() const;
    bool retraceSynchronised() const;  // CGA snow adapter: every access waited for retrace
    uint32_t unsyncedVideoAccesses() const;  // snow adapter: accesses outside retrace

    // ---- hooks for tests ----
    // Install a native handler at a ROM address and return that address, so a test
    // can put "another program's" hook into the vector table.
    pc::FarPtr addNativeHandler(std::function<void(pc::Regs&)> fn);
    // The value pc::zeroedAreaEnd() reports (0x9000 after reset).
    void setZeroedAreaEnd(uint16_t end);
    // The stack top the engine last passed to pc::runOnStack (0 before).
    uint16_t stackTop() const;
    // DOS's InDOS flag (byte) and the critical-error flag beside it.
    pc::FarPtr indosAddress() const;
    void setInDos(uint8_t count);
    bool interruptsEnabled() const;     // the simulated IF
    // Hardware cursor position registers as programmed (CRTC 0Eh/0Fh).
    uint8_t crtcRegister(uint8_t index) const;

    // Mouse driver: every handler set with functions 0Ch and 18h, in order; the
    // driver's "application settings" (what functions 16h/17h save and restore,
    // mouseStateSize bytes, zeroed by a driver reset). A test fills it with a
    // pattern and checks that the pattern is back after the engine gave the mouse
    // back.
    struct MouseHandlerSet {
        uint16_t function, mask;
        pc::FarPtr handler;
    };
    std::vector<MouseHandlerSet> mouseHandlers;
    std::vector<uint8_t> mouseState;
    uint16_t mouseResets = 0;           // functions 00h and 21h

    // Bytes printed on LPT1 through INT 17h while its status is 90h, and written
    // through DOS to the printer device PRN (handle 4). Console output (handles
    // 0-2, the console device) goes to consoleOutput.
    std::vector<uint8_t> printed;
    // Called with the bytes as they are added to printed (lv --printer writes them
    // through to its file). Not cleared by reset: the printer is attached to the PC.
    std::function<void(const uint8_t*, size_t)> onPrint;
    std::string consoleOutput;
    // INT 21h AH=3Fh calls on files and the bytes they delivered (benchmarks).
    uint32_t dosReads = 0;
    uint64_t dosBytesRead = 0;

private:
    Machine() = default;
};

// Raised when the engine waits for a key (INT 16h 00h/10h, DOS console input)
// and the idle hook is missing or brings no new input.
struct NoInputLeft : std::runtime_error {
    NoInputLeft() : std::runtime_error("engine waits for a key and no input is left") {}
};

// Raised when DOS has no memory for a program to load (a second start or an
// application), as DOS's EXEC fails with error 8; nothing of it was loaded.
struct ProgramDoesNotFit : std::runtime_error {
    explicit ProgramDoesNotFit(const char* what) : std::runtime_error(what) {}
};

// Raised by INT 21h AH=4Ch / 31h inside runProgram to unwind the engine.
struct ProgramEnd {
    int code;
    bool resident;
};

}  // namespace pc::sim
