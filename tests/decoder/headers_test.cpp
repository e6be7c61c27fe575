// Reading the marker segments up to the scan.
#include <gtest/gtest.h>

#include "support.h"

namespace {

Bytes Soi() { return {0xFF, 0xD8}; }

// One DQT segment carries both tables, each led by its slot byte. Slot 0 holds 1 to 64 in zigzag
// order, so a misplaced entry shows up, and slot 1 is flat at 2.
Bytes TwoQuantTables() {
    Bytes body = {0x00};
    for (int k = 0; k < 64; k++) body.push_back(uint8_t(k + 1));
    body.push_back(0x01);
    body.insert(body.end(), 64, 2);
    return Segment(0xFFDB, body);
}

// After the precision byte come height 0,192 = 192 and width 1,0 = 1 * 256 + 0 = 256. Component 1
// has factors 2x2 and quantisation table 0; components 2 and 3 have 1x1 and table 1.
Bytes ColourFrame() { return Segment(0xFFC0, {8, 0, 192, 1, 0, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}); }

Bytes FourHuffmanTables() {
    Bytes body;
    // The high nibble is the class (0 DC, 1 AC) and the low nibble the slot, so this gives DC 0,
    // DC 1, AC 0 and AC 1.
    for (uint8_t classSlot : Bytes{0x00, 0x01, 0x10, 0x11}) {
        body.push_back(classSlot);
        Append(body, (classSlot & 0x10 ? TestAcTable() : TestDcTable()).bytes());
    }
    return Segment(0xFFC4, body);
}

// Component 1 uses DC and AC table 0, the other two use table 1 (0x11 is DC 1, AC 1). The last
// three bytes are the full spectral range 0 to 63 and no successive approximation.
Bytes ColourScan() { return Segment(0xFFDA, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}); }

// The title picture's layout: SOI, APP0 (JFIF 1.02), APP12, APP14, DQT with
// two tables, SOF0, DHT with four tables, SOS.
Bytes TitleLayout() {
    Bytes out = Soi();
    Append(out, Segment(0xFFE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 100, 0, 100, 0, 0}));
    Append(out, Segment(0xFFEC, {'D', 'u', 'c', 'k', 'y', 0, 1, 0, 4, 0, 0, 0, 60, 0, 0}));
    Append(out, Segment(0xFFEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1}));
    Append(out, TwoQuantTables());
    Append(out, ColourFrame());
    Append(out, FourHuffmanTables());
    Append(out, ColourScan());
    return out;
}

// Headers read from an exact copy of `bytes`.
struct Headers {
    // The cursor starts inside the copy, so input must stay declared before cursor. The Huffman
    // table pointers in decoder also point into that copy, so they are good only as long as this
    // object lives.
    explicit Headers(const Bytes& bytes) : input(bytes), cursor(input.begin()) {
        result = JPEG_Decoder_ReadHeaders(&decoder, &cursor, input.end());
    }
    size_t offset(const uint8_t* p) const { return size_t(p - input.begin()); }
    Exact input;
    const uint8_t* cursor;
    JPEG_Decoder decoder;
    int result;
};

TEST(ReadHeaders, TitleLayoutFillsEveryRecord) {
    Bytes bytes = TitleLayout();
    Headers headers(bytes);
    ASSERT_EQ(headers.result, 1);
    EXPECT_EQ(headers.offset(headers.cursor), bytes.size());  // right after the SOS segment
    const JPEG_Decoder& d = headers.decoder;
    EXPECT_EQ(d.failure, JPEG_Failure_None);
    EXPECT_EQ(d.restartInterval, 0u);
    EXPECT_EQ(d.frame.width, 256);
    EXPECT_EQ(d.frame.height, 192);
    ASSERT_EQ(d.frame.componentCount, 3);
    const uint8_t factors[3] = {0x22, 0x11, 0x11};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(d.frame.componentList[i].selector, i + 1);
        // The two factors are packed back into the byte form of the segment: 2 << 4 | 2 is 0x22.
        EXPECT_EQ(d.frame.componentList[i].horzFactor << 4 | d.frame.componentList[i].vertFactor, factors[i]);
        EXPECT_EQ(d.frame.componentList[i].quantTable, i == 0 ? 0 : 1);
    }
    ASSERT_EQ(d.scan.componentCount, 3);
    EXPECT_EQ(d.scan.componentList[0].dcTable, 0);
    EXPECT_EQ(d.scan.componentList[2].acTable, 1);
    // One bit per slot: slots 0 and 1 give 1 | 2 = 3.
    EXPECT_EQ(d.quantTablesDefined, 3);
    for (int slot = 0; slot < 2; slot++) {
        ASSERT_NE(d.dcTables[slot], nullptr);
        ASSERT_NE(d.acTables[slot], nullptr);
        // The pointer stands at the 16 code counts, so index 16 is the first symbol after them,
        // and index 4 is the count for 5-bit codes.
        EXPECT_EQ(d.dcTables[slot][16], 0);     // the first DC symbol
        EXPECT_EQ(d.acTables[slot][4], 8);      // eight 5-bit AC codes
    }
    // Slots that the stream does not define must read as null, although nothing here cleared the
    // decoder before the call.
    EXPECT_EQ(d.dcTables[2], nullptr);
    EXPECT_EQ(d.acTables[3], nullptr);
}

