#include "startup/startup.h"

#include "common/options.h"
#include "startup/readoptions.h"
#include "common/settings.h"
#include "common/viewerstate.h"
#include "console/format.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "helpdb/database.h"
#include "helpdb/viewstate.h"
#include "kernel/kernel.h"
#include "pc/memory.h"
#include "pc/services.h"
#include "startup/cmdline.h"
#include "startup/inventory.h"
#include "startup/signon.h"
#include "transfer/paste.h"
#include "viewer/colorsetup.h"
#include "viewer/popup.h"
#include "viewer/viewer.h"



#ifdef LV_DOS
// What going resident takes from the allocation area, for the EXE header's
// minimum (lv.ld) and the build's size report: the Private Stack Area and the
// Hook List, and at most for the Mouse State Buffer (a multiple of 16 below the
// limit).
#define LV_STR2(x) #x
#define LV_STR(x) LV_STR2(x)
asm(".globl lv_private_stack\n.set lv_private_stack, " LV_STR(LV_PRIVATE_STACK_BYTES));
asm(".globl lv_hook_area\n.set lv_hook_area, " LV_STR(LV_HOOK_AREA_BYTES));
asm(".globl lv_resident_alloc\n.set lv_resident_alloc, lv_private_stack + lv_hook_area");
asm(".globl lv_mouse_state_max\n.set lv_mouse_state_max, " LV_STR(LV_MOUSE_STATE_LIMIT) " - 16");
#endif

namespace {

const char residentSignature[6] = {'L', 'V', 'R', 'S', 109, 0};
const char identificationText[32] = "Lorvane Hypertext System 1.09  ";

void probeMouse() {
    pc::FarPtr v = pc::getVector(0x33);
    if ((v.seg == 0 && v.off == 0) || pc::peekb(v.seg, v.off) == 0xCF) return;
    pc::Regs r = {};
    r.ax = 0x0015;
    mouse::call(r);
    engine.mouseStateSize = uint16_t((r.bx + 15u) & ~15u);
}

void probeDos() {
    dos::setBreakCheck(0);
    pc::FarPtr flag = dos::indosFlagAddress();
    // DOS 3 and later keep the critical-error flag just below the InDOS flag.
    if ((dos::version() & 0xFF) >= 3) flag.off = uint16_t(flag.off - 1);
    engine.indosWord = flag;
}

void writeBreakStubs(uint16_t psp) {
    const uint8_t stubs[3] = {0xB0, 0x03, 0xCF};  // mov al, 3; iret
    pc::farWrite(psp, PSP(breakStubs), stubs, 3);
    engine.breakHandlers[0] = pc::FarPtr{dosmem::STUB_IRET, psp};
    engine.breakHandlers[1] = pc::FarPtr{dosmem::STUB_IRET, psp};
    engine.breakHandlers[2] = pc::FarPtr{dosmem::STUB_FAIL, psp};
}

// Takes bytes from the allocation area behind the zeroed data: an offset in the
// data segment, reached through far memory.
uint16_t allocate(uint16_t bytes) {
    uint16_t at = engine.allocTop;
    engine.allocTop = uint16_t(at + bytes);
    return at;
}

void useMouseStateBuffer() {
    uint16_t size = engine.mouseStateSize;
    if (size > 0 && size < viewer::MOUSE_STATE_LIMIT) {
        keyboard::state.mouseStateSize = size;
        keyboard::state.mouseStateBuffer = static_cast<uint8_t*>(pc::dataPointer(allocate(size)));
    } else {
        engine.mouseStateSize = 0;
    }
}

void messageExit(const char* text, uint16_t width) {
    const char* const lines[] = {text};
    messageBox(lines, 1, width);
    terminateProgram(0);
}

[[noreturn]] void unloadOrReport(bool found, const kernel::LoadedCopy& copy) {
    if (!found) messageExit("Lorvane is already unloaded from memory.", 49);
    screen::setAttr(0x07);
    screen::clearScreen();
    if (kernel::unloadCopy(copy)) {
        static const char* const ok[] = {"Lorvane Unloaded from Memory."};
        screen::openWindow(2, 3, 0, 39, 0x101, 0x0F, 1);
        screen::setAttr(0x0F);
        screen::setPos(3, 3);
        screen::writeString(ok[0]);
        screen::setBlink(savedBlink ? 1 : 0);
    } else {
        screen::openWindow(2, 3, 0, 46, 0x101, 0x0F, 1);
        screen::setAttr(0x0F);
        screen::setPos(3, 3);
        screen::writeString("Unable to unload Lorvane from memory.");
        keyboard::standardBeep();
    }
    screen::setPos(0, uint16_t(screen::model.rows - 1));
    screen::cursorToOutput();
    terminateProgram(0);
}

[[noreturn]] void nonResidentRun() {
    useMouseStateBuffer();
    detectEnhancedKeyboard();
    settings.autoLookup = 0;
    viewerState.lookupPlacement = 0;
    viewer::popupRun(viewer::PopupRun{1, showSignOn});
    dos::freeBlock(engine.envSegment);
    terminateProgram(0);
}

[[noreturn]] void goResident() {
    screen::saveCursor();
    screen::hideCursor();
    showSignOn();
    screen::restoreCursor();
    helpdb::closeHelpDatabase();
    useMouseStateBuffer();
    if (keyboard::state.mouseStateSize) {
        pc::Regs r = {};
        r.ax = 0x0016;
        pc::pointTo(r, r.es, r.dx, keyboard::state.mouseStateBuffer);
        mouse::call(r);
    }
    uint16_t stack = allocate(kernel::PRIVATE_STACK_SIZE);
    uint16_t hooks = allocate(kernel::HOOK_AREA_SIZE);
    kernel::setUp(hooks, stack, kernel::PRIVATE_STACK_SIZE, engine.indosWord,
                  engine.breakHandlers, engine.psp);
    detectEnhancedKeyboard();
    const uint16_t hotKeys[2] = {settings.hotKey, 0};
    kernel::installPopupTask(hotKeys, viewer::popupTask, kernel::TASK_STACK_SIZE, 0x03);
    kernel::installTimerTask(transfer::pasteFeederStep, kernel::TASK_STACK_SIZE, 0x7F);
    if (startupFlags.optVectorSwap) kernel::prepareVectorSwapSet();
    dos::freeBlock(engine.envSegment);
    pc::pokew(engine.psp, PSP(envSegment), 0);
    kernel::hookInt16();
    kernel::hookInt28();
    if (startupFlags.optVectorSwap) kernel::saveVectorSwapSet();
    kernel::arm();
    // Only now a later start may find this copy: while it starts (its Welcome
    // Screen waits for a key), a -U must not free the memory it runs in.
    pc::pokew(pc::codeSegment(), HEADER(marker), resident::MARKER_LOADED);
    pc::keepResident(engine.allocTop, 0);
}

void runStartup();

}  // namespace

