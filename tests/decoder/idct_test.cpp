// The inverse DCT: prescale table, the two passes, their scale and wrap.
#include <gtest/gtest.h>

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

// The transform as its steps are written: floor division by 256 for each
// constant product, sums wrapped to 32 bits, the sign of 668's operand
// applied before the product.
int64_t Wrap(int64_t v) { return int64_t(int32_t(uint32_t(uint64_t(v)))); }
int64_t Scaled(int64_t x, int64_t c) {
    int64_t product = Wrap(x * c);
    return product >= 0 ? product / 256 : -((-product + 255) / 256);
}
void Reference8(int64_t* v) {
    int64_t tmp10 = Wrap(v[0] + v[4]), tmp11 = Wrap(v[0] - v[4]);
    int64_t tmp13 = Wrap(v[2] + v[6]), tmp12 = Wrap(Scaled(Wrap(v[2] - v[6]), 362) - tmp13);
    int64_t tmp0 = Wrap(tmp10 + tmp13), tmp3 = Wrap(tmp10 - tmp13);
    int64_t tmp1 = Wrap(tmp11 + tmp12), tmp2 = Wrap(tmp11 - tmp12);
    int64_t z13 = Wrap(v[5] + v[3]), z10 = Wrap(v[5] - v[3]), z11 = Wrap(v[1] + v[7]), z12 = Wrap(v[1] - v[7]);
    int64_t tmp7 = Wrap(z11 + z13);
    int64_t z5 = Scaled(Wrap(z10 + z12), 473);
    int64_t odd10 = Wrap(Scaled(z12, 277) - z5);
    int64_t odd12 = Wrap(Scaled(Wrap(v[3] - v[5]), 668) + z5);
    int64_t odd11 = Scaled(Wrap(z11 - z13), 362);
    int64_t tmp6 = Wrap(odd12 - tmp7), tmp5 = Wrap(odd11 - tmp6), tmp4 = Wrap(odd10 + tmp5);
    v[0] = Wrap(tmp0 + tmp7);
    v[7] = Wrap(tmp0 - tmp7);
    v[1] = Wrap(tmp1 + tmp6);
    v[6] = Wrap(tmp1 - tmp6);
    v[2] = Wrap(tmp2 + tmp5);
    v[5] = Wrap(tmp2 - tmp5);
    v[4] = Wrap(tmp3 + tmp4);
    v[3] = Wrap(tmp3 - tmp4);
}

TEST(IDCT, MatchesItsStepsExactlyOnSparseDenseAndOverflowingBlocks) {
    std::mt19937 random(4);
    for (int trial = 0; trial < 3000; trial++) {
        int32_t zz[64] = {};
        int kind = trial % 3;
        for (int i = 0; i < 64; i++) {
            if (kind == 0 && random() % 6) continue;  // sparse: zero columns and rows
            uint32_t r = uint32_t(random());
            zz[i] = kind == 2 ? int32_t(r) : int32_t(r % 400001) - 200000;  // kind 2 overflows
        }
        int64_t expected[64];
        for (int i = 0; i < 64; i++) expected[i] = zz[i];
        for (int column = 0; column < 8; column++) {
            int64_t v[8];
            for (int k = 0; k < 8; k++) v[k] = expected[8 * k + column];
            Reference8(v);
            for (int k = 0; k < 8; k++) expected[8 * k + column] = v[k];
        }
        int8_t chunk[64];
        Transform(zz, chunk, 8);
        for (int row = 0; row < 8; row++) {
            int64_t v[8];
            for (int k = 0; k < 8; k++) v[k] = expected[8 * row + k];
            Reference8(v);
            for (int k = 0; k < 8; k++) {
                int64_t shifted = v[k] >= 0 ? v[k] / 4096 : -((-v[k] + 4095) / 4096);
                ASSERT_EQ(chunk[8 * row + k], int8_t(uint8_t(uint64_t(shifted)))) << "trial " << trial;
            }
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
