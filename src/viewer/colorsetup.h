// The colour set-up of every viewing: blink mode and the active attributes.
#pragma once
#include <stdint.h>

extern uint8_t savedBlink;   // the application's blink state, 20h or 0

void colorSetup();
