// The view through a reader against the view from memory, on arbitrary
// bytes: a buffer and chunk sizes that the input chooses, the facts read
// first or not, and a reader that fails at an offset of the input's
// choosing. The two must write the same pixels and give the same result;
// the reasons agree, but that a failure where the reader failed may read
// JPEG_Failure_ReadError for data cut short. The reader is never asked for
// more than the buffer holds, nor called after it gave 0 or failed.
//
// Input: 8 bytes of reading, then the JPEG file.
//   0      bits 0-1: the scale 1 << n; bit 2: the facts first; bit 3: the
//          reader fails once it has given the bytes at 1-2
//   1, 2   that offset, little-endian
//   3      the buffer's size less 1
//   4-7    the most the reader gives in each call, less 1, taken in turn
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "jpeg.h"

namespace {

constexpr size_t kHeader = 8;
constexpr int kMaxSide = 512;  // the output covers at most this much of the scaled picture
constexpr uint16_t kUnwritten = 0x1234;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "stream fuzz: %s\n", what);
    std::abort();
}

struct Reader {
    const uint8_t* data;
    size_t length;
    size_t failAt;          // the reader fails once it has given this many bytes; SIZE_MAX: never
    const uint8_t* chunks;  // four chunk sizes less 1
    uint32_t bufferSize;
    size_t given = 0;
    unsigned calls = 0;
    bool over = false;  // it gave 0 or failed

    static int32_t read(void* context, uint8_t* buffer, uint32_t size) {
        Reader* self = static_cast<Reader*>(context);
        if (self->over) fail("the reader was called after it gave 0 or failed");
        if (size == 0 || size > self->bufferSize) fail("asked for more than the buffer holds, or for nothing");
        if (self->given >= self->failAt) {
            self->over = true;
            return -1;
        }
        size_t count = std::min<size_t>(size, self->chunks[self->calls++ % 4] + 1u);
        count = std::min(count, self->length - self->given);
        count = std::min(count, self->failAt - self->given);
        if (count == 0) {
            self->over = true;
            return 0;
        }
        std::memcpy(buffer, self->data + self->given, count);
        self->given += count;
        return static_cast<int32_t>(count);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < kHeader) return 0;
    const int scale = 1 << (input[0] & 3);
    const bool factsFirst = input[0] & 4;
    const size_t failAt = input[0] & 8 ? size_t(input[1] | input[2] << 8) : SIZE_MAX;
    const uint32_t bufferSize = input[3] + 1u;
    const size_t length = size - kHeader;
    // The data in a heap block of exactly its size, so that AddressSanitizer
    // sees any read past it; memory's view reads it cut where the reader fails.
    std::unique_ptr<uint8_t[]> data(new uint8_t[length]);
    if (length > 0) std::memcpy(data.get(), input + kHeader, length);
    const uint32_t memoryLength = static_cast<uint32_t>(std::min(length, failAt));

    // An output that covers the scaled picture, or some of it.
    JPEG_Info info;
    int width = 8, height = 8;
    if (JPEG_ReadInfo(data.get(), memoryLength, &info, nullptr) == 1) {
        width = std::max(1, std::min(kMaxSide, (info.width + scale - 1) / scale));
        height = std::max(1, std::min(kMaxSide, (info.height + scale - 1) / scale));
    }
    std::vector<uint16_t> fromMemory(static_cast<size_t>(width) * height, kUnwritten), throughReader = fromMemory;
    JPEG_View view{fromMemory.data(), width, width, height, scale, 0, 0};
    JPEG_Failure memoryFailure = JPEG_Failure_None;
    const int memoryResult = JPEG_DecodeView(data.get(), memoryLength, &view, &memoryFailure);

    Reader chunks{data.get(), length, failAt, input + 4, bufferSize};
    const JPEG_Reader reader{Reader::read, &chunks};
    std::vector<uint8_t> buffer(bufferSize);
    std::unique_ptr<JPEG_Stream> stream(new JPEG_Stream);
    JPEG_Stream_Open(stream.get(), &reader, buffer.data(), bufferSize);
    JPEG_Failure failure = JPEG_Failure_None;
    if (factsFirst) {
        JPEG_Info facts;
        const int read = JPEG_Stream_ReadInfo(stream.get(), &facts, &failure);
        JPEG_Failure memoryInfoFailure = JPEG_Failure_None;
        if (read != JPEG_ReadInfo(data.get(), memoryLength, &info, &memoryInfoFailure))
            fail("the facts through the reader and from memory disagree");
        if (read && (facts.width != info.width || facts.height != info.height ||
                     facts.orientation != info.orientation || facts.restartInterval != info.restartInterval))
            fail("the facts through the reader differ from memory's");
    }
    view.out = throughReader.data();
    const int result = JPEG_Stream_DecodeView(stream.get(), &view, &failure);

    if (result != memoryResult) fail("the results through the reader and from memory differ");
    if (throughReader != fromMemory) fail("the pixels through the reader and from memory differ");
    const bool readError = failure == JPEG_Failure_ReadError && failAt <= length &&
                           (memoryFailure == JPEG_Failure_Truncated || memoryFailure == JPEG_Failure_Damaged);
    if (failure != memoryFailure && !readError) fail("the reasons through the reader and from memory differ");
    return 0;
}
