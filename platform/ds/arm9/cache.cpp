// Protection-unit regions for a cached build. The highest-numbered region
// wins where regions overlap. Only main RAM itself is cacheable; its mirrors,
// where the ARM7 writes the shared input block, are not.
#include "cache.h"

#include "memory_map.h"

#ifndef QUORLEN_DS_CACHES
#define QUORLEN_DS_CACHES 0
#endif

namespace {

constexpr uint32_t kCacheLine = 32;

// Base | size field (size = 2 << field) | enable.
constexpr uint32_t region(uint32_t base, int log2Size) {
    return base | static_cast<uint32_t>(log2Size - 1) << 1 | 1;
}

enum Region : int {
    kIoVideo = 0,     // 0x04000000-0x07FFFFFF: I/O, palettes, VRAM, OAM
    kMainMirrors = 1, // 0x02000000-0x02FFFFFF: main RAM and its mirrors, the shared block among them
    kMainRam = 2,     // 0x02000000-0x023FFFFF: the program, cacheable
    kDtcm = 3,
    kBios = 4,        // the exception vectors and the BIOS's interrupt stub
    kItcm = 5,
};

constexpr uint32_t kAllAccess = 3;  // read and write, privileged and user

}  // namespace

extern "C" void dsEnableCaches() {
    const uint32_t regions[] = {
        region(0x04000000, 26), region(0x02000000, 24), region(0x02000000, 22),
        region(DTCM_BASE, 14),  region(0xFFFF0000, 15), region(0x00000000, 25),
    };
    asm volatile("mcr p15, 0, %0, c6, c0, 0" ::"r"(regions[kIoVideo]));
    asm volatile("mcr p15, 0, %0, c6, c1, 0" ::"r"(regions[kMainMirrors]));
    asm volatile("mcr p15, 0, %0, c6, c2, 0" ::"r"(regions[kMainRam]));
    asm volatile("mcr p15, 0, %0, c6, c3, 0" ::"r"(regions[kDtcm]));
    asm volatile("mcr p15, 0, %0, c6, c4, 0" ::"r"(regions[kBios]));
    asm volatile("mcr p15, 0, %0, c6, c5, 0" ::"r"(regions[kItcm]));
    asm volatile("mcr p15, 0, %0, c6, c6, 0" ::"r"(0u));
    asm volatile("mcr p15, 0, %0, c6, c7, 0" ::"r"(0u));

    uint32_t access = 0;
    for (int r = kIoVideo; r <= kItcm; ++r) access |= kAllAccess << (4 * r);
    asm volatile("mcr p15, 0, %0, c5, c0, 2" ::"r"(access));  // data
    asm volatile("mcr p15, 0, %0, c5, c0, 3" ::"r"(access));  // instructions

    const uint32_t cacheable = 1u << kMainRam;
    asm volatile("mcr p15, 0, %0, c2, c0, 0" ::"r"(cacheable));  // data cache
    asm volatile("mcr p15, 0, %0, c2, c0, 1" ::"r"(cacheable));  // instruction cache
    asm volatile("mcr p15, 0, %0, c3, c0, 0" ::"r"(cacheable));  // write buffer: write-back

    asm volatile("mcr p15, 0, %0, c7, c6, 0" ::"r"(0u));  // invalidate the data cache
    asm volatile("mcr p15, 0, %0, c7, c5, 0" ::"r"(0u));  // invalidate the instruction cache
    uint32_t control;
    asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(control));
    control |= CP15_PROTECTION | CP15_DCACHE | CP15_ICACHE;
    asm volatile("mcr p15, 0, %0, c1, c0, 0" ::"r"(control) : "memory");
}

void dsCleanDataCache(const void* start, uint32_t size) {
    if (!QUORLEN_DS_CACHES || size == 0) return;
    uint32_t address = reinterpret_cast<uint32_t>(start) & ~(kCacheLine - 1);
    uint32_t end = reinterpret_cast<uint32_t>(start) + size;
    for (; address < end; address += kCacheLine) asm volatile("mcr p15, 0, %0, c7, c10, 1" ::"r"(address) : "memory");
    asm volatile("mcr p15, 0, %0, c7, c10, 4" ::"r"(0u) : "memory");  // drain the write buffer
}
