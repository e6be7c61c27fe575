/*
 * Builds JPEG streams for the tests and computes independently what a decoder should make of them.
 * Huffman tables given as counts and symbols are turned into canonical codes, which serve both the
 * bit-by-bit reference decoder and the scan encoder. A picture derives one sample value per block
 * from its component, MCU and block number, encodes those as flat blocks, and wraps the entropy
 * data in marker segments. The expected colour of a pixel comes from the same sample function, so
 * block numbering must agree between writing and lookup. Extended streams are made by rewriting
 * the segments of a finished baseline stream.
 */
#include "support.h"

#include <algorithm>
#include <cstring>

// An empty input still gets a one-byte block, but size stays 0, so begin() equals end(). The copy
// is then skipped, since data() of an empty vector may be null.
Exact::Exact(const Bytes& bytes) : data(new uint8_t[bytes.size() ? bytes.size() : 1]), size(bytes.size()) {
    if (size) std::memcpy(data.get(), bytes.data(), size);
}

Bytes HuffmanSpec::bytes() const {
    Bytes out(counts.begin(), counts.end());
    out.insert(out.end(), symbols.begin(), symbols.end());
    return out;
}

namespace {

// T.81 C.1 and C.2: the size and code of each symbol in table order.
void GenerateCodes(const HuffmanSpec& spec, std::vector<int>& huffsize, std::vector<uint32_t>& huffcode) {
    // With two codes of length 2 and three of length 3, the sizes become 2, 2, 3, 3, 3, 0 and the
    // codes 00, 01, 100, 101, 110.
    for (int l = 1; l <= 16; l++)
        for (int i = 0; i < spec.counts[l - 1]; i++) huffsize.push_back(l);
    // The closing 0 stops the loops below without a bounds check, and makes an empty table yield
    // no codes at all.
    huffsize.push_back(0);
    uint32_t code = 0;
    int si = huffsize[0];
    for (size_t k = 0; huffsize[k] != 0;) {
        while (huffsize[k] == si) {
            huffcode.push_back(code++);
            k++;
        }
        if (huffsize[k] == 0) break;
        // One shift per length step, including lengths that have no codes: going from length 3 to
        // 9 shifts six times.
        while (huffsize[k] != si) {
            code <<= 1;
            si++;
        }
    }
}

}  // namespace

std::map<uint8_t, std::pair<uint32_t, int>> CodesOf(const HuffmanSpec& spec) {
    std::vector<int> huffsize;
    std::vector<uint32_t> huffcode;
    GenerateCodes(spec, huffsize, huffcode);
    std::map<uint8_t, std::pair<uint32_t, int>> codes;
    // A symbol that occurs twice keeps its last code, which is at least as long as the earlier
    // one.
    for (size_t k = 0; k < huffcode.size(); k++) codes[spec.symbols[k]] = {huffcode[k], huffsize[k]};
    return codes;
}

int ReferenceDecode(const HuffmanSpec& spec, const std::vector<int>& bits, size_t& position) {
    std::vector<int> huffsize;
    std::vector<uint32_t> huffcode;
    GenerateCodes(spec, huffsize, huffcode);
    // F.15: MINCODE, MAXCODE, VALPTR per length.
    int32_t mincode[17] = {}, maxcode[17], valptr[17] = {};
    for (int l = 1, j = 0; l <= 16; l++) {
        if (spec.counts[l - 1] == 0) {
            // Codes are never negative, so a length marked -1 cannot match in the decoding loop.
            maxcode[l] = -1;
            continue;
        }
        valptr[l] = j;
        mincode[l] = int32_t(huffcode[j]);
        j += spec.counts[l - 1] - 1;
        maxcode[l] = int32_t(huffcode[j]);
        j++;
    }
    // F.16.
    int32_t code = bits.at(position++);
    for (int l = 1; l <= 16; l++) {
        // If length 3 starts at code 4 with its first symbol at index 2, the bits 101 give index 2
        // + 5 - 4 = 3.
        if (code <= maxcode[l]) return spec.symbols[size_t(valptr[l] + code - mincode[l])];
        // Leaves before a 17th bit is read, so a failed decode advances position by exactly 16.
        // Running out of bits earlier throws from at().
        if (l == 16) break;
        code = code << 1 | bits.at(position++);
    }
    return -1;
}

