// Linked only into the ROM that measures itself (quorlen-bench.nds): the
// title decode is timed with two cascaded hardware timers at the bus clock
// and the time is printed on the console, without a change to the program.
// Before it, views are timed into the title's output, which the title then
// covers: the 1024x768 photograph at 1/4, and progressive twins (jpegtran's,
// lossless) of the photograph at 1/4 and 1/8 and of the title at 1/1, each
// with the coefficient memory it needs and whether its pixels are those of
// the baseline file's decode.
//
// The linker's --wrap sends the program's call of JPEG_DecompressImage here
// and __real_ back to the decoder. The decoder's symbol is a C++ name, so the
// wrapper takes the decoder's own signature and its mangled names are
// written by the compiler (the asm below), whatever the signature is.
#include "bus_timer.h"
#include "jpeg.h"
#include "library.h"

// bench_photo.s
extern "C" const uint8_t photo_jpg[], photo_jpg_end[];
extern "C" const uint8_t photo_progressive_jpg[], photo_progressive_jpg_end[];
extern "C" const uint8_t title_progressive_jpg[], title_progressive_jpg_end[];

namespace timed_decode {

// Coefficient memory for the largest need, the photograph (1024x768, 4:2:0)
// at 1/1 to 1/4: 64 int16_t for each of its 128x96 luma and twice 64x48
// chroma blocks. A static buffer rather than the free RAM above the image,
// so that the linker checks that it fits.
constexpr uint32_t kCoefficientBytes = (128 * 96 + 2 * 64 * 48) * 64 * sizeof(int16_t);
alignas(4) uint8_t coefficientMemory[kCoefficientBytes];

struct Picture {
    const uint8_t* data;
    const uint8_t* end;  // one past its last byte
};

// FNV-1a over the pixels of the top-left width x height of the output,
// low byte first.
uint32_t fingerprint(volatile uint16_t* out, int pitch, int width, int height) {
    uint32_t hash = 2166136261u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint16_t pixel = out[y * pitch + x];
            hash = (hash ^ (pixel & 0xFFu)) * 16777619u;
            hash = (hash ^ (pixel >> 8)) * 16777619u;
        }
    return hash;
}

// Decodes the picture at 1/scale into the output's top left, timed, with the
// coefficient memory its frame needs (none for a baseline one). Prints
// "LABEL N us" and, when the frame needs memory, "need LABEL N B"; or
// "LABEL refused F". Returns the fingerprint of the scaled picture's pixels,
// or 0 when the decode failed.
uint32_t timeView(const char* label, const Picture& picture, int scale, volatile uint16_t* out, int width,
                  int height) {
    const uint32_t length = static_cast<uint32_t>(picture.end - picture.data);
    JPEG_Info info{};
    JPEG_Failure failure = JPEG_Failure_None;
    if (!JPEG_ReadInfo(picture.data, length, &info, &failure)) {
        consolePrintf("%s refused %u\n", label, static_cast<unsigned>(failure));
        return 0;
    }
    const uint32_t needed = info.coefficientBytes[__builtin_ctz(static_cast<unsigned>(scale))];
    if (needed > kCoefficientBytes) {
        consolePrintf("%s needs %u B\n", label, static_cast<unsigned>(needed));
        return 0;
    }
    JPEG_View view{out, width, width, height, scale, 0, 0};
    if (needed) {
        view.memory = coefficientMemory;
        view.memorySize = needed;  // exactly what the headers ask for
    }
    bus_timer::start();
    int result = JPEG_DecodeView(picture.data, length, &view, &failure);
    uint32_t ticks = bus_timer::stop();
    if (!result) {
        consolePrintf("%s refused %u\n", label, static_cast<unsigned>(failure));
        return 0;
    }
    consolePrintf("%s %u us\n", label, bus_timer::microseconds(ticks));
    if (needed) consolePrintf("need %s %u B\n", label, static_cast<unsigned>(needed));
    const int scaledWidth = (info.width + scale - 1) / scale, scaledHeight = (info.height + scale - 1) / scale;
    return fingerprint(out, width, scaledWidth < width ? scaledWidth : width,
                       scaledHeight < height ? scaledHeight : height);
}

void printPixels(const char* label, uint32_t twin, uint32_t baseline) {
    if (twin && baseline) consolePrintf("pixels %s %s\n", label, twin == baseline ? "same" : "differ");
}

const Picture kPhoto{photo_jpg, photo_jpg_end};
const Picture kPhotoProgressive{photo_progressive_jpg, photo_progressive_jpg_end};
const Picture kTitleProgressive{title_progressive_jpg, title_progressive_jpg_end};

uint32_t titleTwinFingerprint;  // of the progressive title's view, for the program's decode to match

// The photograph at 1/4 fills the 256x192 output exactly.
void timeViews(const uint8_t*, uint32_t, volatile uint16_t* out, int width, int height) {
    uint32_t baseline = timeView("view 1/4", kPhoto, 4, out, width, height);
    printPixels("prog 1/4", timeView("prog 1/4", kPhotoProgressive, 4, out, width, height), baseline);
    baseline = timeView("view 1/8", kPhoto, 8, out, width, height);
    printPixels("prog 1/8", timeView("prog 1/8", kPhotoProgressive, 8, out, width, height), baseline);
    titleTwinFingerprint = timeView("prog title", kTitleProgressive, 1, out, width, height);
}

template <typename Signature>
struct Timed;

template <typename Result, typename... Args>
struct Timed<Result(Args...)> {
    using Function = Result (*)(Args...);
    static Function real;  // defined by the asm below: the address of __real_<decoder>
    static Result call(Args... args) {
        timeViews(args...);
        bus_timer::start();
        Result result = real(args...);
        uint32_t ticks = bus_timer::stop();
        consolePrintf("decode %u us\n", bus_timer::microseconds(ticks));
        printTitlePixels(args...);
        return result;
    }
    static void printTitlePixels(const uint8_t*, uint32_t, volatile uint16_t* out, int width, int height) {
        printPixels("prog title", titleTwinFingerprint, fingerprint(out, width, width, height));
    }
};

using Decode = Timed<decltype(JPEG_DecompressImage)>;

}  // namespace timed_decode

// Never called: it carries the symbol bindings, written with the compiler's
// spelling of the names.
[[gnu::used]] static void bindTimedDecode() {
    asm volatile(
        ".global __wrap_%c0\n"
        ".set __wrap_%c0, %c1\n"
        ".pushsection .data.timedDecodeReal, \"aw\"\n"
        ".balign 4\n"
        ".global %c2\n"
        "%c2:\n"
        ".word __real_%c0\n"
        ".popsection\n" ::"i"(&JPEG_DecompressImage),
        "i"(&timed_decode::Decode::call), "i"(&timed_decode::Decode::real));
}
