// The host tools' file rule on real files: bounded reads, outputs that are
// complete or not there, names compared as files, and signals that leave no
// temporary behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "file_io.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// Googletest builds a new fixture for each test, so each test works in a TemporaryFolder of its
// own. The tests name files through at() and then hold names() against the complete list they
// expect, which makes a temporary left behind show up as one name too many. Those expected lists
// are written in alphabetical order.
class Files : public testing::Test {
protected:
    test_files::TemporaryFolder folder;
    std::string at(const std::string& name) const { return folder.file(name); }
    std::vector<std::string> names() const { return test_files::namesIn(folder.path()); }
};

// The limit is inclusive: the four bytes of "four" are read with a limit of 4 and refused with a
// limit of 3. Expected errors are searched for as substrings, so the rows can leave out the
// temporary folder's path.
TEST_F(Files, ReadsWholeUpToTheLimitAndNoFurther) {
    test_files::writeText(at("four"), "abcd");
    fs::create_directory(at("folder"));
    struct Case {
        std::string path;
        size_t limit;
        const char* error;  // nullptr: read
    };
    // /dev/zero has no end, so only the limit can stop that read. /dev/null is a successful read
    // of no bytes, not an error.
    for (const Case& c : std::vector<Case>{{at("four"), 4, nullptr},
                                           {at("four"), 3, "four: larger than 3 bytes, the most that is read"},
                                           {at("folder"), 100, "folder: is a folder, not a file"},
                                           {at("missing"), 100, "missing: cannot be read: No such file"},
                                           {"/dev/zero", 1 << 20, "/dev/zero: larger than 1 MiB"},
                                           {"/dev/null", 100, nullptr},
                                           {"", 100, "'': an empty file name"}}) {
        // Starts filled so that both outcomes are visible: a successful read has to replace these
        // three bytes, not append to them, and a refused one has to leave them alone.
        std::vector<uint8_t> bytes{1, 2, 3};
        std::string error;
        bool read = fileio::readWhole(c.path, c.limit, bytes, error);
        if (!c.error) {
            EXPECT_TRUE(read) << c.path << ": " << error;
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), test_files::readText(c.path)) << c.path;
        } else {
            EXPECT_FALSE(read) << c.path;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3})) << "left as it was: " << c.path;
        }
    }
}

TEST_F(Files, ReadsAPipeAndRefusesOneThatGoesOnPastTheLimit) {
    // The writer learns that the reader stopped by a failed write.
    struct sigaction ignore {}, previous{};
    // The default action of SIGPIPE would end the whole test process, since the writer is a thread
    // of it. Ignored, the signal gives way to a write that returns -1.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    // One length on each side of the 200000 limit below. Both are more than a Linux pipe holds by
    // default (64 KiB), so the writing has to run in a thread beside the reading.
    for (size_t length : {size_t{100000}, size_t{300000}}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::thread writer([&] {
            std::string text(length, 'x');
            for (size_t at = 0; at < text.size();) {
                // A write to a pipe may take only part of what it is given, so the loop goes on
                // from the bytes already accepted.
                ssize_t n = write(ends[1], text.data() + at, text.size() - at);
                if (n <= 0) break;  // the reader stopped at its limit
                at += static_cast<size_t>(n);
            }
            // The reader sees the end of the data only once the write end is closed; without this
            // the 100000-byte read would wait forever.
            close(ends[1]);
        });
        std::vector<uint8_t> bytes;
        std::string error;
        // /dev/fd/N gives an open descriptor a path, which lets a function that takes file names
        // read from a pipe.
        bool read = fileio::readWhole("/dev/fd/" + std::to_string(ends[0]), 200000, bytes, error);
        // Has to come before the join. In the 300000-byte case the writer may be blocked on a full
        // pipe, and its write fails only when no read end is open any more; joining first could
        // hang.
        close(ends[0]);
        writer.join();
        if (length <= 200000) {
            EXPECT_TRUE(read) << error;
            EXPECT_EQ(bytes.size(), length);
        } else {
            EXPECT_FALSE(read);
            EXPECT_NE(error.find("larger than 200000 bytes"), std::string::npos) << error;
        }
    }
    sigaction(SIGPIPE, &previous, nullptr);
}

