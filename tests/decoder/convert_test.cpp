// Colour conversion of one MCU into 16-bit pixels.
#include <gtest/gtest.h>

#include <random>

#include "support.h"

namespace {

// Turns planes of signed luma and chroma samples into 16-bit pixels and checks red in the low five
// bits, green and blue above it, and bit 15 set. Flat planes tie single colours to worked values
// and to ExpectedPixel, the reference for the larger tests too. Patterned and random planes then
// go through the general path, steered by scale and size arguments, and the 16x16 path chosen by
// the flag 1. Where an output starts as zeros, a zero left afterwards means an unwritten pixel,
// because bit 15 makes a converted one nonzero.
int Red(uint16_t p) { return p & 31; }
int Green(uint16_t p) { return p >> 5 & 31; }
int Blue(uint16_t p) { return p >> 10 & 31; }

// One pixel through the general path of a 1x1 MCU of flat planes.
uint16_t Convert(int Y, int Cb, int Cr) {
    int8_t y[64], cb[64], cr[64];
    for (int i = 0; i < 64; i++) {
        y[i] = int8_t(Y);
        cb[i] = int8_t(Cb);
        cr[i] = int8_t(Cr);
    }
    std::vector<uint16_t> out(64);
    Test_ConvertBlock(y, cb, cr, 256, 256, 256, 256, 256, 256, 8, 8, 0, out.data(), 8);
    // Row 3, column 3 of the block; with flat planes any of the 64 pixels would serve.
    return out[27];
}

// The 32 entries on either side of 0..31 absorb overshoot without a branch: index 40 gives 8,
// index 10 gives 0 and index 70 gives 31.
TEST(ComponentRange, IsTheClampOfIndexMinus32) {
    for (int i = 0; i < 96; i++) EXPECT_EQ(JPEG_ComponentRange[i], std::min(std::max(i - 32, 0), 31));
}

TEST(ConvertBlock, WorkedPixels) {
    struct Case {
        int Y, Cb, Cr, red, green, blue;
    };
    // The rows next to zero pin the rounding: Y -1 and 0 both give 15, Y 1 gives 16. Cr -1 leaves
    // red at 15 yet lifts green to 16, because chroma counts against green.
    const Case cases[] = {
        {0, 0, 0, 15, 15, 15},        {-1, 0, 0, 15, 15, 15},      {1, 0, 0, 16, 16, 16},
        {63, 0, 0, 31, 31, 31},       {-64, 0, 0, 0, 0, 0},        {0, 0, -1, 15, 16, 15},
        {0, 0, 1, 16, 15, 15},        {0, 1, 0, 15, 15, 16},       {0, -64, 63, 31, 10, 0},
        {0, 63, -64, 0, 22, 31},      {63, 63, 63, 31, 15, 31},    {-64, -64, -64, 0, 16, 0},
        // Wrapped samples: indices beyond -32..63 are held to the table's ends.
        {127, 127, 127, 31, 14, 31},  {-128, -128, -128, 0, 17, 0}, {127, -128, -128, 2, 31, 0},
        {-128, 127, 127, 28, 0, 31},
    };
    for (const Case& c : cases) {
        uint16_t pixel = Convert(c.Y, c.Cb, c.Cr);
        EXPECT_EQ(Red(pixel), c.red) << c.Y << " " << c.Cb << " " << c.Cr;
        EXPECT_EQ(Green(pixel), c.green) << c.Y << " " << c.Cb << " " << c.Cr;
        EXPECT_EQ(Blue(pixel), c.blue) << c.Y << " " << c.Cb << " " << c.Cr;
        EXPECT_TRUE(pixel & 0x8000);
        EXPECT_EQ(pixel, ExpectedPixel(c.Y, c.Cb, c.Cr));
    }
}

TEST(ConvertBlock, FlatLumaConvertsToItsFiveBitLevel) {
    for (int S = 0; S < 256; S++) {
        // Luma is centred and halved, so two neighbouring S share one Y: 128 and 129 both give 0
        // and level 15, while 130 gives 1 and level 16.
        int Y = (S - 128) >> 1;
        int level = std::min(std::max((S - 2) >> 3, 0), 31);
        uint16_t pixel = Convert(Y, 0, 0);
        ASSERT_EQ(Red(pixel), level) << S;
        ASSERT_EQ(Green(pixel), level) << S;
        ASSERT_EQ(Blue(pixel), level) << S;
    }
}

TEST(ConvertBlock, EverySampleTripleMatchesTheFormula) {
    // Steps of 3, 5 and 7 spread 86 x 52 x 37 triples over the signed range, at one whole block
    // conversion each.
    for (int Y = -128; Y < 128; Y += 3)
        for (int Cb = -128; Cb < 128; Cb += 5)
            for (int Cr = -128; Cr < 128; Cr += 7) ASSERT_EQ(Convert(Y, Cb, Cr), ExpectedPixel(Y, Cb, Cr));
}

// The 4:2:0 path tests three packed sums at once: every sample triple, each
// chroma pair meeting all 256 luma samples over 64 calls of 64 pairs.
TEST(ConvertBlock, FastPathMatchesTheFormulaForEveryTriple) {
    int8_t y[256], cb[64], cr[64];
    uint16_t out[256];
    for (int pairs = 0; pairs < 65536; pairs += 64) {
        for (int k = 0; k < 64; k++) {
            // The low byte of the pair number is Cb and the high byte Cr: pair 325 gives Cb 69 and
            // Cr 1. Values above 127 wrap to negative samples.
            cb[k] = int8_t((pairs + k) & 255);
            cr[k] = int8_t((pairs + k) >> 8);
        }
        for (int round = 0; round < 64; round++) {
            for (int p = 0; p < 256; p++) {
                int k = (p >> 5) * 8 + (p & 15) / 2;  // the chroma entry of pixel p
                // The four pixels sharing a chroma entry get offsets 0 to 3 and each round adds 4,
                // so 64 rounds reach all 256 values; adding k only rotates them. Pixel 37 is row
                // 2, column 5, so k is 10, and in round 3 its luma is 12 + 0 + 1 + 10 = 23.
                y[p] = int8_t(round * 4 + (p >> 4 & 1) * 2 + (p & 1) + k);
            }
            Test_ConvertBlock(y, cb, cr, 0, 0, 0, 0, 0, 0, 0, 0, 1, out, 16);
            for (int p = 0; p < 256; p++) {
                int k = (p >> 5) * 8 + (p & 15) / 2;
                ASSERT_EQ(out[p], ExpectedPixel(y[p], cb[k], cr[k]))
                    << "Y " << int(y[p]) << " Cb " << int(cb[k]) << " Cr " << int(cr[k]);
            }
        }
    }
}

// Sized for 4:2:0: 16x16 luma and 8x8 chroma, over the full signed range. The caller's fixed seed
// makes failures repeatable.
struct Planes {
    explicit Planes(std::mt19937& random) {
        for (auto& v : y) v = int8_t(random());
        for (auto& v : cb) v = int8_t(random());
        for (auto& v : cr) v = int8_t(random());
    }
    int8_t y[256], cb[64], cr[64];
};

TEST(ConvertBlock, FastPathWritesWhatTheGeneralPathWrites) {
    std::mt19937 random(6);
    for (int trial = 0; trial < 200; trial++) {
        Planes planes(random);
        for (int stride : {16, 240, 256}) {
            std::vector<uint16_t> fast(size_t(stride) * 16, 0), general(size_t(stride) * 16, 0);
            Test_ConvertBlock(planes.y, planes.cb, planes.cr, 0, 0, 0, 0, 0, 0, 0, 0, 1, fast.data(), stride);
            // A scale of 256 advances one sample per pixel and 128 half a sample, which reproduces
            // the chroma doubling of the other path.
            Test_ConvertBlock(planes.y, planes.cb, planes.cr, 256, 256, 128, 128, 128, 128, 16, 16, 0,
                              general.data(), stride);
            // Whole buffers are compared, so a stray write between the rows of a wide stride fails
            // too.
            ASSERT_EQ(fast, general) << "trial " << trial << " stride " << stride;
        }
    }
}

TEST(ConvertBlock, WritesExactlyTheMcuRowsAtTheStride) {
    std::mt19937 random(7);
    Planes planes(random);
    const int stride = 240;
    for (char M211 : {char(1), char(0)}) {
        // The seventeenth row is there to catch a write below the MCU.
        std::vector<uint16_t> out(size_t(stride) * 17, 0);
        Test_ConvertBlock(planes.y, planes.cb, planes.cr, 256, 256, 128, 128, 128, 128, 16, 16, M211, out.data(),
                          stride);
        for (int row = 0; row < 17; row++)
            for (int x = 0; x < stride; x++) {
                bool inside = row < 16 && x < 16;
                uint16_t pixel = out[size_t(row * stride + x)];
                ASSERT_EQ(pixel != 0, inside) << "row " << row << " x " << x;
                if (inside) {
                    ASSERT_EQ(pixel, ExpectedPixel(planes.y[16 * row + x], planes.cb[8 * (row / 2) + x / 2],
                                                   planes.cr[8 * (row / 2) + x / 2]));
                }
            }
    }
}

TEST(ConvertBlock, GeneralPathRepeatsChromaOfFourTwoTwo) {
    std::mt19937 random(8);
    Planes planes(random);
    std::vector<uint16_t> out(16 * 8);
    // Chroma is halved across but not down: pixel x 5 of row 3 reads entry 8 * 3 + 2 = 26.
    Test_ConvertBlock(planes.y, planes.cb, planes.cr, 256, 256, 128, 256, 128, 256, 16, 8, 0, out.data(), 16);
    for (int row = 0; row < 8; row++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(out[size_t(16 * row + x)], ExpectedPixel(planes.y[16 * row + x], planes.cb[8 * row + x / 2],
                                                               planes.cr[8 * row + x / 2]));
}

TEST(ConvertBlock, GeneralPathWithNoSizeWritesNothing) {
    std::mt19937 random(9);
    Planes planes(random);
    std::vector<uint16_t> out(256, 0);
    // Width and height are zeroed in turn, so each alone must stop the loops.
    Test_ConvertBlock(planes.y, planes.cb, planes.cr, 256, 256, 256, 256, 256, 256, 0, 8, 0, out.data(), 16);
    Test_ConvertBlock(planes.y, planes.cb, planes.cr, 256, 256, 256, 256, 256, 256, 8, 0, 0, out.data(), 16);
    for (uint16_t pixel : out) ASSERT_EQ(pixel, 0);
}

}  // namespace
