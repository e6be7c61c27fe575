// Running a program as a user runs it from the shell.
#pragma once
#include <string>

namespace shell {

// `text` as one word for /bin/sh, whatever it holds.
std::string quote(const std::string& text);

struct Result {
    int status = -1;  // the exit status; -1 when the command was killed by a signal
    std::string out;  // what it wrote to standard output
    std::string err;  // and to standard error
};

// Runs `command` with /bin/sh and captures both outputs (in files of a
// temporary folder of its own, so the current folder stays as it was).
Result run(const std::string& command);

}  // namespace shell
