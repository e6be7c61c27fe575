// The loadable bytes of a 32-bit little-endian ARM ELF executable, as a
// loader would place them in memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Where an image may lie: its loaded bytes within [loadStart, loadEnd), and
// everything it occupies at run time (.bss included) below memoryEnd; a
// segment that runs elsewhere than it is loaded may instead run within
// [copyStart, copyEnd), where the start-up copies it (the ARM9's ITCM).
struct MemoryLimits {
    const char* name;  // "ARM9", "ARM7": for messages
    uint32_t loadStart;
    uint32_t loadEnd;
    uint32_t memoryEnd;
    uint32_t copyStart;
    uint32_t copyEnd;
};

struct LoadedImage {
    uint32_t loadAddress = 0;    // of the first byte
    uint32_t entry = 0;
    std::vector<uint8_t> bytes;  // zero-filled between segments, padded to a multiple of 4
};

// Lays out the PT_LOAD segments of `file`, an ELF file's bytes, at their
// physical addresses. Returns false with a message naming `path` (the file's
// name as printed) and the fault when the file is not such an executable,
// has no loadable bytes, has overlapping segments, lies outside `limits` or
// has its entry outside its loaded bytes.
bool layOutElfImage(const std::vector<uint8_t>& file, const std::string& path, const MemoryLimits& limits,
                    LoadedImage& image, std::string& error);
