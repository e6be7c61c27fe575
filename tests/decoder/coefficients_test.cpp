// Decoding the coefficients of one block from the bit stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "support.h"

namespace {

// Built tables, kept with the bytes they refer to: the decoder's form of
// one as a DC and as an AC table, and the form without whole entries.
struct Table {
    explicit Table(const HuffmanSpec& spec) : input(spec.bytes()) {
        JPEG_Failure failure;
        asDc = Test_ReadDecodeTable(input.begin(), input.end(), 0, &failure);
        asAc = Test_ReadDecodeTable(input.begin(), input.end(), 1, &failure);
        symbols = Test_ReadDecodeTable(input.begin(), input.end(), 2, &failure);
        EXPECT_TRUE(asDc && asAc && symbols);
    }
    Exact input;
    DecodeTable asDc, asAc, symbols;
};

// Entropy-coded bytes in an exact buffer with the bit buffer's state.
struct Stream {
    explicit Stream(const Bytes& bytes) : input(bytes), cursor(input.begin()) {}
    // 1 for a block decoded, 0 for damage; the block's shape in `shape`.
    // The block is decoded with the tables' whole entries and placed as the
    // image loop places coefficients, and without whole entries and placed
    // as the view does: the two agree in everything, the coefficients, the
    // shape, the cursor and the buffer.
    int decode(const Table& dc, const Table& ac, int32_t* zz, const int32_t* quant) {
        std::vector<int32_t> other(zz, zz + 64);
        const uint8_t* otherCursor = cursor;
        uint32_t otherLeft = bitsLeft, otherData = bitsData;
        int32_t otherDc = dcLast;
        int otherShape = Test_DecodeCoefficients(&otherDc, other.data(), quant, 0, dc.symbols.get(), ac.symbols.get(),
                                                 &otherCursor, &otherLeft, &otherData, input.end());
        shape = Test_DecodeCoefficients(&dcLast, zz, quant, 1, dc.asDc.get(), ac.asAc.get(), &cursor, &bitsLeft,
                                        &bitsData, input.end());
        EXPECT_EQ(shape, otherShape);
        EXPECT_EQ(cursor, otherCursor);
        EXPECT_EQ(bitsLeft, otherLeft);
        EXPECT_EQ(bitsData, otherData);
        EXPECT_EQ(dcLast, otherDc);
        EXPECT_TRUE(std::equal(other.begin(), other.end(), zz));
        return shape != 0;
    }
    Exact input;
    const uint8_t* cursor;
    uint32_t bitsLeft = 0, bitsData = 0;
    int32_t dcLast = 0;
    int shape = 0;
};

struct Ones {
    int32_t q[64];
    Ones() {
        for (int32_t& v : q) v = 1;
    }
};

// Bits written symbol by symbol with the test tables' codes.
struct Writer {
    Writer(const HuffmanSpec& dc = TestDcTable(), const HuffmanSpec& ac = TestAcTable())
        : dcCodes(CodesOf(dc)), acCodes(CodesOf(ac)) {}
    Writer& dc(uint8_t size, uint32_t bits) {
        auto code = dcCodes.at(size);
        out.put(code.first, code.second);
        out.put(bits, size);
        return *this;
    }
    Writer& ac(uint8_t symbol, uint32_t bits = 0) {
        auto code = acCodes.at(symbol);
        out.put(code.first, code.second);
        out.put(bits, symbol & 15);
        return *this;
    }
    Bytes bytes() {
        out.flush();
        return out.bytes;
    }
    std::map<uint8_t, std::pair<uint32_t, int>> dcCodes, acCodes;
    BitWriter out;
};

TEST(Coefficients, ValuesAreExtendedFromTheirSize) {
    struct Case {
        uint8_t size;
        uint32_t bits;
        int32_t value;
    };
    const Case cases[] = {{3, 0b010, -5}, {3, 0b110, 6}, {1, 0, -1}, {1, 1, 1}, {2, 0b00, -3}, {2, 0b11, 3},
                          {11, 0, -2047}, {11, 0x7FF, 2047}, {11, 0x400, 1024}, {11, 0x3FF, -1024}};
    Table dc(TestDcTable()), ac(TestAcTable());
    Ones ones;
    for (const Case& c : cases) {
        Stream stream(Writer().dc(c.size, c.bits).ac(0x00).bytes());
        int32_t zz[64] = {};
        ASSERT_EQ(stream.decode(dc, ac, zz, ones.q), 1);
        EXPECT_EQ(stream.dcLast, c.value) << "size " << int(c.size) << " bits " << c.bits;
        EXPECT_EQ(zz[0], c.value);
    }
}

TEST(Coefficients, DcSizeZeroKeepsThePredictorAndStillStoresIt) {
    Table dc(TestDcTable()), ac(TestAcTable());
    int32_t quant[64];
    for (int32_t& q : quant) q = 1;
    quant[0] = 7;
    Stream stream(Writer().dc(0, 0).ac(0x00).bytes());
    stream.dcLast = 12;
    int32_t zz[64] = {};
    ASSERT_EQ(stream.decode(dc, ac, zz, quant), 1);
    EXPECT_EQ(stream.dcLast, 12);
    EXPECT_EQ(zz[0], 84);
    for (int i = 1; i < 64; i++) EXPECT_EQ(zz[i], 0);
}

// Each case codes a first block, then a second block whose DC difference
// is 5: the second DC shows where the first block ended.
TEST(Coefficients, BlocksEndAtEobAtPosition63AndAtEveryOtherSizeZeroSymbol) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, uint32_t>> ac;  // symbols and value bits
        std::map<int, int32_t> coefficients;           // zigzag position -> value
    };
    std::vector<std::pair<uint8_t, uint32_t>> toEnd;
    for (int i = 0; i < 3; i++) toEnd.push_back({0xF0, 0});  // index 49
    toEnd.push_back({0xD1, 1});                            // 13 zeros, then +1 at 62
    toEnd.push_back({0x01, 0});                            // -1 at 63, and no EOB
    const Case cases[] = {
        {"ZRL then 0x21", {{0xF0, 0}, {0x21, 1}, {0x00, 0}}, {{19, 1}}},
        {"run 3 size 0 ends like EOB", {{0x01, 1}, {0x30, 0}}, {{1, 1}}},
        {"run 14 size 0 ends like EOB", {{0x02, 0b10}, {0xE0, 0}}, {{1, 2}}},
        {"coefficient at 63 ends the block", toEnd, {{62, 1}, {63, -1}}},
    };
    HuffmanSpec acSpec = TestAcTable();
    acSpec.counts[11] = uint8_t(acSpec.counts[11] + 2);
    acSpec.symbols.push_back(0x30);
    acSpec.symbols.push_back(0xE0);
    Table dc(TestDcTable()), ac(acSpec);
    Ones ones;
    for (const Case& c : cases) {
        Writer writer(TestDcTable(), acSpec);
        writer.dc(2, 0b10);
        for (auto symbol : c.ac) writer.ac(symbol.first, symbol.second);
        writer.dc(3, 0b101).ac(0x00);
        Stream stream(writer.bytes());
        int32_t zz[64] = {};
        ASSERT_EQ(stream.decode(dc, ac, zz, ones.q), 1) << c.what;
        EXPECT_EQ(zz[0], 2) << c.what;
        for (int k = 1; k < 64; k++) {
            auto found = c.coefficients.find(k);
            EXPECT_EQ(zz[JPEG_ToZigZag[k]], found == c.coefficients.end() ? 0 : found->second)
                << c.what << " at zigzag " << k;
        }
        ASSERT_EQ(stream.decode(dc, ac, zz, ones.q), 1) << c.what;
        EXPECT_EQ(stream.dcLast, 7) << c.what;
    }
}

