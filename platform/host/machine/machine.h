// The simulated DS: the memory, registers and timing that the program uses,
// deterministic, driven one scanline per read of display status.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "shared_input.h"

namespace sim {

constexpr int kScreenWidth = 256;
constexpr int kScreenHeight = 192;
constexpr int kLinesPerFrame = 263;  // 192 drawn, then the vertical blank
constexpr int kBankHalfwords = 128 * 1024 / 2;

// Both screens, upper above lower, as 15-bit colours (bits 0-4 red).
using Picture = std::array<uint16_t, kScreenWidth * kScreenHeight * 2>;

// A register value or access that the simulation does not model. It stops the
// run: the machine never draws what it cannot draw right.
struct MachineFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Thrown by a frame-start hook to end the run from inside the program's frame wait.
struct RunEnded {};

struct Input {
    bool penDown = false;
    int16_t penX = 0;
    int16_t penY = 0;
    bool buttonA = false;
};

struct Machine {
    // Memory: video banks A-D and the 2 KB of palettes (main BG, main OBJ, sub BG, sub OBJ).
    std::array<std::array<uint16_t, kBankHalfwords>, 4> banks{};
    std::array<uint16_t, 1024> palette{};

    // Registers.
    uint32_t displayControl[2] = {};  // main, sub
    uint16_t bg0Control[2] = {};      // main, sub
    uint16_t bg3Control = 0;
    int16_t bg3Matrix[4] = {};        // PA, PB, PC, PD
    uint32_t bg3Reference[2] = {};    // X, Y
    uint16_t displayStatusIrq = 0;    // the writable bits of display status
    uint16_t powerControl = 0x820F;   // bit 15 set: the main engine drives the upper screen
    uint8_t bankControl[4] = {};
    uint32_t interruptMaster = 0, interruptEnable = 0, interruptFlags = 0;
    const volatile void* dmaSource = nullptr;
    volatile void* dmaDest = nullptr;
    void (*interruptHandler)() = nullptr;

    // Inputs, set at the start of each frame.
    uint16_t keyInput = 0x03FF;  // every button released
    SharedInputBlock sharedInput{};

    // Time.
    int line = 0;
    uint64_t frame = 0;
    uint64_t keyInputReadsThisFrame = 0;  // scanKeys calls of the frame in progress
    uint64_t keyInputReadsLastFrame = 0;
    Picture lastFrame{};  // composed when the vertical blank begins
    bool composeFrames = true;  // a run that never looks at lastFrame (a fuzzer) may turn it off

    // Called at the start of every frame, frame 0 included; may throw RunEnded.
    std::function<void(Machine&)> onFrameStart;
    // Called after every DMA copy with the destination and its size in bytes.
    std::function<void(volatile void* dest, uint32_t bytes)> onDma;

    void setInput(const Input& input);
    void advanceLine();
};

// The machine that the bus of this process talks to.
Machine& machine();

// Powers the machine on (memory and registers cleared, the program's statics
// restored to their image values) and enters the program's main, which runs
// until a frame-start hook throws RunEnded. Throws MachineFault.
void runProgram(std::function<void(Machine&)> onFrameStart);

// Composes both screens from video memory, palettes and registers alone.
void render(const Machine& m, Picture& out);

}  // namespace sim
