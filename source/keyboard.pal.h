// The keyboard's 16 colours (main background palette 0).
#pragma once
#include <cstdint>

extern const uint16_t keyboard_Palette[16];