TEST(Coefficients, DequantisesByZigzagPositionIntoNaturalOrder) {
    Table dc(TestDcTable()), ac(TestAcTable());
    int32_t quant[64];
    for (int k = 0; k < 64; k++) quant[k] = 100 + k;
    Stream stream(Writer().dc(1, 1).ac(0x01, 1).ac(0x11, 0).ac(0x00).bytes());  // +1 at 1, -1 at 3
    int32_t zz[64] = {};
    ASSERT_EQ(stream.decode(dc, ac, zz, quant), 1);
    EXPECT_EQ(zz[0], 100);
    EXPECT_EQ(zz[JPEG_ToZigZag[1]], 101);
    EXPECT_EQ(zz[JPEG_ToZigZag[3]], -103);
    EXPECT_EQ(zz[JPEG_ToZigZag[3]], zz[8 * 2 + 0]);  // zigzag 3 is row 2, column 0
}

// Random blocks through the test encoder: the stream holds stuffed 0xFF
// bytes and codes of 3-12 bits, and every coefficient comes back.
TEST(Coefficients, RandomBlocksRoundTripThroughStuffedData) {
    std::mt19937 random(2);
    ScanWriter scan(TestDcTable(), TestAcTable());
    std::vector<std::array<int, 64>> blocks;
    for (int b = 0; b < 400; b++) {
        std::array<int, 64> block{};
        block[0] = int(random() % 2047) - 1023;  // differences of size 11 at most
        int count = int(random() % 20);
        for (int i = 0; i < count; i++) {
            int size = 1 + int(random() % 10);
            int magnitude = (1 << (size - 1)) + int(random() % uint32_t(1 << (size - 1)));
            block[1 + random() % 63] = random() & 1 ? magnitude : -magnitude;
        }
        if (b % 7 == 0) block[63] = 5;
        blocks.push_back(block);
        scan.block(0, block);
    }
    Bytes data = scan.finish();
    bool stuffed = false;
    for (size_t i = 0; i + 1 < data.size(); i++) stuffed |= data[i] == 0xFF && data[i + 1] == 0x00;
    ASSERT_TRUE(stuffed);
    data.push_back(0xFF);
    data.push_back(0xD9);

    Table dc(TestDcTable()), ac(TestAcTable());
    Ones ones;
    Stream stream(data);
    for (const auto& block : blocks) {
        int32_t zz[64] = {};
        ASSERT_EQ(stream.decode(dc, ac, zz, ones.q), 1);
        for (int k = 0; k < 64; k++) ASSERT_EQ(zz[JPEG_ToZigZag[k]], block[size_t(k)]) << "zigzag " << k;
        // The image loop transforms and clears only the rows and columns
        // that the shape bounds.
        int columns = Test_ShapeColumns(stream.shape), rows = Test_ShapeRows(stream.shape);
        ASSERT_GE(columns, 1);
        ASSERT_LE(columns, 8);
        ASSERT_GE(rows, 1);
        ASSERT_LE(rows, 8);
        for (int n = 0; n < 64; n++) {
            if (zz[n]) {
                ASSERT_LT(n % 8, columns) << "natural position " << n;
                ASSERT_LT(n / 8, rows) << "natural position " << n;
            }
        }
    }
    // The last refill ran into the EOI: its 0xFF was taken as data, the
    // marker's second byte skipped, zeros fed after the end.
    EXPECT_GE(stream.cursor, stream.input.end());
}

