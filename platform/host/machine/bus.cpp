// The host's bus: each hardware access of the program lands here and takes
// the effect it has on a DS. An access the simulation does not model stops
// the run with a MachineFault naming it.
#include "bus.h"

#include <cstdio>
#include <cstring>

#include "machine.h"
#include "registers.h"

namespace sim {
namespace {

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

[[noreturn]] void unmodelled(const char* what, uint32_t address, uint32_t value) {
    throw MachineFault(std::string(what) + " " + hex(address) + " (value " + hex(value) + ") is not modelled");
}

// Video bank settings that the simulation models: bank mode 0 (LCD, not
// displayed), 1 (main background, A/B/D) and 4 (sub background, C only).
void checkBankSetting(int bank, uint8_t value) {
    // A bank with bit 7 clear is switched off, so its other bits are not judged.
    if ((value & 0x80) == 0) return;
    int mode = value & 7;
    int offset = (value >> 3) & 3;
    // Bank C (index 2) has no main background setting here, and A, B and D have no sub one: 0x84
    // passes for bank 2 and stops the run for bank 0. busVideoMemory counts on this, as its
    // default case takes a mode that is neither 0 nor 1 for the sub background.
    bool ok = (mode == 0 && offset == 0) || (mode == 1 && bank != 2) || (mode == 4 && bank == 2 && offset == 0);
    if (!ok) unmodelled("video bank setting for bank", REG_VRAMCNT_A.address + bank, value);
}

void runDma(Machine& m, uint32_t control) {
    // Bits 21 to 30 must be clear and the count in bits 0 to 20 must not be zero, which leaves
    // plain incrementing halfword copies: 0x80000100 moves 256 halfwords.
    if ((control & 0x7FE00000) != 0 || (control & 0x1FFFFF) == 0)
        unmodelled("DMA channel 3 control", REG_DMA3CNT.address, control);
    uint32_t halfwords = control & 0x1FFFFF;
    auto* dest = static_cast<volatile uint8_t*>(m.dmaDest);
    auto* begin = reinterpret_cast<volatile uint8_t*>(m.banks.data());
    auto* end = begin + sizeof m.banks;
    auto* paletteBegin = reinterpret_cast<volatile uint8_t*>(m.palette.data());
    auto* paletteEnd = paletteBegin + sizeof m.palette;
    // The banks lie back to back in one array, so a copy may run from one bank into the next.
    // Reaching `end` exactly is allowed, because it is one past the last byte written.
    bool inBanks = dest >= begin && dest + 2 * halfwords <= end;
    bool inPalette = dest >= paletteBegin && dest + 2 * halfwords <= paletteEnd;
    if (!inBanks && !inPalette) throw MachineFault("DMA channel 3 destination is outside video and palette memory");
    auto* from = static_cast<const volatile uint16_t*>(m.dmaSource);
    auto* to = static_cast<volatile uint16_t*>(m.dmaDest);
    for (uint32_t i = 0; i < halfwords; ++i) to[i] = from[i];
    if (m.onDma) m.onDma(m.dmaDest, 2 * halfwords);
}

}  // namespace

void Machine::setInput(const Input& input) {
    // Keys read inverted: a pressed button is a 0 bit, and A is bit 0.
    keyInput = input.buttonA ? 0x03FE : 0x03FF;
    if (input.penDown) {
        // Position before the pen bit, as the ARM7 publishes them.
        sharedInput.penX = input.penX;
        sharedInput.penY = input.penY;
        sharedInput.buttons = static_cast<uint16_t>(sharedInput.buttons & ~SHARED_BUTTON_PEN_UP);
    } else {
        sharedInput.buttons = static_cast<uint16_t>(sharedInput.buttons | SHARED_BUTTON_PEN_UP);
    }
}

void Machine::advanceLine() {
    line = (line + 1) % kLinesPerFrame;
    if (line == kScreenHeight && composeFrames) render(*this, lastFrame);
    if (line == 0) {
        ++frame;
        keyInputReadsLastFrame = keyInputReadsThisFrame;
        keyInputReadsThisFrame = 0;
        // Comes last because the hook may throw to end the run, and because it then sees the new
        // frame number and the settled key counts. Frame 0 does not start here: runProgram calls
        // the hook for it.
        if (onFrameStart) onFrameStart(*this);
    }
}

}  // namespace sim

using sim::machine;
using sim::unmodelled;

template <>
uint8_t busLoad<uint8_t>(uint32_t address) {
    unmodelled("8-bit read of", address, 0);
}

template <>
uint16_t busLoad<uint16_t>(uint32_t address) {
    sim::Machine& m = machine();
    switch (address) {
        case REG_DISPSTAT.address: {
            // Reading display status lets one scanline pass.
            uint16_t status = static_cast<uint16_t>(m.displayStatusIrq | (m.line >= sim::kScreenHeight ? 1 : 0));
            m.advanceLine();
            return status;
        }
        case REG_KEYINPUT.address:
            ++m.keyInputReadsThisFrame;
            return m.keyInput;
        case REG_POWCNT1.address: return m.powerControl;
    }
    unmodelled("16-bit read of", address, 0);
}

