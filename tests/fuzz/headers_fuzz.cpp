// The header parser alone on arbitrary bytes held in a heap block of exactly
// their size. On success the record may only point at tables that lie whole
// inside the data, and hold no more than four components. The signature test
// rides along.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "jpeg.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "header fuzz: %s\n", what);
    std::abort();
}

void checkTable(const uint8_t* table, const uint8_t* begin, const uint8_t* end) {
    if (table == nullptr) return;
    if (table < begin || end - table < 16) fail("a table's counts lie outside the data");
    unsigned total = 0;
    for (int l = 0; l < 16; ++l) total += table[l];
    if (static_cast<size_t>(end - table) < 16 + total) fail("a table's symbols lie outside the data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
    if (size > 0) std::memcpy(data.get(), input, size);
    const uint8_t* begin = data.get();
    const uint8_t* end = begin + size;

    // The signature test reads at most two bytes, and only as many as there are.
    int sized = size > 2 ? 2 : static_cast<int>(size);
    bool isJpeg = size >= 1 && begin[0] == 0xFF && (size == 1 || begin[1] == 0xD8);
    if (JPEG_Match(begin, sized) != isJpeg) fail("JPEG_Match");

    JPEG_Decoder decoder;
    std::memset(&decoder, 0, sizeof decoder);  // null table positions, as the entry point starts
    decoder.dataEnd = end;
    const uint8_t* cursor = begin;
    int result = JPEG_Decoder_ReadHeaders(&decoder, &cursor, end);

    if (result == 0) {
        if (cursor != begin) fail("a refusal moved the cursor");
        if (decoder.failure == JPEG_Failure_None) fail("a refusal without a reason");
        return 0;
    }
    if (result != 1) fail("result neither 0 nor 1");
    if (cursor < begin || cursor > end) fail("the cursor left the data");
    if (decoder.frame.componentCount < 0 || decoder.frame.componentCount > 4) fail("frame component count");
    if (decoder.scan.componentCount < 0 || decoder.scan.componentCount > 4) fail("scan component count");
    for (int slot = 0; slot < 4; ++slot) {
        checkTable(decoder.dcTables[slot], begin, end);
        checkTable(decoder.acTables[slot], begin, end);
    }
    return 0;
}
