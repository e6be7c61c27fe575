// The ARM9's caches and protection unit. Off unless the ROM is built with
// QUORLEN_DS_CACHES=1; the emulator has no cache model, so a cached build is
// proven to boot there (its protection-unit checks pass) but its coherence
// has not been seen on a real DS.
#pragma once
#include <cstdint>

extern "C" {
// Describes the protection-unit regions and turns the caches on. Called by
// the start-up before static data is touched.
void dsEnableCaches();
}

// Writes the cached lines of a range back to memory so that a DMA reads what
// the CPU wrote. Does nothing when the caches are off.
void dsCleanDataCache(const void* start, uint32_t size);
