// The keyboard as the touch screen shows it, in both layers, read back from
// the simulated DS and held against the hit tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "keyboard.hit.h"
#include "keyboard.raw.h"
#include "keyboard_screens.h"

namespace {

// These are entries 2, 1 and 3 of keyboard_Palette (29398 is 0x72D6), so a change of palette must
// be repeated here.
constexpr uint16_t kCharacterCap = 0x72D6;
constexpr uint16_t kOtherCap = 0x6A31;
constexpr uint16_t kBody = 0x7FFF;
constexpr uint16_t kHorizontalFlip = 1 << 10;
constexpr uint16_t kVerticalFlip = 1 << 11;

// The space counts as no character here although its code is typed like one: its key is expected
// in the other cap colour, with the same picture in both layers.
bool isCharacter(unsigned char code) { return code != 0 && code != 2 && code != 4 && code != 8 && code != 10 && code != ' '; }

// Both screens are made on the first call, whichever layer is asked for, and then shared by the
// tests; the references stay valid between calls.
const art::KeyboardScreen& layer(bool shifted) {
    static const art::KeyboardScreen normal = art::keyboardScreen(false);
    static const art::KeyboardScreen shiftedScreen = art::keyboardScreen(true);
    return shifted ? shiftedScreen : normal;
}

uint16_t pixel(const art::KeyboardScreen& s, int x, int y) { return s.pixels[static_cast<size_t>(y * 256 + x)]; }

// How often each colour appears in a cell.
std::map<uint16_t, int> colours(const art::KeyboardScreen& s, int row, int col) {
    std::map<uint16_t, int> count;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ++count[pixel(s, col * 8 + x, row * 8 + y)];
    return count;
}

// Compares colours, not map entries, so different tiles that look alike count as equal. With
// mirrored set, column x of a is held against column 7 - x of b: 0 against 7, 3 against 4.
bool samePixels(const art::KeyboardScreen& a, int rowA, int colA, const art::KeyboardScreen& b, int rowB, int colB,
                bool mirrored) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (pixel(a, colA * 8 + x, rowA * 8 + y) != pixel(b, colB * 8 + (mirrored ? 7 - x : x), rowB * 8 + y))
                return false;
    return true;
}

class EachLayer : public testing::TestWithParam<bool> {};

TEST_P(EachLayer, EveryKeyCellShowsTheCapColourOfItsKind) {
    const art::KeyboardScreen& s = layer(GetParam());
    const unsigned char* hit = GetParam() ? keyboard_Hit_Shift : keyboard_Hit;
    for (int row = 0; row < art::kKeyboardRows; ++row)
        for (int col = 0; col < art::kCells; ++col) {
            unsigned char code = hit[row * 32 + col];
            std::map<uint16_t, int> seen = colours(s, row, col);
            SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(col) + ", code " +
                         std::to_string(code));
            if (isCharacter(code)) {
                EXPECT_GT(seen[kCharacterCap], 0);
                EXPECT_EQ(seen[kOtherCap], 0);
            } else {
                EXPECT_EQ(seen[kCharacterCap], 0);  // also on the keys without function and the body
                // Code 0 covers both the drawn keys without function and the bare body, so the
                // other cap colour can be demanded only where a code is set.
                if (code != 0) {
                    EXPECT_GT(seen[kOtherCap], 0);
                }
            }
        }
}

// The keys drawn without function: Esc, F1-F12, Tab, the arrows, and Ctrl,
// DS, Alt and menu beside the space bar.
TEST_P(EachLayer, KeysWithoutFunctionHaveCapsOfTheOtherColour) {
    // row is the upper of the two rows a key covers: {1, 2, 3} stands for rows 1 and 2, columns 2
    // to 3.
    struct Span { int row, first, last; };
    const Span spans[] = {{1, 2, 3}, {1, 5, 28}, {5, 2, 2}, {9, 28, 29}, {11, 2, 7}, {11, 20, 29}};
    const art::KeyboardScreen& s = layer(GetParam());
    for (const Span& span : spans)
        for (int row = span.row; row <= span.row + 1; ++row)
            for (int col = span.first; col <= span.last; ++col) {
                SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(col));
                EXPECT_EQ(keyboard_Hit[row * 32 + col], 0);
                EXPECT_GT(colours(s, row, col)[kOtherCap], 0);
            }
}

