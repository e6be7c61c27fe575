// The image loop: MCU layout, sampling, output area, restarts, refusals.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

const uint16_t kUntouched = 0x1234;  // bit 15 clear: never a decoded pixel

// A test picture whose blocks are flat, each with its own sample value, so
// that every output pixel shows which block of which component it came from.
struct Picture {
    int width, height;
    std::vector<TestComponent> components;  // frame order
    std::vector<int> scanOrder;             // frame positions in scan order; empty: frame order
    int restartInterval = 0;
    int fillBeforeMarkers = 0;              // 0xFF fill bytes before each RSTn and the EOI
    bool rstOutOfOrder = false;

    int count() const { return int(components.size()); }
    int h(int f) const { return count() == 1 ? 1 : components[size_t(f)].h; }
    int v(int f) const { return count() == 1 ? 1 : components[size_t(f)].v; }
    int hmax() const {
        int m = 0;
        for (int f = 0; f < count(); f++) m = std::max(m, h(f));
        return m;
    }
    int vmax() const {
        int m = 0;
        for (int f = 0; f < count(); f++) m = std::max(m, v(f));
        return m;
    }
    int mcusX() const { return (width + 8 * hmax() - 1) / (8 * hmax()); }
    int mcusY() const { return (height + 8 * vmax() - 1) / (8 * vmax()); }
    // The half-scale sample of a block, -64..63.
    static int sample(int f, int mcu, int block) { return int((f * 7919u + mcu * 104729u + block * 31u) % 128) - 64; }
    int position(int scanPosition) const { return scanOrder.empty() ? scanPosition : scanOrder[size_t(scanPosition)]; }

    Bytes bytes() const {
        ScanWriter scan(TestDcTable(), TestAcTable());
        int mcus = mcusX() * mcusY(), restarts = 0;
        for (int mcu = 0; mcu < mcus; mcu++) {
            for (int c = 0; c < count(); c++) {
                int f = position(c);
                int q = components[size_t(f)].tq == 0 ? 16 : 8;  // quantisation values 1 and 2
                for (int block = 0; block < h(f) * v(f); block++) scan.block(c, FlatBlock(q * sample(f, mcu, block)));
            }
            if (restartInterval && (mcu + 1) % restartInterval == 0 && mcu + 1 < mcus) {
                scan.writer.flush();
                scan.writer.bytes.insert(scan.writer.bytes.end(), size_t(fillBeforeMarkers), 0xFF);
                scan.restart(rstOutOfOrder ? 5 - restarts : restarts);
                restarts++;
            }
        }
        Bytes entropy = scan.finish();
        entropy.insert(entropy.end(), size_t(fillBeforeMarkers), 0xFF);
        return TestJpeg(width, height, components, entropy, restartInterval, scanOrder);
    }

    // What the DS would show in an output area of outWidth x outHeight.
    std::vector<uint16_t> expected(int outWidth, int outHeight) const {
        std::vector<uint16_t> out(size_t(outWidth * outHeight), kUntouched);
        int mw = 8 * hmax(), mh = 8 * vmax();
        for (int my = 0; my < mcusY(); my++)
            for (int mx = 0; mx < mcusX(); mx++) {
                if ((mx + 1) * mw > outWidth || (my + 1) * mh > outHeight) continue;
                for (int ly = 0; ly < mh; ly++)
                    for (int lx = 0; lx < mw; lx++) {
                        int channel[3] = {0, 0, 0};
                        for (int f = 0; f < count(); f++) {
                            int id = components[size_t(f)].id;
                            if (id < 1 || id > 3) continue;
                            int sx = lx * h(f) / hmax(), sy = ly * v(f) / vmax();
                            channel[id - 1] = sample(f, my * mcusX() + mx, (sy / 8) * h(f) + sx / 8);
                        }
                        out[size_t((my * mh + ly) * outWidth + mx * mw + lx)] =
                            ExpectedPixel(channel[0], channel[1], channel[2]);
                    }
            }
        return out;
    }
};

struct Decoded {
    int result;
    JPEG_Failure failure;
    std::vector<uint16_t> out;
    size_t cursor;  // where the image loop left the data cursor
};

