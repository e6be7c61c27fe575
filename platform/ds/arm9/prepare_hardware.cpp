// What the ARM9 start-up does to the hardware before main: a loader on a
// real DS leaves its own pictures, palettes and display settings behind, and
// the program relies on zeros for everything it never writes.
#include "registers.h"

namespace {

constexpr uint8_t kBankEnabledForCpu = 0x80;

// The 2D engines' registers after display control: layer control, scroll,
// transforms, windows, blending. Master brightness and capture live apart.
constexpr uint32_t kEngineRegistersStart = 0x08;
constexpr uint32_t kEngineRegistersEnd = 0x58;
constexpr uint32_t kMasterBrightness = 0x6C;
constexpr uint32_t kMainEngine = 0x04000000;
constexpr uint32_t kSubEngine = 0x04001000;
constexpr uint32_t kDisplayCapture = 0x04000064;

// Both screens and both 2D engines on, the main engine on the upper screen:
// the program swaps the screens once and relies on this starting point.
constexpr uint16_t kPowerAtBoot = 0x820F;

constexpr Register<uint32_t> REG_IPCSYNC{0x04000180};
constexpr uint32_t kCompanionReady = 1;  // the ARM7's output bits, as the ARM9 sees them

void clearWords(uint32_t start, uint32_t bytes) {
    for (uint32_t a = start; a < start + bytes; a += 4) busStore<uint32_t>(a, 0);
}

void clearEngineRegisters(uint32_t engine) {
    for (uint32_t a = engine + kEngineRegistersStart; a < engine + kEngineRegistersEnd; a += 2)
        busStore<uint16_t>(a, 0);
    busStore<uint16_t>(engine + kMasterBrightness, 0);
}

}  // namespace

extern "C" void dsPrepareHardware() {
    REG_DISPCNT = 0;
    REG_DISPCNT_SUB = 0;
    REG_POWCNT1 = kPowerAtBoot;
    clearEngineRegisters(kMainEngine);
    clearEngineRegisters(kSubEngine);
    busStore<uint32_t>(kDisplayCapture, 0);

    const Register<uint8_t> banks[] = {REG_VRAMCNT_A, REG_VRAMCNT_B, REG_VRAMCNT_C, REG_VRAMCNT_D};
    for (const auto& bank : banks) bank = kBankEnabledForCpu;
    clearWords(VRAM_LCD, 4 * VRAM_BANK_BYTES);
    for (const auto& bank : banks) bank = 0;
    clearWords(PALETTE_MEMORY, PALETTE_MEMORY_BYTES);

    // The shared input block reads as "pen down at 0,0" until the companion
    // program has filled it once.
    while ((REG_IPCSYNC & 0xF) != kCompanionReady) {
    }
}