// An input read a few bytes at a time: whole pieces until the end, with no
// limit; a folder refused on opening; a read error named with its reason.
TEST_F(Files, AnInputIsReadInPiecesToItsEnd) {
    test_files::writeText(at("seven"), "abcdefg");
    fileio::Input input;
    std::string error;
    ASSERT_TRUE(fileio::openInput(at("seven"), input, error)) << error;
    std::string read;
    uint8_t piece[3];
    // readSome gives the number of bytes read, 0 at the end and -1 on an error. The assertion in
    // the loop stops on -1 before a negative count reaches append.
    for (long got; (got = fileio::readSome(input, piece, sizeof piece, error)) != 0;) {
        ASSERT_GT(got, 0) << error;
        // Seven bytes in pieces of three: read holds 0, 3 and then 6 bytes before each append, so
        // the pieces are 3, 3 and 1 bytes long.
        EXPECT_EQ(got, read.size() < 6 ? 3 : 1);
        read.append(piece, piece + got);
    }
    EXPECT_EQ(read, "abcdefg");

    fs::create_directory(at("folder"));
    for (const auto& [path, words] : std::vector<std::pair<std::string, std::string>>{
             {at("folder"), "folder: is a folder, not a file"},
             {at("missing"), "missing: cannot be read: No such file"},
             {"", "'': an empty file name"}}) {
        fileio::Input refused;
        EXPECT_FALSE(fileio::openInput(path, refused, error)) << path;
        EXPECT_NE(error.find(words), std::string::npos) << error;
    }
    // Reading a process's own memory from offset 0 fails with EIO.
    fileio::Input memory;
    // Opening succeeds here; the failure comes with the first read, which is why the two steps are
    // checked apart.
    ASSERT_TRUE(fileio::openInput("/proc/self/mem", memory, error)) << error;
    EXPECT_EQ(fileio::readSome(memory, piece, sizeof piece, error), -1);
    EXPECT_EQ(error, "/proc/self/mem: cannot be read: Input/output error");
}

TEST_F(Files, NamesOfOneFileAreTheSameWhateverTheirSpelling) {
    test_files::writeText(at("a"), "a");
    test_files::writeText(at("b"), "b");
    fs::create_directory(at("sub"));
    fs::create_hard_link(at("a"), at("hard"));
    fs::create_symlink(at("a"), at("soft"));
    // The target is not created in this test, so the link leads to a name with no file behind it.
    // It still has to count as the same file as that name.
    fs::create_symlink(at("new"), at("dangling"));
    struct Case {
        std::string first, second;
        bool same;
    };
    for (const Case& c : std::vector<Case>{{at("a"), at("sub/../a"), true},
                                           {at("a"), at("./a"), true},
                                           {at("a"), at("hard"), true},
                                           {at("a"), at("soft"), true},
                                           {at("a"), at("b"), false},
                                           {at("new"), at("sub/../new"), true},  // neither there yet
                                           {at("new"), at("dangling"), true},
                                           {at("new"), at("sub/new"), false},
                                           {at("new"), at("new2"), false}}) {
        fileio::FileIdentity first, second;
        std::string error;
        ASSERT_TRUE(fileio::identify(c.first, first, error)) << error;
        ASSERT_TRUE(fileio::identify(c.second, second, error)) << error;
        EXPECT_EQ(first == second, c.same) << c.first << " and " << c.second;
    }
    fileio::FileIdentity none;
    std::string error;
    // A file that does not exist yet can be identified as long as its folder exists. Here the
    // folder is missing too, so identify fails.
    EXPECT_FALSE(fileio::identify(at("nodir/x"), none, error));
    EXPECT_NE(error.find("nodir/x: no folder"), std::string::npos) << error;
}

