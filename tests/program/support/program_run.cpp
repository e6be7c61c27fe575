/*
 * Turns key presses into script text, plays a script against the program frame by frame, and reads
 * the console and keyboard maps back from video memory so a test can check what was drawn.
 */
#include "program_run.h"

#include <stdexcept>

#include "keyboard.hit.h"
#include "keyboard.map.h"
#include "screen_layout.h"
#include "script.h"

namespace support {

const std::string kLeaveTitle = "press A\nwait 2\nrelease A\nwait 2\n";

void runScript(const std::string& script, const std::function<void(sim::Machine&)>& everyFrame) {
    std::vector<sim::Command> commands;
    std::string error;
    // A script that does not parse throws before the program starts, with the parser's message as
    // the exception text.
    if (!sim::parseScript(script, "test script", commands, error)) throw std::invalid_argument(error);
    sim::ScriptPlayer player(std::move(commands), 0);
    sim::runProgram([&](sim::Machine& m) {
        player(m);
        if (everyFrame) everyFrame(m);
    });
}

std::string tapKey(char c) {
    for (int cell = 0; cell < 1024; ++cell) {
        // Cells 0-511 search the plain layer and 512-1023 the shifted one, so a character in both
        // gets its plain key. Only the position is returned: for a shifted match the caller must
        // put tapShift() first.
        const unsigned char* table = cell < 512 ? keyboard_Hit : keyboard_Hit_Shift;
        if (table[cell % 512] == static_cast<unsigned char>(c)) {
            // Cells are 8 pixels square and 32 to a row, and +4 gives the centre: cell 546 is
            // column 2, row 1 of the shifted layer, so "tap 20 12".
            return "tap " + std::to_string(cell % 32 * 8 + 4) + " " + std::to_string(cell % 512 / 32 * 8 + 4) + "\n";
        }
    }
    throw std::invalid_argument(std::string("no key types ") + c);
}

std::string tapShift() { return tapKey(4); }
std::string tapBackspace() { return tapKey(8); }
std::string tapEnter() { return tapKey(10); }

uint16_t consoleEntry(int row, int col) {
    return videoMemory(kConsoleMap)[row * 32 + col];
}

std::string consoleRow(int row) {
    std::string text;
    for (int col = 0; col < 32; ++col) {
        // The low ten bits are the tile number; the flip and palette bits above them are dropped.
        int glyph = consoleEntry(row, col) & 0x3FF;
        text += glyph == 0 ? ' ' : static_cast<char>(glyph);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool keyboardMapShowsLayer(int layer) {
    for (uint32_t i = 0; i < kKeyboardMapEntries; ++i)
        if (videoMemory(kKeyboardMap)[i] != keyboard_Map[layer * kKeyboardMapEntries + i]) return false;
    return true;
}

}  // namespace support
