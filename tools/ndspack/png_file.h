// PNG pictures in memory, through libpng: 8-bit RGBA pixels, rows from the top.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Decodes any PNG into RGBA (palette, grey and 16-bit pictures converted);
// returns false with libpng's reason when `png` is not a readable PNG.
bool decodePng(const std::vector<uint8_t>& png, std::vector<uint8_t>& rgba, int& width, int& height,
               std::string& error);

// Encodes `rgba` (width × height pixels) as a PNG; false only when libpng fails.
bool encodePng(const std::vector<uint8_t>& rgba, int width, int height, std::vector<uint8_t>& png);
