// The view entry on arbitrary bytes with a view record that the input
// chooses, in range and out of it: any scale, origin, pitch and output size,
// and a null output. The output lies in a buffer guarded on both sides, with
// the pitch's gap after each row; the data in a heap block of exactly its
// size, so that AddressSanitizer sees any read before or after it.
//
// Input: 9 bytes of view record, then the JPEG file.
//   0, 1   the low bits of the output width and height
//   2      bits 0, 1: their ninth bits; 2, 3: their signs; 4: a null output
//   3      the pitch minus the width, signed
//   4      bit 7 clear: the scale 1 << (bits 0-1); set: bits 0-6 as the scale itself
//   5-8    the window's origin x, y: little-endian signed 16-bit
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "jpeg.h"

namespace {

constexpr size_t kGuard = 4096;        // halfwords on each side of the output
constexpr uint16_t kGuardValue = 0xA5A5;
constexpr uint16_t kUnwritten = 0x1234;  // bit 15 clear: no decoded pixel looks like it
constexpr size_t kRecordBytes = 9;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "view fuzz: %s\n", what);
    std::abort();
}

int16_t signed16(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }

// What the entry must refuse before reading the data. (An area whose last
// pixel lies more than INT32_MAX pixels on is refused too; these records
// cannot make one.)
bool badView(const JPEG_View& view) {
    const bool scaleOk = view.scale == 1 || view.scale == 2 || view.scale == 4 || view.scale == 8;
    const bool empty = view.width == 0 || view.height == 0;
    return !scaleOk || view.width < 0 || view.height < 0 || view.pitch < view.width || view.x < 0 || view.y < 0 ||
           (view.out == nullptr && !empty);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < kRecordBytes) return 0;
    int width = input[0] | (input[2] & 1) << 8;
    int height = input[1] | (input[2] & 2) << 7;
    if (input[2] & 4) width = -width;
    if (input[2] & 8) height = -height;
    const bool nullOutput = input[2] & 16;
    const int pitch = width + static_cast<int8_t>(input[3]);
    const int scale = input[4] & 0x80 ? input[4] & 0x7F : 1 << (input[4] & 3);
    const int x = signed16(input + 5), y = signed16(input + 7);
    const size_t length = size - kRecordBytes;
    std::unique_ptr<uint8_t[]> data(new uint8_t[length]);
    if (length > 0) std::memcpy(data.get(), input + kRecordBytes, length);

    // Rows of `pitch` halfwords; what lies between a row's end and the next
    // row's start must stay as it is, as must the guards.
    const bool sized = width > 0 && height > 0 && pitch >= width;
    const size_t rows = sized ? static_cast<size_t>(height) : 0, stride = sized ? static_cast<size_t>(pitch) : 0;
    std::vector<uint16_t> buffer(kGuard + rows * stride + kGuard, kGuardValue);
    for (size_t row = 0; row < rows; ++row)
        std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(kGuard + row * stride), width, kUnwritten);
    uint16_t* area = buffer.data() + kGuard;

    const JPEG_View view{nullOutput ? nullptr : area, pitch, width, height, scale, x, y};
    JPEG_Failure failure = static_cast<JPEG_Failure>(0x5C);  // the entry must set it
    const int result = JPEG_DecodeView(data.get(), static_cast<uint32_t>(length), &view, &failure);

    if (result != 0 && result != 1) fail("result neither 0 nor 1");
    if ((result == 1) != (failure == JPEG_Failure_None)) fail("result and failure reason disagree");
    if (failure > JPEG_Failure_MemoryOverflow) fail("failure reason out of range");
    if (badView(view) != (failure == JPEG_Failure_BadView)) fail("a bad view not refused as one, or a good one as one");

    // The window of the reduced picture that the output may show.
    JPEG_Info info;
    JPEG_Failure infoFailure;
    int coveredWidth = 0, coveredHeight = 0;
    if (JPEG_ReadInfo(data.get(), static_cast<uint32_t>(length), &info, &infoFailure) == 1 && scale > 0) {
        coveredWidth = static_cast<int>((info.width + scale - 1) / scale) - x;
        coveredHeight = static_cast<int>((info.height + scale - 1) / scale) - y;
    } else if (result == 1 && width > 0 && height > 0) {
        fail("a view decoded where the headers could not be read");
    }
    for (size_t i = 0; i < kGuard; ++i)
        if (buffer[i] != kGuardValue || buffer[kGuard + rows * stride + i] != kGuardValue) fail("wrote outside the output");
    for (size_t row = 0; row < rows; ++row) {
        for (size_t column = 0; column < stride; ++column) {
            const uint16_t pixel = area[row * stride + column];
            if (column >= static_cast<size_t>(width)) {
                if (pixel != kGuardValue) fail("wrote between the rows");
                continue;
            }
            const bool covered = static_cast<int>(column) < coveredWidth && static_cast<int>(row) < coveredHeight;
            if (pixel == kUnwritten) {
                if (covered && result == 1) fail("a decoded view left a pixel of the picture unwritten");
            } else if (!covered) {
                fail("wrote a pixel beyond the reduced picture");
            } else if ((pixel & 0x8000) == 0) {
                fail("a pixel without bit 15");
            }
        }
    }
    return 0;
}
