/*
 * Runs a command through std::system with its outputs sent to temporary files, read back before
 * the folder goes out of scope.
 */
#include "shell.h"

#include <sys/wait.h>

#include <cstdlib>

#include "test_files.h"

namespace shell {

std::string quote(const std::string& text) {
    std::string quoted = "'";
    // A quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

Result run(const std::string& command) {
    test_files::TemporaryFolder folder;
    const std::string out = folder.file("stdout"), err = folder.file("stderr");
    // In a subshell, so that the command's own redirections and `cd` stay inside.
    const int status = std::system(("(" + command + ") >" + quote(out) + " 2>" + quote(err)).c_str());
    Result result;
    result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = test_files::readText(out);
    result.err = test_files::readText(err);
    return result;
}

}  // namespace shell
