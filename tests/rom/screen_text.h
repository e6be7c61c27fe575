// Reads the text console back from a picture of the upper screen, by
// matching each 8x8 cell against the program's own font.
#pragma once
#include <string>
#include <vector>

#include "machine.h"

namespace rom {

// The 24 console rows of the upper screen, trailing blanks removed. A cell
// whose pixels match no glyph reads as '?'. Glyph pixels are the console's
// white; everything else counts as background.
std::vector<std::string> readConsoleText(const sim::Picture& picture);

}  // namespace rom
