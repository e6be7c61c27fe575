// The companion program on the ARM7: once a frame, woken by the vertical
// blank and halted in between, it reads the pen and publishes it in the
// shared input block for the ARM9.
#include "io.h"
#include "touch.h"

extern "C" void arm7IrqHandler();

namespace {

constexpr uint32_t kIrqVBlank = 1u << 0;
constexpr uint16_t kDisplayStatusVBlankIrq = 1u << 3;
constexpr uint8_t kHaltUntilInterrupt = 0x80;
constexpr uint32_t kReadyToPartner = 1u << 8;  // seen as 1 in the ARM9's IPCSYNC bits 0-3

void enableVBlankInterrupt() {
    REG_IME = 0;
    BIOS_IRQ_VECTOR = reinterpret_cast<uint32_t>(&arm7IrqHandler);
    REG_IE = kIrqVBlank;
    REG_IF = ~0u;
    REG_DISPSTAT = static_cast<uint16_t>(REG_DISPSTAT | kDisplayStatusVBlankIrq);
    REG_IME = 1;
}

// A branch straight after the store: an emulator that runs compiled blocks
// (DeSmuME's JIT) halts only where a block ends, at a branch, and would
// otherwise read the pen before the vertical blank that the halt waits for.
void haltUntilInterrupt() {
    asm volatile(
        "strb %0, [%1]\n\t"
        "b 1f\n"
        "1:"
        :
        : "r"(kHaltUntilInterrupt), "r"(REG_HALTCNT.address)
        : "memory");
}

bool penDown(uint16_t buttons) { return (buttons & SHARED_BUTTON_PEN_UP) == 0; }

// The position goes in before the button bits, so that the ARM9 never sees
// the pen down at a stale position. A reading is kept only if the pen is
// still down once it is taken: one taken as the pen lifts is not a position.
void publishInput(const TouchCalibration& calibration) {
    volatile SharedInputBlock& block = sharedInputForWriting();
    uint16_t buttons = REG_EXTKEYIN;
    if (penDown(buttons)) {
        uint16_t adcX, adcY;
        readTouchAdc(adcX, adcY);
        buttons = REG_EXTKEYIN;
        if (penDown(buttons)) {
            TouchPixel pixel = touchToPixel(calibration, adcX, adcY);
            block.penX = pixel.x;
            block.penY = pixel.y;
        }
    }
    block.buttons = buttons;
}

}  // namespace

int main() {
    const TouchCalibration calibration = readTouchCalibration();
    publishInput(calibration);
    REG_IPCSYNC = kReadyToPartner;
    enableVBlankInterrupt();
    for (;;) {
        haltUntilInterrupt();
        publishInput(calibration);
    }
}
