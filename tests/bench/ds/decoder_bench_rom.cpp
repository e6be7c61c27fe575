// The decoder bench ROM (quorlen-decoder-bench.nds): source/jpeg.cpp as
// another program embeds it, compiled alone twice, in ARM and in Thumb
// state, with its code, its tables and its stack in main RAM (nothing in the
// TCMs). Each copy decodes each picture into the lower screen's bitmap,
// timed with the bus-clock timers. The upper screen's console shows, a row
// a picture, the ARM9 cycles per pixel of each copy (the ARM9 runs at twice
// the bus clock), then the output's fingerprint, or "differ" when the two
// copies wrote different pixels. The mean's row follows the pictures it
// counts, which come first; the last rows give the most stack each copy
// used, and "done".
#include <cstdint>

#include "bench_screens.h"
#include "bus_timer.h"
#include "jpeg.h"
#include "library.h"

// The two copies of the decoder's entry (renamed by localize_decoder.cmake).
extern "C" decltype(JPEG_DecompressImage) decoder_arm_decode;
extern "C" decltype(JPEG_DecompressImage) decoder_thumb_decode;

struct BenchPicture {
    const char* name;
    const uint8_t* data;
    uint32_t size;
    uint32_t inMean;  // 1 if the mean counts it
};
extern "C" const BenchPicture bench_pictures[], bench_pictures_end[];  // pictures.s

namespace {

using Decoder = decltype(JPEG_DecompressImage);

using bench_screens::kHeight;
using bench_screens::kWidth;
using bench_screens::output;
constexpr uint32_t kPixels = kWidth * kHeight;
constexpr uint32_t kCpuCyclesPerTick = 2;
// Console columns of the figures: name, ARM, Thumb, fingerprint.
constexpr uint8_t kArmColumn = 11;
constexpr uint8_t kThumbColumn = 17;
constexpr uint8_t kFingerprintColumn = 23;

// The stack that the copies run on, in main RAM. It is painted before each
// decode, so that the deepest word written shows how much was used.
constexpr uint32_t kStackWords = 4096;
constexpr uint32_t kPaint = 0xA5A5A5A5;
alignas(8) uint32_t mainRamStack[kStackWords];

// One timed call, handed to runOnStack.
struct TimedCall {
    Decoder* decoder;
    const BenchPicture* picture;
    int result;
    uint32_t ticks;
};

void timeCall(void* argument) {
    auto* call = static_cast<TimedCall*>(argument);
    bus_timer::start();
    call->result = call->decoder(call->picture->data, call->picture->size, output(), kWidth, kHeight);
    call->ticks = bus_timer::stop();
}

// Runs job(argument) with the stack pointer at `top`, then returns on the
// caller's stack. ARM code: r4 keeps the caller's stack pointer.
[[gnu::naked, gnu::noinline]] void runOnStack(void (*job)(void*), void* argument, uint32_t* top) {
    (void)job;
    (void)argument;
    (void)top;
    asm("push {r4, lr}\n"
        "mov r4, sp\n"
        "mov sp, r2\n"
        "mov r3, r0\n"
        "mov r0, r1\n"
        "blx r3\n"
        "mov sp, r4\n"
        "pop {r4, pc}\n");
}

struct Measured {
    bool decoded;
    uint32_t ticks;
    uint32_t fingerprint;
    uint32_t stackBytes;
};

Measured measure(Decoder* decoder, const BenchPicture& picture) {
    for (uint32_t& word : mainRamStack) word = kPaint;
    TimedCall call{decoder, &picture, 0, 0};
    runOnStack(timeCall, &call, mainRamStack + kStackWords);
    uint32_t untouched = 0;
    while (untouched < kStackWords && mainRamStack[untouched] == kPaint) ++untouched;
    return {call.result != 0, call.ticks, bench_screens::outputFingerprint(), (kStackWords - untouched) * 4};
}

// Tenths of a cycle per pixel.
uint32_t cyclesPerPixelTenths(uint32_t ticks) {
    return static_cast<uint32_t>((uint64_t{ticks} * kCpuCyclesPerTick * 10 + kPixels / 2) / kPixels);
}

void printTenths(uint8_t column, uint32_t tenths) {
    col = column;
    consolePrintf("%u.%u", tenths / 10, tenths % 10);
}

void printFigure(uint8_t column, const Measured& m) {
    if (m.decoded) {
        printTenths(column, cyclesPerPixelTenths(m.ticks));
    } else {
        col = column;
        consolePrintf("fails");
    }
}

// The row of the mean over the `count` pictures before it, of which the
// copies took `sumTicks` (ARM, Thumb) in all. Returns true.
bool printMean(const uint64_t sumTicks[2], uint32_t count) {
    consolePrintf("mean of %u", count);
    if (count != 0) {
        printTenths(kArmColumn, cyclesPerPixelTenths(static_cast<uint32_t>(sumTicks[0] / count)));
        printTenths(kThumbColumn, cyclesPerPixelTenths(static_cast<uint32_t>(sumTicks[1] / count)));
    }
    consolePrintf("\n");
    return true;
}

}  // namespace

int main() {
    bench_screens::setUp();
    consolePrintf("decoder alone, main RAM\ncycles/pixel at 67.03 MHz\n");
    consolePrintf("picture");
    col = kArmColumn;
    consolePrintf("ARM");
    col = kThumbColumn;
    consolePrintf("Thumb");
    col = kFingerprintColumn;
    consolePrintf("output\n");

    uint64_t sumTicks[2] = {0, 0};  // ARM, Thumb
    uint32_t inMean = 0;
    bool meanShown = false;
    uint32_t deepestStack[2] = {0, 0};
    for (const BenchPicture* picture = bench_pictures; picture != bench_pictures_end; ++picture) {
        if (!picture->inMean && !meanShown) meanShown = printMean(sumTicks, inMean);
        const Measured arm = measure(decoder_arm_decode, *picture);
        const Measured thumb = measure(decoder_thumb_decode, *picture);
        consolePrintf("%s", picture->name);
        printFigure(kArmColumn, arm);
        printFigure(kThumbColumn, thumb);
        col = kFingerprintColumn;
        if (arm.fingerprint == thumb.fingerprint) consolePrintf("%x\n", arm.fingerprint);
        else consolePrintf("differ\n");
        if (picture->inMean) {
            sumTicks[0] += arm.ticks;
            sumTicks[1] += thumb.ticks;
            ++inMean;
        }
        if (arm.stackBytes > deepestStack[0]) deepestStack[0] = arm.stackBytes;
        if (thumb.stackBytes > deepestStack[1]) deepestStack[1] = thumb.stackBytes;
    }
    if (!meanShown) printMean(sumTicks, inMean);
    consolePrintf("stack");
    col = kArmColumn;
    consolePrintf("%u", deepestStack[0]);
    col = kThumbColumn;
    consolePrintf("%u\n", deepestStack[1]);
    // In the vertical blank, so that the first frame that shows "done" shows
    // every row before it (a row printed above the scan line shows a frame late).
    while ((REG_DISPSTAT & 1) == 0) {
    }
    consolePrintf("done\n");
    for (;;) (void)REG_DISPSTAT;  // nothing more to do; a volatile read keeps the loop
}
