// The image loop: MCU layout, sampling, output area, restarts, refusals.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

// What the DS would show of `picture` in an output area of outWidth x
// outHeight: only the MCUs that lie wholly inside it.
std::vector<uint16_t> Expected(const Picture& picture, int outWidth, int outHeight) {
    // Pixels start at the same marker value that Decode puts in its buffer, so an area no MCU may
    // reach compares equal only if the decoder left it alone.
    std::vector<uint16_t> out(size_t(outWidth * outHeight), kUntouched);
    // An MCU spans 8 pixels per unit of the largest sampling factor, so Y 2x2 with 1x1 chroma
    // gives 16x16.
    int mw = 8 * picture.hmax(), mh = 8 * picture.vmax();
    // The loops run over whole MCUs, padding included, and the test below drops an MCU whose right
    // or bottom edge passes the output. Width 250 with 16-pixel MCUs: at x = 240 the edge is (15 +
    // 1) * 16 = 256, which fits an output of 256 but not one of 250, where columns 240 to 249 stay
    // untouched. The same test keeps the index inside the buffer.
    for (int y = 0; y < picture.mcusY() * mh; y++)
        for (int x = 0; x < picture.mcusX() * mw; x++)
            if ((x / mw + 1) * mw <= outWidth && (y / mh + 1) * mh <= outHeight)
                out[size_t(y * outWidth + x)] = picture.pixel(x, y, false);
    return out;
}

// The outcome of one Decode call, copied out of the decoder and input buffer, which both end with
// that call.
struct Decoded {
    int result;
    JPEG_Failure failure;
    std::vector<uint16_t> out;
    size_t cursor;  // where the image loop left the data cursor
};

// Runs the two decoder stages by hand instead of the one-call entry point, so that tests can see
// the failure reason and the final cursor.
Decoded Decode(const Bytes& bytes, int outWidth, int outHeight) {
    Exact input(bytes);
    // The output is filled with the marker before decoding, which lets a refusal be checked for
    // having written nothing.
    Decoded decoded{0, JPEG_Failure_None, std::vector<uint16_t>(size_t(outWidth * outHeight), kUntouched), 0};
    JPEG_Decoder decoder;
    // Both stages advance this one cursor: the image loop must start exactly where the header
    // reader stopped.
    const uint8_t* cursor = input.begin();
    decoded.result = JPEG_Decoder_ReadHeaders(&decoder, &cursor, input.end());
    // After refused headers the image loop is skipped, so the result stays 0 and the output keeps
    // its marker.
    if (decoded.result)
        decoded.result = JPEG_Decoder_ReadImage(&decoder, &cursor, decoded.out.data(), outWidth, outHeight);
    decoded.failure = decoder.failure;
    // Stored as an offset because a pointer into the input would dangle once this function
    // returns.
    decoded.cursor = size_t(cursor - input.begin());
    return decoded;
}

// Y takes table ids 0 and both chroma components take ids 1. Chroma is 1x1 unless given, so
// Colour(2, 2) is 4:2:0.
std::vector<TestComponent> Colour(uint8_t yh, uint8_t yv, uint8_t ch = 1, uint8_t cv = 1) {
    return {{1, yh, yv, 0, 0, 0}, {2, ch, cv, 1, 1, 1}, {3, ch, cv, 1, 1, 1}};
}

// Each case must match the model in every output pixel and also consume the file to its last byte.
TEST(ReadImage, PicturesComeOutPixelForPixel) {
    struct Case {
        const char* what;
        Picture picture;
        int outWidth, outHeight;
    };
    // After width, height and components, a picture may give the scan order, the restart interval,
    // the number of fill bytes before markers and a flag for RST numbers out of order. Y 4x2 with
    // 1x1 chroma is 8 + 1 + 1 = 10 blocks. Interval 3 with output width 40 covers restarts among
    // skipped MCUs: of four 16-pixel columns only two fit, and the third MCU, which ends the first
    // interval, is not drawn.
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
        // An assertion ends the whole test, so the pixel comparison never runs on the output of a
        // failed decode.
        ASSERT_EQ(decoded.result, 1) << c.what << ": failure " << int(decoded.failure);
        std::vector<uint16_t> expected = Expected(c.picture, c.outWidth, c.outHeight);
        for (size_t i = 0; i < expected.size(); i++)
            ASSERT_EQ(decoded.out[i], expected[i]) << c.what << ": pixel " << i % size_t(c.outWidth) << ", "
                                                   << i / size_t(c.outWidth);
        // This holds for narrow outputs as well: MCUs that are not drawn must still be read, or
        // the cursor would stop short.
        EXPECT_EQ(decoded.cursor, bytes.size()) << c.what << ": the cursor ends after the EOI";
    }
}

// At 256x192 with 16x16 MCUs the picture is exactly 16 by 12 MCUs, so the model leaves no pixel at
// the marker value.
TEST(ReadImage, TitlePictureEntryPointWritesAllOfIt) {
    Picture picture{256, 192, Colour(2, 2)};
    Bytes bytes = picture.bytes();
    Exact input(bytes);
    std::vector<uint16_t> out(256 * 192, kUntouched);
    ASSERT_EQ(JPEG_DecompressImage(input.begin(), uint32_t(input.size), out.data(), 256, 192), 1);
    EXPECT_EQ(out, Expected(picture, 256, 192));
}

