// PNG output for pictures in the DS's 15-bit colours, through libpng.
#pragma once
#include <cstdint>
#include <string>

namespace png {

// Writes `pixels` (width x height, row-major, bits 0-4 red, 5-9 green,
// 10-14 blue) as an 8-bit RGB PNG; a channel c becomes (c << 3) | (c >> 2).
// Returns false with `error` set, and removes what it wrote, when the file
// cannot be written.
bool writePng(const std::string& path, const uint16_t* pixels, int width, int height, std::string& error);

}  // namespace png