TEST_F(Files, AnOutputThatNamesAnInputOrAnotherOutputIsRefused) {
    test_files::writeText(at("in"), "in");
    struct Case {
        std::vector<std::string> inputs, outputs;
        std::string error;  // empty: accepted
    };
    // An empty output name is passed over, as the first row shows. In a clash the error starts
    // with the later output as it was spelled, followed by the earlier name it collides with. A
    // missing folder is no clash, so the last row is accepted.
    for (const Case& c : std::vector<Case>{
             {{at("in")}, {at("out"), ""}, ""},
             {{at("in")}, {at("./in")}, at("./in") + ": is the same file as the input " + at("in")},
             {{at("in")}, {at("out"), at("sub/../out")}, ""},  // sub is missing: left to the write
             {{at("in")}, {at("out"), at("./out")}, at("./out") + ": is the same file as the output " + at("out")},
             {{at("in")}, {at("nodir/out")}, ""}}) {
        std::string error;
        EXPECT_EQ(fileio::checkDistinct(c.inputs, c.outputs, error), c.error.empty()) << c.outputs[0];
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST_F(Files, AnOutputReplacesTheOldFileWholeAndKeepsItsMode) {
    std::string error;
    ASSERT_TRUE(fileio::writeWhole(at("new"), "fresh", 5, error)) << error;
    // The umask can be read only by setting it, so it is set to 0 and put back at once. With a
    // mask of 022, for example, the new file is expected to have mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(at("new")).permissions(), static_cast<fs::perms>(0666 & ~mask));

    test_files::writeText(at("old"), "old contents");
    // Under the common umask of 022 a new file would get 0644, so 0640 afterwards shows that the
    // old file's mode was carried over.
    chmod(at("old").c_str(), 0640);
    fs::create_symlink(at("old"), at("link"));
    ASSERT_TRUE(fileio::writeWhole(at("link"), "new", 3, error)) << error;
    EXPECT_EQ(test_files::readText(at("old")), "new");
    EXPECT_TRUE(fs::is_symlink(at("link"))) << "the file it points at is replaced, not the link";
    EXPECT_EQ(fs::status(at("old")).permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(names(), (std::vector<std::string>{"link", "new", "old"}));
}

TEST_F(Files, AFailedWriteLeavesWhatWasThereAndNamesTheFile) {
    test_files::writeText(at("kept"), "kept");
    fs::create_directory(at("folder"));
    // Through a link of the test's own, so that a fault that renamed over the
    // device would replace the link, not the machine's /dev/full.
    fs::create_symlink("/dev/full", at("full"));
    struct Case {
        std::string path, error;
    };
    for (const Case& c : std::vector<Case>{{at("folder"), at("folder") + ": is a folder, not a file"},
                                           {at("nodir/x.bin"), at("nodir/x.bin") + ": cannot be written: No such"},
                                           {at("full"), at("full") + ": cannot be written: No space left"},
                                           {"", "'': an empty file name"}}) {
        std::string error;
        EXPECT_FALSE(fileio::writeWhole(c.path, "data", 4, error)) << c.path;
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix: the message has to open with the file's name.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    // An output abandoned before it is committed.
    {
        // The inner block destroys this output uncommitted before the checks below run, so they
        // see what its destruction leaves in the folder.
        fileio::Output output;
        std::string error;
        ASSERT_TRUE(fileio::openOutput(at("kept"), output, error)) << error;
        ASSERT_TRUE(fileio::writeOutput(output, "half", 4, error)) << error;
    }
    EXPECT_EQ(test_files::readText(at("kept")), "kept");
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "full", "kept"}));
    EXPECT_TRUE(fs::is_symlink(at("full")));
}

TEST_F(Files, OutputsArePutInPlaceAllOrNone) {
    // The second output's rename fails (a folder took its name after it was
    // opened): the first output gets its old file back, or goes if it was new.
    for (bool firstExisted : {true, false}) {
        if (firstExisted) test_files::writeText(at("first"), "old first");
        fileio::Output first, second;
        std::string error;
        ASSERT_TRUE(fileio::openOutput(at("first"), first, error)) << error;
        ASSERT_TRUE(fileio::openOutput(at("second"), second, error)) << error;
        ASSERT_TRUE(fileio::writeOutput(first, "new first", 9, error));
        ASSERT_TRUE(fileio::writeOutput(second, "new second", 10, error));
        // Made only after both outputs are open and written, so that the failure falls inside
        // commitOutputs. A file cannot be renamed over a folder.
        fs::create_directories(at("second/taken"));
        EXPECT_FALSE(fileio::commitOutputs({&first, &second}, error));
        EXPECT_EQ(error.rfind(at("second") + ": cannot be written", 0), 0u) << error;
        if (firstExisted) {
            EXPECT_EQ(test_files::readText(at("first")), "old first");
            // Both Output objects are still alive here, so the temporaries and any saved copy of
            // the old file must have been removed by commitOutputs itself, not by a destructor.
            EXPECT_EQ(names(), (std::vector<std::string>{"first", "second"}));
        } else {
            EXPECT_EQ(names(), (std::vector<std::string>{"second"}));
        }
        // Empties the folder for the next pass, where "first" must not exist. Removing a file that
        // is not there is no error.
        fs::remove_all(at("second"));
        fs::remove(at("first"));
    }
}

TEST_F(Files, APipeIsWrittenInPlace) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string error;
    // Seven bytes fit in the pipe's buffer, so this write can finish before anything reads,
    // without a second thread.
    EXPECT_TRUE(fileio::writeWhole("/dev/fd/" + std::to_string(ends[1]), "through", 7, error)) << error;
    close(ends[1]);
    char text[16] = {};
    EXPECT_EQ(read(ends[0], text, sizeof text), 7);
    EXPECT_STREQ(text, "through");
    close(ends[0]);
}

