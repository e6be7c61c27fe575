// The whole decoder on arbitrary bytes, into an output of a size that the
// input chooses (0x0 and negative sizes included), held in a buffer guarded on
// both sides. The data lies in a heap block of exactly its size, so that
// AddressSanitizer sees any read before or after it.
//
// Input: byte 0 and 1 the low bits of the output width and height, byte 2
// their ninth bits (bits 0, 1) and signs (bits 2, 3); the JPEG file follows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "jpeg.h"

namespace {

constexpr size_t kGuard = 4096;        // halfwords on each side of the output area
constexpr uint16_t kGuardValue = 0xA5A5;
constexpr uint16_t kUnwritten = 0x1234;  // bit 15 clear: no decoded pixel looks like it

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "decoder fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 3) return 0;
    int width = input[0] | (input[2] & 1) << 8;
    int height = input[1] | (input[2] & 2) << 7;
    if (input[2] & 4) width = -width;
    if (input[2] & 8) height = -height;
    const size_t length = size - 3;
    std::unique_ptr<uint8_t[]> data(new uint8_t[length]);
    if (length > 0) std::memcpy(data.get(), input + 3, length);

    const size_t area = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    std::vector<uint16_t> buffer(kGuard + area + kGuard, kGuardValue);
    std::fill(buffer.begin() + kGuard, buffer.begin() + static_cast<std::ptrdiff_t>(kGuard + area), kUnwritten);

    JPEG_Decoder decoder;
    std::memset(&decoder, 0x5C, sizeof decoder);  // the decoder must not rely on a cleared record
    int result = JPEG_Decoder_DecompressImage(&decoder, data.get(), static_cast<uint32_t>(length),
                                              buffer.data() + kGuard, width, height);

    if (result != 0 && result != 1) fail("result neither 0 nor 1");
    if ((result == 1) != (decoder.failure == JPEG_Failure_None)) fail("result and failure reason disagree");
    if (decoder.failure > JPEG_Failure_EarlyEnd) fail("failure reason out of range");
    for (size_t i = 0; i < kGuard; ++i)
        if (buffer[i] != kGuardValue || buffer[kGuard + area + i] != kGuardValue) fail("wrote outside the output");
    for (size_t i = 0; i < area; ++i) {
        uint16_t pixel = buffer[kGuard + i];
        if (pixel != kUnwritten && (pixel & 0x8000) == 0) fail("a pixel without bit 15");
    }
    return 0;
}