Decoded Decode(const Bytes& bytes, int outWidth, int outHeight) {
    Exact input(bytes);
    Decoded decoded{0, JPEG_Failure_None, std::vector<uint16_t>(size_t(outWidth * outHeight), kUntouched), 0};
    JPEG_Decoder decoder;
    const uint8_t* cursor = input.begin();
    decoded.result = JPEG_Decoder_ReadHeaders(&decoder, &cursor, input.end());
    if (decoded.result)
        decoded.result = JPEG_Decoder_ReadImage(&decoder, &cursor, decoded.out.data(), outWidth, outHeight);
    decoded.failure = decoder.failure;
    decoded.cursor = size_t(cursor - input.begin());
    return decoded;
}

std::vector<TestComponent> Colour(uint8_t yh, uint8_t yv, uint8_t ch = 1, uint8_t cv = 1) {
    return {{1, yh, yv, 0, 0, 0}, {2, ch, cv, 1, 1, 1}, {3, ch, cv, 1, 1, 1}};
}

TEST(ReadImage, PicturesComeOutPixelForPixel) {
    struct Case {
        const char* what;
        Picture picture;
        int outWidth, outHeight;
    };
    const Case cases[] = {
        {"4:2:0 like the title picture", {256, 192, Colour(2, 2)}, 256, 192},
        {"all 1x1", {24, 16, Colour(1, 1)}, 24, 16},
        {"Y 2x1 (4:2:2)", {32, 16, Colour(2, 1)}, 32, 16},
        {"Y 1x2", {16, 32, Colour(1, 2)}, 16, 32},
        {"Y 4x1 (4:1:1)", {64, 8, Colour(4, 1)}, 64, 8},
        {"Y 4x2, ten blocks", {64, 32, Colour(4, 2)}, 64, 32},
        {"Y 2x2, chroma 2x1", {32, 32, Colour(2, 2, 2, 1)}, 32, 32},
        {"greyscale 1x1: neutral chroma", {16, 16, {{1, 1, 1, 0}}}, 16, 16},
        {"greyscale declared 2x2: one block per MCU", {24, 24, {{1, 2, 2, 0}}}, 24, 24},
        {"Y and Cb only", {16, 16, {{1, 1, 1, 0}, {2, 1, 1, 1, 1, 1}}}, 16, 16},
        {"components 0, 1, 2", {16, 16, {{0, 1, 1, 0}, {1, 1, 1, 0}, {2, 1, 1, 1, 1, 1}}}, 16, 16},
        {"scan order Cb, Cr, Y", {32, 32, Colour(2, 2), {1, 2, 0}}, 32, 32},
        {"width 250 into 256: the last column whole", {250, 16, Colour(2, 2)}, 256, 16},
        {"width 250 into 250: the last column not at all", {250, 16, Colour(2, 2)}, 250, 16},
        {"larger than the output", {48, 48, Colour(2, 2)}, 40, 40},
        {"restart interval 1", {64, 32, Colour(2, 2), {}, 1}, 64, 32},
        {"restart interval dividing the MCUs", {64, 32, Colour(2, 2), {}, 4}, 64, 32},
        {"restart interval 3 with a narrow output", {64, 32, Colour(2, 2), {}, 3}, 40, 32},
        {"RST numbers out of order", {64, 32, Colour(1, 1), {}, 5, 0, true}, 64, 32},
        {"fill bytes before RSTn and EOI", {64, 32, Colour(2, 2), {}, 2, 3}, 64, 32},
        {"one fill byte before RSTn and EOI", {64, 32, Colour(1, 1), {}, 4, 1}, 64, 32},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.picture.bytes();
        Decoded decoded = Decode(bytes, c.outWidth, c.outHeight);
        ASSERT_EQ(decoded.result, 1) << c.what << ": failure " << int(decoded.failure);
        std::vector<uint16_t> expected = c.picture.expected(c.outWidth, c.outHeight);
        for (size_t i = 0; i < expected.size(); i++)
            ASSERT_EQ(decoded.out[i], expected[i]) << c.what << ": pixel " << i % size_t(c.outWidth) << ", "
                                                   << i / size_t(c.outWidth);
        EXPECT_EQ(decoded.cursor, bytes.size()) << c.what << ": the cursor ends after the EOI";
    }
}

