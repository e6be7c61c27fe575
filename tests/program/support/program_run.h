// Running the program on the simulated DS from a test, and reading what it
// left in video memory.
#pragma once
#include <functional>
#include <string>

#include "machine.h"

namespace support {

// Button A pressed and released: the title phase ends and the keyboard shows.
extern const std::string kLeaveTitle;

// Runs the program with an input script (see script.h); `everyFrame` runs at
// each frame start after the script's input was applied.
void runScript(const std::string& script, const std::function<void(sim::Machine&)>& everyFrame = {});

// A "tap X Y" line at the centre of the first cell of the key that types `c`
// (or has the key code c) in either layer.
std::string tapKey(char c);
std::string tapShift();
std::string tapBackspace();
std::string tapEnter();

// The console map entry at (row, col), read from the sub engine's video memory.
uint16_t consoleEntry(int row, int col);
// The characters of a console row as drawn (glyph numbers), blanks as ' '.
std::string consoleRow(int row);

// The keyboard map entries that video memory shows (rows 0-15).
bool keyboardMapShowsLayer(int layer);

}  // namespace support
