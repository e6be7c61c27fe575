// Two cascaded hardware timers as one 32-bit count at the bus clock (half
// the ARM9's clock), for the images that time themselves: timer 0 counts
// the bus clock, timer 1 its overflows. They wrap after 128 seconds.
#pragma once
#include <cstdint>

#include "registers.h"

namespace bus_timer {

inline constexpr Register<uint16_t> REG_TM0CNT_L{0x04000100};
inline constexpr Register<uint16_t> REG_TM0CNT_H{0x04000102};
inline constexpr Register<uint16_t> REG_TM1CNT_L{0x04000104};
inline constexpr Register<uint16_t> REG_TM1CNT_H{0x04000106};
constexpr uint16_t kStart = 1u << 7;
constexpr uint16_t kCountUp = 1u << 2;  // counts the lower timer's overflows
constexpr uint64_t kBusClockHz = 33513982;

// Starts the count from 0.
inline void start() {
    REG_TM0CNT_H = 0;
    REG_TM1CNT_H = 0;
    REG_TM0CNT_L = 0;  // reload values, taken when a timer starts
    REG_TM1CNT_L = 0;
    REG_TM1CNT_H = kStart | kCountUp;
    REG_TM0CNT_H = kStart;
}

// Stops the count and returns the bus clock ticks since start().
inline uint32_t stop() {
    REG_TM0CNT_H = 0;
    uint32_t ticks = static_cast<uint32_t>(REG_TM1CNT_L) << 16 | REG_TM0CNT_L;
    REG_TM1CNT_H = 0;
    return ticks;
}

inline uint32_t microseconds(uint32_t ticks) { return static_cast<uint32_t>(uint64_t{ticks} * 1000000 / kBusClockHz); }

}  // namespace bus_timer
