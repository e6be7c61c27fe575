// Interrupt set-up and the dispatcher. Where the entry is installed, and
// where acknowledged bits are recorded for the BIOS, is the back end's.
#include "library.h"

namespace {
constexpr int kSources = 32;
constexpr uint16_t kDisplayStatusVBlankIrq = 1u << 3;
IrqHandler handlers[kSources];
}  // namespace

void irqInitHandler(IrqHandler handler) {
    REG_IME = 0;
    REG_IE = 0;
    REG_IF = ~0u;  // writing 1 acknowledges
    busInstallInterruptHandler(handler);
    REG_IME = 1;
}

void irqSet(uint32_t mask, IrqHandler handler) {
    for (int i = 0; i < kSources; ++i)
        if ((mask & (1u << i)) && handler != nullptr) handlers[i] = handler;
    if (mask & IRQ_VBLANK) REG_DISPSTAT = static_cast<uint16_t>(REG_DISPSTAT | kDisplayStatusVBlankIrq);
    REG_IE = REG_IE | mask;
}

void irqDefaultHandler() {
    uint32_t pending = REG_IE & REG_IF;
    for (int i = 0; i < kSources; ++i)
        if ((pending & (1u << i)) && handlers[i] != nullptr) handlers[i]();
    REG_IF = pending;
    busAcknowledgeInterrupts(pending);
}
