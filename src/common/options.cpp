/*
 * Packs the current settings, the active screen attributes and the program directory into one
 * fixed-size image and writes it to a file in that directory. Saving first repairs zero
 * attributes, then composes the path, creates the file, builds the image and writes it out. The
 * image is built in the shared Text Buffer, so whatever that held is lost.
 */
#include "common/options.h"

#include "console/format.h"
#include "console/screen.h"
#include "pc/services.h"
#include "common/settings.h"
#include "common/engine.h"

const char optionsFileName[] = "LV.CLP";
const char formatVersion[] = "103";

namespace {

const char savedOptionsName[] = "LV.RCM";

}  // namespace

void writeOptionsImage(const char* name) {
    char path[80];
    programFileName(name, path, sizeof path);
    uint16_t h = dos::create(path, 0);
    if (h == 0xFFFF) return;
    buildOptionsImage(optionsBuffer);
    dos::write(h, optionsBuffer, OPTIONS_FILE_SIZE);
    dos::close(h);
}

void programFileName(const char* name, char* path, uint16_t size) {
    uint16_t n = 0;
    // Stopping at size - 1 keeps room for the zero, so a long name is cut; size must be at least
    // 1.
    for (const char* s = engine.programDir; *s && n + 1 < size; ++s) path[n++] = *s;
    for (const char* s = name; *s && n + 1 < size; ++s) path[n++] = *s;
    path[n] = 0;
}

void buildOptionsImage(uint8_t* image) {
    for (uint16_t i = 0; i < OPTIONS_FILE_SIZE; ++i) image[i] = 0;
    const screen::Attributes& a = screen::active;
    // Hot key 0x023B is stored as 9Eh, A7h: low byte first, each XORed with A5h.
    const uint8_t fixed[23] = {
        'L', 'V', '1', '0', '3', ' ',
        uint8_t(settings.fullScreen ^ OPTIONS_MASK), ' ',
        uint8_t(settings.autoLookup ^ OPTIONS_MASK), ' ',
        a.attrBold, ' ', a.attrBar, ' ', a.attrNormal, ' ', a.attrMenu, ' ',
        a.attrUnderline, ' ',
        uint8_t((settings.hotKey & 0xFF) ^ OPTIONS_MASK),
        uint8_t((settings.hotKey >> 8) ^ OPTIONS_MASK), ' ',
    };
    for (uint16_t i = 0; i < sizeof fixed; ++i) image[i] = fixed[i];
    // The three strings are short fields of their own (19 + 12 + 65 characters), so
    // the image never runs past its 1024 bytes.
    uint16_t at = 23;
    const char* strings[3] = {settings.hotKeyName, settings.defaultHelpFile, engine.programDir};
    for (int s = 0; s < 3; ++s) {
        if (s) image[at++] = ' ';
        for (const char* p = strings[s]; *p; ++p) image[at++] = uint8_t(*p);
    }
}

void saveOptions() {
    uint8_t* active = &screen::active.attrNormal;
    // Relies on the five attribute bytes lying one after another from attrNormal.
    for (int i = 0; i < 5; ++i)
        if (active[i] == 0) active[i] = 0x80;
    writeOptionsImage(savedOptionsName);
}
