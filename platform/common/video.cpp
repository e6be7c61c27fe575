// Video memory banks, DMA copies, the screen swap and BG3's transform.
#include "library.h"

namespace {
// The bank registers cannot be read back, so the library keeps what it wrote.
uint32_t bankSettings;
constexpr uint8_t kBankEnable = 0x80;
constexpr uint16_t kPowerMainOnTop = 1u << 15;
}  // namespace

uint32_t vramSetMainBanks(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    uint32_t previous = bankSettings;
    REG_VRAMCNT_A = static_cast<uint8_t>(kBankEnable | a);
    REG_VRAMCNT_B = static_cast<uint8_t>(kBankEnable | b);
    REG_VRAMCNT_C = static_cast<uint8_t>(kBankEnable | c);
    REG_VRAMCNT_D = static_cast<uint8_t>(kBankEnable | d);
    bankSettings = (kBankEnable | a) | (kBankEnable | b) << 8 | (kBankEnable | c) << 16 |
                   static_cast<uint32_t>(kBankEnable | d) << 24;
    return previous;
}

void dmaCopy(const void* source, volatile void* dest, uint32_t size) {
    busPrepareDmaSource(source, size);
    REG_DMA3SAD = source;
    REG_DMA3DAD = dest;
    REG_DMA3CNT = DMA_ENABLE | (size >> 1);
    while (REG_DMA3CNT & DMA_ENABLE) {
    }
}

void lcdSwap() { REG_POWCNT1 = static_cast<uint16_t>(REG_POWCNT1 ^ kPowerMainOnTop); }

void bg3SetIdentity() {
    constexpr uint16_t kOne = 0x0100;  // 1.0 in 8.8 fixed point
    REG_BG3PA = kOne;
    REG_BG3PB = 0;
    REG_BG3PC = 0;
    REG_BG3PD = kOne;
    REG_BG3X = 0;
    REG_BG3Y = 0;
}