TEST(Coefficients, SixteenBitCodesFollowedByTheLargestValuesReadCorrectly) {
    HuffmanSpec longDc;
    longDc.counts[15] = 12;  // every DC size coded in 16 bits
    for (uint8_t s = 0; s <= 11; s++) longDc.symbols.push_back(s);
    HuffmanSpec longAc;
    longAc.counts[0] = 1;    // EOB: 0
    longAc.counts[15] = 1;   // size 10, run 0: 1000000000000000
    longAc.symbols = {0x00, 0x0A};
    Table dc(longDc), ac(longAc);
    Ones ones;
    Writer writer(longDc, longAc);
    for (int i = 0; i < 20; i++) writer.dc(11, i & 1 ? 0x7FF : 0).ac(0x0A, i & 2 ? 0x3FF : 0x200).ac(0x00);
    Stream stream(writer.bytes());
    int32_t expected = 0;
    for (int i = 0; i < 20; i++) {
        int32_t zz[64] = {};
        ASSERT_EQ(stream.decode(dc, ac, zz, ones.q), 1) << "block " << i;
        expected += i & 1 ? 2047 : -2047;
        EXPECT_EQ(stream.dcLast, expected) << "block " << i;
        EXPECT_EQ(zz[1], i & 2 ? 1023 : 512) << "block " << i;
    }
}

