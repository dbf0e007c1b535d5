#include "common/options.h"

#include "console/format.h"
#include "console/screen.h"
#include "pc/services.h"
#include "common/settings.h"
#include "common/engine.h"

namespace {

const char optionsFileName[] = "LV.CLP";
const char savedOptionsName[] = "LV.RCM";
const char formatVersion[] = "103";

// The image is built and read in the Text Buffer, scratch space between operations.
uint8_t* const optionsBuffer = textBuffer;

void writeImage(const char* name) {
    char path[80];
    programFileName(name, path, sizeof path);
    uint16_t h = dos::create(path, 0);
    if (h == 0xFFFF) return;
    buildOptionsImage(optionsBuffer);
    dos::write(h, optionsBuffer, OPTIONS_FILE_SIZE);
    dos::close(h);
}

}  // namespace

void programFileName(const char* name, char* path, uint16_t size) {
    uint16_t n = 0;
    for (const char* s = engine.programDir; *s && n + 1 < size; ++s) path[n++] = *s;
    for (const char* s = name; *s && n + 1 < size; ++s) path[n++] = *s;
    path[n] = 0;
}

void buildOptionsImage(uint8_t* image) {
    for (uint16_t i = 0; i < OPTIONS_FILE_SIZE; ++i) image[i] = 0;
    const screen::Attributes& a = screen::active;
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

void readOptionsFile() {
    char path[80];
    programFileName(optionsFileName, path, sizeof path);
    for (uint16_t i = 0; i < OPTIONS_FILE_SIZE; ++i) optionsBuffer[i] = 0;
    uint16_t h = dos::open(path, 0x40);
    if (h != 0xFFFF) {
        dos::read(h, optionsBuffer, OPTIONS_FILE_SIZE);
        const uint8_t* b = optionsBuffer;
        if (b[0] != 'L' || b[1] != 'V' || b[2] != formatVersion[0] ||
            b[3] != formatVersion[1] || b[4] != formatVersion[2]) {
            lastDosError = 1;
        } else {
            settings.fullScreen = b[6] ^ OPTIONS_MASK;
            settings.autoLookup = b[8] ^ OPTIONS_MASK;
            // Each stored colour goes into both Color Sets and the active attributes.
            const uint8_t slot[5] = {14, 12, 10, 18, 16};  // Normal Bar Bold Underline Menu
            uint8_t* active = &screen::active.attrNormal;
            for (int i = 0; i < 5; ++i) {
                uint8_t v = b[slot[i]];
                settings.colorSet[i] = v;
                settings.monoSet[i] = v;
                active[i] = v;
            }
            settings.hotKey = uint16_t(((b[21] ^ OPTIONS_MASK) << 8) | (b[20] ^ OPTIONS_MASK));
            // A longer stored name is cut to the 19 characters the field holds.
            uint16_t n = 0;
            while (n < 19 && b[23 + n] != ' ' && b[23 + n] != 0) {
                settings.hotKeyName[n] = char(b[23 + n]);
                ++n;
            }
            settings.hotKeyName[n] = 0;
            dos::close(h);
            return;
        }
        dos::close(h);
    }
    writeImage(optionsFileName);
}

void saveOptions() {
    uint8_t* active = &screen::active.attrNormal;
    for (int i = 0; i < 5; ++i)
        if (active[i] == 0) active[i] = 0x80;
    writeImage(savedOptionsName);
}