bool findDefaultHelpFile() {
    char pattern[80];
    programFileName("*.NG", pattern, sizeof pattern);
    if (!dos::findFirst(pattern, 0)) return false;
    pc::FarPtr dta = dos::getDta();
    pc::farRead(settings.defaultHelpFile, dta.seg, uint16_t(dta.off + 0x1E), 12);
    settings.defaultHelpFile[12] = 0;
    return true;
}

void detectEnhancedKeyboard() {
    // Only BIOSes with the enhanced functions can store a key (function 05h): when
    // the stored word comes back, the enhanced functions are there. Keys typed
    // ahead are read away with it.
    bios::storeKey(0x0101);
    for (int i = 0; i < 16; ++i) {
        uint16_t key;
        if (!bios::keyWaiting(false, &key)) break;
        if (bios::readKey(false) == 0x0101) {
            keyboard::state.enhanced = 1;
            break;
        }
    }
}

void findProgramDirectory(uint16_t env, uint8_t dosMajor, char* dir) {
    dir[0] = 0;
    if (dosMajor < 3 || env == 0) return;
    uint16_t i = 0;
    while (i < 0x8000 && (pc::peekb(env, i) || pc::peekb(env, uint16_t(i + 1)))) ++i;
    if (i >= 0x8000) return;
    uint16_t path = uint16_t(i + 4);  // past the double zero and the string count
    // Look at the whole path (DOS paths stay below 128 characters) so that a long
    // file name does not cut the directory; a directory that does not fit the field
    // leaves it empty, and files are then looked for in the current directory.
    uint16_t dirLen = 0, n = 0;
    for (; n < 128; ++n) {
        uint8_t c = pc::peekb(env, uint16_t(path + n));
        if (!c) break;
        if (c == '\\') dirLen = uint16_t(n + 1);
    }
    if (dirLen == 0) dirLen = n;  // no backslash: the whole path stays
    if (dirLen >= PROGRAM_DIR_SIZE) return;
    pc::farRead(dir, env, path, dirLen);
    dir[dirLen] = 0;
}

uint16_t calibrateDelay() {
    // Polls the tick count in batches of 65536 reads, at most 20 batches, until it
    // differs from `from`; returns the polls made, 0 when it never changed.
    auto pollUntilChange = [](uint16_t from, uint16_t* seen) -> uint32_t {
        uint32_t polls = 0;
        for (uint16_t batch = 0; batch < 20; ++batch) {
            uint16_t k = 0;
            do {
                ++polls;
                uint16_t t = bda::peekLow(BDA(ticks));
                if (t != from) {
                    *seen = t;
                    return polls;
                }
            } while (++k != 0);
        }
        return 0;
    };
    uint16_t tick = bda::peekLow(BDA(ticks));
    if (!pollUntilChange(tick, &tick)) return 896;
    uint32_t polls = pollUntilChange(tick, &tick);
    if (!polls) return 896;
    uint32_t product = 67u * polls;
    if ((product >> 16) > 0x0E5Fu) product = (uint32_t(0x0E5F) << 16) | (product & 0xFFFF);
    uint16_t perMs = uint16_t(product / 3680u);
    return perMs ? perMs : 1;
}