TEST(ReadHeaders, QuantisationValuesCarryThePrescaleOfTheirNaturalPosition) {
    Headers headers(TitleLayout());
    ASSERT_EQ(headers.result, 1);
    for (int k = 0; k < 64; k++) {
        // The tables stay in zigzag order, but the scale factor is looked up by natural position,
        // which JPEG_ToZigZag gives for a zigzag index. For k = 2 that is position 8, so slot 0
        // holds 3 * 355 = 1065.
        EXPECT_EQ(headers.decoder.quantTables[0][k], (k + 1) * JPEG_AANScaleFactor[JPEG_ToZigZag[k]]) << k;
        EXPECT_EQ(headers.decoder.quantTables[1][k], 2 * JPEG_AANScaleFactor[JPEG_ToZigZag[k]]) << k;
    }
    EXPECT_EQ(headers.decoder.quantTables[0][2], 3 * JPEG_AANScaleFactor[8]);  // zigzag 2 is row 1, column 0
}

TEST(ReadHeaders, HuffmanClassAndSlotBytesPickTheRecordEntry) {
    struct Case {
        uint8_t classSlot;
        bool ac;
        int slot;
    };
    // Any non-zero high nibble counts as AC: 0x21 lacks the 0x10 bit and still lands in AC slot 1.
    const Case cases[] = {{0x10, true, 0}, {0x01, false, 1}, {0x21, true, 1}, {0x03, false, 3}, {0xF2, true, 2}};
    for (const Case& c : cases) {
        Bytes bytes = Soi();
        Bytes body = {c.classSlot};
        Append(body, TestDcTable().bytes());
        Append(bytes, Segment(0xFFC4, body));
        // The scan names tables this stream does not define, and reading the headers still
        // succeeds.
        Append(bytes, ColourFrame());
        Append(bytes, ColourScan());
        Headers headers(bytes);
        ASSERT_EQ(headers.result, 1);
        const uint8_t* const* list = c.ac ? headers.decoder.acTables : headers.decoder.dcTables;
        // SOI takes 2 bytes, the marker 2, the length 2 and the class byte 1, which makes 7.
        EXPECT_EQ(headers.offset(list[c.slot]), 7u) << int(c.classSlot);  // after marker, length, class byte
        EXPECT_EQ((c.ac ? headers.decoder.dcTables : headers.decoder.acTables)[c.slot], nullptr);
    }
}

TEST(ReadHeaders, DriMovesFourBytesWhateverItsLength) {
    Bytes bytes = Soi();
    // Length 9 promises seven payload bytes, but two follow (0x012C = 300). Trusting it would
    // swallow the first five bytes of SOF0, and the width check below would fail.
    Append(bytes, {0xFF, 0xDD, 0x00, 0x09, 0x01, 0x2C});  // length 9, interval 300
    Append(bytes, ColourFrame());
    Append(bytes, ColourScan());
    Headers headers(bytes);
    ASSERT_EQ(headers.result, 1);
    EXPECT_EQ(headers.decoder.restartInterval, 300u);
    EXPECT_EQ(headers.decoder.frame.width, 256);
}

// Each stream must still reach SOS; `dqtSeen` tells whether the DQT
// segment inside it was taken as one.
TEST(ReadHeaders, MarkerScanStepsOverSegmentsAndScansTheRestInPairs) {
    Bytes dqt = Segment(0xFFDB, [] {
        Bytes body = {0x00};
        body.insert(body.end(), 64, 9);
        return body;
    }());
    struct Case {
        const char* what;
        Bytes before;
        bool dqtSeen;
    };
    // The inner DQT sits at an even distance, where a scan in pairs would find it. It stays unseen
    // only because the segment is skipped by its length.
    auto app = [&](uint16_t marker) {
        Bytes body = {1, 2};
        Append(body, dqt);
        return Segment(marker, body);
    };
    Bytes dnlEven = {0xFF, 0xDC, 0x00, 0x04};  // DNL is not handled: its body is scanned
    Append(dnlEven, dqt);
    // The pairs run 00 04, 00 FF, DB 00, so the DQT marker is split and missed. The 3 odd bytes
    // plus the 69 of the DQT make 72, so the scan is back in step at SOF0.
    Bytes dnlOdd = {0xFF, 0xDC, 0x00, 0x04, 0x00};
    Append(dnlOdd, dqt);
    // Stepping a whole pair past FF FF would split the marker after one or three fill bytes, but
    // not after two, so both parities are tried.
    Bytes oneFill = {0xFF};
    Append(oneFill, dqt);
    Bytes twoFills = {0xFF, 0xFF};
    Append(twoFills, dqt);
    Bytes threeFills = {0xFF, 0xFF, 0xFF};
    Append(threeFills, dqt);
    // These markers have no length field. Taking the next two bytes as one would jump far past the
    // end.
    Bytes markers = {0xFF, 0xD0, 0xFF, 0xD7, 0xFF, 0xD8, 0xFF, 0xD9};
    Append(markers, dqt);
    const Case cases[] = {
        {"APP5 holding a DQT", app(0xFFE5), false},
        {"COM holding a DQT", app(0xFFFE), false},
        {"unhandled marker, DQT at an even distance", dnlEven, true},
        {"unhandled marker, DQT at an odd distance", dnlOdd, false},
        {"one fill byte", oneFill, true},
        {"two fill bytes", twoFills, true},
        {"three fill bytes", threeFills, true},
        {"RST0, RST7, SOI, EOI before it", markers, true},
    };
    for (const Case& c : cases) {
        Bytes bytes = Soi();
        Append(bytes, c.before);
        Append(bytes, ColourFrame());
        Append(bytes, ColourScan());
        Headers headers(bytes);
        ASSERT_EQ(headers.result, 1) << c.what;
        EXPECT_EQ(headers.decoder.quantTablesDefined != 0, c.dqtSeen) << c.what;
        if (c.dqtSeen) {
            // The first entry is the DC term, whose scale factor is 256, so 9 becomes 2304. It is
            // checked only where the table was read.
            EXPECT_EQ(headers.decoder.quantTables[0][0], 9 * 256) << c.what;
        }
    }
}