TEST(Coefficients, DamageStopsTheBlockWithoutWritingOutsideIt) {
    HuffmanSpec bigDc = TestDcTable();
    bigDc.counts[8]++;
    bigDc.symbols.push_back(12);  // a DC size that 8-bit data never has
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    {
        Writer writer;
        writer.dc(0, 0);
        writer.out.put(0xFFFF, 16);  // no AC code begins with 12 one-bits
        cases.push_back({"code matching nothing", writer.bytes()});
    }
    {
        Writer writer;
        writer.dc(0, 0).ac(0xF0).ac(0xF0).ac(0xF0).ac(0xF1, 1);  // 49 + 15 = 64
        cases.push_back({"run past 63", writer.bytes()});
    }
    {
        Writer writer;
        writer.dc(0, 0).ac(0xF0).ac(0xF0).ac(0xF0).ac(0xF0);  // index 65
        cases.push_back({"ZRL past 63", writer.bytes()});
    }
    {
        Writer writer(bigDc);
        writer.dc(12, 0);
        cases.push_back({"DC size 12", writer.bytes()});
    }
    Table dc(bigDc), ac(TestAcTable());
    Ones ones;
    for (const Case& c : cases) {
        Stream stream(c.bytes);
        std::unique_ptr<int32_t[]> zz(new int32_t[64]());
        EXPECT_EQ(stream.decode(dc, ac, zz.get(), ones.q), 0) << c.what;
    }
}

TEST(Coefficients, PredictorAndProductsWrapInTwosComplement) {
    Table dc(TestDcTable()), ac(TestAcTable());
    int32_t quant[64];
    for (int32_t& q : quant) q = 1 << 20;
    Stream stream(Writer().dc(1, 1).ac(0x0A, 0x3FF).ac(0x00).bytes());
    stream.dcLast = INT32_MAX;
    int32_t zz[64] = {};
    ASSERT_EQ(stream.decode(dc, ac, zz, quant), 1);
    EXPECT_EQ(stream.dcLast, INT32_MIN);
    EXPECT_EQ(zz[0], 0);  // INT32_MIN x 2^20 wraps to 0
    EXPECT_EQ(zz[1], int32_t(uint32_t(1023) << 20));
}

// Random tables (codes of 1 to 16 bits, DC sizes 0-12) and random bytes,
// dense in 0xFF and 0x00: block after block decodes alike with and without
// the tables' whole entries (Stream::decode compares them), damage and the
// data's end included.
TEST(Coefficients, RandomTablesAndBytesDecodeAlikeWithAndWithoutWholeEntries) {
    std::mt19937 random(16);
    int blocks = 0, refused = 0;
    for (int trial = 0; trial < 600; trial++) {
        HuffmanSpec dcSpec = RandomHuffmanSpec(random), acSpec = RandomHuffmanSpec(random);
        for (uint8_t& symbol : dcSpec.symbols) symbol = uint8_t(symbol % 13);
        // Short codes for small sizes, as real tables have, in half the trials.
        if (trial & 1)
            for (uint8_t& symbol : acSpec.symbols) symbol = uint8_t(symbol & 0xF3);
        Table dc(dcSpec), ac(acSpec);
        Bytes bytes(random() % 400);
        for (uint8_t& byte : bytes) {
            uint32_t pick = random() % 8;
            byte = pick == 0 ? 0xFF : pick == 1 ? 0x00 : uint8_t(random());
        }
        Stream stream(bytes);
        Ones ones;
        for (int b = 0; b < 64; b++) {
            int32_t zz[64] = {};
            int decoded = stream.decode(dc, ac, zz, ones.q);
            ASSERT_FALSE(testing::Test::HasFailure()) << "trial " << trial << " block " << b;
            if (!decoded) {
                refused++;
                break;
            }
            blocks++;
        }
    }
    // Both outcomes occur often enough to have been compared.
    EXPECT_GT(blocks, 2000) << refused;
    EXPECT_GT(refused, 300) << blocks;
}

}  // namespace
