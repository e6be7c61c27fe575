// The picture's facts, read from the headers alone, and the scale that fits an area.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

// What one header read returns, with the failure kept beside the facts so that a test can check
// that success leaves it at None.
struct Facts {
    int result;
    JPEG_Failure failure;
    JPEG_Info info;
};

// Starts from zeroed facts and no failure, so whatever a test sees beyond that was set by the read
// itself.
Facts Read(const Bytes& bytes) {
    Exact input(bytes);
    Facts facts{0, JPEG_Failure_None, {}};
    facts.result = JPEG_ReadInfo(input.begin(), uint32_t(input.size), &facts.info, &facts.failure);
    return facts;
}

// Chroma is fixed at 1x1, so the two arguments alone decide the largest factors and the block
// count.
std::vector<TestComponent> Colour(uint8_t yh, uint8_t yv) {
    return {{1, yh, yv, 0, 0, 0}, {2, 1, 1, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
}

// `segment` inserted right after the SOI marker.
Bytes WithSegment(const Bytes& jpeg, const Bytes& segment) {
    // The SOI is two bytes long. The new segment goes directly behind it, so of two successive
    // insertions the later one comes first in the file.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    Append(out, segment);
    Append(out, Bytes(jpeg.begin() + 2, jpeg.end()));
    return out;
}

TEST(Info, FactsOfAPicture) {
    // Cr is 1x2 while Cb is 1x1, so mixing up components or the two directions would change the
    // factors read.
    Picture picture{250, 190, {{1, 2, 2, 0, 0, 0}, {2, 1, 1, 1, 1, 1}, {3, 1, 2, 1, 1, 1}}, {}, 7};
    Facts facts = Read(picture.bytes());
    ASSERT_EQ(facts.result, 1);
    EXPECT_EQ(facts.failure, JPEG_Failure_None);
    const JPEG_Info& info = facts.info;
    EXPECT_EQ(info.width, 250);
    EXPECT_EQ(info.height, 190);
    EXPECT_EQ(info.componentCount, 3);
    // The fourth entry belongs to no component and must read as 0.
    const uint8_t horz[4] = {2, 1, 1, 0}, vert[4] = {2, 1, 2, 0};
    for (int f = 0; f < 4; f++) {
        EXPECT_EQ(info.horzFactor[f], horz[f]) << f;
        EXPECT_EQ(info.vertFactor[f], vert[f]) << f;
    }
    EXPECT_EQ(info.frameType, JPEG_FrameType_Baseline);
    EXPECT_EQ(info.unsupported, JPEG_Failure_None);
    EXPECT_EQ(info.restartInterval, 7);
    // The picture has no EXIF segment added, and 0 stands for no orientation.
    EXPECT_EQ(info.orientation, 0);
}

// Each frame with the type it reads as and the reason the view gives for
// it, which the view then gives.
TEST(Info, FrameTypesAndWhatTheViewRefuses) {
    struct Case {
        const char* what;
        uint8_t marker;  // the frame's SOFn, second byte
        uint8_t precision;
        std::vector<TestComponent> components;
        int width;
        JPEG_FrameType type;
        JPEG_Failure unsupported;
    };
    // The type and the refusal reason are separate facts. A 12-bit progressive frame still reads
    // as Progressive, while 12-bit baseline and extended frames read as Unsupported; bad sampling,
    // too many blocks or an empty frame leave the type as it is. Eleven blocks are 8 for Y, 2 for
    // Cb and one counted for the absent Cr.
    const Case cases[] = {
        {"baseline", 0xC0, 8, Colour(2, 2), 16, JPEG_FrameType_Baseline, JPEG_Failure_None},
        {"extended", 0xC1, 8, Colour(2, 2), 16, JPEG_FrameType_Extended, JPEG_Failure_None},
        {"progressive", 0xC2, 8, Colour(2, 2), 16, JPEG_FrameType_Progressive, JPEG_Failure_None},
        {"progressive 12-bit", 0xC2, 12, Colour(2, 2), 16, JPEG_FrameType_Progressive, JPEG_Failure_Precision},
        {"extended 12-bit", 0xC1, 12, Colour(2, 2), 16, JPEG_FrameType_Unsupported, JPEG_Failure_Precision},
        {"baseline marked 12-bit", 0xC0, 12, Colour(2, 2), 16, JPEG_FrameType_Unsupported, JPEG_Failure_Precision},
        {"lossless", 0xC3, 8, Colour(1, 1), 16, JPEG_FrameType_Unsupported, JPEG_Failure_UnsupportedFrame},
        {"hierarchical", 0xC5, 8, Colour(1, 1), 16, JPEG_FrameType_Unsupported, JPEG_Failure_UnsupportedFrame},
        {"arithmetic", 0xC9, 8, Colour(1, 1), 16, JPEG_FrameType_Unsupported, JPEG_Failure_Arithmetic},
        {"arithmetic progressive", 0xCA, 8, Colour(1, 1), 16, JPEG_FrameType_Unsupported, JPEG_Failure_Arithmetic},
        {"largest factor 3", 0xC0, 8, Colour(3, 1), 16, JPEG_FrameType_Baseline, JPEG_Failure_Sampling},
        {"factor 5", 0xC1, 8, Colour(1, 5), 16, JPEG_FrameType_Extended, JPEG_Failure_Sampling},
        {"Y 4x4", 0xC0, 8, Colour(4, 4), 16, JPEG_FrameType_Baseline, JPEG_Failure_TooManyBlocks},
        {"Y 4x2 with Cb 2x1 and no Cr: eleven blocks", 0xC0, 8, {{1, 4, 2, 0}, {2, 2, 1, 1, 1, 1}}, 16,
         JPEG_FrameType_Baseline, JPEG_Failure_TooManyBlocks},
        {"width 0", 0xC0, 8, Colour(1, 1), 0, JPEG_FrameType_Baseline, JPEG_Failure_EmptyFrame},
    };
    for (const Case& c : cases) {
        Bytes bytes = TestJpeg(c.width, 16, c.components, Bytes(64, 0));
        // The test writer produces a SOF0 frame, so other types are made by patching: byte 1
        // selects the SOFn, and byte 4, after the marker and the two length bytes, is the
        // precision.
        for (size_t i = 0; i + 4 < bytes.size(); i++)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
                bytes[i + 1] = c.marker;
                bytes[i + 4] = c.precision;
            }
        Facts facts = Read(bytes);
        // Reading succeeds even for a frame that cannot be decoded; the reason is in the
        // unsupported field, not in the result.
        ASSERT_EQ(facts.result, 1) << c.what;
        EXPECT_EQ(facts.info.frameType, c.type) << c.what;
        EXPECT_EQ(facts.info.unsupported, c.unsupported) << c.what;
        EXPECT_EQ(facts.info.width, c.width) << c.what;
        // Only refusals are decoded. The 64 zero bytes merely fill the scan and are not meant as a
        // picture for the supported frames.
        if (c.unsupported == JPEG_Failure_None) continue;
        std::vector<uint16_t> out(16 * 16, kUntouched);
        JPEG_View view{out.data(), 16, 16, 16, 1, 0, 0};
        JPEG_Failure failure = JPEG_Failure_None;
        EXPECT_EQ(JPEG_DecodeView(bytes.data(), uint32_t(bytes.size()), &view, &failure), 0) << c.what;
        // The reason foretold from the headers and the one given on decoding must agree, so a
        // caller can rely on the facts without trying the decode.
        EXPECT_EQ(failure, c.unsupported) << c.what;
    }
    // 16-bit tables and four tables of each kind are read too.
    Facts extended = Read(Extended(Picture{16, 16, Colour(1, 1)}));
    ASSERT_EQ(extended.result, 1);
    EXPECT_EQ(extended.info.frameType, JPEG_FrameType_Extended);
}

TEST(Info, HeadersThatCannotBeReadAreRefused) {
    Bytes whole = Picture{16, 16, Colour(1, 1)}.bytes();
    size_t sos = 0;
    for (size_t i = 0; i + 1 < whole.size(); i++)
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA) sos = i;
    // Every cut before the scan header's end: never a read past the data.
    for (size_t length = 0; length < sos + 10; length++) {
        Facts facts = Read(Bytes(whole.begin(), whole.begin() + ptrdiff_t(length)));
        ASSERT_EQ(facts.result, 0) << "length " << length;
        ASSERT_EQ(facts.failure, JPEG_Failure_Truncated) << "length " << length;
    }
    // Everything between the SOI and the SOS is dropped, the frame and any tables with it, and the
    // missing frame is what must be reported.
    Bytes noFrame = {0xFF, 0xD8};
    Append(noFrame, Bytes(whole.begin() + ptrdiff_t(sos), whole.end()));
    Facts facts = Read(noFrame);
    EXPECT_EQ(facts.result, 0);
    EXPECT_EQ(facts.failure, JPEG_Failure_NoFrame);
}

