// The ROM runner's command line: what it refuses before it loads the
// emulator, each with status 2 and the line that says why. Run as a user
// runs it, from the shell, in a folder of its own.
#include <gtest/gtest.h>

#include <string>

#include "shell.h"
#include "test_files.h"

namespace {

// The x.nds written for each case is plain text. main returns 2 just from checks that come before
// rom::bootRom and 1 when the boot fails, so status 2 shows that the refusal came first.
TEST(RomRunner, RefusesABadCommandLineBeforeItRuns) {
    const struct {
        const char* what;
        const char* arguments;
        // The case of --frames without a value ends its message in a newline, which proves that
        // the line stops there, with no ", not '...'" after it.
        const char* message;             // a part of the first line of standard error
        // Rows that leave this out get a script whose one shot, a.png, names neither input, so the
        // refusal must come from the arguments.
        const char* script = "shot a.png\n";  // script.txt
    } cases[] = {
        {"--frames not a number", "--frames 12abc --text x.nds",
         "--frames needs a whole number from 1 to 1000000, not '12abc'"},
        {"--frames 0", "--frames 0 --text x.nds", "--frames needs a whole number from 1 to 1000000, not '0'"},
        {"--frames too large", "--frames 1000001 --text x.nds", "not '1000001'"},
        {"--frames without a value", "--text x.nds --frames", "--frames needs a whole number from 1 to 1000000\n"},
        {"--settle not a number", "--script script.txt --settle 2x x.nds",
         "--settle needs a whole number from 1 to 600, not '2x'"},
        {"--settle too large", "--script script.txt --settle 601 x.nds", "not '601'"},
        {"--text without --frames", "--text x.nds", "--text needs --frames N"},
        {"--frames with a script", "--script script.txt --frames 3 x.nds", "--frames goes with --text"},
        {"--settle with --text", "--frames 3 --settle 2 --text x.nds", "--settle goes with --script"},
        {"--until with a script", "--script script.txt --until done x.nds", "--until goes with --text"},
        {"no ROM", "--frames 3 --text", "no ROM given"},
        {"a folder as the script", "--script . x.nds", "quorlen-rom: .: is a folder, not a file"},
        {"a shot over the ROM", "--script script.txt x.nds",
         "quorlen-rom: script.txt:2: ./x.nds: is the same file as the input x.nds", "shot a.png\nshot ./x.nds\n"},
        {"a shot over the script", "--script script.txt x.nds",
         "script.txt:1: script.txt: is the same file as the input script.txt", "shot script.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_files::TemporaryFolder folder;
        test_files::writeText(folder.file("script.txt"), c.script);
        test_files::writeText(folder.file("x.nds"), "not looked at");
        // The arguments stay unquoted so that the shell splits them into words. After the cd,
        // script.txt and x.nds resolve in the temporary folder, and so would a relative runner
        // path.
        const shell::Result run =
            shell::run("cd " + shell::quote(folder.path()) + " && " + shell::quote(QUORLEN_ROM_RUNNER) + " " +
                       c.arguments);
        EXPECT_EQ(run.status, 2) << run.err;
        // Keeps the first line with its newline. Without a newline, npos + 1 wraps to 0, the line
        // is empty and the check fails.
        EXPECT_NE(run.err.substr(0, run.err.find('\n') + 1).find(c.message), std::string::npos) << run.err;
        // A shot written despite the refusal, such as a.png, would appear here as a third name.
        EXPECT_EQ(test_files::namesIn(folder.path()), (std::vector<std::string>{"script.txt", "x.nds"}));
    }
}

}  // namespace
