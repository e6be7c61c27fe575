// The Huffman table builder alone on arbitrary bytes held in a heap block of
// exactly their size. The result is checked against the canonical codes
// worked out here from the 16 counts: a table is refused exactly when its
// bytes run past the data, its counts add up past 255 or a code length is
// overfull; an accepted table decodes every code to its own symbol.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "jpeg.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "huffman fuzz: %s\n", what);
    std::abort();
}

// What the counts and the bytes present make of a table.
struct Verdict {
    bool countsMissing;  // fewer than 16 bytes
    bool corrupt;        // counts past 255 or an overfull length
    bool symbolsMissing;
    unsigned total;
};

Verdict judge(const uint8_t* data, size_t size) {
    Verdict v{size < 16, false, false, 0};
    if (v.countsMissing) return v;
    uint32_t code = 0;
    for (int l = 1; l <= 16; ++l) {
        v.total += data[l - 1];
        code += data[l - 1];
        if (code > (1u << l)) v.corrupt = true;  // the last code of length l reached 2^l
        code = (code << 1) & 0x3FFFF;
    }
    if (v.total > 255) v.corrupt = true;
    v.symbolsMissing = size < 16 + v.total;
    return v;
}

void checkCodes(const JPEG_HuffmanTable& table, const uint8_t* data) {
    const uint8_t* symbols = data + 16;
    if (table.huffval != symbols) fail("huffval is not where the symbols lie");
    uint32_t code = 0;
    unsigned index = 0;
    for (int l = 1; l <= 16; ++l) {
        unsigned count = data[l - 1];
        if (count == 0 && table.maxcode[l - 1] != -1) fail("maxcode of an unused length");
        for (unsigned i = 0; i < count; ++i, ++code, ++index) {
            if (l <= 8) {
                unsigned first = code << (8 - l);
                for (unsigned c = 0; c < (1u << (8 - l)); ++c) {
                    if (table.look_nbits[first + c] != l) fail("look_nbits of a short code");
                    if (table.look_sym[first + c] != symbols[index]) fail("look_sym of a short code");
                }
            } else {
                if (table.valptr[l - 1] + static_cast<int32_t>(code) != static_cast<int32_t>(index))
                    fail("valptr of a long code");
            }
        }
        if (count != 0 && table.maxcode[l - 1] != static_cast<int32_t>(code - 1)) fail("maxcode");
        code <<= 1;
    }
    // Prefixes that begin no code of 8 bits or fewer must send the decoder to the long walk.
    unsigned covered = 0;
    for (int x = 0; x < 256; ++x) covered += table.look_nbits[x] != 0;
    unsigned expected = 0;
    for (int l = 1; l <= 8; ++l) expected += data[l - 1] * (1u << (8 - l));
    if (covered != expected) fail("look_nbits marks prefixes that begin no short code");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
    if (size > 0) std::memcpy(data.get(), input, size);
    const uint8_t* end = data.get() + size;

    JPEG_HuffmanTable table;
    std::memset(&table, 0x5C, sizeof table);
    JPEG_Failure failure = JPEG_Failure_None;
    const uint8_t* cursor = data.get();
    int result = JPEG_HuffmanTable_Read(&table, &cursor, end, &failure);

    const Verdict v = judge(data.get(), size);
    if (!v.countsMissing && !v.corrupt && !v.symbolsMissing) {
        if (result != 1) fail("a sound table was refused");
        if (cursor != data.get() + 16 + v.total) fail("the cursor is not after the symbols");
        checkCodes(table, data.get());
        return 0;
    }
    if (result != 0) fail("a corrupt or cut table was accepted");
    // A table that is both corrupt and cut may be refused for either reason.
    bool truncated = v.countsMissing || v.symbolsMissing;
    bool reasonFits = (truncated && failure == JPEG_Failure_Truncated) ||
                      (v.corrupt && failure == JPEG_Failure_BadHuffmanTable);
    if (!reasonFits) fail("a refusal for the wrong reason");
    return 0;
}
