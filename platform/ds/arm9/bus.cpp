// The DS back end of the hardware library's interrupt and DMA hooks.
#include "bus.h"

#include "cache.h"

extern "C" {
// Linker-script symbols: the BIOS's interrupt words at the top of DTCM.
extern void (*volatile __irq_vector)();
extern volatile uint32_t __irq_flags;
// ARM-state entry (irq_entry.s) that jumps to the installed handler.
void dsIrqEntry();
void (*volatile dsIrqTarget)();
}

void busInstallInterruptHandler(void (*handler)()) {
    // The BIOS stub jumps to the vector without a mode switch of its own, so
    // an ARM-state entry stands there; it reaches the handler with bx, which
    // also works if the handler was compiled as Thumb.
    dsIrqTarget = handler;
    __irq_vector = dsIrqEntry;
}

void busAcknowledgeInterrupts(uint32_t bits) { __irq_flags = __irq_flags | bits; }

void busPrepareDmaSource(const void* source, uint32_t size) { dsCleanDataCache(source, size); }
