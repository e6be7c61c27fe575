// The keyboard's map, rows 0-15: entries 0-511 the normal layer, 512-1023 the shifted one.
#pragma once
#include <cstdint>

extern const uint16_t keyboard_Map[1024];
