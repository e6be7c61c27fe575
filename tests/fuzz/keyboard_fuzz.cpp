// The real program on the simulated DS under arbitrary per-frame input: any
// pen position (not only 0-255 by 0-191), pen-down bit and button A, from the
// title phase on. After every frame the console cursor must be in range, and
// once the keyboard is set up a pass may change nothing but console map
// entries and, by DMA, the keyboard map. AddressSanitizer watches `text` and
// the tables.
//
// The snapshot is taken once, when the set-up ends: the maps may change, and
// nothing else may differ from it afterwards.
//
// Input: one record of five bytes per frame: flags (bit 0 pen down, bit 1
// button A), pen x and pen y as little-endian 16-bit values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keyboard.map.h"
#include "library.h"
#include "machine.h"
#include "screen_layout.h"

namespace {

constexpr size_t kRecordBytes = 5;
// Halfwords into the banks: A is main background memory, C sub background memory.
constexpr uint32_t kConsoleMapHalfword = (kConsoleMap - BG_MEMORY_SUB) / 2;
constexpr uint32_t kConsoleEntries = 24 * 32;  // the rows that the console shows
constexpr uint32_t kKeyboardMapHalfword = (kKeyboardMap - BG_MEMORY_MAIN) / 2;
constexpr uint32_t kKeyboardTilesHalfword = (kKeyboardTiles - BG_MEMORY_MAIN) / 2;
constexpr uint64_t kCompareEvery = 64;  // frames

[[noreturn]] void fail(const char* what, uint64_t frame) {
    std::fprintf(stderr, "keyboard fuzz: %s (frame %llu, col %u, row %u)\n", what,
                 static_cast<unsigned long long>(frame), col, row);
    std::abort();
}

// What a pass may not change: all of video and palette memory outside the two
// maps, and the display registers.
struct Snapshot {
    std::vector<uint16_t> banks;
    std::vector<uint16_t> palette;
    uint32_t displayControl[2];
    uint16_t bg0Control[2];
    uint16_t bg3Control;
    uint8_t bankControl[4];
    uint16_t powerControl;
};

void take(const sim::Machine& m, Snapshot& s) {
    s.banks.assign(&m.banks[0][0], &m.banks[0][0] + 4 * sim::kBankHalfwords);
    s.palette.assign(m.palette.begin(), m.palette.end());
    std::memcpy(s.displayControl, m.displayControl, sizeof s.displayControl);
    std::memcpy(s.bg0Control, m.bg0Control, sizeof s.bg0Control);
    s.bg3Control = m.bg3Control;
    std::memcpy(s.bankControl, m.bankControl, sizeof s.bankControl);
    s.powerControl = m.powerControl;
}

bool sameRange(const Snapshot& s, const sim::Machine& m, int bank, uint32_t from, uint32_t to) {
    return std::memcmp(&s.banks[bank * sim::kBankHalfwords + from], &m.banks[bank][from], 2 * (to - from)) == 0;
}

bool onlyMapsChanged(const Snapshot& s, const sim::Machine& m) {
    constexpr uint32_t end = sim::kBankHalfwords;
    return sameRange(s, m, 0, 0, kKeyboardMapHalfword) &&
           sameRange(s, m, 0, kKeyboardMapHalfword + kKeyboardMapEntries, end) && sameRange(s, m, 1, 0, end) &&
           sameRange(s, m, 2, 0, kConsoleMapHalfword) &&
           sameRange(s, m, 2, kConsoleMapHalfword + kConsoleEntries, end) && sameRange(s, m, 3, 0, end) &&
           std::memcmp(s.palette.data(), m.palette.data(), 2 * s.palette.size()) == 0 &&
           std::memcmp(s.displayControl, m.displayControl, sizeof s.displayControl) == 0 &&
           std::memcmp(s.bg0Control, m.bg0Control, sizeof s.bg0Control) == 0 && s.bg3Control == m.bg3Control &&
           std::memcmp(s.bankControl, m.bankControl, sizeof s.bankControl) == 0 &&
           s.powerControl == m.powerControl;
}

bool showsOneLayer(const sim::Machine& m) {
    const uint16_t* shown = &m.banks[0][kKeyboardMapHalfword];
    return std::memcmp(shown, keyboard_Map, 2 * kKeyboardMapEntries) == 0 ||
           std::memcmp(shown, keyboard_Map + kKeyboardMapEntries, 2 * kKeyboardMapEntries) == 0;
}

void checkCursor(uint64_t frame) {
    if (col > 32) fail("col beyond 32", frame);
    if (row > 24) fail("row beyond 24", frame);
    // Row 24 is only reached by a line feed on row 23, which leaves column 0;
    // the next character scrolls first. A drawn glyph leaves row 23 or above.
    if (row == 24 && col != 0) fail("a glyph on row 24", frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t frames = size / kRecordBytes;
    size_t next = 0;
    bool keyboardShown = false;
    Snapshot before;
    sim::runProgram([&](sim::Machine& m) {
        if (m.frame == 0) {
            m.composeFrames = false;  // nothing here looks at the screens
            m.onDma = [&](volatile void* dest, uint32_t bytes) {
                if (dest == &m.banks[0][kKeyboardTilesHalfword]) {
                    // The tiles come last in the set-up; from here on only passes run.
                    keyboardShown = true;
                    take(m, before);
                } else if (keyboardShown &&
                           (dest != &m.banks[0][kKeyboardMapHalfword] || bytes != 2 * kKeyboardMapEntries)) {
                    fail("a pass copied by DMA to somewhere other than the keyboard map", m.frame);
                }
            };
        }
        checkCursor(m.frame);
        if (keyboardShown) {
            if (!showsOneLayer(m)) fail("the keyboard map shows neither layer", m.frame);
            // The whole of video memory is compared now and then and at the end,
            // not every frame: a stray write stays visible until then.
            if ((m.frame % kCompareEvery == 0 || next == frames) && !onlyMapsChanged(before, m))
                fail("a pass wrote outside the console and keyboard maps", m.frame);
        }
        if (next == frames) throw sim::RunEnded{};
        const uint8_t* record = data + next++ * kRecordBytes;
        m.keyInput = (record[0] & 2) ? 0x03FE : 0x03FF;
        // The ARM7 may publish any value: the position is written whatever the pen bit.
        m.sharedInput.penX = static_cast<int16_t>(record[1] | record[2] << 8);
        m.sharedInput.penY = static_cast<int16_t>(record[3] | record[4] << 8);
        if (record[0] & 1)
            m.sharedInput.buttons = static_cast<uint16_t>(m.sharedInput.buttons & ~SHARED_BUTTON_PEN_UP);
        else
            m.sharedInput.buttons = static_cast<uint16_t>(m.sharedInput.buttons | SHARED_BUTTON_PEN_UP);
    });
    return 0;
}
