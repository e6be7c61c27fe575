// Key scanning: the current and the previous key state, both zero at start.
#include "library.h"

namespace {
uint32_t keysNow;
uint32_t keysBefore;
}  // namespace

void scanKeys() {
    keysBefore = keysNow;
    uint32_t buttons = ~static_cast<uint32_t>(REG_KEYINPUT) & 0x3FF;  // 0 means held
    bool penTouches = (sharedInput().buttons & SHARED_BUTTON_PEN_UP) == 0;
    keysNow = buttons | (penTouches ? KEY_TOUCH : 0);
}

uint32_t keysDown() { return keysNow & ~keysBefore; }

uint32_t keysHeld() { return keysNow; }
