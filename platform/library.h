// The hardware library: interrupts, video memory banks, the text console,
// key scanning, DMA copies, the screen swap and BG3's transform. The console
// and key-scanning logic (platform/common) is the same on every machine; it
// reaches the hardware only through registers.h.
#pragma once
#include <cstdint>

#include "registers.h"

using IrqHandler = void (*)();

// Interrupt mask bits for irqSet.
constexpr uint32_t IRQ_VBLANK = 1u << 0;

// Turns the master switch off, disables and acknowledges every source,
// installs `handler` as the interrupt entry and turns the master switch on.
void irqInitHandler(IrqHandler handler);
// Enables the sources in `mask` (the vertical blank also in display status).
// A null handler is not stored: the source keeps the default treatment.
void irqSet(uint32_t mask, IrqHandler handler);
// The dispatcher: calls the stored handler of each pending source and
// acknowledges every pending source, handled or not.
void irqDefaultHandler();

// Bank settings for vramSetMainBanks (bank mode | offset << 3).
enum VramBankSetting : uint8_t {
    VRAM_A_LCD = 0,
    VRAM_A_MAIN_BG = 1,          // 0x06000000
    VRAM_B_LCD = 0,
    VRAM_B_MAIN_BG = 1 | 1 << 3, // 0x06020000
    VRAM_C_LCD = 0,
    VRAM_C_SUB_BG = 4,           // 0x06200000
    VRAM_D_LCD = 0,
};
// Maps banks A-D and returns their previous settings, A in the low byte.
uint32_t vramSetMainBanks(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

// The text console. The cursor may be read and changed between calls.
extern uint8_t col;
extern uint8_t row;
extern volatile uint16_t* fontMap;
extern uint16_t fontPal;
extern int fontOffset;
extern int fontStart;
extern const uint8_t default_font_bin[8192];

// Copies the built-in font to `charBase` (every non-zero pixel becomes
// colour 15 of palette 15) and sets the console up on `map`, which is not
// cleared. Only 16-colour tiles (bitDepth 16) are supported.
void consoleInitDefault(volatile uint16_t* map, volatile uint16_t* charBase, int bitDepth);
// Prints one byte: 9 tabs, 10-13 start a new row, anything else is drawn at
// (row, col). The wrap after column 31 and the scroll after row 23 happen only
// when the next byte is printed.
void consolePrintChar(char c);
// Prints a string through consolePrintChar; understands %d %u %x %s %c %%.
void consolePrintf(const char* format, ...);

// Key state: button bits 0-9 from the key input register, then the pen.
constexpr uint32_t KEY_A = 1u << 0;
constexpr uint32_t KEY_TOUCH = 1u << 12;
void scanKeys();
uint32_t keysDown();
uint32_t keysHeld();

// DMA channel 3 copies `size` bytes (even) as halfwords, upward, and waits
// until the channel reports done.
void dmaCopy(const void* source, volatile void* dest, uint32_t size);

// Toggles which engine drives which screen.
void lcdSwap();

// Sets BG3's affine transform to 1:1 (the identity matrix, 8.8 fixed point)
// from the origin, so that its bitmap shows pixel for pixel.
void bg3SetIdentity();
