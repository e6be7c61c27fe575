// Composes the two screens the way the DS display engines do, for what the
// program uses: mode 0 with BG0 as a 32x32 text background of 16-colour
// tiles, mode 5 with BG3 as a 256x256 direct-colour bitmap through its affine
// transform, and the backdrop. It reads only video memory, palettes and
// registers; any other setting stops the run.
#include <cstdio>

#include "machine.h"

namespace sim {
namespace {

constexpr int kPixels = kScreenWidth * kScreenHeight;
constexpr uint16_t kWhite = 0x7FFF;

[[noreturn]] void unmodelled(const char* what, uint32_t value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s 0x%08X is not modelled", what, value);
    throw MachineFault(text);
}

// Background memory of one engine as the banks map it: main 512 KB from
// 0x06000000 in 128 KB slots, sub 128 KB from 0x06200000.
struct BackgroundMemory {
    const uint16_t* slots[4] = {};
    uint16_t at(uint32_t offset) const {  // offset in bytes
        const uint16_t* slot = slots[(offset >> 17) & 3];
        return slot ? slot[(offset & 0x1FFFF) >> 1] : 0;
    }
};

BackgroundMemory backgroundMemory(const Machine& m, int engine) {
    BackgroundMemory memory;
    for (int bank = 0; bank < 4; ++bank) {
        uint8_t setting = m.bankControl[bank];
        if ((setting & 0x80) == 0) continue;
        int mode = setting & 7;
        if (engine == 0 && mode == 1) memory.slots[(setting >> 3) & 3] = m.banks[bank].data();
        if (engine == 1 && mode == 4) memory.slots[0] = m.banks[bank].data();
    }
    return memory;
}

void drawText(const Machine& m, int engine, uint32_t control, uint16_t* screen) {
    uint16_t bg = m.bg0Control[engine];
    if (bg & 0xE0C0) unmodelled(engine == 0 ? "main BG0 control" : "sub BG0 control", bg);
    uint32_t charBase = ((bg >> 2) & 15) * 0x4000u;
    uint32_t mapBase = ((bg >> 8) & 31) * 0x800u;
    if (engine == 0) {
        charBase += ((control >> 24) & 7) * 0x10000u;
        mapBase += ((control >> 27) & 7) * 0x10000u;
    }
    BackgroundMemory memory = backgroundMemory(m, engine);
    const uint16_t* palette = &m.palette[engine == 0 ? 0 : 0x200];
    // Cell by cell: one map entry and one tile row (two halfwords) per 8 pixels.
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int cell = 0; cell < 32; ++cell) {
            uint16_t entry = memory.at(mapBase + 2 * ((y / 8) * 32 + cell));
            int py = (entry & 0x800) ? 7 - y % 8 : y % 8;
            uint32_t rowAddress = charBase + (entry & 0x3FFu) * 32 + py * 4;
            uint32_t pixels = memory.at(rowAddress) | static_cast<uint32_t>(memory.at(rowAddress + 2)) << 16;
            if (pixels == 0) continue;  // a transparent row, as most of the console's are
            const uint16_t* colours = palette + (entry >> 12) * 16;
            uint16_t* out = screen + y * kScreenWidth + cell * 8;
            int first = (entry & 0x400) ? 7 : 0, step = (entry & 0x400) ? -1 : 1;
            for (int x = 0; x < 8; ++x, pixels >>= 4) {
                uint32_t colour = pixels & 15;
                if (colour != 0) out[first + step * x] = colours[colour] & kWhite;
            }
        }
    }
}

int32_t signExtend28(uint32_t value) { return static_cast<int32_t>(value << 4) >> 4; }

void drawBitmap(const Machine& m, uint16_t* screen) {
    uint16_t bg = m.bg3Control;
    // Bit 7 with bit 2: direct colours; size 1: 256x256. Mosaic and the other
    // character-base bits are not modelled.
    if ((bg & 0xC0BC) != 0x4084) unmodelled("main BG3 control", bg);
    bool wrap = bg & 0x2000;
    uint32_t base = ((bg >> 8) & 31) * 0x4000u;
    BackgroundMemory memory = backgroundMemory(m, 0);
    int32_t refX = signExtend28(m.bg3Reference[0]);
    int32_t refY = signExtend28(m.bg3Reference[1]);
    const int16_t* p = m.bg3Matrix;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            int32_t tx = (refX + p[0] * x + p[1] * y) >> 8;
            int32_t ty = (refY + p[2] * x + p[3] * y) >> 8;
            if (wrap) {
                tx &= 255;
                ty &= 255;
            } else if (tx < 0 || tx > 255 || ty < 0 || ty > 255) {
                continue;
            }
            uint16_t pixel = memory.at(base + 2 * (ty * 256 + tx));
            if (pixel & 0x8000) screen[y * kScreenWidth + x] = pixel & kWhite;  // bit 15 clear: transparent
        }
    }
}

void drawEngine(const Machine& m, int engine, uint16_t* screen) {
    uint32_t control = m.displayControl[engine];
    const char* name = engine == 0 ? "main display control" : "sub display control";
    uint32_t displayMode = (control >> 16) & 3;
    uint32_t allowed = engine == 0 ? 0x3F030F07u : 0x00030F07u;
    if ((control & ~allowed) != 0 || displayMode > 1) unmodelled(name, control);
    if (displayMode == 0) {  // display off: the screen shows white
        for (int i = 0; i < kPixels; ++i) screen[i] = kWhite;
        return;
    }
    uint16_t backdrop = m.palette[engine == 0 ? 0 : 0x200] & kWhite;
    for (int i = 0; i < kPixels; ++i) screen[i] = backdrop;
    uint32_t mode = control & 7;
    uint32_t layers = (control >> 8) & 15;
    if (mode == 0 && (layers & ~1u) == 0) {
        if (layers) drawText(m, engine, control, screen);
    } else if (mode == 5 && engine == 0 && (layers & ~8u) == 0) {
        if (layers) drawBitmap(m, screen);
    } else {
        unmodelled(name, control);
    }
}

}  // namespace

void render(const Machine& m, Picture& out) {
    bool mainOnTop = m.powerControl & 0x8000;
    drawEngine(m, 0, out.data() + (mainOnTop ? 0 : kPixels));
    drawEngine(m, 1, out.data() + (mainOnTop ? kPixels : 0));
}

}  // namespace sim
