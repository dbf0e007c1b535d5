// Reading the Options File at start-up: a valid one gives the stored settings, a
// missing or invalid one is written anew with the current settings.
#include "common/engine.h"
#include "common/options.h"
#include "startup/readoptions.h"
#include "common/settings.h"
#include "console/screen.h"
#include "pc/services.h"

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
    writeOptionsImage(optionsFileName);
}

