// The shared input block: a small record in main RAM that the ARM7 companion
// program keeps current, read by the ARM9 program in place.
#pragma once
#include <cstddef>
#include <cstdint>

struct SharedInputBlock {
    uint16_t reserved0[4];
    int16_t penX;            // +0x08 pixels, 0-255, valid while the pen touches
    int16_t penY;            // +0x0A pixels, 0-191, valid while the pen touches
    uint16_t reserved1[6];
    uint16_t buttons;        // +0x18 bit 6 is 0 while the pen touches
    uint16_t reserved2;
};

constexpr uint32_t SHARED_INPUT_ADDRESS = 0x027FF000;
constexpr uint16_t SHARED_BUTTON_PEN_UP = 1u << 6;

static_assert(offsetof(SharedInputBlock, penX) == 0x08, "pen x at +0x08");
static_assert(offsetof(SharedInputBlock, penY) == 0x0A, "pen y at +0x0A");
static_assert(offsetof(SharedInputBlock, buttons) == 0x18, "buttons at +0x18");
