#include "startup/cmdline.h"

#include "console/format.h"
#include "pc/memory.h"
#include "pc/pc.h"
#include "common/settings.h"

StartupFlags startupFlags;
char commandTail[COMMAND_TAIL_SIZE];

namespace {

enum class Effect : uint8_t {
    NoScan, Unload, None, NonResident, Usage, Intense, Brief, VectorSwap, Mono,
    NoOutdent, Mouse, Paste
};

struct Option {
    const char* text;
    Effect effect;
};

// In search order; the search ends at -U.
const Option optionTable[] = {
    {" -S", Effect::NoScan},     {" -U", Effect::Unload},     {" -L", Effect::None},
    {" -N", Effect::NonResident}, {" -H", Effect::Usage},     {" -C", Effect::None},
    {" -I", Effect::Intense},    {" -B3", Effect::Brief},     {" -MC", Effect::None},
    {" -V", Effect::VectorSwap}, {" -BW", Effect::Mono},      {" -O", Effect::NoOutdent},
    {" -M", Effect::Mouse},      {" -P", Effect::Paste},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The i-th character after an option's three searched characters; 0 past the tail.
char after(const char* match, uint16_t i) {
    uint16_t at = uint16_t(match - commandTail) + 3 + i;
    return at < COMMAND_TAIL_SIZE ? commandTail[at] : 0;
}

void applyMouse(const char* m) {
    char c1 = after(m, 0);
    char c2 = c1 ? after(m, 1) : 0;
    uint16_t n = 0;
    // The second character decides the form: -M25 gives 25, -M5 gives 5, and -M=7 skips the
    // separator and gives 7.
    if (isDigit(c2)) {
        n = uint16_t(c2 - '0');
        if (isDigit(c1)) n = uint16_t(10 * (c1 - '0') + n);
    } else if (isDigit(c1)) {
        n = uint16_t(c1 - '0');
    }
    // A search for -M also finds -MC; with no digit after it n stays 0 and the setting is kept.
    if (n > 0 && n < 100) settings.mouseSensitivity = uint8_t(n);
}

// Reads one digit only: -P12 gives 1, while -P0 or a bare -P leaves the speed alone.
void applyPaste(const char* m) {
    char c = after(m, 0);
    if (c >= '1' && c <= '9') settings.pasteSpeed = uint8_t(c - '0');
}

}  // namespace

void copyCommandTail(uint16_t psp) {
    uint16_t n = pc::peekb(psp, pc::element(PSP(tail), 0)) & 0x7F;
    pc::farRead(commandTail, psp, uint16_t(PSP(tail) + 1), n);
    commandTail[n] = 0;
    // DOS ends the tail with a carriage return that the length does not count; a
    // length byte of 127 leaves no room for it, so cut at one found inside.
    for (uint16_t i = 0; i < n; ++i)
        if (commandTail[i] == '\r') commandTail[i] = 0;
}

void parseCommandLine() {
    uint16_t len = str::length(commandTail);
    for (uint16_t i = 0; i < len; ++i)
        if (commandTail[i] >= 'a' && commandTail[i] <= 'z') commandTail[i] -= 'a' - 'A';
    // The shortest option is three characters: space, dash, letter.
    if (len <= 2) return;

    for (const Option& o : optionTable) {
        uint16_t n = str::length(o.text);
        const char* m =
            reinterpret_cast<const char*>(str::findBytes(n, o.text, len, commandTail));
        if (!m) continue;
        switch (o.effect) {
        case Effect::NoScan: startupFlags.optNoScan = 1; break;
        // Leaves the later table entries unapplied: with -N -U residentMode stays as it was.
        case Effect::Unload: startupFlags.optUnload = 1; return;
        case Effect::None: break;
        case Effect::NonResident: settings.residentMode = 0; break;
        case Effect::Usage: startupFlags.optUsage = 1; break;
        case Effect::Intense: settings.blinkSetting = 0; break;
        case Effect::Brief: settings.briefIndent = 1; break;
        case Effect::VectorSwap: startupFlags.optVectorSwap = 1; break;
        case Effect::Mono: settings.monoForced = 1; break;
        case Effect::NoOutdent: settings.outdentPaste = 0; break;
        case Effect::Mouse: applyMouse(m); break;
        case Effect::Paste: applyPaste(m); break;
        }
    }
}
