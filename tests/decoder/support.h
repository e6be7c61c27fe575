// What the decoder tests share: inputs in exactly-sized heap buffers (so that
// AddressSanitizer sees a read one byte too far), the decoder's private
// stages, a T.81 reference for Huffman decoding, and a small baseline encoder
// that writes the streams the image tests need.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "jpeg.h"

using Bytes = std::vector<uint8_t>;

// A copy of `bytes` in a heap block of exactly its length.
struct Exact {
    explicit Exact(const Bytes& bytes);
    const uint8_t* begin() const { return data.get(); }
    const uint8_t* end() const { return data.get() + size; }
    std::unique_ptr<uint8_t[]> data;
    size_t size;
};

// The decoder's private stages (the test build includes its source).
// The form of a table that the decoder decodes with, built from a table's
// bytes: `kind` 0 for a DC table, 1 for an AC one (with whole entries, which
// give a short code's run and value at once), 2 for one whose every entry
// gives its symbol, as the progressive decoders read them. Null, with
// `failure` set, where the table is refused.
struct JPEG_DecodeTable;
struct DecodeTableDeleter {
    void operator()(JPEG_DecodeTable* table) const;
};
using DecodeTable = std::unique_ptr<JPEG_DecodeTable, DecodeTableDeleter>;
DecodeTable Test_ReadDecodeTable(const uint8_t* counts, const uint8_t* end, int kind, JPEG_Failure* failure);
// The next symbol of the `*bitsLeft` (16-32) low bits of `bitsData` with a
// table of kind 2, or -1; `*bitsLeft` drops by the code's length.
int Test_DecodeSymbol(const JPEG_DecodeTable* table, uint32_t bitsData, uint32_t* bitsLeft);
void Test_IDCT_Columns(int32_t* zz);
void Test_IDCT_Rows(const int32_t* zz, int8_t* chunk, int chunkStride);
// `zz` arrives cleared, as the image loop keeps it. With `byPlacement` the
// coefficients are placed as the image loop places them (in column order,
// the block and its shape then turned back into natural order), else as the
// view does, by `quant` and the zigzag table.
int Test_DecodeCoefficients(int32_t* dcLast, int32_t* zz, const int32_t* quant, int byPlacement,
                            const JPEG_DecodeTable* dcTable, const JPEG_DecodeTable* acTable,
                            const uint8_t** dataBase, uint32_t* bitsLeft, uint32_t* bitsData, const uint8_t* end);
void Test_ConvertBlock(const int8_t* YBlock, const int8_t* CbBlock, const int8_t* CrBlock, int YHorzStep,
                       int YVertStep, int CbHorzStep, int CbVertStep, int CrHorzStep,
                       int CrVertStep, int mcuWidth, int mcuHeight, char M211, volatile uint16_t* out,
                       int outStride);

// The columns from the left and the rows from the top outside which a block
// of that shape is zero.
int Test_ShapeColumns(int shape);
int Test_ShapeRows(int shape);

// One block into `size` x `size` samples: the full transform, or the view's
// reduced ones (saturating when `saturate`), `zz` left all zeros for the
// next block's decode. `positions` is the OR of the natural positions the
// decoder wrote, as the block's shape holds it.
void Test_TransformBlock(int32_t* zz, uint32_t positions, int size, int saturate, int8_t* chunk, int chunkStride);

// The image loop's full transform of a block in column order (coefficient
// (u, v) at 8u + v), `positions` the OR of those positions, into 8 x 8
// samples, `zz` left all zeros.
void Test_TransformInColumnOrder(int32_t* zz, uint32_t positions, int8_t* chunk, int chunkStride);

// The view's MCU layout of a frame (components by position) at
// 1/2^scaleShift: per Y, Cb, Cr plane its samples per block side and its
// 8.8 steps. 0 when refused.
int Test_ViewLayout(const JPEG_FrameHeader* frame, int scaleShift, int* blockSize, int* horzStep, int* vertStep);

// A Huffman table as a DHT segment stores it.
struct HuffmanSpec {
    std::array<uint8_t, 16> counts{};
    Bytes symbols;
    Bytes bytes() const;  // the 16 counts, then the symbols
};

// Canonical codes by T.81 Annex C (HUFFSIZE, HUFFCODE), as (code, length) per symbol.
std::map<uint8_t, std::pair<uint32_t, int>> CodesOf(const HuffmanSpec& spec);

