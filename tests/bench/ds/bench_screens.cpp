/*
 * Readies both DS screens, then hashes the pixels a decoder left in the bitmap; setUp maps that
 * memory, so it must run before anything is drawn or hashed.
 */
#include "bench_screens.h"

#include "library.h"
#include "screen_layout.h"

namespace bench_screens {

void setUp() {
    REG_DISPCNT = 0x00010805;      // graphics, mode 5, only BG3
    REG_DISPCNT_SUB = 0x00010100;  // graphics, mode 0, only BG0
    // Mapped before the console's map and tiles are loaded, as writes to unmapped video memory are
    // lost.
    vramSetMainBanks(VRAM_A_MAIN_BG, VRAM_B_MAIN_BG, VRAM_C_SUB_BG, VRAM_D_LCD);
    REG_BG0CNT_SUB = kConsoleLayerControl;
    *videoMemory(kConsoleWhite) = 0x7FFF;
    consoleInitDefault(videoMemory(kConsoleMap), videoMemory(kConsoleTiles), 16);
    REG_BG3CNT = kTitleLayerControl;
    lcdSwap();  // the sub engine's console on the upper screen
    bg3SetIdentity();
}

volatile uint16_t* output() { return videoMemory(kTitleBitmap); }

uint32_t outputFingerprint() {
    uint32_t hash = 2166136261u;
    volatile uint16_t* pixels = output();
    for (int i = 0; i < kWidth * kHeight; ++i) {
        uint16_t pixel = pixels[i];
        // Pixel 0x801F feeds 0x1F, then 0x80; the unsigned product wraps modulo 2^32.
        hash = (hash ^ (pixel & 0xFFu)) * 16777619u;
        hash = (hash ^ (pixel >> 8)) * 16777619u;
    }
    return hash;
}

}  // namespace bench_screens
