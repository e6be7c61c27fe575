/*
 * Plays short input scripts into the simulated DS and copies out what it then holds. Both public
 * functions go through run, which leaves its result in the shared sim::machine(), so each reads
 * that machine only after its own run.
 */
#include "keyboard_screens.h"

#include <stdexcept>
#include <string>

#include "keyboard.hit.h"
#include "screen_layout.h"
#include "script.h"

namespace art {
namespace {

constexpr uint16_t kConsolePalette = 0xF000;

void run(const std::string& script) {
    std::vector<sim::Command> commands;
    std::string error;
    if (!sim::parseScript(script, "art script", commands, error)) throw std::invalid_argument(error);
    sim::runProgram(sim::ScriptPlayer(std::move(commands), 0));
}

// A tap at the middle of the first cell that holds Shift.
std::string tapShift() {
    // For a first match in cell 70, column 6 and row 2 give "tap 52 20"; the 4 is half an 8-pixel
    // cell.
    for (int cell = 0; cell < 512; ++cell)
        if (keyboard_Hit[cell] == 4)
            return "tap " + std::to_string(cell % kCells * 8 + 4) + " " + std::to_string(cell / kCells * 8 + 4) + "\n";
    throw std::logic_error("the hit table has no Shift key");
}

std::vector<uint16_t> topRows(const sim::Picture& picture, int screen) {
    const uint16_t* first = picture.data() + screen * sim::kScreenWidth * sim::kScreenHeight;
    return std::vector<uint16_t>(first, first + sim::kScreenWidth * kKeyboardHeight);
}

}  // namespace

KeyboardScreen keyboardScreen(bool shifted) {
    run(std::string("press A\nwait 2\nrelease A\nwait 4\n") + (shifted ? tapShift() + "wait 2\n" : ""));
    const sim::Machine& m = sim::machine();
    KeyboardScreen screen;
    screen.pixels = topRows(m.lastFrame, 1);
    for (size_t i = 0; i < screen.map.size(); ++i) screen.map[i] = videoMemory(kKeyboardMap)[i];
    for (size_t i = 0; i < screen.palette.size(); ++i) screen.palette[i] = m.palette[i];
    return screen;
}

std::vector<uint16_t> fontSheet() {
    run("wait 2\n");
    sim::Machine& m = sim::machine();
    volatile uint16_t* map = videoMemory(kConsoleMap);
    for (int i = 0; i < kCells * 24; ++i) map[i] = kConsolePalette | ' ';
    // Glyph 33 lands in entry 65, row 2 and column 1, since every second map row stays blank.
    for (int glyph = 0; glyph < 256; ++glyph)
        map[glyph / kCells * 2 * kCells + glyph % kCells] = static_cast<uint16_t>(kConsolePalette | glyph);
    sim::Picture picture;
    // Drawn afresh, because the machine's last frame predates these map writes.
    sim::render(m, picture);
    return topRows(picture, 0);
}

}  // namespace art
