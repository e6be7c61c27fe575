// The text console's contract, on a map in plain memory.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "library.h"

namespace {

// Checks the text console's cursor movement, scrolling, start-up state and number formatting by
// calling it directly and reading back 16-bit map entries. The console keeps its cursor, font
// settings and map pointer in globals, so constructing a Console points them at that object's
// arrays and puts the cursor at 0,0. A test that needs another cursor position therefore sets row
// and col after construction. The printf tests read their text back from row 0, up to the cursor.
constexpr uint16_t kPalette15 = 0xF000;
constexpr uint16_t kBlank = ' ' | kPalette15;

// The map has 32 rows although the console scrolls only rows 0 to 23, so a test can also watch the
// memory below them. The object has to outlive the printing, because fontMap points into it.
struct Console {
    std::array<uint16_t, 32 * 32> map{};
    std::array<uint16_t, 4096> tiles{};
    Console() {
        map.fill(0x0BAD);  // the console does not clear its map
        consoleInitDefault(map.data(), tiles.data(), 16);
    }
    uint16_t at(int r, int c) const { return map[r * 32 + c]; }
};

struct PrintCase {
    const char* name;
    int startRow, startCol;
    std::string bytes;
    int endRow, endCol;
    int drawnRow, drawnCol;  // where the last byte was drawn, -1 when nothing is drawn
};

class ConsolePrint : public ::testing::TestWithParam<PrintCase> {};

TEST_P(ConsolePrint, MovesTheCursorAndDrawsWhereTheContractSays) {
    const PrintCase& c = GetParam();
    Console console;
    row = static_cast<uint8_t>(c.startRow);
    col = static_cast<uint8_t>(c.startCol);
    for (char b : c.bytes) consolePrintChar(b);
    EXPECT_EQ(row, c.endRow);
    EXPECT_EQ(col, c.endCol);
    if (c.drawnRow >= 0) {
        // Where char is signed, 0xE9 becomes a negative int with its upper bits set. The mask
        // keeps the low byte, so the expected entry is 0xF0E9.
        EXPECT_EQ(console.at(c.drawnRow, c.drawnCol), (c.bytes.back() & 0xFF) | kPalette15);
    }
    int drawn = 0;
    // Blanks (0xF020) are not counted, so the console may write them; a second glyph anywhere in
    // the map would make the count 2.
    for (uint16_t entry : console.map) drawn += entry != 0x0BAD && entry != kBlank;
    EXPECT_EQ(drawn, c.drawnRow >= 0 ? 1 : 0) << "only the drawn byte changes the map";
}

// Column 32 is a cursor state of its own: the row is full, but the wrap waits for the next byte.
// From 4,32 a 'y' wraps to 5,0, is drawn there and leaves the cursor at 5,1. A line feed from 4,32
// wraps to row 5 and then moves on to row 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsolePrint,
    ::testing::Values(
        PrintCase{"draws_and_advances", 4, 0, "A", 4, 1, 4, 0},
        PrintCase{"column_31_leaves_col_at_32", 4, 31, "x", 4, 32, 4, 31},
        PrintCase{"wrap_happens_on_the_next_character", 4, 32, "y", 5, 1, 5, 0},
        PrintCase{"tab_adds_three_and_draws_nothing", 4, 5, "\t", 4, 8, -1, 0},
        PrintCase{"line_feed", 4, 7, "\n", 5, 0, -1, 0},
        PrintCase{"vertical_tab", 4, 7, "\v", 5, 0, -1, 0},
        PrintCase{"form_feed", 4, 7, "\f", 5, 0, -1, 0},
        PrintCase{"carriage_return", 4, 7, "\r", 5, 0, -1, 0},
        PrintCase{"line_feed_after_column_31_skips_a_row", 4, 32, "\n", 6, 0, -1, 0},
        PrintCase{"line_feed_on_row_23_leaves_row_24", 23, 3, "\n", 24, 0, -1, 0},
        PrintCase{"byte_above_127_is_a_glyph", 0, 0, "\xE9", 0, 1, 0, 0}),
    [](const ::testing::TestParamInfo<PrintCase>& param) { return std::string(param.param.name); });

