// Linked only into the ROM that measures itself (quorlen-bench.nds): the
// title decode is timed with two cascaded hardware timers at the bus clock
// and the time is printed on the console, without a change to the program.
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

}  // namespace

namespace timed_decode {

template <typename Signature>
struct Timed;

template <typename Result, typename... Args>
struct Timed<Result(Args...)> {
    using Function = Result (*)(Args...);
    static Function real;  // defined by the asm below: the address of __real_<decoder>
    static Result call(Args... args) {
        startTimers();
        Result result = real(args...);
        uint32_t ticks = stopTimers();
        auto microseconds = static_cast<uint32_t>(uint64_t{ticks} * 1000000 / kBusClockHz);
        consolePrintf("decode %u us\n", microseconds);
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
