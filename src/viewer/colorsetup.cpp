#include "viewer/colorsetup.h"

#include "console/screen.h"
#include "common/settings.h"

uint8_t savedBlink;

void colorSetup() {
    if (settings.blinkSetting) {
        // Switch blinking on only to learn the previous state, then put it back.
        savedBlink = screen::setBlink(1);
        if (!savedBlink) screen::setBlink(0);
    } else {
        savedBlink = screen::setBlink(0);
    }
    if (settings.monoForced) {
        screen::model.colorDisplay = 0;
        for (int i = 0; i < 5; ++i) settings.monoSet[i] = factorySettings.monoSet[i];
    }
    const uint8_t* set = screen::model.colorDisplay ? settings.colorSet : settings.monoSet;
    screen::active = screen::Attributes{set[0], set[1], set[2], set[3], set[4]};
}
