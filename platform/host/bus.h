// The host's bus: every hardware access is a call into the simulated machine
// (platform/host/machine), which gives it the effect the DS hardware would.
#pragma once
#include <cstdint>

struct SharedInputBlock;

template <typename T>
T busLoad(uint32_t address);
template <typename T>
void busStore(uint32_t address, T value);

template <> uint8_t busLoad<uint8_t>(uint32_t address);
template <> uint16_t busLoad<uint16_t>(uint32_t address);
template <> uint32_t busLoad<uint32_t>(uint32_t address);
template <> void busStore<uint8_t>(uint32_t address, uint8_t value);
template <> void busStore<uint16_t>(uint32_t address, uint16_t value);
template <> void busStore<uint32_t>(uint32_t address, uint32_t value);

void busStoreAddress(uint32_t address, const volatile void* pointer);
volatile uint16_t* busVideoMemory(uint32_t address);
const volatile SharedInputBlock* busSharedInput();

// Interrupts are not simulated: the dispatcher would run none of the
// program's code, so the host only records what was installed.
void busInstallInterruptHandler(void (*handler)());
void busAcknowledgeInterrupts(uint32_t bits);

// Nothing to do before a DMA reads memory: the host has no data cache to clean.
inline void busPrepareDmaSource(const void*, uint32_t) {}