TEST(Console, ScrollsOnlyWhenTheNextCharacterIsPrintedBelowRow23) {
    Console console;
    for (int r = 0; r < 24; ++r) console.map[r * 32] = static_cast<uint16_t>('a' + r);
    console.map[24 * 32] = 0x0777;  // below the shown rows: not part of the scroll
    row = 23;
    col = 0;
    consolePrintChar('\n');
    EXPECT_EQ(console.at(0, 0), 'a') << "a line feed alone does not scroll";
    // The cursor is at 24,0 here, so this byte first moves the rows up by one and blanks row 23,
    // and is then drawn at 23,0.
    consolePrintChar('Z');
    EXPECT_EQ(row, 23);
    EXPECT_EQ(col, 1);
    for (int r = 0; r < 22; ++r) EXPECT_EQ(console.at(r, 0), 'b' + r) << "row " << r;
    EXPECT_EQ(console.at(23, 0), 'Z' | kPalette15);
    for (int c = 1; c < 32; ++c) EXPECT_EQ(console.at(23, c), kBlank) << "column " << c;
    EXPECT_EQ(console.at(24, 0), 0x0777);
}

TEST(Console, ThirtyThirdCharacterOnRow23ScrollsFirst) {
    Console console;
    row = 23;
    col = 32;
    console.map[23 * 32 + 31] = 'q' | kPalette15;
    consolePrintChar('r');
    EXPECT_EQ(console.at(22, 31), 'q' | kPalette15);
    EXPECT_EQ(console.at(23, 0), 'r' | kPalette15);
    EXPECT_EQ(row, 23);
    EXPECT_EQ(col, 1);
}

TEST(Console, InitCopiesTheFontInColour15AndResetsTheCursor) {
    // Nonzero values, so that the zeros expected below can only come from the initialisation.
    row = 9;
    col = 9;
    Console console;
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(fontPal, kPalette15);
    EXPECT_EQ(fontOffset, 0);
    EXPECT_EQ(fontStart, 0);
    EXPECT_EQ(fontMap, console.map.data());
    EXPECT_EQ(console.at(0, 0), 0x0BAD) << "the map is not cleared";
    for (int i = 0; i < 4096; ++i) {
        for (int p = 0; p < 4; ++p) {
            // The font packs two pixels into a byte, the left one in the low four bits. Pixel 3 of
            // halfword 0 is thus the high half of byte 1, and lands in bits 12 to 15 of the tile
            // halfword.
            int source = (default_font_bin[2 * i + p / 2] >> (4 * (p % 2))) & 15;
            int copied = (console.tiles[i] >> (4 * p)) & 15;
            ASSERT_EQ(copied, source ? 15 : 0) << "halfword " << i << " pixel " << p;
        }
    }
}

// Valid only for text that began at column 0 of row 0 and never left that row, since the cursor
// column serves as its length.
std::string shownOnRow0(const Console& console) {
    std::string shown;
    for (int c = 0; c < col; ++c) shown += static_cast<char>(console.at(0, c) & 0xFF);
    return shown;
}

TEST(Console, PrintfPrintsTextAndConversions) {
    Console console;
    consolePrintf("%s=%d %u %x %c%%", "n", -42, 7u, 0xBEEFu, 'k');
    EXPECT_EQ(shownOnRow0(console), "n=-42 7 beef k%");
}

// The ends of the 32-bit range: INT32_MIN has no positive int, so its
// magnitude is taken in unsigned arithmetic (the sanitized run reports a
// signed negation of it).
TEST(Console, PrintfPrintsTheEndsOfThe32BitRange) {
    const struct {
        const char* format;
        uint32_t value;  // passed as an int for %d
        const char* shown;
    } cases[] = {
        {"%d", uint32_t(INT32_MIN), "-2147483648"}, {"%d", uint32_t(INT32_MIN + 1), "-2147483647"},
        {"%d", uint32_t(INT32_MAX), "2147483647"},  {"%d", uint32_t(-1), "-1"},
        {"%d", 0, "0"},                             {"%u", UINT32_MAX, "4294967295"},
        {"%u", 0, "0"},                             {"%x", UINT32_MAX, "ffffffff"},
        {"%x", 0x80000000u, "80000000"},            {"%x", 0, "0"},
    };
    for (const auto& c : cases) {
        Console console;
        // The argument's type has to match the conversion, so 0x80000000 is passed as the int
        // -2147483648 for %d and as unsigned for the others.
        if (c.format[1] == 'd') consolePrintf(c.format, static_cast<int>(c.value));
        else consolePrintf(c.format, static_cast<unsigned>(c.value));
        EXPECT_EQ(shownOnRow0(console), c.shown) << c.format << " of " << c.value;
    }
}

}  // namespace
