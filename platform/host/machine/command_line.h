// What the host front ends that run the program (the window, the headless
// runner, the ROM runner) read the same way from their command lines.
#pragma once
#include <string>

namespace sim {

// Reads the value of the option at argv[i], a whole number from `low` to
// `high`, and steps past it. On a fault returns false with `error` naming
// the option, the range and a short excerpt of the value given, if any.
bool countOption(int argc, char** argv,
                 int& i,               // the option's index; left at its value's
                 long low, long high,  // the range accepted, both ends included
                 long& value,          // set on success
                 std::string& error);

}  // namespace sim