HuffmanSpec RandomHuffmanSpec(std::mt19937& random) {
    HuffmanSpec spec;
    uint32_t code = 0, total = 0;
    for (uint32_t l = 1; l <= 16; l++, code <<= 1) {
        // Here code is the first unused code of length l. If both 1-bit codes are taken, code is 4
        // at length 2, room is 0, and it stays 0 for the longer lengths.
        uint32_t room = (1u << l) - code;  // codes still free at this length
        uint32_t n = std::uniform_int_distribution<uint32_t>(0, std::min<uint32_t>(room, 40))(random);
        if (random() % 3 == 0) n = 0;
        // total never passes 255, so this unsigned subtraction cannot wrap and each count fits its
        // byte.
        n = std::min<uint32_t>(n, 255 - total);
        spec.counts[l - 1] = uint8_t(n);
        code += n;
        total += n;
    }
    for (uint32_t i = 0; i < total; i++) spec.symbols.push_back(uint8_t(random()));
    return spec;
}

HuffmanSpec TestDcTable() {
    HuffmanSpec spec;
    // These take codes 0 to 5. The next free code, 6, shifted six places starts the 9-bit codes at
    // 384.
    spec.counts[2] = 6;  // sizes 0-5 in 3 bits
    spec.counts[8] = 6;  // sizes 6-11 in 9 bits
    for (uint8_t s = 0; s <= 11; s++) spec.symbols.push_back(s);
    return spec;
}

HuffmanSpec TestAcTable() {
    HuffmanSpec spec;
    // EOB, the size-1 and size-2 symbols of runs 0-2 and ZRL in 5 bits, then
    // the rest in 9 and 12 bits: a table of 162 symbols with long codes.
    Bytes shortSymbols = {0x00, 0x01, 0x02, 0x11, 0x12, 0x21, 0x22, 0xF0};
    Bytes rest;
    // Sizes start at 1, so EOB and ZRL do not arise here. The 160 symbols less the six short ones
    // leave 154: 100 get 9 bits and 54 get 12.
    for (int run = 0; run < 16; run++)
        for (int size = 1; size <= 10; size++) {
            uint8_t symbol = uint8_t(run << 4 | size);
            if (std::find(shortSymbols.begin(), shortSymbols.end(), symbol) == shortSymbols.end())
                rest.push_back(symbol);
        }
    spec.counts[4] = uint8_t(shortSymbols.size());
    spec.counts[8] = 100;
    spec.counts[11] = uint8_t(rest.size() - 100);
    spec.symbols = shortSymbols;
    spec.symbols.insert(spec.symbols.end(), rest.begin(), rest.end());
    return spec;
}

// Between calls pending holds fewer than 8 bits, with count saying how many. A length of 0 writes
// nothing, which is what a zero DC difference needs.
void BitWriter::put(uint32_t value, int length) {
    for (int i = length - 1; i >= 0; i--) {
        pending = pending << 1 | ((value >> i) & 1);
        if (++count == 8) {
            bytes.push_back(uint8_t(pending));
            if (pending == 0xFF) bytes.push_back(0x00);
            pending = 0;
            count = 0;
        }
    }
}

void BitWriter::flush() {
    // With 3 bits pending this adds five 1-bits. On a byte boundary it adds nothing, so flushing
    // twice is harmless. Going through put() means a padded byte of 0xFF is stuffed too.
    if (count) put(0xFF, 8 - count);
}

ScanWriter::ScanWriter(const HuffmanSpec& dc, const HuffmanSpec& ac) : dcCodes(CodesOf(dc)), acCodes(CodesOf(ac)) {}

namespace {

// The number of bits in the magnitude: 5 and -5 both give 3, and 0 gives 0.
int SizeOf(int value) {
    int magnitude = value < 0 ? -value : value, size = 0;
    while (magnitude) {
        size++;
        magnitude >>= 1;
    }
    return size;
}

// Negative values are stored offset so that their top bit is 0: at size 3, 5 is written as 101 and
// -5 as -5 + 8 - 1 = 2, or 010.
uint32_t BitsOf(int value, int size) { return uint32_t(value < 0 ? value + (1 << size) - 1 : value); }

}  // namespace

// The code lookups use at(), so a coefficient whose size the tables lack throws instead of writing
// a bad stream.
void ScanWriter::block(int scanPosition, const std::array<int, 64>& zigzag) {
    int diff = zigzag[0] - dcLast[scanPosition];
    dcLast[scanPosition] = zigzag[0];
    int size = SizeOf(diff);
    auto code = dcCodes.at(uint8_t(size));
    writer.put(code.first, code.second);
    writer.put(BitsOf(diff, size), size);
    int run = 0;
    for (int k = 1; k < 64; k++) {
        if (zigzag[k] == 0) {
            run++;
            continue;
        }
        // ZRLs wait until a nonzero coefficient turns up, so trailing zeros are left to EOB. A run
        // of 35 writes two ZRLs and leaves 3; with a size of 2 the symbol is then 0x32.
        for (; run > 15; run -= 16) {
            auto zrl = acCodes.at(0xF0);
            writer.put(zrl.first, zrl.second);
        }
        size = SizeOf(zigzag[k]);
        auto symbol = acCodes.at(uint8_t(run << 4 | size));
        writer.put(symbol.first, symbol.second);
        writer.put(BitsOf(zigzag[k], size), size);
        run = 0;
    }
    // A nonzero coefficient at position 63 leaves run at 0, and the block then ends without an
    // EOB.
    if (run) {
        auto eob = acCodes.at(0x00);
        writer.put(eob.first, eob.second);
    }
}

