/*
 * Defines the keyboard's colours; only entries 1-3 are nonzero.
 */
#include "keyboard.pal.h"

alignas(4) const uint16_t keyboard_Palette[16] = {
    0, 27185, 29398, 32767, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
