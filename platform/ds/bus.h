// The DS's bus: plain volatile loads and stores at the hardware's addresses.
#pragma once
#include <cstdint>

struct SharedInputBlock;

template <typename T>
inline T busLoad(uint32_t address) { return *reinterpret_cast<volatile T*>(address); }

template <typename T>
inline void busStore(uint32_t address, T value) { *reinterpret_cast<volatile T*>(address) = value; }

inline void busStoreAddress(uint32_t address, const volatile void* pointer) {
    *reinterpret_cast<volatile uint32_t*>(address) = reinterpret_cast<uint32_t>(pointer);
}

inline volatile uint16_t* busVideoMemory(uint32_t address) {
    return reinterpret_cast<volatile uint16_t*>(address);
}

inline const volatile SharedInputBlock* busSharedInput() {
    return reinterpret_cast<const volatile SharedInputBlock*>(0x027FF000);
}

// Installs the interrupt entry that the BIOS calls (platform/ds/irq.cpp).
void busInstallInterruptHandler(void (*handler)());
// Records acknowledged interrupts where the BIOS's wait functions look.
void busAcknowledgeInterrupts(uint32_t bits);
// Writes the source range back from the data cache when the caches are on.
void busPrepareDmaSource(const void* source, uint32_t size);
