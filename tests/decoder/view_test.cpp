// The view: any window of the picture at 1/1, 1/2, 1/4 and 1/8 into any
// output area, and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "support.h"

namespace {

std::vector<TestComponent> Colour(uint8_t yh, uint8_t yv, uint8_t ch = 1, uint8_t cv = 1) {
    return {{1, yh, yv, 0, 0, 0}, {2, ch, cv, 1, 1, 1}, {3, ch, cv, 1, 1, 1}};
}

int Scaled(int size, int scale) { return (size + scale - 1) / scale; }

struct Viewed {
    int result;
    JPEG_Failure failure;
    std::vector<uint16_t> out;  // pitch x height pixels, kUntouched where nothing was written
};

Viewed View(const Bytes& bytes, int pitch, int width, int height, int scale, int x, int y) {
    Exact input(bytes);
    Viewed viewed{0, JPEG_Failure_None, std::vector<uint16_t>(size_t(pitch * height), kUntouched)};
    JPEG_View view{viewed.out.data(), pitch, width, height, scale, x, y};
    viewed.result = JPEG_DecodeView(input.begin(), uint32_t(input.size), &view, &viewed.failure);
    return viewed;
}

// What the view must leave in its output: scaled pixel (x + i, y + j) at
// (i, j) wherever the scaled picture has one, nothing anywhere else. A flat
// block keeps its value at every scale, so the scaled pixel is the full-size
// pixel at its top-left corner.
std::vector<uint16_t> Expected(const Picture& picture, int pitch, int width, int height, int scale, int x, int y) {
    std::vector<uint16_t> out(size_t(pitch * height), kUntouched);
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++)
            if (x + i < Scaled(picture.width, scale) && y + j < Scaled(picture.height, scale))
                out[size_t(j * pitch + i)] = picture.pixel((x + i) * scale, (y + j) * scale, true);
    return out;
}

// Every output pixel against the model, with the first difference named.
void ExpectView(const Picture& picture, const Bytes& bytes, int pitch, int width, int height, int scale, int x, int y,
                const std::string& what) {
    Viewed viewed = View(bytes, pitch, width, height, scale, x, y);
    ASSERT_EQ(viewed.result, 1) << what << ": failure " << int(viewed.failure);
    std::vector<uint16_t> expected = Expected(picture, pitch, width, height, scale, x, y);
    for (size_t k = 0; k < expected.size(); k++)
        ASSERT_EQ(viewed.out[k], expected[k]) << what << ": output pixel " << k % size_t(pitch) << ", "
                                              << k / size_t(pitch);
}

std::string Where(int scale, int pitch, int width, int height, int x, int y) {
    return "1/" + std::to_string(scale) + ", " + std::to_string(width) + "x" + std::to_string(height) + " pitch " +
           std::to_string(pitch) + " at " + std::to_string(x) + "," + std::to_string(y);
}