// An EXIF APP1 segment: the TIFF header in the given byte order, IFD0 at
// `ifd0` holding `entries` (12 bytes each, written as given), or `count`
// entries when it is set, then a link to the next IFD.
struct Exif {
    // Selects the byte order of every number written below and the matching II or MM mark.
    bool little = true;
    std::vector<Bytes> entries;
    // Counted from the start of the TIFF header, whose length is 2 + 2 + 4 = 8. It changes only
    // the stored offset: the directory itself is always written right after the header.
    uint32_t ifd0 = 8;
    // A negative value means the real number of entries; a test sets it to make the directory
    // claim more than it holds.
    int count = -1;
    uint32_t next = 0;
    Bytes extra;  // after IFD0

    // Keeps the low 16 bits: 0x0112 becomes 12 01 in little-endian order and 01 12 in big-endian.
    Bytes u16(uint32_t v) const { return little ? Bytes{uint8_t(v), uint8_t(v >> 8)} : Bytes{uint8_t(v >> 8), uint8_t(v)}; }
    // Both halves are already in the right byte order, so only their sequence depends on it: 8
    // becomes 08 00 00 00 or 00 00 00 08.
    Bytes u32(uint32_t v) const {
        Bytes low = u16(v & 0xFFFF), high = u16(v >> 16);
        Bytes out = little ? low : high;
        Append(out, little ? high : low);
        return out;
    }
    // A tag, its type, its count of values and a SHORT at the front of the value field.
    Bytes entry(uint32_t tag, uint32_t type, uint32_t values, uint32_t value) const {
        // An entry is 2 + 2 + 4 + 4 = 12 bytes. A SHORT fills the first two bytes of the value
        // field in either byte order, and the two zeros pad the rest.
        Bytes out = u16(tag);
        Append(out, u16(type));
        Append(out, u32(values));
        Append(out, u16(value));
        Append(out, {0, 0});
        return out;
    }
    Bytes segment() const {
        // The six-byte EXIF signature precedes the TIFF header and is not counted in the offsets.
        Bytes body = {'E', 'x', 'i', 'f', 0, 0};
        Append(body, little ? Bytes{'I', 'I'} : Bytes{'M', 'M'});
        Append(body, u16(42));
        Append(body, u32(ifd0));
        Append(body, u16(count >= 0 ? uint32_t(count) : uint32_t(entries.size())));
        for (const Bytes& e : entries) Append(body, e);
        Append(body, u32(next));
        Append(body, extra);
        return Segment(0xFFE1, body);
    }
};

