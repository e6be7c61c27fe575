// The DS hardware as the program sees it: named registers of their real
// widths, pointers into video and palette memory, and the shared input block.
//
// Every access goes through the back end's bus (bus.h, one per machine): on
// the DS a plain volatile load or store at the fixed address, on the host a
// call into the simulated machine, where a read of display status lets time
// pass and a write of DMA control runs the copy.
#pragma once
#include <cstdint>

#include "bus.h"
#include "shared_input.h"

// A memory-mapped register of width T at a fixed address.
template <typename T>
struct Register {
    uint32_t address;
    void operator=(T value) const { busStore<T>(address, value); }
    operator T() const { return busLoad<T>(address); }
};

// A DMA address register: 32 bits on the DS. It takes a pointer so that the
// host's simulated channel can be given the host's addresses.
struct AddressRegister {
    uint32_t address;
    void operator=(const volatile void* pointer) const { busStoreAddress(address, pointer); }
};

// Main engine (upper screen at power-on).
inline constexpr Register<uint32_t> REG_DISPCNT{0x04000000};
inline constexpr Register<uint16_t> REG_DISPSTAT{0x04000004};  // bit 0: vertical blank
inline constexpr Register<uint16_t> REG_BG0CNT{0x04000008};
inline constexpr Register<uint16_t> REG_BG3CNT{0x0400000E};
inline constexpr Register<uint16_t> REG_BG3PA{0x04000030};
inline constexpr Register<uint16_t> REG_BG3PB{0x04000032};
inline constexpr Register<uint16_t> REG_BG3PC{0x04000034};
inline constexpr Register<uint16_t> REG_BG3PD{0x04000036};
inline constexpr Register<uint32_t> REG_BG3X{0x04000038};
inline constexpr Register<uint32_t> REG_BG3Y{0x0400003C};

// DMA channel 3.
inline constexpr AddressRegister REG_DMA3SAD{0x040000D4};
inline constexpr AddressRegister REG_DMA3DAD{0x040000D8};
inline constexpr Register<uint32_t> REG_DMA3CNT{0x040000DC};  // bit 31 reads 1 until done
constexpr uint32_t DMA_ENABLE = 1u << 31;

inline constexpr Register<uint16_t> REG_KEYINPUT{0x04000130};  // bit 0 is 0 while A is held

// Interrupt control.
inline constexpr Register<uint32_t> REG_IME{0x04000208};
inline constexpr Register<uint32_t> REG_IE{0x04000210};
inline constexpr Register<uint32_t> REG_IF{0x04000214};

// Video memory bank control, one byte per bank.
inline constexpr Register<uint8_t> REG_VRAMCNT_A{0x04000240};
inline constexpr Register<uint8_t> REG_VRAMCNT_B{0x04000241};
inline constexpr Register<uint8_t> REG_VRAMCNT_C{0x04000242};
inline constexpr Register<uint8_t> REG_VRAMCNT_D{0x04000243};

inline constexpr Register<uint16_t> REG_POWCNT1{0x04000304};  // bit 15: main engine on the upper screen

// Sub engine.
inline constexpr Register<uint32_t> REG_DISPCNT_SUB{0x04001000};
inline constexpr Register<uint16_t> REG_BG0CNT_SUB{0x04001008};

// Video and palette memory at their DS addresses.
constexpr uint32_t PALETTE_MEMORY = 0x05000000;        // BG and OBJ palettes of both engines
constexpr uint32_t PALETTE_MEMORY_BYTES = 2048;
constexpr uint32_t BG_MEMORY_MAIN = 0x06000000;        // the main engine's background, 128 KB slots
constexpr uint32_t BG_MEMORY_SUB = 0x06200000;         // the sub engine's background
constexpr uint32_t VRAM_LCD = 0x06800000;              // banks A-D back to back, mapped for the CPU
constexpr uint32_t VRAM_BANK_BYTES = 128 * 1024;

// Video memory and palette memory at a DS address.
inline volatile uint16_t* videoMemory(uint32_t address) { return busVideoMemory(address); }

// The shared input block at 0x027FF000, read afresh at every access.
inline const volatile SharedInputBlock& sharedInput() { return *busSharedInput(); }
