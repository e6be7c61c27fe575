// The .nds cartridge header of a homebrew ROM: two CPU images, no file
// system, no secure area, no logo data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "elf_image.h"

constexpr size_t kHeaderBytes = 0x200;  // in the file; the header size field says 0x4000
constexpr size_t kHeaderCrcEnd = 0x15E;

// Load windows from the hardware documentation; the ARM9 keeps the top of
// main RAM free for the loader and the shared input block.
extern const MemoryLimits kArm9Limits;
extern const MemoryLimits kArm7Limits;

// CRC-16 with the reflected polynomial 0xA001, initial value 0xFFFF.
uint16_t crc16(const uint8_t* data, size_t size);

// The whole ROM file: header, ARM9 image at 0x200, ARM7 image at the next
// 0x200 boundary, then `banner` (none when empty) at the next. `title` is at
// most 12 printable ASCII characters.
std::vector<uint8_t> buildRom(const std::string& title, const LoadedImage& arm9, const LoadedImage& arm7,
                              const std::vector<uint8_t>& banner);

// Where the header says the banner is: 0 for none (or a file too short for a header).
uint32_t bannerOffset(const std::vector<uint8_t>& rom);

// Describes a ROM's header and banner in `report` and returns the faults
// found in them (empty when both are sound).
std::vector<std::string> inspectRom(const std::vector<uint8_t>& rom, std::string& report);
