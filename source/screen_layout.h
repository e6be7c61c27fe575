// Where the program keeps its pictures, tiles and maps: the one statement of
// its video memory layout, for the program and for what reads its screens.
//
// The main engine (the touch screen once the screens are swapped) has banks
// A and B as background memory, the sub engine (the upper screen) bank C.
#pragma once
#include <cstdint>

#include "registers.h"

// The title picture: a 256x256 bitmap of 16-bit pixels, main engine.
constexpr uint32_t kTitleBitmap = BG_MEMORY_MAIN;
// The keyboard: 16-colour tiles and a 32x32 map of which rows 0-15 show one
// layer, main engine; its palette is the main background palette.
constexpr uint32_t kKeyboardTiles = BG_MEMORY_MAIN + 0x4000;
constexpr uint32_t kKeyboardMap = BG_MEMORY_MAIN + 0xE800;
constexpr uint32_t kKeyboardMapEntries = 16 * 32;
constexpr uint32_t kKeyboardPalette = PALETTE_MEMORY;
// The console: the font's 16-colour tiles and a 32x32 map, sub engine, drawn
// in entry 255 of the sub background palette.
constexpr uint32_t kConsoleTiles = BG_MEMORY_SUB;
constexpr uint32_t kConsoleMap = BG_MEMORY_SUB + 0xF800;
constexpr uint32_t kConsoleWhite = PALETTE_MEMORY + 0x400 + 2 * 255;

// The background control values that point the layers at the addresses
// above: tiles (or a bitmap's start) counted in 16 KB blocks of the engine's
// background memory, maps in 2 KB blocks.
constexpr uint16_t kTitleLayerControl =
    0x4084 | (kTitleBitmap - BG_MEMORY_MAIN) / 0x4000 << 8;  // 256x256 direct-colour bitmap
constexpr uint16_t kKeyboardLayerControl =
    (kKeyboardTiles - BG_MEMORY_MAIN) / 0x4000 << 2 | (kKeyboardMap - BG_MEMORY_MAIN) / 0x800 << 8;
constexpr uint16_t kConsoleLayerControl =
    (kConsoleTiles - BG_MEMORY_SUB) / 0x4000 << 2 | (kConsoleMap - BG_MEMORY_SUB) / 0x800 << 8;
