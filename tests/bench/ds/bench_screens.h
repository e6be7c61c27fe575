// What the ROM benches share: the screens, and a fingerprint of what they
// decoded. The lower screen shows a 256x192 16-bit bitmap that the decoders
// write into (mode 5, BG3, where the program shows its title picture); the
// upper screen shows the console that the figures are printed on.
#pragma once
#include <cstdint>

namespace bench_screens {

constexpr int kWidth = 256;  // the bitmap's width, and its pitch
constexpr int kHeight = 192;

// Both engines, the bitmap's layer and the console, the screens swapped.
void setUp();

// The bitmap's first pixel.
volatile uint16_t* output();

// FNV-1a over the bitmap's pixels, low byte first, row by row; the host
// tests and scripts compute it the same way.
uint32_t outputFingerprint();

}  // namespace bench_screens