// The marker goes straight into bytes after the flush: it must start on a byte boundary, and put()
// would stuff its 0xFF.
void ScanWriter::restart(int number) {
    writer.flush();
    writer.bytes.push_back(0xFF);
    writer.bytes.push_back(uint8_t(0xD0 + (number & 7)));
    for (int& last : dcLast) last = 0;
}

Bytes ScanWriter::finish() {
    writer.flush();
    return writer.bytes;
}

std::array<int, 64> FlatBlock(int dc) {
    std::array<int, 64> block{};
    block[0] = dc;
    return block;
}

Bytes Segment(uint16_t marker, const Bytes& body) {
    // The length field counts its own two bytes but not the marker, and has 16 bits, so a body may
    // hold at most 65533 bytes.
    size_t length = body.size() + 2;
    Bytes out(2 + length);
    out[0] = uint8_t(marker >> 8);
    out[1] = uint8_t(marker);
    out[2] = uint8_t(length >> 8);
    out[3] = uint8_t(length);
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

Bytes TestJpeg(int width, int height, const std::vector<TestComponent>& components, const Bytes& entropy,
               int restartInterval, const std::vector<int>& scanOrder) {
    Bytes out = {0xFF, 0xD8};
    Bytes dqt = {0x00};
    dqt.insert(dqt.end(), 64, 1);
    dqt.push_back(0x01);
    dqt.insert(dqt.end(), 64, 2);
    Append(out, Segment(0xFFDB, dqt));
    Bytes sof = {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width),
                 uint8_t(components.size())};
    for (const TestComponent& c : components) Append(sof, {c.id, uint8_t(c.h << 4 | c.v), c.tq});
    Append(out, Segment(0xFFC0, sof));
    Bytes dht;
    for (uint8_t classSlot : Bytes{0x00, 0x01, 0x10, 0x11}) {
        // The high digit is the class and the low one the slot. Both slots of a class hold the
        // same codes, so one ScanWriter can serve components that name different tables.
        dht.push_back(classSlot);
        Append(dht, (classSlot & 0x10 ? TestAcTable() : TestDcTable()).bytes());
    }
    Append(out, Segment(0xFFC4, dht));
    if (restartInterval) Append(out, Segment(0xFFDD, {uint8_t(restartInterval >> 8), uint8_t(restartInterval)}));
    Bytes sos = {uint8_t(components.size())};
    for (size_t i = 0; i < components.size(); i++) {
        const TestComponent& c = components[scanOrder.empty() ? i : size_t(scanOrder[i])];
        Append(sos, {c.id, uint8_t(c.td << 4 | c.ta)});
    }
    Append(sos, {0, 63, 0});
    Append(out, Segment(0xFFDA, sos));
    Append(out, entropy);
    Append(out, {0xFF, 0xD9});
    return out;
}

uint16_t ExpectedPixel(int Y, int Cb, int Cr) {
    // Rounds down where C++ division rounds towards zero: -5 by 4 gives -2, not -1. The divisor
    // must be positive.
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    auto channel = [&](int sum) {
        int index = floorDiv(sum, 4);
        return std::min(std::max(index, 0), 31);
    };
    // Y from -64 to 63 becomes -1 to 126, and a quarter of that is the 5-bit index, with -1 held
    // to 0. All-zero inputs give 15 in each channel, or 0xBDEF.
    int y = Y + 63;
    int red = channel(y + floorDiv(Cr * 359, 256));
    // Each product is floored by itself. With Cb and Cr both 1 nothing is subtracted, whereas
    // flooring their sum, 271 / 256, would take off 1.
    int green = channel(y - floorDiv(Cb * 88, 256) - floorDiv(Cr * 183, 256));
    int blue = channel(y + floorDiv(Cb * 454, 256));
    return uint16_t(red | green << 5 | blue << 10 | 0x8000);
}

int Picture::hmax() const {
    int m = 0;
    for (int f = 0; f < count(); f++) m = std::max(m, h(f));
    return m;
}

int Picture::vmax() const {
    int m = 0;
    for (int f = 0; f < count(); f++) m = std::max(m, v(f));
    return m;
}

