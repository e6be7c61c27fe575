#include "jpeg.h"

int JPEG_DecompressImage(const uint8_t*, uint32_t, volatile uint16_t*, int, int) { return 0; }