// T.81 F.2.2.3 DECODE over a string of bits (one entry per bit); -1 when no
// code matches within 16 bits. `position` advances past the code.
int ReferenceDecode(const HuffmanSpec& spec, const std::vector<int>& bits, size_t& position);

// A valid table of random counts (each length up to 40 codes, a third of
// them none, 255 in all at most) and random symbols.
HuffmanSpec RandomHuffmanSpec(std::mt19937& random);

// Tables for the encoder: every DC size 0-11, and every AC symbol of
// sizes 1-10 with EOB and ZRL, with codes of 3 to 12 bits.
HuffmanSpec TestDcTable();
HuffmanSpec TestAcTable();

// Writes entropy-coded data: bits most significant first, 0x00 after every
// 0xFF, 1-bits to the byte boundary at a restart or the end.
struct BitWriter {
    void put(uint32_t value, int length);
    void flush();
    Bytes bytes;
    uint32_t pending = 0;
    int count = 0;
};

// One component of a test picture.
struct TestComponent {
    uint8_t id, h, v, tq;
    uint8_t td = 0, ta = 0;
};

// Writes the scan of a picture block by block: `block` takes the quantised
// coefficients in zigzag order (DC absolute), codes the DC difference per
// scan position.
struct ScanWriter {
    ScanWriter(const HuffmanSpec& dc, const HuffmanSpec& ac);
    void block(int scanPosition, const std::array<int, 64>& zigzag);
    void restart(int number);  // flushes, writes RSTn, resets the predictors
    Bytes finish();            // flushes and returns the entropy-coded data
    std::map<uint8_t, std::pair<uint32_t, int>> dcCodes, acCodes;
    BitWriter writer;
    int dcLast[4] = {0, 0, 0, 0};
};

// A flat block of the given quantised DC value (with quantisation value 1,
// its samples are floor(dc / 16)).
std::array<int, 64> FlatBlock(int dc);

// SOI, DQT (table 0 all ones, table 1 all twos), SOF0, DHT (the test tables as
// DC/AC 0 and 1), optional DRI, SOS with the components in frame order, the
// entropy data, EOI.
// `scanOrder` lists frame positions in scan order (empty: frame order).
Bytes TestJpeg(int width, int height, const std::vector<TestComponent>& components, const Bytes& entropy,
               int restartInterval = 0, const std::vector<int>& scanOrder = {});

// Segment helpers.
Bytes Segment(uint16_t marker, const Bytes& body);  // marker, length, body
void Append(Bytes& to, const Bytes& bytes);

// The colour of one pixel from half-scale samples, written from the JFIF
// formula of the conversion with the index held to the table.
uint16_t ExpectedPixel(int Y, int Cb, int Cr);

// Never a decoded pixel (bit 15 clear): what an output holds where nothing was written.
const uint16_t kUntouched = 0x1234;

// A test picture whose blocks are flat, each with its own sample value, so
// that every output pixel shows which block of which component it came
// from, at every scale (a flat block has its value at every scale).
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
    int hmax() const;
    int vmax() const;
    int mcusX() const { return (width + 8 * hmax() - 1) / (8 * hmax()); }
    int mcusY() const { return (height + 8 * vmax() - 1) / (8 * vmax()); }
    // The half-scale sample of a block, -64..63.
    static int sample(int f, int mcu, int block) { return int((f * 7919u + mcu * 104729u + block * 31u) % 128) - 64; }
    int position(int scanPosition) const { return scanOrder.empty() ? scanPosition : scanOrder[size_t(scanPosition)]; }
    Bytes bytes() const;
    // The pixel at (x, y) of the MCU-rounded picture at full size, Y, Cb and
    // Cr taken by their ids 1, 2, 3 or, `byPosition`, as the first three
    // frame components; a missing Cb or Cr is neutral.
    uint16_t pixel(int x, int y, bool byPosition) const;
};

// The picture as an extended frame (SOF1) of `precision` bits, with DC and
// AC tables 2 and 3 defined beside 0 and 1, and quantisation table 0 in
// 16-bit entries (still all 1: read as 8-bit entries its DC term is 0).
Bytes Extended(const Picture& picture, uint8_t precision = 8);