// Refused at set-up: result 0, the reason, and not one pixel written.
TEST(ReadImage, FramesOutsideTheModelAreRefusedBeforeAnyPixel) {
    // Takes the components by value and returns the changed copy, so the shared base list stays
    // valid for the other cases and calls can be nested.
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
    // The eleven blocks are 8 for Y, 2 for Cb and one counted for the absent Cr. Table ids fail in
    // two ways: an id out of range, such as quantisation id 4, is BadTableId, while an id in range
    // with no table behind it, such as 2, is UndefinedTable. AC ids 0, 1 and 2 together are one
    // table too many.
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
        // Some scan data is supplied so that a refusal cannot be put down to an empty scan.
        Bytes entropy(64, 0x00);
        // The 32x32 output holds even the 32x32 MCU of the Y 4x4 case, so a pixel written too
        // early would show up.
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
        // The SOS payload without its length: the component count, a selector and a table byte for
        // each component (DC id in the high half, AC id in the low), then the three closing
        // parameters 0, 63, 0.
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
        // Cutting here drops the EOI along with the old SOS, so both have to be appended again
        // around the new scan data.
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
    // With interval 2 the six MCUs end exactly where a 64-wide picture would have its third
    // restart marker, and the EOI stands there instead.
    Picture first{48, 8, Colour(1, 1), {}, 2};  // the first six MCUs of a 64-wide picture
    Bytes cut = first.bytes();
    // In a SOF0 segment the marker takes bytes 0 and 1, the length 2 and 3, the precision 4, the
    // height 5 and 6 and the width 7 and 8. Changing byte 8 from 48 to 64 is enough, since the
    // high byte is 0 for both.
    for (size_t i = 0; i + 8 < cut.size(); i++)
        if (cut[i] == 0xFF && cut[i + 1] == 0xC0) cut[i + 8] = 64;  // the frame's width, low byte
    Decoded decoded = Decode(cut, 64, 8);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.failure, JPEG_Failure_EarlyEnd);
    std::vector<uint16_t> written = Expected(first, 48, 8);
    // The two buffers have different strides, 64 and 48, so each needs its own index; columns 48
    // to 63 belong to the missing MCUs.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 64; x++)
            ASSERT_EQ(decoded.out[size_t(y * 64 + x)], x < 48 ? written[size_t(y * 48 + x)] : kUntouched)
                << x << ", " << y;
}

// Every cut of a small picture: never a read beyond the data (the buffer is
// exact), and either a refusal or the whole picture.
TEST(ReadImage, PictureCutAtEveryByteIsRefusedOrComplete) {
    // MCUs are 16x8 here, so the picture has four. Interval 1 puts a restart marker between each
    // pair, which adds cuts in and around markers.
    for (int restart : {0, 1}) {
        Picture picture{32, 16, Colour(2, 1), {}, restart};
        Bytes whole = picture.bytes();
        std::vector<uint16_t> expected = Expected(picture, 32, 16);
        for (size_t length = 0; length <= whole.size(); length++) {
            Decoded decoded = Decode(Bytes(whole.begin(), whole.begin() + ptrdiff_t(length)), 32, 16);
            if (decoded.result == 1) {
                ASSERT_EQ(decoded.out, expected) << "length " << length;
                ASSERT_LE(decoded.cursor, length);
            } else {
                // A refusal has to carry a reason; result 0 with no failure set would tell the
                // caller nothing.
                ASSERT_NE(decoded.failure, JPEG_Failure_None) << "length " << length;
            }
        }
        // Cut inside the scan: the data has run out, and earlier MCUs stay.
        size_t sos = 0;
        for (size_t i = 0; i + 1 < whole.size(); i++)
            if (whole[i] == 0xFF && whole[i + 1] == 0xDA) sos = i;
        // The segment length counts its own two bytes but not the marker. Only its low byte is
        // read, which suffices because three components give 6 + 2 * 3 = 12.
        size_t entropy = sos + 2 + whole[sos + 3];
        size_t halfway = entropy + (whole.size() - entropy) / 2;
        Decoded half = Decode(Bytes(whole.begin(), whole.begin() + ptrdiff_t(halfway)), 32, 16);
        EXPECT_EQ(half.result, 0);
        // Running out of bytes is Truncated; EarlyEnd is for an EOI that comes before the last
        // MCU.
        EXPECT_EQ(half.failure, JPEG_Failure_Truncated);
        EXPECT_EQ(half.out[0], expected[0]);
    }
}

TEST(ReadImage, CorruptEntropyDataStopsAsDamaged) {
    Picture picture{16, 16, Colour(1, 1)};
    // Only the component list is taken from the picture; its own entropy data is replaced by the
    // run of 0xFF.
    Bytes bytes = TestJpeg(16, 16, picture.components, Bytes(40, 0xFF), 0);  // 0xFF 0xFF...: twelve one-bits
    Decoded decoded = Decode(bytes, 16, 16);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.failure, JPEG_Failure_Damaged);
}

}  // namespace
