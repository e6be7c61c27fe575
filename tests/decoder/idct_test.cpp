// The inverse DCT: prescale table, the two passes, their scale and wrap,
// and its accuracy against the floating-point transform. The golden
// checksums pin its exact output on whole pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>

#include "support.h"

namespace {

TEST(AANScaleFactor, EntriesAreTruncatedProductsAndSymmetric) {
    const int32_t row0[8] = {256, 355, 334, 301, 256, 201, 138, 70};
    for (int i = 0; i < 8; i++) EXPECT_EQ(JPEG_AANScaleFactor[i], row0[i]);
    EXPECT_EQ(JPEG_AANScaleFactor[9], 492);  // nearest would be 493
    EXPECT_EQ(JPEG_AANScaleFactor[54], 74);  // not 75
    EXPECT_EQ(JPEG_AANScaleFactor[6], 138);
    EXPECT_EQ(JPEG_AANScaleFactor[63], 19);
    for (int i : {0, 4, 32, 36}) EXPECT_EQ(JPEG_AANScaleFactor[i], 256);
    auto s = [](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16); };
    for (int u = 0; u < 8; u++)
        for (int v = 0; v < 8; v++) {
            EXPECT_EQ(JPEG_AANScaleFactor[8 * u + v], JPEG_AANScaleFactor[8 * v + u]);
            EXPECT_EQ(JPEG_AANScaleFactor[8 * u + v], int32_t(std::floor(256 * s(u) * s(v) + 1e-9)));
        }
}

void Transform(int32_t* zz, int8_t* chunk, int stride) {
    Test_IDCT_Columns(zz);
    Test_IDCT_Rows(zz, chunk, stride);
}

TEST(IDCT, FlatBlocksGiveHalfScaleSamplesAndWrapInEightBits) {
    struct Case {
        int32_t dc;
        int sample;
    };
    const Case cases[] = {{2048 * 127, 63}, {2048 * -128, -64}, {2048 * 1, 0}, {2048 * -1, -1},
                          {0, 0},           {4096 * 130, -126}, {4096 * -130, 126}};
    for (const Case& c : cases) {
        int32_t zz[64] = {};
        zz[0] = c.dc;
        int8_t chunk[64];
        Transform(zz, chunk, 8);
        for (int i = 0; i < 64; i++) ASSERT_EQ(chunk[i], c.sample) << "dc " << c.dc << " sample " << i;
    }
}

TEST(IDCT, ColumnWithOnlyRowZeroSetIsTransformed) {
    int32_t zz[64] = {};
    zz[3] = 1000;
    Test_IDCT_Columns(zz);
    for (int k = 0; k < 8; k++) EXPECT_EQ(zz[8 * k + 3], 1000) << "row " << k;
    for (int i = 0; i < 64; i++)
        if (i % 8 != 3) {
            EXPECT_EQ(zz[i], 0);
        }
}

TEST(IDCT, RowPassKeepsTheColumnResultsAndLeavesThePitchGapsAlone) {
    std::mt19937 random(3);
    int32_t zz[64];
    for (int32_t& v : zz) v = int32_t(random() % 20001) - 10000;
    Test_IDCT_Columns(zz);
    int32_t columns[64];
    for (int i = 0; i < 64; i++) columns[i] = zz[i];
    std::unique_ptr<int8_t[]> plane(new int8_t[16 * 8]);
    for (int i = 0; i < 128; i++) plane[i] = 0x55;
    Test_IDCT_Rows(zz, plane.get(), 16);
    for (int i = 0; i < 64; i++) EXPECT_EQ(zz[i], columns[i]);
    for (int row = 0; row < 8; row++)
        for (int x = 8; x < 16; x++) EXPECT_EQ(plane[16 * row + x], 0x55) << "row " << row;
}

