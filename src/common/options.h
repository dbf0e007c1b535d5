// The Options File LV.CLP (read at start-up, recreated when missing or invalid) and
// the Saved Options File LV.RCM (written by Save Options): one 1024-byte layout.
#pragma once
#include <stdint.h>

#include "common/engine.h"

constexpr uint16_t OPTIONS_FILE_SIZE = 1024;
// Fields marked as masked in the layout are stored XORed with this byte.
constexpr uint8_t OPTIONS_MASK = 0xA5;

// The Options File's name and format version, and the image written under a name.
extern const char optionsFileName[];
extern const char formatVersion[];
// The image is built and read in the Text Buffer, scratch space between operations.
inline uint8_t* const optionsBuffer = textBuffer;
void writeOptionsImage(const char* name);

void saveOptions();

// The 1024-byte image of the current settings (exposed for tests).
void buildOptionsImage(uint8_t* image);
// Program Directory + name, cut to fit `size` bytes with its zero.
void programFileName(const char* name, char* path, uint16_t size);
