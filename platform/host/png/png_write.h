// PNG output for pictures in the DS's 15-bit colours, through libpng.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace png {

// Encodes `pixels` (width x height, row-major, bits 0-4 red, 5-9 green,
// 10-14 blue) as an 8-bit RGB PNG in `bytes`; a channel c becomes
// (c << 3) | (c >> 2). False only when libpng fails (out of memory).
bool encodePng(const uint16_t* pixels, int width, int height, std::vector<uint8_t>& bytes);

// Encodes and writes to `path` under a temporary name beside it, renamed into
// place when complete (file_io.h), so that a failure leaves what was there.
// Returns false with `error` set ("PATH: why").
bool writePng(const std::string& path, const uint16_t* pixels, int width, int height, std::string& error);

}  // namespace png
