// The Popup Run: one appearance of the viewer over the interrupted application,
// from the hot key to the return, and the non-resident run that does the same
// work once from start-up.
#pragma once
#include <stdint.h>

namespace viewer {

struct PopupRun {
    // The non-resident run: no DOS-busy wait, the database already opened and
    // loaded, the blink state restored only with the screen, no paste, no
    // uninstall.
    uint8_t nonResident;
    // Shown after the screen is saved and before the colour set-up (-N's sign-on).
    void (*afterSave)();
};

void popupRun(const PopupRun& run);

// The entry of the Popup Task: the trigger (the hot key's word) is not used.
void popupTask(uint16_t trigger);

// The driver's state while the viewer owns the mouse is kept in a buffer of the
// size it reports (the start-up takes it from the allocation area); sizes of 512
// bytes and more are not taken.
#define LV_MOUSE_STATE_LIMIT 512
constexpr uint16_t MOUSE_STATE_LIMIT = LV_MOUSE_STATE_LIMIT;

}  // namespace viewer
