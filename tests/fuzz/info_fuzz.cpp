// The facts reader on arbitrary bytes held in a heap block of exactly their
// size: a plain record of values in their ranges, and no refusal of what
// the view then decodes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "jpeg.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "info fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
    if (size > 0) std::memcpy(data.get(), input, size);
    const uint32_t length = static_cast<uint32_t>(size);

    JPEG_Info info;
    std::memset(&info, 0x5C, sizeof info);  // the reader must not rely on a cleared record
    JPEG_Failure failure = static_cast<JPEG_Failure>(0x5C);
    const int result = JPEG_ReadInfo(data.get(), length, &info, &failure);

    // One 1x1 pixel of the picture at 1/8 needs the scan's first MCU only.
    uint16_t pixel = 0;
    const JPEG_View corner{&pixel, 1, 1, 1, 8, 0, 0};
    JPEG_Failure viewFailure;
    const int viewed = JPEG_DecodeView(data.get(), length, &corner, &viewFailure);

    if (result != 0 && result != 1) fail("result neither 0 nor 1");
    if ((result == 1) != (failure == JPEG_Failure_None)) fail("result and failure reason disagree");
    if (failure > JPEG_Failure_MemoryOverflow) fail("failure reason out of range");
    if (result == 0) {
        if (viewed) fail("the view decoded what the facts reader refused");
        return 0;
    }
    if (info.frameType > JPEG_FrameType_Unsupported) fail("frame type out of range");
    if (info.unsupported > JPEG_Failure_MemoryOverflow) fail("reason out of range");
    if (info.frameType == JPEG_FrameType_Unsupported && info.unsupported == JPEG_Failure_None)
        fail("an unsupported frame without its reason");
    if (info.orientation > 8) fail("orientation outside 0-8");
    if (info.unsupported != JPEG_Failure_None) {
        if (viewed) fail("the view decoded a frame that the facts reader says it cannot");
        return 0;
    }
    if (info.width == 0 || info.height == 0) fail("an empty frame said to be decodable");
    if (info.componentCount < 1 || info.componentCount > 4) fail("component count");
    for (int c = 0; c < info.componentCount; ++c)
        if (info.horzFactor[c] < 1 || info.horzFactor[c] > 4 || info.vertFactor[c] < 1 || info.vertFactor[c] > 4)
            fail("a sampling factor outside 1-4");
    return 0;
}
