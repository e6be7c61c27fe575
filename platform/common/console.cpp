// The text console: 32 cells wide, 24 rows shown, on a 32x32 map of
// 16-colour tiles.
#include <cstdarg>
#include <cstdint>

#include "library.h"

// Formatted text becomes map entries at a cursor that every print shares. consolePrintf expands
// the format and sends each character to consolePrintChar, which wraps, scrolls or stores one
// entry. consoleInitDefault must run first, since printing writes through the map pointer it sets.
uint8_t col;
uint8_t row;
volatile uint16_t* fontMap;
uint16_t fontPal;
int fontOffset;
int fontStart;

namespace {

constexpr int kColumns = 32;
constexpr int kRows = 24;
// 256 tiles of 32 bytes, one for each character code.
constexpr int kFontBytes = 8192;
constexpr uint16_t kGlyphPalette = 15;

uint16_t mapEntry(unsigned char c) {
    // With both offsets 0 the tile number is the character code: 'A' (0x41) with palette 15 gives
    // 0xF041.
    return static_cast<uint16_t>((c + fontOffset - fontStart) | fontPal);
}

void scrollUp() {
    // Ascending order matters: each cell is read before the copy overwrites it.
    for (int i = 0; i < (kRows - 1) * kColumns; ++i) fontMap[i] = fontMap[i + kColumns];
    for (int i = (kRows - 1) * kColumns; i < kRows * kColumns; ++i) fontMap[i] = mapEntry(' ');
}

// In 32 bits, as on the ARM9, whatever the width of the host's long.
void printUnsigned(uint32_t value, uint32_t base) {
    char digits[10];  // 4294967295 is the longest
    int n = 0;
    // Digits come out lowest first, so they are printed backwards; testing after the division lets
    // 0 print as "0".
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    while (n > 0) consolePrintChar(digits[--n]);
}

}  // namespace

void consoleInitDefault(volatile uint16_t* map, volatile uint16_t* charBase, int bitDepth) {
    if (bitDepth != 16) return;  // only 16-colour tiles are supported
    col = 0;
    row = 0;
    fontStart = 0;
    fontOffset = 0;
    fontMap = map;
    fontPal = kGlyphPalette << 12;
    // Halfword stores: four pixels each, every non-zero one set to colour 15.
    for (int i = 0; i < kFontBytes / 2; ++i) {
        unsigned pixels = default_font_bin[2 * i] | default_font_bin[2 * i + 1] << 8;
        uint16_t recoloured = 0;
        // For example, 0x0301 becomes 0x0F0F.
        for (int p = 0; p < 4; ++p)
            if ((pixels >> (4 * p)) & 0xF) recoloured = static_cast<uint16_t>(recoloured | 0xF << (4 * p));
        charBase[i] = recoloured;
    }
}

void consolePrintChar(char c) {
    // Wrapping waits for the next character, so filling the last cell does not scroll yet. A
    // newline resets the column, so one call never needs two scrolls.
    if (col >= kColumns) {
        col = 0;
        row += 1;
    }
    if (row > kRows - 1) {
        row -= 1;
        scrollUp();
    }
    switch (c) {
        case 9:
            // Moves three cells without erasing them; passing the edge wraps on the next call.
            col += 3;
            break;
        case 10:
        case 11:
        case 12:
        case 13:
            row += 1;
            col = 0;
            break;
        default:
            fontMap[row * kColumns + col] = mapEntry(static_cast<unsigned char>(c));
            col += 1;
    }
}

void consolePrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p != 0; ++p) {
        if (*p != '%') {
            consolePrintChar(*p);
            continue;
        }
        switch (*++p) {
            case 'd': {
                const int value = va_arg(args, int);
                uint32_t magnitude = static_cast<uint32_t>(value);
                if (value < 0) {
                    consolePrintChar('-');
                    magnitude = 0u - magnitude;  // unsigned: -INT_MIN is no int
                }
                printUnsigned(magnitude, 10);
                break;
            }
            case 'u': printUnsigned(va_arg(args, unsigned), 10); break;
            case 'x': printUnsigned(va_arg(args, unsigned), 16); break;
            case 'c': consolePrintChar(static_cast<char>(va_arg(args, int))); break;
            case 's':
                for (const char* s = va_arg(args, const char*); *s != 0; ++s) consolePrintChar(*s);
                break;
            case '%': consolePrintChar('%'); break;
            // Stepping back lets the loop's increment land on the terminator, not beyond it.
            case 0: --p; break;  // a lone '%' at the end prints nothing
            // Takes no argument: "%5d" prints as written.
            default: consolePrintChar('%'); consolePrintChar(*p);
        }
    }
    va_end(args);
}
