// Building the decoding form of a Huffman table, and decoding symbols with it.
#include <gtest/gtest.h>

#include <random>

#include "support.h"

namespace {

HuffmanSpec SixLengths() {
    HuffmanSpec spec;
    uint8_t counts[6] = {0, 2, 3, 1, 1, 1};
    for (int l = 0; l < 6; l++) spec.counts[size_t(l)] = counts[l];
    spec.symbols = {2, 3, 1, 4, 5, 0, 6, 7};
    return spec;
}

// A table read from its bytes, which it keeps in place as the decoder expects.
struct Built {
    explicit Built(const Bytes& bytes) : input(bytes) {
        after = input.begin();
        result = JPEG_HuffmanTable_Read(&table, &after, input.end(), &failure);
    }
    Exact input;
    JPEG_HuffmanTable table;
    JPEG_Failure failure = JPEG_Failure_None;
    const uint8_t* after;
    int result;
};

TEST(HuffmanTable, SixLengthExampleGivesItsLimitsLookaheadAndOffsets) {
    Built built(SixLengths().bytes());
    ASSERT_EQ(built.result, 1);
    const JPEG_HuffmanTable& table = built.table;
    EXPECT_EQ(built.after, table.huffval + 8);

    const int32_t maxcode[16] = {-1, 1, 6, 14, 30, 62, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int l = 0; l < 16; l++) EXPECT_EQ(table.maxcode[l], maxcode[l]) << "length " << l + 1;

    struct Range {
        int first, last, nbits, symbol;
    };
    const Range ranges[] = {{0x00, 0x3F, 2, 2}, {0x40, 0x7F, 2, 3}, {0x80, 0x9F, 3, 1}, {0xA0, 0xBF, 3, 4},
                            {0xC0, 0xDF, 3, 5}, {0xE0, 0xEF, 4, 0}, {0xF0, 0xF7, 5, 6}, {0xF8, 0xFB, 6, 7},
                            {0xFC, 0xFF, 0, -1}};
    for (const Range& range : ranges)
        for (int x = range.first; x <= range.last; x++) {
            EXPECT_EQ(table.look_nbits[x], range.nbits) << "bits " << x;
            if (range.nbits) {
                EXPECT_EQ(table.look_sym[x], range.symbol) << "bits " << x;
            }
        }

    const int32_t offsets[] = {0, -2, -9, -24, -55};  // lengths 2-6, from huffval
    for (int l = 2; l <= 6; l++) EXPECT_EQ(table.valptr[l - 1], offsets[l - 2]) << "length " << l;
}

// Random valid tables: the decoder's symbol lookup (its 8-bit lookahead, then
// the walk over longer codes) gives the symbol and the code length of the
// T.81 DECODE procedure, and -1 where no code matches.
TEST(HuffmanTable, RandomTablesDecodeLikeTheT81Procedure) {
    std::mt19937 random(81);
    for (int trial = 0; trial < 300; trial++) {
        HuffmanSpec spec = RandomHuffmanSpec(random);
        Exact input(spec.bytes());
        JPEG_Failure failure;
        DecodeTable table = Test_ReadDecodeTable(input.begin(), input.end(), 2, &failure);
        ASSERT_TRUE(table) << "trial " << trial;

        for (int sample = 0; sample < 200; sample++) {
            // The bits above the `bitsLeft` low ones are stale, as in the decoder's buffer.
            uint32_t bitsData = uint32_t(random());
            uint32_t bitsLeft = 16 + uint32_t(random() % 17);
            std::vector<int> bits;
            for (int i = int(bitsLeft) - 1; i >= 0; i--) bits.push_back(int(bitsData >> i & 1));
            size_t position = 0;
            int expected = ReferenceDecode(spec, bits, position);

            uint32_t left = bitsLeft;
            int symbol = Test_DecodeSymbol(table.get(), bitsData, &left);
            ASSERT_EQ(symbol, expected) << "trial " << trial;
            if (expected >= 0) {
                ASSERT_EQ(bitsLeft - left, position);
            }
        }
    }
}

TEST(HuffmanTable, AllZeroCountsMatchNothingAndReadNoSymbol) {
    Built built(Bytes(16, 0));  // 16 bytes, nothing beyond
    ASSERT_EQ(built.result, 1);
    EXPECT_EQ(built.after, built.table.huffval);
    for (int l = 0; l < 16; l++) EXPECT_EQ(built.table.maxcode[l], -1);
    for (int x = 0; x < 256; x++) EXPECT_EQ(built.table.look_nbits[x], 0);
}

TEST(HuffmanTable, LengthFilledToItsLastCodeIsAccepted) {
    // 0, 10, 110, 111: length 3 is full, and its all-ones code is a code.
    HuffmanSpec spec;
    spec.counts[0] = 1;
    spec.counts[1] = 1;
    spec.counts[2] = 2;
    spec.symbols = {10, 20, 30, 40};
    Built built(spec.bytes());
    ASSERT_EQ(built.result, 1);
    EXPECT_EQ(built.table.maxcode[2], 7);
    EXPECT_EQ(built.table.look_nbits[0xFF], 3);
    EXPECT_EQ(built.table.look_sym[0xFF], 40);
}

// The decoder's form of a table, of every kind, is built from the same
// bytes with the same refusals, for the same reasons, as
// JPEG_HuffmanTable_Read.
TEST(HuffmanTable, DecodingFormRefusesWhatTheTableReaderRefuses) {
    auto withCounts = [](std::initializer_list<std::pair<int, uint8_t>> counts, size_t symbols) {
        Bytes bytes(16, 0);
        for (auto count : counts) bytes[size_t(count.first)] = count.second;
        bytes.resize(16 + symbols, 7);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        JPEG_Failure failure;  // JPEG_Failure_None: accepted
    };
    const Case cases[] = {
        {"15 counts", Bytes(15, 0), JPEG_Failure_Truncated},
        {"no codes", Bytes(16, 0), JPEG_Failure_None},
        {"256 symbols", withCounts({{15, 200}, {14, 56}}, 256), JPEG_Failure_BadHuffmanTable},
        {"a symbol missing", withCounts({{2, 5}}, 4), JPEG_Failure_Truncated},
        {"three 1-bit codes", withCounts({{0, 3}}, 3), JPEG_Failure_BadHuffmanTable},
        {"two 1-bit codes", withCounts({{0, 2}}, 2), JPEG_Failure_None},
        {"255 codes of 8 bits", withCounts({{7, 255}}, 255), JPEG_Failure_None},
        {"length 16 overfull", withCounts({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1},
                                           {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 3}},
                                          18),
         JPEG_Failure_BadHuffmanTable},
        {"overfull and cut", withCounts({{0, 3}}, 1), JPEG_Failure_Truncated},
    };
    for (const Case& c : cases) {
        Built built(c.bytes);
        EXPECT_EQ(built.result, c.failure == JPEG_Failure_None) << c.what;
        if (!built.result) {
            EXPECT_EQ(built.failure, c.failure) << c.what;
        }
        for (int kind = 0; kind < 3; kind++) {
            Exact input(c.bytes);
            JPEG_Failure failure = JPEG_Failure_None;
            DecodeTable table = Test_ReadDecodeTable(input.begin(), input.end(), kind, &failure);
            EXPECT_EQ(table != nullptr, built.result == 1) << c.what;
            if (!table) {
                EXPECT_EQ(failure, built.failure) << c.what;
            }
        }
    }
}

}  // namespace