template <>
uint32_t busLoad<uint32_t>(uint32_t address) {
    sim::Machine& m = machine();
    switch (address) {
        case REG_DMA3CNT.address: return 0;  // a copy completes as soon as it starts
        case REG_IME.address: return m.interruptMaster;
        case REG_IE.address: return m.interruptEnable;
        case REG_IF.address: return m.interruptFlags;
    }
    unmodelled("32-bit read of", address, 0);
}

template <>
void busStore<uint8_t>(uint32_t address, uint8_t value) {
    sim::Machine& m = machine();
    if (address >= REG_VRAMCNT_A.address && address <= REG_VRAMCNT_D.address) {
        int bank = static_cast<int>(address - REG_VRAMCNT_A.address);
        sim::checkBankSetting(bank, value);
        m.bankControl[bank] = value;
        return;
    }
    unmodelled("8-bit write to", address, value);
}

template <>
void busStore<uint16_t>(uint32_t address, uint16_t value) {
    sim::Machine& m = machine();
    switch (address) {
        case REG_DISPSTAT.address:
            if (value & ~0x0008u) unmodelled("display status bits of", address, value);
            m.displayStatusIrq = value;
            return;
        case REG_BG0CNT.address: m.bg0Control[0] = value; return;
        case REG_BG3CNT.address: m.bg3Control = value; return;
        case REG_BG3PA.address:
        case REG_BG3PB.address:
        case REG_BG3PC.address:
        // The four registers are two bytes apart, so PD, six bytes after PA, lands in element 3.
        // The cast keeps the sign of the factor.
        case REG_BG3PD.address: m.bg3Matrix[(address - REG_BG3PA.address) / 2] = static_cast<int16_t>(value); return;
        case REG_POWCNT1.address:
            // Only bit 15, which picks the engine for the upper screen, may change: from 0x820F a
            // write of 0x020F passes and one of 0x8203 stops the run.
            if ((value & 0x7FFF) != (m.powerControl & 0x7FFF)) unmodelled("power control bits of", address, value);
            m.powerControl = value;
            return;
        case REG_BG0CNT_SUB.address: m.bg0Control[1] = value; return;
    }
    unmodelled("16-bit write to", address, value);
}

template <>
void busStore<uint32_t>(uint32_t address, uint32_t value) {
    sim::Machine& m = machine();
    switch (address) {
        // Display control is stored as it comes; the renderer judges it when it next composes a
        // frame, so an unsupported value faults there and not at the write.
        case REG_DISPCNT.address: m.displayControl[0] = value; return;
        case REG_DISPCNT_SUB.address: m.displayControl[1] = value; return;
        case REG_BG3X.address: m.bg3Reference[0] = value; return;
        case REG_BG3Y.address: m.bg3Reference[1] = value; return;
        // The whole copy happens inside this store, so both addresses must have been set through
        // busStoreAddress first.
        case REG_DMA3CNT.address: sim::runDma(m, value); return;
        case REG_IME.address: m.interruptMaster = value & 1; return;
        case REG_IE.address: m.interruptEnable = value; return;
        case REG_IF.address: m.interruptFlags &= ~value; return;  // writing 1 acknowledges
    }
    unmodelled("32-bit write to", address, value);
}

void busStoreAddress(uint32_t address, const volatile void* pointer) {
    sim::Machine& m = machine();
    if (address == REG_DMA3SAD.address) {
        m.dmaSource = pointer;
    } else if (address == REG_DMA3DAD.address) {
        m.dmaDest = const_cast<volatile void*>(pointer);
    } else {
        unmodelled("address register", address, 0);
    }
}

volatile uint16_t* busVideoMemory(uint32_t address) {
    sim::Machine& m = machine();
    if (address >= PALETTE_MEMORY && address < PALETTE_MEMORY + PALETTE_MEMORY_BYTES && address % 2 == 0)
        return &m.palette[(address - PALETTE_MEMORY) / 2];
    for (int bank = 0; bank < 4; ++bank) {
        uint8_t setting = m.bankControl[bank];
        if ((setting & 0x80) == 0) continue;
        uint32_t base;
        switch (setting & 7) {
            case 0: base = VRAM_LCD + VRAM_BANK_BYTES * bank; break;
            // Bits 3 and 4 pick the slot: 0x89 is slot 1, one bank size above the start of main
            // background memory.
            case 1: base = BG_MEMORY_MAIN + VRAM_BANK_BYTES * ((setting >> 3) & 3); break;
            default: base = BG_MEMORY_SUB; break;  // bank C, sub background
        }
        // The result points into the bank itself, so what the caller writes is what the renderer
        // reads. An odd address matches no bank, since the array is indexed by halfword.
        if (address >= base && address < base + VRAM_BANK_BYTES && address % 2 == 0)
            return &m.banks[bank][(address - base) / 2];
    }
    unmodelled("video memory address", address, 0);
}

const volatile SharedInputBlock* busSharedInput() { return &machine().sharedInput; }

void busInstallInterruptHandler(void (*handler)()) { machine().interruptHandler = handler; }

void busAcknowledgeInterrupts(uint32_t) {}
