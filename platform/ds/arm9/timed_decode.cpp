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
#include "bus_timer.h"
#include "jpeg.h"
#include "library.h"

extern "C" const uint8_t photo_jpg[], photo_jpg_end[];  // bench_photo.s

namespace timed_decode {

// The photograph at 1/4 fills the 256x192 output exactly.
void timePhotoView(const uint8_t*, uint32_t, volatile uint16_t* out, int width, int height) {
    const JPEG_View view{out, width, width, height, 4, 0, 0};
    JPEG_Failure failure = JPEG_Failure_None;
    bus_timer::start();
    int result = JPEG_DecodeView(photo_jpg, static_cast<uint32_t>(photo_jpg_end - photo_jpg), &view, &failure);
    uint32_t ticks = bus_timer::stop();
    if (result) consolePrintf("view 1/4 %u us\n", bus_timer::microseconds(ticks));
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
        bus_timer::start();
        Result result = real(args...);
        uint32_t ticks = bus_timer::stop();
        consolePrintf("decode %u us\n", bus_timer::microseconds(ticks));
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
