// Linked only into the ROM that measures itself (quorlen-bench.nds): the
// title decode is timed with two cascaded hardware timers at the bus clock
// and the time is printed on the console, without a change to the program.
// Before it, the view of a 1024x768 photograph at 1/4 is timed into the
// title's output, which the title then covers.
//
// The linker's --wrap sends the program's call of JPEG_DecompressImage here
// and __real_ back to the decoder. The decoder's symbol is a C++ name, so the
// wrapper takes the decoder's own signature and its mangled names are
// written by the compiler (the asm below), whatever the signature is.
#include "jpeg.h"
#include "library.h"

namespace {

constexpr Register<uint16_t> REG_TM0CNT_L{0x04000100};
constexpr Register<uint16_t> REG_TM0CNT_H{0x04000102};
constexpr Register<uint16_t> REG_TM1CNT_L{0x04000104};
constexpr Register<uint16_t> REG_TM1CNT_H{0x04000106};
constexpr uint16_t kTimerStart = 1u << 7;
constexpr uint16_t kTimerCountUp = 1u << 2;  // counts the lower timer's overflows
constexpr uint64_t kBusClockHz = 33513982;

void startTimers() {
    REG_TM0CNT_H = 0;
    REG_TM1CNT_H = 0;
    REG_TM0CNT_L = 0;  // reload values, taken when a timer starts
    REG_TM1CNT_L = 0;
    REG_TM1CNT_H = kTimerStart | kTimerCountUp;
    REG_TM0CNT_H = kTimerStart;
}

uint32_t stopTimers() {
    REG_TM0CNT_H = 0;
    uint32_t ticks = static_cast<uint32_t>(REG_TM1CNT_L) << 16 | REG_TM0CNT_L;
    REG_TM1CNT_H = 0;
    return ticks;
}

uint32_t microseconds(uint32_t ticks) { return static_cast<uint32_t>(uint64_t{ticks} * 1000000 / kBusClockHz); }

}  // namespace

extern "C" const uint8_t photo_jpg[], photo_jpg_end[];  // bench_photo.s

namespace timed_decode {

// The photograph at 1/4 fills the 256x192 output exactly.
void timePhotoView(const uint8_t*, uint32_t, volatile uint16_t* out, int width, int height) {
    const JPEG_View view{out, width, width, height, 4, 0, 0};
    JPEG_Failure failure = JPEG_Failure_None;
    startTimers();
    int result = JPEG_DecodeView(photo_jpg, static_cast<uint32_t>(photo_jpg_end - photo_jpg), &view, &failure);
    uint32_t ticks = stopTimers();
    if (result) consolePrintf("view 1/4 %u us\n", microseconds(ticks));
    else consolePrintf("view 1/4 refused %u\n", static_cast<unsigned>(failure));
}

template <typename Signature>
struct Timed;

template <typename Result, typename... Args>
struct Timed<Result(Args...)> {
    using Function = Result (*)(Args...);
    static Function real;  // defined by the asm below: the address of __real_<decoder>
    static Result call(Args... args) {
        timePhotoView(args...);
        startTimers();
        Result result = real(args...);
        uint32_t ticks = stopTimers();
        consolePrintf("decode %u us\n", microseconds(ticks));
        return result;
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