TEST(ReadHeaders, GreyscaleFrameLeavesTheOtherComponentsAlone) {
    Bytes bytes = Soi();
    Append(bytes, Segment(0xFFC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0}));
    Append(bytes, Segment(0xFFDA, {1, 1, 0x00, 0, 63, 0}));
    // Headers is not used here because the components must be filled before the call. The 0xAA
    // pattern then shows that entries past componentCount are not written.
    Exact input(bytes);
    JPEG_Decoder decoder;
    for (auto& component : decoder.frame.componentList) component = {0xAA, 0xAA, 0xAA, 0xAA};
    const uint8_t* cursor = input.begin();
    ASSERT_EQ(JPEG_Decoder_ReadHeaders(&decoder, &cursor, input.end()), 1);
    EXPECT_EQ(decoder.frame.componentCount, 1);
    EXPECT_EQ(decoder.frame.componentList[0].selector, 1);
    for (int i = 1; i < 4; i++) EXPECT_EQ(decoder.frame.componentList[i].selector, 0xAA);
}

TEST(ReadHeaders, StreamCutAtEveryByteIsRefusedAsTruncated) {
    Bytes whole = TitleLayout();
    // The cuts run from an empty stream to one byte short of the whole, so they also fall inside
    // markers, lengths and table bodies.
    for (size_t length = 0; length < whole.size(); length++) {
        Headers headers(Bytes(whole.begin(), whole.begin() + ptrdiff_t(length)));
        ASSERT_EQ(headers.result, 0) << "length " << length;
        EXPECT_EQ(headers.decoder.failure, JPEG_Failure_Truncated) << "length " << length;
        // A refusal leaves the caller's cursor where it was, at the start.
        EXPECT_EQ(headers.cursor, headers.input.begin());
    }
}

// Horizontal before vertical factor, and the size as lines then samples.
TEST(FrameHeaderRead, ReadsSizeAndComponentsUpToTheSegmentEnd) {
    // The marker is passed separately, so the input begins at the length: 2 + 1 + 2 + 2 + 1 + 3 =
    // 11. The byte 0x21 means horizontal 2, vertical 1.
    Exact input({0, 11, 8, 0, 16, 0, 32, 1, 7, 0x21, 3});
    const uint8_t* cursor = input.begin();
    JPEG_FrameHeader frame;
    JPEG_Failure failure = JPEG_Failure_None;
    ASSERT_EQ(JPEG_FrameHeader_Read(&frame, &cursor, input.end(), JPEG_Marker_SOF0, &failure), 1);
    EXPECT_EQ(cursor, input.end());
    EXPECT_EQ(frame.height, 16);
    EXPECT_EQ(frame.width, 32);
    ASSERT_EQ(frame.componentCount, 1);
    EXPECT_EQ(frame.componentList[0].selector, 7);
    EXPECT_EQ(frame.componentList[0].horzFactor, 2);
    EXPECT_EQ(frame.componentList[0].vertFactor, 1);
    EXPECT_EQ(frame.componentList[0].quantTable, 3);
}

TEST(Match, LooksAtNoMoreThanItIsGiven) {
    struct Case {
        Bytes bytes;
        int length;
        int result;
    };
    // A lone 0xFF is accepted as the start of a marker, while zero bytes match nothing.
    const Case cases[] = {{{0xFF, 0xD8}, 0, 0}, {{0xFF}, 1, 1},       {{0xFF, 0xD8}, 2, 1},
                          {{0xFF, 0xD9}, 2, 0}, {{0x00, 0xD8}, 2, 0}, {{0x00}, 1, 0}};
    for (const Case& c : cases) {
        Exact input(Bytes(c.bytes.begin(), c.bytes.begin() + c.length));
        // With length 0 the pointer goes to bytes that would match, so the 0 can come only from
        // the length.
        EXPECT_EQ(JPEG_Match(c.length ? input.begin() : c.bytes.data(), c.length), c.result);
    }
}

}  // namespace