// A block takes the path its shape allows at full size (straight to samples
// for one row or one column, passes without the zero terms for up to two or
// four columns or four rows), which must give the full transform's samples
// bit for bit, wraps included, leave the rest of the plane alone, and leave
// the block all zeros for the next decode: in natural order, as the view
// holds blocks, and in column order, as the image loop does.
TEST(IDCT, BlocksOfEveryShapeGiveTheFullTransformsSamples) {
    auto inColumnOrder = [](uint32_t n) { return (n & 7) << 3 | n >> 3; };
    std::mt19937 random(7);
    for (int rows = 1; rows <= 8; rows++)
        for (int columns = 1; columns <= 8; columns++)
            for (int trial = 0; trial < 60; trial++) {
                int32_t zz[64] = {};
                // Ordinary terms, DC-only blocks, terms large enough to wrap
                // the store, and products that wrap 32 bits.
                int32_t range = trial % 4 == 2 ? 1 << 22 : trial % 4 == 3 ? INT32_MAX : 20000;
                auto term = [&] { return int32_t(uint32_t(random()) % (2 * uint32_t(range) + 1) - uint32_t(range)); };
                int terms = trial % 5 == 0 ? 0 : 1 + int(random() % 12);
                zz[0] = term();
                uint32_t positions = 0;
                for (int k = 0; k < terms; k++) {
                    uint32_t n = uint32_t(8 * (random() % uint32_t(rows)) + random() % uint32_t(columns));
                    zz[n] = term();
                    positions |= n;
                }
                // The decoder may also write a zero, which the shape counts.
                if (trial % 7 == 1) positions |= uint32_t(8 * (rows - 1) + columns - 1);
                int32_t full[64], stored[64];
                std::copy(zz, zz + 64, full);
                for (uint32_t n = 0; n < 64; n++) stored[inColumnOrder(n)] = zz[n];
                int8_t expected[64];
                JPEG_IDCT(full, expected, 8);
                for (int order = 0; order < 2; order++) {
                    int32_t* block = order ? stored : zz;
                    alignas(4) int8_t plane[16 * 8];
                    std::fill(plane, plane + 128, int8_t(0x55));
                    if (order) Test_TransformInColumnOrder(block, inColumnOrder(positions), plane, 16);
                    else Test_TransformBlock(block, positions, 8, 0, plane, 16);
                    const char* name = order ? " in column order" : "";
                    for (int row = 0; row < 8; row++)
                        for (int x = 0; x < 16; x++)
                            ASSERT_EQ(plane[16 * row + x], x < 8 ? expected[8 * row + x] : 0x55)
                                << rows << "x" << columns << name << ", trial " << trial << ", row " << row
                                << ", x " << x;
                    for (int n = 0; n < 64; n++)
                        ASSERT_EQ(block[n], 0) << rows << "x" << columns << name << ", left at " << n;
                }
            }
}

// Against the real inverse DCT of T.81 A.3.3 on blocks of 8-bit data:
// truncated constants and floored products put each sample at most 2
// half-scale units (4 pixel levels) from (f - 128) / 2 on blocks of noise,
// biased low by less than one unit on average.
TEST(IDCT, StaysWithinTwoUnitsOfTheFloatingPointTransform) {
    std::mt19937 random(5);
    auto c = [](int k) { return k == 0 ? std::sqrt(0.5) : 1.0; };
    double worst = 0, sum = 0;
    int count = 0;
    for (int trial = 0; trial < 500; trial++) {
        // Samples of a smooth or noisy block, forward-transformed so the
        // coefficients are those of real 8-bit data, then rounded.
        double pixels[64];
        for (int i = 0; i < 64; i++) {
            double smooth = 128 + 90 * std::sin((i % 8) * 0.4 + trial) * std::cos((i / 8) * 0.3 + trial * 0.7);
            pixels[i] = trial % 2 ? smooth : double(random() % 256);
        }
        int F[64];
        for (int u = 0; u < 8; u++)
            for (int v = 0; v < 8; v++) {
                double s = 0;
                for (int y = 0; y < 8; y++)
                    for (int x = 0; x < 8; x++)
                        s += (pixels[8 * y + x] - 128) * std::cos((2 * x + 1) * v * M_PI / 16) *
                             std::cos((2 * y + 1) * u * M_PI / 16);
                F[8 * u + v] = int(std::lround(s * c(u) * c(v) / 4));
            }
        int32_t zz[64];
        for (int i = 0; i < 64; i++) zz[i] = F[i] * JPEG_AANScaleFactor[i];
        int8_t chunk[64];
        Transform(zz, chunk, 8);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                double f = 0;
                for (int u = 0; u < 8; u++)
                    for (int v = 0; v < 8; v++)
                        f += c(u) * c(v) * F[8 * u + v] * std::cos((2 * x + 1) * v * M_PI / 16) *
                             std::cos((2 * y + 1) * u * M_PI / 16);
                f /= 4;
                if (f < -128 || f > 127) continue;  // outside 8-bit data the store wraps
                double error = chunk[8 * y + x] - f / 2;
                worst = std::max(worst, std::fabs(error));
                sum += error;
                count++;
            }
    }
    EXPECT_LE(worst, 2.0);
    EXPECT_LT(sum / count, 0.0);  // the truncating shifts bias low
    EXPECT_GT(sum / count, -1.0);
}

}  // namespace
