// The ARM7's registers that the companion program uses beyond those the two
// processors share (registers.h), and its view of main RAM.
#pragma once
#include <cstdint>

#include "registers.h"

inline constexpr Register<uint16_t> REG_EXTKEYIN{0x04000136};  // bit 6 is 0 while the pen touches
inline constexpr Register<uint32_t> REG_IPCSYNC{0x04000180};
inline constexpr Register<uint16_t> REG_SPICNT{0x040001C0};
inline constexpr Register<uint16_t> REG_SPIDATA{0x040001C2};
inline constexpr Register<uint8_t> REG_HALTCNT{0x04000301};
inline constexpr Register<uint32_t> BIOS_IRQ_VECTOR{0x0380FFFC};

constexpr uint32_t kFirmwareUserSettings = 0x027FFC80;  // copied there by the boot

// The ARM7 is the block's only writer.
inline volatile SharedInputBlock& sharedInputForWriting() {
    return *reinterpret_cast<volatile SharedInputBlock*>(SHARED_INPUT_ADDRESS);
}
