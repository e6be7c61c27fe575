// Placeholder until the decoder lands: the entry point's signature only.
#pragma once
#include <cstdint>

int JPEG_DecompressImage(const uint8_t* data, uint32_t length, volatile uint16_t* out, int outWidth,
                         int outHeight);
