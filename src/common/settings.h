// The Settings record: every user setting of the engine, in its resident data.
#pragma once
#include <stdint.h>

struct Settings {
    uint8_t residentMode;
    uint8_t mouseSensitivity;
    uint8_t pasteSpeed;
    uint8_t outdentPaste;
    uint16_t hotKey;           // scan code low, modifier mask high
    uint8_t briefIndent;
    char briefMacro[16];
    uint8_t blinkSetting;
    uint8_t monoForced;
    uint8_t colorSet[5];       // Normal, Bar, Bold, Underline, Menu
    uint8_t monoSet[5];
    char hotKeyName[20];
    uint8_t fullScreen;
    uint8_t autoLookup;
    char defaultHelpFile[13];
};

extern Settings settings;
extern const Settings factorySettings;
