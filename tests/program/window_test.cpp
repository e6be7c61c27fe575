// The window when it cannot be shown: one line saying what failed and exit
// status 2, at once, instead of a program that runs on with no window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell.h"
#include "test_files.h"

namespace {

const char kSystemLeaks[] = QUORLEN_SOURCE_DIR "/tests/program/system_leaks.supp";

TEST(Window, ADisplayThatCannotBeOpenedIsOneLineAndStatus2) {
    test_files::TemporaryFolder runtime;  // for Wayland, whose library wants one
    struct Case {
        std::string environment;  // set for the run, after DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER are unset
        std::string line;         // what standard error starts with; SDL's reason follows in parentheses
    };
    for (const Case& c : std::vector<Case>{
             {"", std::string("quorlen: cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is "
                              "set); run it headless, for example: ") +
                      QUORLEN_BINARY + " --headless --script tests/scripts/hello.txt"},
             {"DISPLAY=:4242", "quorlen: cannot open a window: the display ':4242' cannot be opened ("},
             {"XDG_RUNTIME_DIR=" + shell::quote(runtime.path()) + " WAYLAND_DISPLAY=none",
              "quorlen: cannot open a window: the Wayland display 'none' cannot be opened ("},
             {"SDL_VIDEODRIVER=nosuch",
              "quorlen: cannot open a window: the driver 'nosuch' that SDL_VIDEODRIVER names cannot be opened ("}}) {
        // timeout: the window that ran on without a display would never end.
        shell::Result run = shell::run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + c.environment +
                                       " LSAN_OPTIONS=print_suppressions=0:suppressions=" + shell::quote(kSystemLeaks) +
                                       " timeout 20 " + shell::quote(QUORLEN_BINARY));
        EXPECT_EQ(run.status, 2) << c.environment;
        EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << c.environment << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.environment << ": " << run.err;
    }
}

}  // namespace