Bytes Picture::bytes() const {
    ScanWriter scan(TestDcTable(), TestAcTable());
    int mcus = mcusX() * mcusY(), restarts = 0;
    for (int mcu = 0; mcu < mcus; mcu++) {
        for (int c = 0; c < count(); c++) {
            int f = position(c);
            // Both factors dequantise to 16 times the sample: 10 is written as 160 or as 80. The
            // largest DC difference is 16 * 127 = 2032, of size 11, the last one the DC table has.
            int q = components[size_t(f)].tq == 0 ? 16 : 8;  // quantisation values 1 and 2
            // The predictor goes by scan position c, but the sample value by frame position f, so
            // changing the scan order does not change the picture.
            for (int block = 0; block < h(f) * v(f); block++) scan.block(c, FlatBlock(q * sample(f, mcu, block)));
        }
        // No restart marker follows the last MCU.
        if (restartInterval && (mcu + 1) % restartInterval == 0 && mcu + 1 < mcus) {
            // The padding bits must come before the fill bytes; the flush inside restart() then
            // finds nothing pending.
            scan.writer.flush();
            scan.writer.bytes.insert(scan.writer.bytes.end(), size_t(fillBeforeMarkers), 0xFF);
            // Out of order the numbers run 5, 4, 3 and so on down; after 0 comes -1, which
            // restart() masks to 7.
            scan.restart(rstOutOfOrder ? 5 - restarts : restarts);
            restarts++;
        }
    }
    Bytes entropy = scan.finish();
    entropy.insert(entropy.end(), size_t(fillBeforeMarkers), 0xFF);
    return TestJpeg(width, height, components, entropy, restartInterval, scanOrder);
}

uint16_t Picture::pixel(int x, int y, bool byPosition) const {
    int mw = 8 * hmax(), mh = 8 * vmax();
    int mcu = (y / mh) * mcusX() + x / mw, lx = x % mw, ly = y % mh;
    int channel[3] = {0, 0, 0};
    for (int f = 0; f < count(); f++) {
        int role = byPosition ? f : components[size_t(f)].id - 1;
        // A component without a colour role is skipped, and a role nobody fills keeps its neutral
        // 0.
        if (role < 0 || role > 2) continue;
        // Scales the position within the MCU to the component's own samples. In 4:2:0, lx = 13
        // gives sample 13 and block column 1 for Y, but sample 6 and column 0 for Cb.
        int sx = lx * h(f) / hmax(), sy = ly * v(f) / vmax();
        channel[role] = sample(f, mcu, (sy / 8) * h(f) + sx / 8);
    }
    return ExpectedPixel(channel[0], channel[1], channel[2]);
}

Bytes Extended(const Picture& picture, uint8_t precision) {
    Bytes bytes = picture.bytes();
    Bytes out;
    size_t i = 0;
    // Walks the segments up to SOS, relying on the layout TestJpeg writes; SOI is handled apart
    // because it has no length field.
    while (i + 4 <= bytes.size() && bytes[i] == 0xFF) {
        uint8_t marker = bytes[i + 1];
        if (marker == 0xD8) {
            Append(out, {0xFF, 0xD8});
            i += 2;
            continue;
        }
        size_t length = size_t(bytes[i + 2]) << 8 | bytes[i + 3];
        Bytes body(bytes.begin() + ptrdiff_t(i + 4), bytes.begin() + ptrdiff_t(i + 2 + length));
        if (marker == 0xDB) {
            // Table 0 with 16-bit entries of 1: read as 8-bit, its DC entry would be 0.
            Bytes dqt = {0x10};
            for (int k = 0; k < 64; k++) Append(dqt, {0, 1});
            dqt.push_back(0x01);
            dqt.insert(dqt.end(), 64, 2);
            body = dqt;
        } else if (marker == 0xC0) {
            marker = 0xC1;
            // The first body byte of a frame header is the sample precision. The entropy data is
            // not re-encoded to match.
            body[0] = precision;
        } else if (marker == 0xC4) {
            // The extra tables join the same DHT segment and repeat the codes of slots 0 and 1, so
            // the scan data stays decodable through any of the four.
            for (uint8_t classSlot : Bytes{0x02, 0x03, 0x12, 0x13}) {
                body.push_back(classSlot);
                Append(body, (classSlot & 0x10 ? TestAcTable() : TestDcTable()).bytes());
            }
        }
        Append(out, Segment(uint16_t(0xFF00 | marker), body));
        i += 2 + length;
        // Tested after i has moved past the SOS header, so the copy below starts at the first
        // entropy-coded byte.
        if (marker == 0xDA) break;
    }
    Append(out, Bytes(bytes.begin() + ptrdiff_t(i), bytes.end()));
    return out;
}
