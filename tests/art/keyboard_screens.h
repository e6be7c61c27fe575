// The keyboard screen as the simulated DS shows it, in each layer, and the
// console font as video memory holds it.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "machine.h"

namespace art {

constexpr int kCells = 32;
constexpr int kKeyboardRows = 16;  // the map rows the keyboard owns
constexpr int kKeyboardHeight = kKeyboardRows * 8;

struct KeyboardScreen {
    std::vector<uint16_t> pixels;                       // 256 x 128, the touch screen's top 16 cell rows
    std::array<uint16_t, kCells * kKeyboardRows> map;   // the map entries video memory shows
    std::array<uint16_t, 16> palette;                   // main background palette 0
};

// Runs the program past its title; with `shifted`, taps Shift first.
KeyboardScreen keyboardScreen(bool shifted);

// The 256 glyphs as the console draws them, from video memory after start-up:
// a 256 x 128 picture, 32 glyphs a row, an empty row between glyph rows.
std::vector<uint16_t> fontSheet();

}  // namespace art