TEST(ReadImage, TitlePictureEntryPointWritesAllOfIt) {
    Picture picture{256, 192, Colour(2, 2)};
    Bytes bytes = picture.bytes();
    Exact input(bytes);
    std::vector<uint16_t> out(256 * 192, kUntouched);
    ASSERT_EQ(JPEG_DecompressImage(input.begin(), uint32_t(input.size), out.data(), 256, 192), 1);
    EXPECT_EQ(out, picture.expected(256, 192));
}

// Refused at set-up: result 0, the reason, and not one pixel written.
TEST(ReadImage, FramesOutsideTheModelAreRefusedBeforeAnyPixel) {
    auto with = [](std::vector<TestComponent> components, size_t index, auto change) {
        change(components[index]);
        return components;
    };
    struct Case {
        const char* what;
        int width, height;
        std::vector<TestComponent> components;
        std::vector<int> scanOrder;
        JPEG_Failure failure;
    };
    const std::vector<TestComponent> colour = Colour(1, 1);
    const Case cases[] = {
        {"Y 4x2 with Cb 2x1 and no Cr: eleven blocks", 32, 16, {{1, 4, 2, 0}, {2, 2, 1, 1, 1, 1}}, {},
         JPEG_Failure_TooManyBlocks},
        {"Y 4x4", 32, 32, Colour(4, 4), {}, JPEG_Failure_TooManyBlocks},
        {"factor 0", 16, 16, with(colour, 1, [](TestComponent& c) { c.h = 0; }), {}, JPEG_Failure_Sampling},
        {"factor 5", 16, 16, with(colour, 0, [](TestComponent& c) { c.v = 5; }), {}, JPEG_Failure_Sampling},
        {"largest factor 3", 24, 8, Colour(3, 1), {}, JPEG_Failure_Sampling},
        {"undefined DC table", 16, 16, with(colour, 0, [](TestComponent& c) { c.td = 3; }), {},
         JPEG_Failure_UndefinedTable},
        {"third distinct AC table", 16, 16,
         with(with(colour, 0, [](TestComponent& c) { c.ta = 0; }), 2, [](TestComponent& c) { c.ta = 2; }), {},
         JPEG_Failure_BadTableId},
        {"AC table id 9", 16, 16, with(colour, 2, [](TestComponent& c) { c.ta = 9; }), {}, JPEG_Failure_BadTableId},
        {"quantisation id 4", 16, 16, with(colour, 1, [](TestComponent& c) { c.tq = 4; }), {},
         JPEG_Failure_BadTableId},
        {"undefined quantisation table", 16, 16, with(colour, 1, [](TestComponent& c) { c.tq = 2; }), {},
         JPEG_Failure_UndefinedTable},
        {"selector repeated in the frame", 16, 16, with(colour, 2, [](TestComponent& c) { c.id = 2; }), {},
         JPEG_Failure_ScanComponents},
        {"selector repeated in the scan", 16, 16, colour, {0, 1, 1}, JPEG_Failure_ScanComponents},
        {"width 0", 0, 16, colour, {}, JPEG_Failure_EmptyFrame},
        {"height 0", 16, 0, colour, {}, JPEG_Failure_EmptyFrame},
    };
    for (const Case& c : cases) {
        Bytes entropy(64, 0x00);
        Decoded decoded = Decode(TestJpeg(c.width, c.height, c.components, entropy, 0, c.scanOrder), 32, 32);
        EXPECT_EQ(decoded.result, 0) << c.what;
        EXPECT_EQ(decoded.failure, c.failure) << c.what;
        for (uint16_t pixel : decoded.out) ASSERT_EQ(pixel, kUntouched) << c.what;
    }
}