TEST_F(Files, ASignalRemovesTheTemporariesAndEndsTheProcessAsItWould) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        test_files::writeText(at("kept"), "kept");
        // The child reports through this pipe once its outputs are open. Without that wait the
        // signal could arrive before there are temporaries to remove.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child leaves only through _exit or the signal. Returning would run the rest of the
        // test and the fixture's cleanup a second time, in the folder the parent is still using.
        if (child == 0) {
            fileio::Output kept, fresh;
            std::string error;
            bool opened = fileio::openOutput(at("kept"), kept, error) && fileio::openOutput(at("fresh"), fresh, error) &&
                          fileio::writeOutput(kept, "half", 4, error);
            if (write(ready[1], opened ? "y" : "n", 1) != 1) _exit(1);
            // Should the signal be handled without ending the process, pause returns and the child
            // exits normally, which the WIFSIGNALED check below reports.
            pause();
            _exit(0);
        }
        // With the parent's copy of the write end closed, a child that dies early makes the read
        // below return 0 instead of blocking.
        close(ready[1]);
        char answer = 0;
        ASSERT_EQ(read(ready[0], &answer, 1), 1);
        close(ready[0]);
        ASSERT_EQ(answer, 'y');
        EXPECT_EQ(names().size(), 3u) << "two temporaries beside kept";
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child has to die of the signal itself, not exit with a code, so that whoever waits
        // for it can tell that it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
        EXPECT_EQ(names(), std::vector<std::string>{"kept"}) << strsignal(signal);
        EXPECT_EQ(test_files::readText(at("kept")), "kept");
    }
}

TEST(Printable, EscapesWhatWouldBreakTheLine) {
    EXPECT_EQ(fileio::printable("plain/name.png"), "plain/name.png");
    // Control bytes, DEL included, become \x and two capital hex digits. A backslash is doubled,
    // so a name that really contains the characters \x0A cannot be mistaken for an escaped
    // newline.
    EXPECT_EQ(fileio::printable("a\nb\x1b[31m\\c\x7f"), "a\\x0Ab\\x1B[31m\\\\c\\x7F");
    // A UTF-8 name prints as itself; a word of any bytes escapes them.
    EXPECT_EQ(fileio::printable("caf\xC3\xA9.png"), "caf\xC3\xA9.png");
    // With the flag set each byte of the two-byte é is escaped on its own, as is the lone 0x9B,
    // which is not valid UTF-8.
    EXPECT_EQ(fileio::printable("caf\xC3\xA9\x9B\n", /*escapeNonAscii=*/true), "caf\\xC3\\xA9\\x9B\\x0A");
}

}  // namespace
