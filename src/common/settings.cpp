#include "common/settings.h"

const Settings factorySettings = {
    1,                            // residentMode
    12,                           // mouseSensitivity
    1,                            // pasteSpeed
    1,                            // outdentPaste
    0x023B,                       // hotKey: left Shift + F1
    0,                            // briefIndent
    "indentx 1",                  // briefMacro
    1,                            // blinkSetting
    0,                            // monoForced
    {0x1F, 0x4F, 0x1E, 0x1D, 0x3F},
    {0x07, 0x70, 0x0F, 0x01, 0x07},
    "Lt-Shift-F1",                // hotKeyName
    1,                            // fullScreen
    0,                            // autoLookup
    "TARVELL.NG",                 // defaultHelpFile
};

Settings settings = factorySettings;