TEST_P(EachLayer, RightSideOfTheFrameMirrorsTheLeft) {
    const art::KeyboardScreen& s = layer(GetParam());
    struct Mirror { int row, col, left; };
    // The columns of a pair add up to 31: 28 and 3, 29 and 2, 30 and 1.
    std::vector<Mirror> cells = {{13, 28, 3}, {13, 29, 2}};
    for (int row = 0; row <= 14; ++row) cells.push_back({row, 30, 1});
    for (const Mirror& m : cells) {
        SCOPED_TRACE("row " + std::to_string(m.row) + ", column " + std::to_string(m.col));
        // The same tile as the left-hand cell, shown mirrored: through the
        // horizontal flip bit unless the tile is its own mirror.
        uint16_t entry = s.map[static_cast<size_t>(m.row * 32 + m.col)];
        EXPECT_EQ(entry & 0x3FF, s.map[static_cast<size_t>(m.row * 32 + m.left)] & 0x3FF);
        EXPECT_TRUE(samePixels(s, m.row, m.col, s, m.row, m.left, true));
        if (m.col == 30) {
            EXPECT_TRUE(entry & kHorizontalFlip);  // the frame's side is never symmetric
        }
    }
    // x 12 lies in column 1 (8-15) and y 60 in row 7 (56-63); the body colour there shows that the
    // frame is drawn, since two empty sides would also mirror each other.
    EXPECT_EQ(pixel(s, 12, 60), kBody);  // inside column 1
}

TEST_P(EachLayer, BorderColumnsAndTheLastRowAreTileZero) {
    const art::KeyboardScreen& s = layer(GetParam());
    for (int row = 0; row < art::kKeyboardRows; ++row) {
        EXPECT_EQ(s.map[static_cast<size_t>(row * 32)], 0) << "row " << row;
        EXPECT_EQ(s.map[static_cast<size_t>(row * 32 + 31)], 0) << "row " << row;
    }
    for (int col = 0; col < art::kCells; ++col) EXPECT_EQ(s.map[static_cast<size_t>(15 * 32 + col)], 0) << "col " << col;
    EXPECT_TRUE(std::all_of(keyboard_Tiles, keyboard_Tiles + 32, [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(KeyboardPicture, EachLayer, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "Shifted" : "Normal"; });

TEST(KeyboardPicture, OnlyLegendsOfCharacterKeysDifferBetweenLayers) {
    const art::KeyboardScreen& normal = layer(false);
    const art::KeyboardScreen& shifted = layer(true);
    // One differing cell is enough for a key, since its other cells may look the same in both
    // layers.
    std::map<int, bool> keyDiffers;  // by the key's first cell
    for (int row = 0; row < art::kKeyboardRows; ++row)
        for (int col = 0; col < art::kCells; ++col) {
            int cell = row * 32 + col;
            bool differs = !samePixels(normal, row, col, shifted, row, col, false);
            SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(col));
            if (!isCharacter(keyboard_Hit[cell])) {
                EXPECT_FALSE(differs);
                // Stricter than equal pixels: tile number, flips and palette bits must agree too.
                EXPECT_EQ(normal.map[static_cast<size_t>(cell)], shifted.map[static_cast<size_t>(cell)]);
                continue;
            }
            // Walks left over equal codes, stopping at column 0 so as not to enter the row above;
            // from an even row it then steps up one. Row 4, column 13 is cell 141: if column 12
            // has the same code and column 11 another, first becomes 140, then 108, which is row
            // 3, column 12. Keys side by side must differ in code or they would merge.
            int first = cell;
            while (first % 32 > 0 && keyboard_Hit[first - 1] == keyboard_Hit[cell]) --first;
            if (row % 2 == 0) first -= 32;  // keys start on odd rows
            keyDiffers[first] = keyDiffers[first] || differs;
        }
    // Guards the grouping: a split or merged key would change the count, and an empty map would
    // let the loop below pass without checking anything.
    EXPECT_EQ(keyDiffers.size(), 47u);
    for (const auto& [first, differs] : keyDiffers)
        EXPECT_TRUE(differs) << "the key '" << keyboard_Hit[first] << "' shows the same legend in both layers";
}

TEST(KeyboardPicture, CaretCellsUseTheVerticalFlip) {
    const art::KeyboardScreen& shifted = layer(true);
    // The columns below are fixed, so the test stops here if the caret is not where they expect
    // it.
    ASSERT_EQ(keyboard_Hit_Shift[3 * 32 + 12], '^');
    for (int col : {12, 13}) {
        uint16_t entry = shifted.map[static_cast<size_t>(3 * 32 + col)];
        EXPECT_TRUE(entry & kVerticalFlip) << "column " << col;
        EXPECT_FALSE(entry & kHorizontalFlip) << "column " << col;
    }
}

TEST(KeyboardPicture, PaletteAndTilesFitTheirPlaces) {
    const uint16_t expected[16] = {0x0000, 0x6A31, 0x72D6, 0x7FFF};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(layer(false).palette[static_cast<size_t>(i)], expected[i]) << "colour " << i;
    // 10016 bytes at 32 a tile give 313 tiles, so the highest tile number a map entry may hold is
    // 312.
    EXPECT_EQ(keyboard_TilesLen % 32, 0u);
    EXPECT_LE(keyboard_TilesLen, 1024u * 32);  // tile numbers have 10 bits
    for (uint16_t entry : layer(true).map) EXPECT_LT(entry & 0x3FF, keyboard_TilesLen / 32);
}

}  // namespace
