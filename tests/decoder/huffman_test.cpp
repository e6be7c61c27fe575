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
        HuffmanSpec spec;
        uint32_t code = 0, total = 0;
        for (uint32_t l = 1; l <= 16; l++, code <<= 1) {
            uint32_t room = (1u << l) - code;  // codes still free at this length
            uint32_t n = std::uniform_int_distribution<uint32_t>(0, std::min<uint32_t>(room, 40))(random);
            if (random() % 3 == 0) n = 0;
            n = std::min<uint32_t>(n, 255 - total);
            spec.counts[l - 1] = uint8_t(n);
            code += n;
            total += n;
        }
        for (uint32_t i = 0; i < total; i++) spec.symbols.push_back(uint8_t(random()));
        Built built(spec.bytes());
        ASSERT_EQ(built.result, 1) << "trial " << trial;
        const JPEG_HuffmanTable& table = built.table;

        for (int sample = 0; sample < 200; sample++) {
            // The bits above the `bitsLeft` low ones are stale, as in the decoder's buffer.
            uint32_t bitsData = uint32_t(random());
            uint32_t bitsLeft = 16 + uint32_t(random() % 17);
            std::vector<int> bits;
            for (int i = int(bitsLeft) - 1; i >= 0; i--) bits.push_back(int(bitsData >> i & 1));
            size_t position = 0;
            int expected = ReferenceDecode(spec, bits, position);

            uint32_t left = bitsLeft;
            int symbol = Test_DecodeSymbol(&table, bitsData, &left);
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

}  // namespace
