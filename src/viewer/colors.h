// The Set Colors dialog inside the Options / Help window: the five active
// attributes changed with the arrows, accepted into the Color Set of the display
// in use, or abandoned.
#pragma once
#include <stdint.h>

namespace colors {

struct State {
    uint8_t set;   // k: the sample row the marker is on, 0..4
};
extern State state;

void open();
// Left, Right, Up, Down, Enter, F10 or Esc while the dialog is open.
void key(uint16_t key);
// The attribute a after one arrow key: foreground in the low four bits,
// background in the high four, each wrapping around.
uint8_t changed(uint8_t a, uint16_t key);

}  // namespace colors