// Samplings and component layouts, each at every scale through windows at
// each corner and edge, across the middle, larger than the picture, and
// with a pitch wider than the output.
TEST(View, EveryWindowAtEveryScaleShowsThePictureAndLeavesTheRest) {
    struct Case {
        const char* what;
        Picture picture;
    };
    const Case cases[] = {
        {"4:2:0, 70x46", {70, 46, Colour(2, 2)}},
        {"4:4:4", {45, 30, Colour(1, 1)}},
        {"4:2:2", {61, 25, Colour(2, 1)}},
        {"1x2", {30, 61, Colour(1, 2)}},
        {"4:1:1", {70, 20, Colour(4, 1)}},
        {"Y 4x2, ten blocks", {70, 40, Colour(4, 2)}},
        {"Y 2x2 over chroma 2x1", {40, 40, Colour(2, 2, 2, 1)}},
        {"Y 4x1 over chroma 3x1", {70, 20, {{1, 4, 1, 0}, {2, 3, 1, 1, 1, 1}, {3, 3, 1, 1, 1, 1}}}},
        {"greyscale", {27, 19, {{1, 1, 1, 0}}}},
        {"greyscale declared 2x2", {27, 19, {{1, 2, 2, 0}}}},
        {"Y and Cb only", {20, 20, {{1, 1, 1, 0}, {2, 1, 1, 1, 1, 1}}}},
        {"components 0, 1, 2", {30, 20, {{0, 2, 2, 0}, {1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 1}}}},
        {"components 3, 2, 1", {30, 20, {{3, 2, 1, 0}, {2, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}}},
        {"a fourth component, decoded and not shown", {30, 20, {{1, 1, 1, 0}, {2, 1, 1, 1, 1, 1}, {3, 1, 1, 1, 1, 1},
                                                                 {4, 1, 1, 1, 0, 0}}}},
        {"scan order Cb, Cr, Y", {40, 24, Colour(2, 2), {1, 2, 0}}},
        {"restart interval 3 with fill bytes", {70, 46, Colour(2, 2), {}, 3, 2}},
    };
    for (const Case& c : cases) {
        const Picture& picture = c.picture;
        Bytes bytes = picture.bytes();
        for (int scale : {1, 2, 4, 8}) {
            int sw = Scaled(picture.width, scale), sh = Scaled(picture.height, scale);
            int w = std::max(1, sw / 2), h = std::max(1, sh / 2);  // a window of a quarter of the picture
            struct Window {
                int pitch, width, height, x, y;
            };
            const Window windows[] = {
                {sw, sw, sh, 0, 0},                        // the whole picture, exactly
                {w, w, h, 0, 0},                           // top left
                {w, w, h, sw - w, 0},                      // top right
                {w, w, h, 0, sh - h},                      // bottom left
                {w, w, h, sw - w, sh - h},                 // bottom right
                {w, w, h, sw / 3, sh / 3},                 // the middle, cutting MCUs on every side
                {w + 5, w, h, sw / 2, sh / 2},             // beyond the right and bottom edges, pitch above width
                {sw + 9, sw + 9, sh + 7, 0, 0},            // larger than the picture
                {sw + 13, sw + 2, sh + 3, 1, 1},           // larger, moved in by a pixel
                {3, 3, 3, sw - 1, sh - 1},                 // the last pixel alone
            };
            for (const Window& window : windows)
                ExpectView(picture, bytes, window.pitch, window.width, window.height, scale, window.x, window.y,
                           std::string(c.what) + ", " +
                               Where(scale, window.pitch, window.width, window.height, window.x, window.y));
        }
    }
}

// The picture that JPEG_DecompressImage leaves with a frame of black: all
// of its 250x190 pixels, at every scale.
TEST(View, PictureOfPartMcusFillsItsWholeSize) {
    Picture picture{250, 190, Colour(2, 2)};
    Bytes bytes = picture.bytes();
    for (int scale : {1, 2, 4, 8}) {
        int sw = Scaled(250, scale), sh = Scaled(190, scale);
        Viewed viewed = View(bytes, sw, sw, sh, scale, 0, 0);
        ASSERT_EQ(viewed.result, 1) << scale;
        EXPECT_EQ(std::count(viewed.out.begin(), viewed.out.end(), kUntouched), 0) << "1/" << scale;
        EXPECT_EQ(viewed.out, Expected(picture, sw, sw, sh, scale, 0, 0)) << "1/" << scale;
    }
}

TEST(View, OutputOfNoSizeOrWindowBeyondThePictureWritesNothing) {
    Picture picture{40, 24, Colour(2, 2)};
    Bytes bytes = picture.bytes();
    struct Case {
        int pitch, width, height, scale, x, y;
    };
    const Case cases[] = {
        {8, 0, 8, 1, 0, 0}, {8, 8, 0, 1, 0, 0}, {8, 8, 8, 1, 40, 0}, {8, 8, 8, 1, 0, 24},
        {8, 8, 8, 8, 5, 0}, {8, 8, 8, 2, 0, 12}, {8, 8, 8, 1, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        std::string what = Where(c.scale, c.pitch, c.width, c.height, c.x, c.y);
        Viewed viewed = View(bytes, c.pitch, c.width, c.height, c.scale, c.x, c.y);
        EXPECT_EQ(viewed.result, 1) << what;
        EXPECT_EQ(viewed.failure, JPEG_Failure_None) << what;
        EXPECT_EQ(std::count(viewed.out.begin(), viewed.out.end(), kUntouched), long(viewed.out.size())) << what;
    }
}

TEST(View, BadViewsAreRefusedBeforeAnything) {
    Picture picture{16, 16, Colour(1, 1)};
    Bytes bytes = picture.bytes();
    struct Case {
        const char* what;
        int pitch, width, height, scale, x, y;
        bool nullOut;
    };
    const Case cases[] = {
        {"pitch below the width", 15, 16, 16, 1, 0, 0, false},
        {"scale 0", 16, 16, 16, 0, 0, 0, false},
        {"scale 3", 16, 16, 16, 3, 0, 0, false},
        {"scale 16", 16, 16, 16, 16, 0, 0, false},
        {"scale -2", 16, 16, 16, -2, 0, 0, false},
        {"negative x", 16, 16, 16, 1, -1, 0, false},
        {"negative y", 16, 16, 16, 1, 0, -1, false},
        {"negative width", 16, -1, 16, 1, 0, 0, false},
        {"negative height", 16, 16, -1, 1, 0, 0, false},
        {"null output", 16, 16, 16, 1, 0, 0, true},
        {"last pixel past 2^31", 0x40000000, 16, 3, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> out(16 * 16, kUntouched);
        JPEG_View view{c.nullOut ? nullptr : out.data(), c.pitch, c.width, c.height, c.scale, c.x, c.y};
        JPEG_Failure failure = JPEG_Failure_None;
        EXPECT_EQ(JPEG_DecodeView(bytes.data(), uint32_t(bytes.size()), &view, &failure), 0) << c.what;
        EXPECT_EQ(failure, JPEG_Failure_BadView) << c.what;
        EXPECT_EQ(std::count(out.begin(), out.end(), kUntouched), long(out.size())) << c.what;
        // Refused before the data is read: even with none.
        EXPECT_EQ(JPEG_DecodeView(nullptr, 0, &view, nullptr), 0) << c.what;
    }
    JPEG_Failure failure = JPEG_Failure_None;
    EXPECT_EQ(JPEG_DecodeView(bytes.data(), uint32_t(bytes.size()), nullptr, &failure), 0);
    EXPECT_EQ(failure, JPEG_Failure_BadView);
    // A null output is fine where nothing is to be written.
    JPEG_View empty{nullptr, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(JPEG_DecodeView(bytes.data(), uint32_t(bytes.size()), &empty, &failure), 1);
}

// The data after the window's last MCU is never read: cut there, or damaged
// there, the view still succeeds, where the whole picture is refused.
TEST(View, StopsAfterTheLastMcuTheWindowNeeds) {
    Picture picture{64, 64, Colour(1, 1)};
    Bytes whole = picture.bytes();
    Bytes cut(whole.begin(), whole.begin() + ptrdiff_t(whole.size() * 2 / 3));
    Bytes damaged = whole;
    std::fill(damaged.begin() + ptrdiff_t(whole.size() * 2 / 3), damaged.end() - 2, 0xFF);
    for (const Bytes* bytes : {&cut, &damaged}) {
        std::vector<uint16_t> full(64 * 64, kUntouched);
        Exact input(*bytes);
        EXPECT_EQ(JPEG_DecompressImage(input.begin(), uint32_t(input.size), full.data(), 64, 64), 0);
        for (int scale : {1, 2, 8})
            ExpectView(picture, *bytes, 64 / scale, 64 / scale, 16 / scale, scale, 0, 0, "the top rows at 1/" +
                       std::to_string(scale));
        ExpectView(picture, *bytes, 16, 16, 8, 1, 8, 8, "a window within the top rows");
    }
    // With the window reaching the cut, the data's end is found.
    Viewed viewed = View(cut, 64, 64, 64, 1, 0, 0);
    EXPECT_EQ(viewed.result, 0);
    EXPECT_EQ(viewed.failure, JPEG_Failure_Truncated);
}

// An EOI at a restart point before the window's last MCU: cut short; after
// it, the window is complete.
TEST(View, EoiAtARestartPointEndsEarlyOnlyBeforeTheWindowsLastMcu) {
    Picture first{48, 8, Colour(1, 1), {}, 2};  // the first six MCUs of a 64-wide picture
    Bytes cut = first.bytes();
    for (size_t i = 0; i + 8 < cut.size(); i++)
        if (cut[i] == 0xFF && cut[i + 1] == 0xC0) cut[i + 8] = 64;  // the frame's width, low byte
    Viewed whole = View(cut, 64, 64, 8, 1, 0, 0);
    EXPECT_EQ(whole.result, 0);
    EXPECT_EQ(whole.failure, JPEG_Failure_EarlyEnd);
    ExpectView(first, cut, 48, 48, 8, 1, 0, 0, "the six MCUs there are");
}

// An exact 8x8 inverse transform in floating point, from prescaled
// coefficients, averaged over size x size squares: what the reduced
// transforms approximate.
std::vector<double> AveragedReference(const int32_t* prescaled, int size) {
    const double pi = std::acos(-1.0);
    auto c = [](int u) { return u == 0 ? std::sqrt(0.5) : 1.0; };
    auto s = [&](int u) { return u == 0 ? 1.0 : std::sqrt(2.0) * std::cos(u * pi / 16); };
    std::vector<double> averaged(size_t(size * size), 0.0);
    int n = 8 / size;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            double sum = 0;
            for (int v = 0; v < 8; v++)
                for (int u = 0; u < 8; u++) {
                    double F = prescaled[8 * v + u] / (256.0 * s(u) * s(v));
                    sum += c(u) * c(v) * F * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
                }
            double pixel = sum / 4;  // (P - 128)
            averaged[size_t((y / n) * size + x / n)] += pixel / 2 / (n * n);  // half-scale
        }
    return averaged;
}

TEST(View, ReducedTransformsAverageTheFullTransformsSamples) {
    std::mt19937 random(11);
    int largest[9] = {};
    for (int trial = 0; trial < 2000; trial++) {
        // Coefficients as 8-bit data at moderate quality gives them: a DC
        // term and a few AC terms that fall off with frequency.
        int32_t coefficients[64] = {};
        coefficients[0] = int32_t(random() % 1600) - 800;
        for (int k = 0; k < 12; k++) {
            int n = int(random() % 64), u = n % 8, v = n / 8;
            coefficients[n] = int32_t(random() % uint32_t(401 / (1 + u + v))) - 200 / (1 + u + v);
        }
        uint32_t positions = 0;
        for (int n = 0; n < 64; n++)
            if (coefficients[n]) positions |= uint32_t(n);
        int32_t prescaled[64];
        for (int n = 0; n < 64; n++) prescaled[n] = coefficients[n] * JPEG_AANScaleFactor[n];
        // Size 8 below 1/1: chroma under luma subsampled twice as much.
        for (int size : {8, 4, 2, 1}) {
            std::vector<double> reference = AveragedReference(prescaled, size);
            int32_t zz[64];
            std::copy(prescaled, prescaled + 64, zz);
            int8_t plane[64];
            Test_TransformBlock(zz, positions, size, 1, plane, size);
            for (int n = 0; n < 64; n++) ASSERT_EQ(zz[n], 0) << "1/" << 8 / size << " trial " << trial << ", left at " << n;
            for (int k = 0; k < size * size; k++) {
                double expected = std::min(std::max(reference[size_t(k)], -64.0), 63.0);
                int error = int(std::lround(std::fabs(plane[k] - expected)));
                largest[size] = std::max(largest[size], error);
                ASSERT_LE(error, 2) << "1/" << 8 / size << " trial " << trial << " sample " << k << ": "
                                    << int(plane[k]) << " for " << reference[size_t(k)];
            }
        }
    }
    // The DC term alone at 1/8: exact but for the floor.
    EXPECT_LE(largest[1], 1);
}

// Below 1/1 a sample beyond the range holds at its end, where the full
// transform's store wraps; at 1/1 the view keeps that wrap, bit for bit.
TEST(View, ReducedSamplesSaturateWhereTheFullTransformWraps) {
    struct Case {
        int dc;        // a flat block's DC term, 8 fraction bits of prescale
        int expected;  // its sample below 1/1
    };
    const Case cases[] = {{130 * 8 * 2 * 256, 63}, {-130 * 8 * 2 * 256, -64}, {63 * 8 * 2 * 256, 63},
                          {-64 * 8 * 2 * 256, -64}, {10 * 8 * 2 * 256, 10}};
    for (const Case& c : cases)
        for (int size : {8, 4, 2, 1}) {
            int32_t zz[64] = {c.dc};
            alignas(4) int8_t plane[64];  // the full transform stores words
            Test_TransformBlock(zz, 0, size, 1, plane, size);
            for (int k = 0; k < size * size; k++) ASSERT_EQ(plane[k], c.expected) << c.dc << " at size " << size;
            EXPECT_EQ(zz[0], 0) << c.dc << " at size " << size << " left in the block";
            int32_t wrapped[64] = {c.dc};
            Test_TransformBlock(wrapped, 0, 8, 0, plane, 8);
            EXPECT_EQ(plane[0], int8_t(c.dc >> 12)) << c.dc << " wraps at 1/1";
        }
}

// Chroma is reconstructed at the luma's reduced size times k, the largest
// power of two that divides both of its subsampling ratios, up to 8 samples
// a block; what is left of the subsampling is repetition.
TEST(View, ChromaBlocksGiveTheLumasSizeTimesTheCommonPowerOfTwo) {
    struct Case {
        const char* what;
        uint8_t factors[3][2];  // Y, Cb, Cr: H, V
        int blockSize[4][3];    // at 1/1, 1/2, 1/4, 1/8: Y, Cb, Cr
    };
    const Case cases[] = {
        {"4:4:4", {{1, 1}, {1, 1}, {1, 1}}, {{8, 8, 8}, {4, 4, 4}, {2, 2, 2}, {1, 1, 1}}},
        {"4:2:0: k = 2", {{2, 2}, {1, 1}, {1, 1}}, {{8, 8, 8}, {4, 8, 8}, {2, 4, 4}, {1, 2, 2}}},
        {"1x1 under 4x2: k = 2", {{4, 2}, {1, 1}, {1, 1}}, {{8, 8, 8}, {4, 8, 8}, {2, 4, 4}, {1, 2, 2}}},
        {"4:2:2: k = 1", {{2, 1}, {1, 1}, {1, 1}}, {{8, 8, 8}, {4, 4, 4}, {2, 2, 2}, {1, 1, 1}}},
        {"4:4:0: k = 1", {{1, 2}, {1, 1}, {1, 1}}, {{8, 8, 8}, {4, 4, 4}, {2, 2, 2}, {1, 1, 1}}},
        {"4:1:1: k = 1", {{4, 1}, {1, 1}, {1, 1}}, {{8, 8, 8}, {4, 4, 4}, {2, 2, 2}, {1, 1, 1}}},
        {"Cb 4:2:0, Cr 4:2:2", {{2, 2}, {1, 1}, {1, 2}}, {{8, 8, 8}, {4, 8, 4}, {2, 4, 2}, {1, 2, 1}}},
        {"3 under 4: k = 1", {{4, 1}, {3, 1}, {3, 1}}, {{8, 8, 8}, {4, 4, 4}, {2, 2, 2}, {1, 1, 1}}},
    };
    for (const Case& c : cases) {
        JPEG_FrameHeader frame{};
        frame.componentCount = 3;
        for (int i = 0; i < 3; i++)
            frame.componentList[i] = {uint8_t(i + 1), c.factors[i][0], c.factors[i][1], 0};
        int horzMax = std::max({c.factors[0][0], c.factors[1][0], c.factors[2][0]});
        int vertMax = std::max({c.factors[0][1], c.factors[1][1], c.factors[2][1]});
        for (int shift = 0; shift < 4; shift++) {
            int blockSize[3], horzStep[3], vertStep[3];
            ASSERT_EQ(Test_ViewLayout(&frame, shift, blockSize, horzStep, vertStep), 1) << c.what;
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(blockSize[i], c.blockSize[shift][i]) << c.what << " at 1/" << (1 << shift) << " plane " << i;
                // A plane of factor H and b samples a block across an MCU of
                // 8 x horzMax >> shift pixels: H x b samples over those pixels.
                EXPECT_EQ(horzStep[i], c.factors[i][0] * blockSize[i] * 256 / (8 * horzMax >> shift)) << c.what;
                EXPECT_EQ(vertStep[i], c.factors[i][1] * blockSize[i] * 256 / (8 * vertMax >> shift)) << c.what;
            }
        }
    }
}

// SOF1 with four DC and four AC tables and a 16-bit quantisation table: the
// view reads it, JPEG_DecompressImage refuses it as before.
TEST(View, ExtendedFramesWithFourTablesOfEachKindAndSixteenBitTables) {
    Picture picture{40, 24, {{1, 2, 2, 0, 0, 0}, {2, 1, 1, 1, 1, 1}, {3, 1, 1, 1, 2, 2}, {4, 1, 1, 1, 3, 3}}};
    Bytes bytes = Extended(picture);
    for (int scale : {1, 2, 4, 8})
        ExpectView(picture, bytes, Scaled(40, scale), Scaled(40, scale), Scaled(24, scale), scale, 0, 0,
                   "1/" + std::to_string(scale));

    JPEG_Decoder decoder;
    std::vector<uint16_t> out(48 * 32, kUntouched);
    EXPECT_EQ(JPEG_Decoder_DecompressImage(&decoder, bytes.data(), uint32_t(bytes.size()), out.data(), 48, 32), 0);
    EXPECT_EQ(decoder.failure, JPEG_Failure_SixteenBitTables);
    Bytes baseline16 = bytes;
    for (size_t i = 0; i + 1 < baseline16.size(); i++)
        if (baseline16[i] == 0xFF && baseline16[i + 1] == 0xC1) baseline16[i + 1] = 0xC0;
    EXPECT_EQ(View(baseline16, 40, 40, 24, 1, 0, 0).result, 1) << "16-bit tables in a baseline frame, for the view";

    Viewed twelve = View(Extended(picture, 12), 40, 40, 24, 1, 0, 0);
    EXPECT_EQ(twelve.result, 0);
    EXPECT_EQ(twelve.failure, JPEG_Failure_Precision);
    EXPECT_EQ(std::count(twelve.out.begin(), twelve.out.end(), kUntouched), long(twelve.out.size()));
}

}  // namespace
