// The console font: the glyphs that text needs are drawn, the blank ones are
// blank, and no two characters look alike.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "library.h"

namespace {

std::vector<uint8_t> glyph(int code) {
    return std::vector<uint8_t>(default_font_bin + code * 32, default_font_bin + code * 32 + 32);
}

bool blank(int code) {
    for (uint8_t b : glyph(code))
        if (b != 0) return false;
    return true;
}

TEST(ConsoleFont, GlyphsThatMustBeBlankAre) {
    for (int code : {0, 32, 255}) EXPECT_TRUE(blank(code)) << "glyph " << code;
}

TEST(ConsoleFont, PrintableGlyphsAreDrawnDistinctAndSpaced) {
    std::set<std::vector<uint8_t>> seen;
    for (int code = 33; code <= 126; ++code) {
        SCOPED_TRACE(std::string("glyph '") + static_cast<char>(code) + "'");
        EXPECT_FALSE(blank(code));
        EXPECT_TRUE(seen.insert(glyph(code)).second) << "drawn like an earlier glyph";
        // Columns 0 and 7 stay empty, so that neighbouring characters never touch.
        for (int row = 0; row < 8; ++row) {
            EXPECT_EQ(default_font_bin[code * 32 + row * 4] & 0x0F, 0) << "row " << row;
            EXPECT_EQ(default_font_bin[code * 32 + row * 4 + 3] & 0xF0, 0) << "row " << row;
        }
    }
}

}  // namespace
