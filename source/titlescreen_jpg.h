// The built-in title picture, embedded whole by data.s.
#pragma once
#include <cstdint>

extern "C" {
extern const uint32_t titlescreen_jpg_size;  // the 32-bit word just before the picture
extern const uint8_t titlescreen_jpg[];
extern const uint8_t titlescreen_jpg_end[];
}
