// The view entry on progressive and multi-scan files with coefficient memory
// lent in a heap block of exactly the size that the facts reader asks for (or
// 2 bytes short), so that AddressSanitizer sees any access beyond it; the
// output guarded on both sides, the data in a heap block of its size.
//
// Input: 1 byte of view, then the JPEG file.
//   bits 0-1  the scale 1 << n
//   bit 2     lend 2 bytes less than asked for
//   bit 3     a window from the centre of the scaled picture, else all of it
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "jpeg.h"

namespace {

constexpr size_t kGuard = 1024;  // halfwords on each side of the output
constexpr uint16_t kGuardValue = 0xA5A5;
constexpr uint16_t kUnwritten = 0x1234;  // bit 15 clear: no decoded pixel looks like it
constexpr int kMaxSide = 1024;           // output sides beyond this are cut to it
constexpr uint32_t kMaxMemory = 64u << 20;  // files asking for more are left out

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "progressive fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    const int shift = input[0] & 3;
    const bool shortMemory = input[0] & 4, centred = input[0] & 8;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    std::unique_ptr<uint8_t[]> data(new uint8_t[length]);
    if (length > 0) std::memcpy(data.get(), input + 1, length);

    JPEG_Info info;
    JPEG_Failure failure;
    if (!JPEG_ReadInfo(data.get(), length, &info, &failure) || info.unsupported != JPEG_Failure_None) return 0;
    const uint32_t needed = info.coefficientBytes[shift];
    if (needed == 0 || needed > kMaxMemory) return 0;
    const uint32_t lent = shortMemory ? needed - 2 : needed;
    std::unique_ptr<uint8_t[]> memory(new uint8_t[lent]);
    std::memset(memory.get(), 0x5C, lent);

    const int scaledWidth = (info.width + (1 << shift) - 1) >> shift;
    const int scaledHeight = (info.height + (1 << shift) - 1) >> shift;
    const int x = centred ? scaledWidth / 2 : 0, y = centred ? scaledHeight / 2 : 0;
    const int width = std::min(scaledWidth - x, kMaxSide), height = std::min(scaledHeight - y, kMaxSide);
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint16_t> buffer(kGuard + area + kGuard, kGuardValue);
    std::fill_n(buffer.begin() + kGuard, area, kUnwritten);
    JPEG_View view{buffer.data() + kGuard, width, width, height, 1 << shift, x, y};
    view.memory = memory.get();
    view.memorySize = lent;
    failure = static_cast<JPEG_Failure>(0x5C);  // the entry must set it
    const int result = JPEG_DecodeView(data.get(), length, &view, &failure);

    if (result != 0 && result != 1) fail("result neither 0 nor 1");
    if ((result == 1) != (failure == JPEG_Failure_None)) fail("result and failure reason disagree");
    if (failure > JPEG_Failure_MemoryOverflow) fail("failure reason out of range");
    if (shortMemory && failure != JPEG_Failure_NoMemory) fail("memory 2 bytes short not refused");
    for (size_t i = 0; i < kGuard; ++i)
        if (buffer[i] != kGuardValue || buffer[kGuard + area + i] != kGuardValue) fail("wrote outside the output");
    // The picture is written whole or not at all: from the first scan's data on, even when a scan fails.
    const uint16_t* out = buffer.data() + kGuard;
    const bool written = area > 0 && out[0] != kUnwritten;
    for (size_t i = 0; i < area; ++i) {
        if (written != (out[i] != kUnwritten)) fail("a picture written in part");
        if (written && !(out[i] & 0x8000)) fail("a pixel without bit 15");
    }
    if (result == 1 && area > 0 && !written) fail("a decoded view wrote nothing");
    if (failure == JPEG_Failure_NoMemory) {
        if (written) fail("wrote pixels with the memory refused");
        for (uint32_t i = 0; i < lent; ++i)
            if (memory[i] != 0x5C) fail("touched memory that it refused");
    }
    return 0;
}
