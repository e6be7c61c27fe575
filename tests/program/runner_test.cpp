// The headless runner given the inputs people really give it: a folder, an
// endless file, a pipe, a byte-order mark, a shot past --frames, a bad count,
// a word full of escape sequences, a full disk, a signal. Each case runs the
// real executable from the shell in a folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shell.h"
#include "test_files.h"

namespace {

constexpr char kScript[] = "script.txt";

// A run in a fresh folder holding the script; "$Q" in the command is the runner.
shell::Result runIn(const test_files::TemporaryFolder& folder, const std::string& script, const std::string& command) {
    test_files::writeText(folder.file(kScript), script);
    return shell::run("Q=" + shell::quote(QUORLEN_BINARY) + "; cd " + shell::quote(folder.path()) + " && { " +
                      command + "; }");
}

// One clear line: a single line of printable text, short whatever the input.
bool isOneShortLine(const std::string& text) {
    if (text.size() > 200 || text.empty() || text.back() != '\n') return false;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] < 0x20 || text[i] > 0x7E) return false;
    return true;
}

TEST(HeadlessRunner, AnswersEveryInputWithItsStatusAndOneLine) {
    const std::string longEscapes = [] {
        std::string word;
        while (word.size() < 100000) word += "\x1B[31m\x1B]0;title\x07";
        return word + "\n";
    }();
    const struct {
        const char* what;
        std::string script;
        std::string command;
        int status;
        std::string message;             // expected in standard error; none for status 0
        std::vector<std::string> after;  // the folder's entries afterwards, the script left out
        std::string keptShot = "";       // what x.png must still hold
    } cases[] = {
        {"a folder as the script", "shot x.png\n", "mkdir dir && \"$Q\" --headless --script dir", 2,
         "quorlen: dir: is a folder, not a file", {"dir"}},
        {"an endless script", "", "\"$Q\" --headless --script /dev/zero", 2,
         "quorlen: /dev/zero: larger than 1 MiB, the most that is read", {}},
        {"--script without a file", "", "\"$Q\" --headless --script", 2, "quorlen: --script needs a file\n", {}},
        {"--script twice", "shot x.png\n", "\"$Q\" --headless --script none.txt --script script.txt", 2,
         "quorlen: '--script' given twice\n", {}},
        {"a missing script", "", "\"$Q\" --headless --script none.txt", 2,
         "quorlen: none.txt: cannot be read: No such file or directory", {}},
        {"a script through a pipe", "shot x.png\n", "cat script.txt | \"$Q\" --headless --script /dev/stdin", 0, "",
         {"x.png"}},
        {"a script through process substitution", "shot x.png\n",
         "bash -c '\"$0\" --headless --script <(cat script.txt)' \"$Q\"", 0, "", {"x.png"}},
        {"a shot over the script", "shot x.png\nshot ./script.txt\n", "\"$Q\" --headless --script script.txt", 2,
         "quorlen: script.txt:2: ./script.txt: is the same file as the input script.txt", {}},
        {"a byte-order mark", "\xEF\xBB\xBFwait 1\nshot x.png\n", "\"$Q\" --headless --script script.txt", 0, "",
         {"x.png"}},
        // A shot after waits of N frames in all is taken at the Nth frame start.
        {"a shot past --frames", "wait 3\nshot x.png\n", "\"$Q\" --headless --script script.txt --frames 3", 2,
         "quorlen: script.txt:2: shot 'x.png' is never reached: --frames 3 ends the run before it", {}},
        {"a shot in the last frame", "wait 3\nshot x.png\n", "\"$Q\" --headless --script script.txt --frames 4", 0,
         "", {"x.png"}},
        {"a tap's shot past --frames", "tap 10 10\nshot x.png\n",
         "\"$Q\" --headless --script script.txt --frames 4", 2, "script.txt:2: shot 'x.png' is never reached", {}},
        // Without --frames this would run for days.
        {"--frames ends a long wait", "wait 100000000\n", "\"$Q\" --headless --script script.txt --frames 5", 0, "",
         {}},
        {"--frames not a number", "", "\"$Q\" --headless --script script.txt --frames 5x", 2,
         "quorlen: --frames needs a whole number from 1 to 1000000000, not '5x'", {}},
        {"--frames 0", "", "\"$Q\" --headless --script script.txt --frames 0", 2,
         "--frames needs a whole number from 1 to 1000000000, not '0'", {}},
        {"--frames too large", "", "\"$Q\" --headless --script script.txt --frames 1000000001", 2,
         "--frames needs a whole number from 1 to 1000000000, not '1000000001'", {}},
        {"--frames without a value", "", "\"$Q\" --headless --script script.txt --frames", 2,
         "quorlen: --frames needs a whole number from 1 to 1000000000\n", {}},
        {"--frames without --headless", "", "\"$Q\" --script script.txt --frames 5", 2,
         "quorlen: --script and --frames go with --headless\n", {}},
        {"--scale with --headless", "", "\"$Q\" --headless --script script.txt --scale 3", 2,
         "quorlen: --scale goes with the window, not --headless\n", {}},
        {"a long word of escape sequences", longEscapes, "\"$Q\" --headless --script script.txt", 2,
         "script.txt:1: unknown command '\\x1B[31m\\x1B]0;title\\x07\\x1B[31m\\x1B]0;...'", {}},
        {"a bad view quoted escaped", "shot x.png \x1B[2J\n", "\"$Q\" --headless --script script.txt", 2,
         "shot view must be both, top or bottom, not '\\x1B[2J'", {}},
        // The disk fills while a shot is written (a file size limit of 4 KB
        // gives the same failed write; the title's shot takes 12 KB): the
        // file that was there stays, and so does the shot before.
        {"a full disk", "shot y.png\nwait 5\nshot x.png\nshot z.png\n",
         "echo keep > x.png; ulimit -f 8; trap '' XFSZ; \"$Q\" --headless --script script.txt", 1,
         "quorlen: x.png: cannot be written: File too large", {"x.png", "y.png"}, "keep\n"},
        {"a shot into a missing folder", "shot x.png\nshot no/y.png\nshot z.png\n",
         "\"$Q\" --headless --script script.txt", 1, "quorlen: no/y.png: cannot be written:", {"x.png"}},
    };
    for (const auto& c : cases) {
        test_files::TemporaryFolder folder;
        const shell::Result run = runIn(folder, c.script, c.command);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        if (c.status == 0) {
            EXPECT_EQ(run.err, "") << c.what;
        } else {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
            EXPECT_TRUE(isOneShortLine(run.err)) << c.what << ": " << run.err.substr(0, 300);
        }
        std::vector<std::string> after = test_files::namesIn(folder.path());
        after.erase(std::find(after.begin(), after.end(), kScript));
        EXPECT_EQ(after, c.after) << c.what;
        if (!c.keptShot.empty()) {
            EXPECT_EQ(test_files::readText(folder.file("x.png")), c.keptShot) << c.what;
        }
    }
}