void messageBox(const char* const* lines, uint16_t count, uint16_t width) {
    screen::setAttr(0x07);
    screen::clearScreen();
    screen::openWindow(2, uint16_t(count + 2), 0, width, 0x101, 0x0F, 1);
    screen::setAttr(0x0F);
    for (uint16_t i = 0; i < count; ++i) {
        screen::setPos(3, uint16_t(3 + i));
        screen::writeString(lines[i]);
    }
    keyboard::standardBeep();
    screen::setPos(0, screen::model.rows - 1);
    screen::cursorToOutput();
}

void terminateProgram(uint8_t code) {
    // A later start's memory scan must not take this image for a loaded copy.
    pc::pokew(pc::codeSegment(), HEADER(marker), resident::MARKER_NOT_RESIDENT);
    if (kernel::anyHook()) kernel::restoreHooks();
    dos::terminate(code);
}



extern "C" void lv_main() {
    resetEngineState();
    uint16_t psp = pc::pspSegment();
    uint16_t data = pc::dataSegment();
    engine.psp = psp;

    // The block reaches from the PSP to the end of a whole 64 KB data segment.
    uint16_t before = uint16_t(data - psp);
    uint16_t want = uint16_t(before + 0x1000);
    uint16_t got = want, largest = 0;
    if (!dos::resizeBlock(psp, want, &largest)) {
        if (largest <= before || !dos::resizeBlock(psp, largest, nullptr)) terminateProgram(1);
        got = largest;
    }
    uint32_t dataBytes = uint32_t(got - before) << 4;
    if (dataBytes > 0x10000u) dataBytes = 0x10000u;
    uint32_t top = dataBytes - 0x80;
    if (top < uint32_t(pc::zeroedAreaEnd()) + 256u) terminateProgram(1);
    engine.stackTop = uint16_t(top);
    engine.allocTop = pc::zeroedAreaEnd();
    engine.envSegment = pc::peekw(psp, PSP(envSegment));
    pc::runOnStack(engine.stackTop, runStartup);
}

namespace {

void runStartup() {
    uint16_t psp = engine.psp;
    copyCommandTail(psp);
    pc::farWrite(pc::codeSegment(), HEADER(signature), residentSignature, 6);
    // The Resident Header names the data segment and, as PSP + 8, where the
    // Hot-Key Table lies; a later start checks the second against the header's own
    // segment.
    pc::pokew(pc::codeSegment(), HEADER(dataSegment), pc::dataSegment());
    pc::pokew(pc::codeSegment(), HEADER(hotKeySegment), uint16_t(psp + 8));
    pc::farWrite(psp, PSP(identification), identificationText, 32);

    probeMouse();
    screen::detectDisplay();
    keyboard::repairBuffer();
    probeDos();
    writeBreakStubs(psp);

    keyboard::state.loopsPerMs = calibrateDelay();
    findProgramDirectory(engine.envSegment, uint8_t(dos::version()), engine.programDir);

    screen::refreshModel();
    colorSetup();

    readOptionsFile();
    parseCommandLine();
    keyboard::state.mouseSensitivity = settings.mouseSensitivity;

    if (!startupFlags.optUnload && !settings.defaultHelpFile[0] && !findDefaultHelpFile()) {
        static const char* const text[] = {
            "Warning: Lorvane Cannot Locate Help Files.",
            "Both the Lorvane Engine and its Help Files",
            "must reside in the same directory."};
        messageBox(text, 3, 54);
        terminateProgram(0);
    }

    colorSetup();
    if (settings.residentMode) screen::setBlink(savedBlink ? 1 : 0);

    if (startupFlags.optUsage) showUsageScreen();
    if (startupFlags.optUnload && startupFlags.optNoScan)
        messageExit("-U with -S not allowed. PopUp LV and use ALT U instead.", 59);

    if (settings.residentMode && !startupFlags.optNoScan) {
        kernel::LoadedCopy copy = {};
        bool found = kernel::scanMemory(&copy) != 0;
        if (startupFlags.optUnload) unloadOrReport(found, copy);
        if (found) {
            char text[80];
            str::copy("Lorvane already loaded...Activate by pressing ", text);
            str::append(text, settings.hotKeyName);
            messageExit(text, uint16_t(str::length(text) + 6));
        }
    }

    helpdb::openHelpDatabase(true);
    if (!lastDosError) {
        helpdb::loadMenus();
        helpdb::readMenuCount();
    }
    // The first viewing starts at the Start Entry.
    viewer::resetState();
    helpdb::view.viewMode = helpdb::VIEW_SHORT_ENTRY;
    helpdb::view.reloadRequest = 1;
    if (!settings.residentMode) nonResidentRun();
    goResident();
}

}  // namespace
