/*
 * Reads characters by reducing each screen cell and each font glyph to a 64-bit mask in the same
 * bit order, so that one integer comparison recognises a character.
 */
#include "screen_text.h"

#include "library.h"

namespace rom {
namespace {

constexpr int kColumns = 32;
constexpr int kRows = 24;
constexpr uint16_t kGlyphColour = 0x7FFF;  // sub palette entry 255
constexpr int kGlyphBytes = 32;

// One bit a pixel, row-major: the shape of a glyph or of a screen cell.
using Shape = uint64_t;

Shape glyphShape(int code) {
    Shape shape = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Two pixels share a byte, the left one in the low half: for code 65, y 2, x 5 this
            // reads byte 2080 + 8 + 2 = 2090 and takes its high half.
            uint8_t pair = default_font_bin[code * kGlyphBytes + y * 4 + x / 2];
            if ((x % 2 == 0 ? pair & 0xF : pair >> 4) != 0) shape |= Shape{1} << (y * 8 + x);
        }
    return shape;
}

Shape cellShape(const sim::Picture& picture, int row, int column) {
    Shape shape = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (picture[(row * 8 + y) * sim::kScreenWidth + column * 8 + x] == kGlyphColour)
                shape |= Shape{1} << (y * 8 + x);
    return shape;
}

char matchGlyph(Shape shape) {
    if (shape == 0) return ' ';
    for (int code = 33; code < 127; ++code)
        if (glyphShape(code) == shape) return static_cast<char>(code);
    return '?';
}

}  // namespace

std::vector<std::string> readConsoleText(const sim::Picture& picture) {
    std::vector<std::string> lines;
    for (int row = 0; row < kRows; ++row) {
        std::string line;
        for (int column = 0; column < kColumns; ++column) line += matchGlyph(cellShape(picture, row, column));
        // On a blank row the search gives npos, which wraps to 0, and the whole line goes.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace rom
