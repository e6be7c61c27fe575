// The keyboard's 4-bit tiles; tile 0 is transparent.
#pragma once
#include <cstdint>

constexpr unsigned keyboard_TilesLen = 10016;
extern const uint8_t keyboard_Tiles[keyboard_TilesLen];