// SIGTERM while a shot is being written: the run ends as the signal ends it,
// and the temporary file beside the shot goes. The runner is stopped now and
// then until it is caught with a temporary in its folder, then signalled.
TEST(HeadlessRunner, ASignalWhileAShotIsWrittenLeavesNoTemporaryFile) {
    std::string script;
    for (int i = 0; i < 2000; ++i) script += "shot x.png\nwait 1\n";
    test_files::TemporaryFolder folder;
    const shell::Result run = runIn(folder, script, R"(
        "$Q" --headless --script script.txt & runner=$!
        caught=no
        for attempt in $(seq 500); do
            kill -STOP $runner
            if ls | grep -q '^x\.png\.'; then caught=yes; kill -TERM $runner; kill -CONT $runner; break; fi
            kill -CONT $runner
            sleep 0.002
        done
        wait $runner
        echo "$caught $?")");
    EXPECT_EQ(run.out, "yes 143\n") << run.err;
    // The shot itself is there unless the first one was caught, and complete.
    for (const std::string& name : test_files::namesIn(folder.path())) {
        EXPECT_TRUE(name == kScript || name == "x.png") << name << " was left";
        if (name == "x.png") {
            EXPECT_EQ(test_files::readPng(folder.file(name)).height, 384);
        }
    }
}

}  // namespace