TEST(Info, OrientationFromTheFirstExifSegment) {
    const Bytes jpeg = Picture{16, 16, Colour(1, 1)}.bytes();
    Exif little, big;
    big.little = false;
    // The Exif is copied, so its byte order carries over while the original stays free of entries.
    // The entries must be built by an Exif of the same order, as they are stored as finished
    // bytes.
    auto with = [](Exif exif, std::vector<Bytes> entries) {
        exif.entries = std::move(entries);
        return exif;
    };
    // Type 2 is ASCII. The reader has to step over this entry's 12 bytes to reach the orientation
    // tag, 0x0112.
    Exif otherTagFirst = with(big, {big.entry(0x010F, 2, 4, 0x4142), big.entry(0x0112, 3, 1, 8)});
    Exif pastTheSegment = with(little, {little.entry(0x0112, 3, 1, 3)});
    // The TIFF part is only 8 + 2 + 12 + 4 = 26 bytes long, so offset 200 lies outside it.
    pastTheSegment.ifd0 = 200;
    Exif countOverflows = with(little, {little.entry(0x0112, 3, 1, 5)});
    countOverflows.count = 0xFFFF;  // the entries beyond the segment are not read; the first one is
    Exif entryCut = with(little, {little.entry(0x0100, 4, 1, 16)});
    entryCut.count = 2;  // a second entry that the segment holds only 4 bytes of, the link
    Exif inIfd1Only = with(little, {little.entry(0x0100, 4, 1, 16)});
    // Adds up to 26, the header, entry count, one entry and link that come before the extra bytes.
    inIfd1Only.next = 8 + 2 + 12 + 4;  // IFD1 right after IFD0, holding the tag
    inIfd1Only.extra = {1, 0};
    Append(inIfd1Only.extra, little.entry(0x0112, 3, 1, 6));
    Append(inIfd1Only.extra, little.u32(0));
    Exif linkToItself = with(little, {little.entry(0x0100, 4, 1, 16)});
    // Offset 8 is IFD0 again, so a reader that followed links without a limit would never finish.
    linkToItself.next = 8;
    Bytes valueAtTheBack = little.entry(0x0112, 3, 1, 0);
    // The value field is bytes 8 to 11 of the entry. The SHORT at its front stays 0, which is out
    // of range, so the 6 must not be picked up.
    valueAtTheBack[10] = 6;  // in the value field's last two bytes, where a LONG would have it
    Bytes inApp0 = with(little, {little.entry(0x0112, 3, 1, 6)}).segment();
    // Turns the marker from 0xFFE1 into 0xFFE0 and leaves a valid EXIF body, so only the marker
    // can cause the rejection.
    inApp0[1] = 0xE0;
    // This is an APP1 segment without the EXIF signature, so it must be passed over without ending
    // the search.
    Bytes xmp = Segment(0xFFE1, {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0});

    struct Case {
        const char* what;
        std::vector<Bytes> segments;  // in file order, after the SOI
        int orientation;
    };
    // Orientations 1 to 8 are accepted as a single SHORT; anything else gives 0. The first EXIF
    // segment decides even when it lacks the tag, so a later segment's 6 is ignored.
    const std::vector<Case> cases = {
        {"none", {}, 0},
        {"little-endian 6", {with(little, {little.entry(0x0112, 3, 1, 6)}).segment()}, 6},
        {"big-endian 6", {with(big, {big.entry(0x0112, 3, 1, 6)}).segment()}, 6},
        {"big-endian 8 after another tag", {otherTagFirst.segment()}, 8},
        {"1", {with(little, {little.entry(0x0112, 3, 1, 1)}).segment()}, 1},
        {"0 is out of range", {with(little, {little.entry(0x0112, 3, 1, 0)}).segment()}, 0},
        {"9 is out of range", {with(big, {big.entry(0x0112, 3, 1, 9)}).segment()}, 0},
        {"a LONG", {with(little, {little.entry(0x0112, 4, 1, 6)}).segment()}, 0},
        {"a count of 2", {with(big, {big.entry(0x0112, 3, 2, 6)}).segment()}, 0},
        {"the value in the field's last two bytes", {with(little, {valueAtTheBack}).segment()}, 0},
        {"after an XMP segment", {xmp, with(big, {big.entry(0x0112, 3, 1, 3)}).segment()}, 3},
        {"the first EXIF segment only",
         {with(big, {big.entry(0x0112, 3, 1, 3)}).segment(), with(big, {big.entry(0x0112, 3, 1, 6)}).segment()}, 3},
        {"the first EXIF segment without the tag",
         {with(big, {}).segment(), with(big, {big.entry(0x0112, 3, 1, 6)}).segment()}, 0},
        {"IFD0 past the segment", {pastTheSegment.segment()}, 0},
        {"a count past the segment", {countOverflows.segment()}, 5},
        {"an entry cut by the segment's end", {entryCut.segment()}, 0},
        {"the tag in IFD1 only", {inIfd1Only.segment()}, 0},
        {"IFD0 linked to itself", {linkToItself.segment()}, 0},
        {"a TIFF header of neither order", {Segment(0xFFE1, {'E', 'x', 'i', 'f', 0, 0, 'I', 'M', 0, 42, 0, 0, 0, 8, 0, 0})}, 0},
        {"a segment of the header alone", {Segment(0xFFE1, {'E', 'x', 'i', 'f', 0, 0, 'I', 'I'})}, 0},
        {"in APP0, not APP1", {inApp0}, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes = jpeg;
        // Inserted from last to first, because each insertion lands in front of the earlier ones;
        // the file then has the listed order.
        for (auto segment = c.segments.rbegin(); segment != c.segments.rend(); ++segment)
            bytes = WithSegment(bytes, *segment);
        Facts facts = Read(bytes);
        // Broken EXIF data must not fail the read: the picture is still usable and only its
        // orientation is unknown.
        ASSERT_EQ(facts.result, 1) << c.what;
        EXPECT_EQ(facts.info.orientation, c.orientation) << c.what;
    }
}

TEST(Info, FitScaleIsTheSmallestDenominatorThatFits) {
    struct Case {
        int width, height, areaWidth, areaHeight, scale;
    };
    // Sizes round up when divided: 513 / 2 gives 257, which misses 256, so the scale is 4, and 7x3
    // at 1/2 is 4x2, which just fits. Both directions have to fit, and 8 is the answer when
    // nothing does, as for an area of 0x0.
    const Case cases[] = {
        {256, 192, 256, 192, 1}, {257, 192, 256, 192, 2}, {256, 193, 256, 192, 2}, {512, 384, 256, 192, 2},
        {513, 384, 256, 192, 4}, {1024, 768, 256, 192, 4}, {1600, 1200, 256, 192, 8}, {2048, 1536, 256, 192, 8},
        {2049, 1536, 256, 192, 8},  // 1/8 does not fit either: 8
        {4000, 3000, 256, 192, 8},  {1, 1, 1, 1, 1},         {9, 1, 1, 1, 8},        {8, 8, 1, 1, 8},
        {100, 100, 0, 0, 8},        {7, 3, 4, 2, 2},         {0, 0, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JPEG_FitScale(c.width, c.height, c.areaWidth, c.areaHeight), c.scale)
            << c.width << "x" << c.height << " into " << c.areaWidth << "x" << c.areaHeight;
}

}  // namespace
