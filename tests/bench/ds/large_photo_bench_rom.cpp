// The large-photo bench ROM (quorlen-large-photo-bench.nds): a camera's
// 4000x3000 4:2:0 quality-90 photograph (tools/photo/make-large-photo.sh),
// held in main RAM and read through a reader that hands the decoder 512
// bytes a call, as a flash card's sector reads would. The facts are read
// first; from them the bottom-right 256x192 corner of the picture at 1/8,
// so that every MCU row is read, goes into the lower screen's bitmap. Then
// the same from the block in memory, for comparison. The decoder sits where
// the program keeps it: hot code in ITCM, stack in DTCM; the stream record and
// the buffer are statics in main RAM.
//
// The upper screen shows a "key figures" line each: the picture, the file's
// size and bits per pixel, the window, for each way of reading the time from
// the first byte read to the last pixel (bus-clock timers) and the output's
// fingerprint, the reader's calls, the memory of the reader's way (buffer,
// stream record, deepest stack written, their sum) and the deepest stack of
// the in-memory way, the main RAM that the image takes of what it may, then
// "done"; or "refused N" with the failure's number.
#include <cstdint>
#include <cstring>

#include "bench_screens.h"
#include "bus_timer.h"
#include "jpeg.h"
#include "library.h"
#include "memory_map.h"

extern "C" const uint8_t large_photo[], large_photo_end[];  // large_photo.s
extern "C" const uint8_t __ram_start[], __ram_end[], __bss_end[];  // arm9.ld

namespace {

constexpr uint32_t kSectorBytes = 512;  // what one flash-card read gives
constexpr int kScale = 8;
constexpr uint32_t kPaint = 0xA5A5A5A5;
constexpr uint32_t kPaintMargin = 16;  // words left unpainted below the painter's own frame

// The file in memory, read front to back, a sector at most a call.
struct MemoryFile {
    const uint8_t* data;
    uint32_t size;
    uint32_t position;
    uint32_t calls;
};

int32_t readSector(void* context, uint8_t* buffer, uint32_t size) {
    auto* file = static_cast<MemoryFile*>(context);
    ++file->calls;
    uint32_t count = file->size - file->position;
    if (count > size) count = size;
    if (count > kSectorBytes) count = kSectorBytes;
    std::memcpy(buffer, file->data + file->position, count);
    file->position += count;
    return static_cast<int32_t>(count);
}

uint8_t sectorBuffer[kSectorBytes];
JPEG_Stream stream;

// What one way of reading the picture did.
struct Shown {
    int decoded;           // 1 when the facts and the view were decoded
    JPEG_Failure failure;  // else why not
    JPEG_Info info;
    JPEG_View view;        // the window at the bottom right
    uint32_t ticks;        // bus-clock ticks from the first byte read to the last pixel
    uint32_t readerCalls;  // 0 for the block in memory
    uint32_t stackBytes;   // the deepest stack that the decoder's calls (and the reader's) wrote
};

uint32_t* stackPointer() {
    uint32_t* sp;
    asm volatile("mov %0, sp" : "=r"(sp));
    return sp;
}

// The window at the bottom-right corner of the picture that `info` gives.
JPEG_View bottomRight(const JPEG_Info& info) {
    const int width = (info.width + kScale - 1) / kScale;
    const int height = (info.height + kScale - 1) / kScale;
    const int windowWidth = width < bench_screens::kWidth ? width : bench_screens::kWidth;
    const int windowHeight = height < bench_screens::kHeight ? height : bench_screens::kHeight;
    return {bench_screens::output(), bench_screens::kWidth, windowWidth, windowHeight, kScale,
            width - windowWidth, height - windowHeight};
}

// The facts, then the window at the picture's bottom-right corner, through
// the reader or from the block in memory; timed from the first byte read to
// the last pixel. The DTCM below this frame is painted first, so that the
// deepest word written shows the calls' stack.
[[gnu::noinline]] Shown showBottomRight(bool throughReader) {
    uint32_t* const bottom = reinterpret_cast<uint32_t*>(DTCM_BASE);
    uint32_t* const top = stackPointer();
    for (uint32_t* word = bottom; word < top - kPaintMargin; ++word) *word = kPaint;

    Shown shown{};
    MemoryFile file{large_photo, static_cast<uint32_t>(large_photo_end - large_photo), 0, 0};
    const JPEG_Reader reader{readSector, &file};
    bus_timer::start();
    if (throughReader) {
        JPEG_Stream_Open(&stream, &reader, sectorBuffer, sizeof sectorBuffer);
        shown.decoded = JPEG_Stream_ReadInfo(&stream, &shown.info, &shown.failure);
        shown.view = bottomRight(shown.info);
        if (shown.decoded) shown.decoded = JPEG_Stream_DecodeView(&stream, &shown.view, &shown.failure);
    } else {
        shown.decoded = JPEG_ReadInfo(file.data, file.size, &shown.info, &shown.failure);
        shown.view = bottomRight(shown.info);
        if (shown.decoded) shown.decoded = JPEG_DecodeView(file.data, file.size, &shown.view, &shown.failure);
    }
    shown.ticks = bus_timer::stop();
    shown.readerCalls = file.calls;

    const uint32_t* deepest = bottom;
    while (deepest < top && *deepest == kPaint) ++deepest;
    shown.stackBytes = static_cast<uint32_t>(top - deepest) * 4;
    return shown;
}

// "refused N" when a way of reading refused the file, else the line of its
// time and fingerprint.
bool printTime(const char* name, const Shown& shown) {
    if (!shown.decoded) {
        consolePrintf("%s refused %u\n", name, static_cast<unsigned>(shown.failure));
        return false;
    }
    consolePrintf("%s %u us %x\n", name, bus_timer::microseconds(shown.ticks), bench_screens::outputFingerprint());
    return true;
}

}  // namespace

