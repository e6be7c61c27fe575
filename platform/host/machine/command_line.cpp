/*
 * Converts an option's value with a strict decimal parse, so that a front end gets either a number
 * in range or a message ready to print.
 */
#include "command_line.h"

#include <cstdlib>

#include "script.h"

namespace sim {

bool countOption(int argc, char** argv, int& i, long low, long high, long& value, std::string& error) {
    const std::string option = argv[i];
    const char* text = i + 1 < argc ? argv[++i] : nullptr;
    char* end = nullptr;
    const long parsed = text ? std::strtol(text, &end, 10) : 0;
    // The end test refuses trailing text such as 5x, and the first test an empty value.
    if (text && *text != 0 && *end == 0 && parsed >= low && parsed <= high) {
        value = parsed;
        return true;
    }
    error = option + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
            (text ? ", not '" + excerpt(text) + "'" : "");
    return false;
}

}  // namespace sim