// Frame and scan components that do not pair up, written by hand because
// the test writer pairs them.
TEST(ReadImage, ScanThatDoesNotNameTheFrameComponentsIsRefused) {
    struct Case {
        const char* what;
        Bytes scan;
    };
    const Case cases[] = {
        {"a scan component with no frame component", {3, 1, 0x00, 2, 0x11, 4, 0x11, 0, 63, 0}},
        {"a frame component that the scan leaves out", {2, 1, 0x00, 2, 0x11, 0, 63, 0}},
        {"no scan components", {0, 0, 63, 0}},
    };
    for (const Case& c : cases) {
        Bytes bytes = TestJpeg(16, 16, Colour(1, 1), {});
        // Replace the SOS segment (it ends right before the EOI).
        size_t sos = 0;
        for (size_t i = 0; i + 1 < bytes.size(); i++)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) sos = i;
        bytes.resize(sos);
        Append(bytes, Segment(0xFFDA, c.scan));
        Append(bytes, Bytes(64, 0));
        Append(bytes, {0xFF, 0xD9});
        Decoded decoded = Decode(bytes, 16, 16);
        EXPECT_EQ(decoded.result, 0) << c.what;
        EXPECT_EQ(decoded.failure, JPEG_Failure_ScanComponents) << c.what;
        for (uint16_t pixel : decoded.out) ASSERT_EQ(pixel, kUntouched) << c.what;
    }
}

// A restart interval of 2 over 8 MCUs whose data ends with an EOI at the
// third restart point: the first six MCUs stay, the result is 0.
TEST(ReadImage, EoiBeforeTheLastMcuIsAnEarlyEnd) {
    Picture first{48, 8, Colour(1, 1), {}, 2};  // the first six MCUs of a 64-wide picture
    Bytes cut = first.bytes();
    for (size_t i = 0; i + 8 < cut.size(); i++)
        if (cut[i] == 0xFF && cut[i + 1] == 0xC0) cut[i + 8] = 64;  // the frame's width, low byte
    Decoded decoded = Decode(cut, 64, 8);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.failure, JPEG_Failure_EarlyEnd);
    std::vector<uint16_t> written = first.expected(48, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 64; x++)
            ASSERT_EQ(decoded.out[size_t(y * 64 + x)], x < 48 ? written[size_t(y * 48 + x)] : kUntouched)
                << x << ", " << y;
}

// Every cut of a small picture: never a read beyond the data (the buffer is
// exact), and either a refusal or the whole picture.
TEST(ReadImage, PictureCutAtEveryByteIsRefusedOrComplete) {
    for (int restart : {0, 1}) {
        Picture picture{32, 16, Colour(2, 1), {}, restart};
        Bytes whole = picture.bytes();
        std::vector<uint16_t> expected = picture.expected(32, 16);
        for (size_t length = 0; length <= whole.size(); length++) {
            Decoded decoded = Decode(Bytes(whole.begin(), whole.begin() + ptrdiff_t(length)), 32, 16);
            if (decoded.result == 1) {
                ASSERT_EQ(decoded.out, expected) << "length " << length;
                ASSERT_LE(decoded.cursor, length);
            } else {
                ASSERT_NE(decoded.failure, JPEG_Failure_None) << "length " << length;
            }
        }
        // Cut inside the scan: the data has run out, and earlier MCUs stay.
        size_t sos = 0;
        for (size_t i = 0; i + 1 < whole.size(); i++)
            if (whole[i] == 0xFF && whole[i + 1] == 0xDA) sos = i;
        size_t entropy = sos + 2 + whole[sos + 3];
        size_t halfway = entropy + (whole.size() - entropy) / 2;
        Decoded half = Decode(Bytes(whole.begin(), whole.begin() + ptrdiff_t(halfway)), 32, 16);
        EXPECT_EQ(half.result, 0);
        EXPECT_EQ(half.failure, JPEG_Failure_Truncated);
        EXPECT_EQ(half.out[0], expected[0]);
    }
}

TEST(ReadImage, CorruptEntropyDataStopsAsDamaged) {
    Picture picture{16, 16, Colour(1, 1)};
    Bytes bytes = TestJpeg(16, 16, picture.components, Bytes(40, 0xFF), 0);  // 0xFF 0xFF...: twelve one-bits
    Decoded decoded = Decode(bytes, 16, 16);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.failure, JPEG_Failure_Damaged);
}

}  // namespace