int main() {
    bench_screens::setUp();
    volatile uint16_t* out = bench_screens::output();
    for (int i = 0; i < bench_screens::kWidth * bench_screens::kHeight; ++i) out[i] = 0;

    const Shown streamed = showBottomRight(true);
    const JPEG_Info& info = streamed.info;
    const uint32_t fileBytes = static_cast<uint32_t>(large_photo_end - large_photo);
    const uint32_t pixels = uint32_t{info.width} * info.height;
    const uint32_t hundredths = pixels ? static_cast<uint32_t>((uint64_t{fileBytes} * 800 + pixels / 2) / pixels) : 0;
    consolePrintf("picture %ux%u\n", info.width, info.height);
    consolePrintf("file %u bytes\n", fileBytes);
    consolePrintf("bits/pixel %u.%u%u\n", hundredths / 100, hundredths / 10 % 10, hundredths % 10);
    consolePrintf("window %u,%u %ux%u 1/%u\n", streamed.view.x, streamed.view.y, streamed.view.width,
                  streamed.view.height, kScale);
    if (printTime("reader", streamed)) {
        for (int i = 0; i < bench_screens::kWidth * bench_screens::kHeight; ++i) out[i] = 0;
        const Shown inMemory = showBottomRight(false);
        printTime("in-memory", inMemory);
        consolePrintf("reads %u of %u bytes\n", streamed.readerCalls, kSectorBytes);
        consolePrintf("buffer %u\n", static_cast<unsigned>(sizeof sectorBuffer));
        consolePrintf("record %u\n", static_cast<unsigned>(sizeof stream));
        consolePrintf("stack %u %u\n", streamed.stackBytes, inMemory.stackBytes);
        consolePrintf("memory %u\n", static_cast<unsigned>(sizeof sectorBuffer + sizeof stream + streamed.stackBytes));
        consolePrintf("image %u of %u\n", static_cast<unsigned>(__bss_end - __ram_start),
                      static_cast<unsigned>(__ram_end - __ram_start));
    }
    // In the vertical blank, so that the first frame that shows "done" shows
    // every line before it.
    while ((REG_DISPSTAT & 1) == 0) {
    }
    consolePrintf("done\n");
    for (;;) (void)REG_DISPSTAT;  // nothing more to do; a volatile read keeps the loop
}
