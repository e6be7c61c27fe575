// quorlen-jpeg as a developer runs it: the PNG and raw outputs, the output
// area, the view's options and the facts, and the one-line refusals that
// leave no file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "corpus.h"
#include "shell.h"
#include "test_files.h"

namespace {

// The shell command that runs quorlen-jpeg with these arguments, each one word.
std::string toolCommand(const std::vector<std::string>& arguments) {
    std::string command = shell::quote(QUORLEN_JPEG);
    for (const std::string& argument : arguments) command += " " + shell::quote(argument);
    return command;
}

shell::Result runTool(const std::vector<std::string>& arguments) { return shell::run(toolCommand(arguments)); }

std::vector<uint16_t> readRaw(const std::string& path) {
    const std::vector<uint8_t> bytes = test_files::read(path);
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return words;
}

const uint8_t kSof0[] = {0xFF, 0xC0};

class Tool : public testing::Test {
protected:
    test_files::TemporaryFolder folder;
    std::string in(const std::string& name) const { return folder.file(name); }
    // A 70x46 4:2:0 picture: 80x48 in whole MCUs.
    std::string rose() { return corpus::make({"rose", "rose:", "", "", "-baseline -quality 80 -sample 2x2,1x1,1x1"}, folder.path()); }
};

// --help answers wherever it stands, before anything is read or written,
// and starts with the usage line that a wrong call gets on standard error.
TEST_F(Tool, HelpPrintsTheUsageAndTouchesNoFile) {
    const std::vector<std::vector<std::string>> calls = {
        {"--help"}, {"-h"}, {in("missing.jpg"), in("out.png"), "--help"}, {"--help", "--frobnicate"}};
    const std::string usage = runTool({"only-one.jpg"}).err;
    ASSERT_EQ(usage.rfind("usage: ", 0), 0u) << usage;
    const std::string usageLine = usage.substr(0, usage.find(" (see --help)"));
    for (const auto& arguments : calls) {
        shell::Result run = runTool(arguments);
        EXPECT_EQ(run.status, 0) << arguments[0];
        EXPECT_EQ(run.err, "") << arguments[0];
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), usageLine) << arguments[0];
    }
    EXPECT_TRUE(test_files::namesIn(folder.path()).empty());
}

TEST_F(Tool, WritesThePictureInWholeMcusAsPngAndRawWords) {
    std::string jpeg = rose();
    shell::Result run = runTool({jpeg, in("out.png"), "--raw", in("out.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const test_files::RgbImage png = test_files::readPng(in("out.png"));
    EXPECT_EQ(png.width, 80);
    EXPECT_EQ(png.height, 48);
    std::vector<uint16_t> raw = readRaw(in("out.bin"));
    ASSERT_EQ(raw.size(), 80u * 48u);
    // Every pixel of every MCU is written, and the PNG shows the raw words.
    for (size_t i = 0; i < raw.size(); ++i) {
        ASSERT_TRUE(raw[i] & 0x8000) << "pixel " << i;
        for (int channel = 0; channel < 3; ++channel) {
            int c = (raw[i] >> (5 * channel)) & 31;
            ASSERT_EQ(png.rgb[3 * i + channel], (c << 3) | (c >> 2)) << "pixel " << i;
        }
    }
}

TEST_F(Tool, SizeSetsTheOutputAreaAndOnlyWholeMcusAreWritten) {
    std::string jpeg = rose();
    ASSERT_EQ(runTool({jpeg, in("out.png"), "--size", "40x40", "--raw", in("out.bin")}).status, 0);
    std::vector<uint16_t> raw = readRaw(in("out.bin"));
    ASSERT_EQ(raw.size(), 40u * 40u);
    // 16x16 MCUs: two columns and two rows fit; the rest stays cleared.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ((raw[y * 40 + x] & 0x8000) != 0, x < 32 && y < 32) << x << ", " << y;
}

struct Refusal {
    const char* name;
    const char* cjpeg;
    const char* reason;  // words that the line must hold
};

class ToolRefuses : public Tool, public testing::WithParamInterface<Refusal> {};

TEST_P(ToolRefuses, WithOneLineAndNoOutputFile) {
    std::string jpeg = corpus::make({GetParam().name, "rose:", "", "", GetParam().cjpeg}, folder.path());
    shell::Result run = runTool({jpeg, in("out.png"), "--raw", in("out.bin")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(test_files::namesIn(folder.path()), std::vector<std::string>{std::string(GetParam().name) + ".jpg"});
}

INSTANTIATE_TEST_SUITE_P(Unsupported, ToolRefuses,
                         testing::Values(Refusal{"progressive", "-quality 75 -progressive", "progressive JPEG"},
                                         Refusal{"arithmetic", "-baseline -quality 75 -arithmetic", "arithmetic-coded"},
                                         Refusal{"sixteen_bit_tables", "-quality 5", "16-bit quantisation tables"}),
                         [](const testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

TEST_F(Tool, RefusesATruncatedFileAndLeavesAnEarlierOutputAlone) {
    std::vector<uint8_t> bytes = test_files::read(rose());
    bytes.resize(bytes.size() / 2);
    test_files::write(in("half.jpg"), bytes);
    test_files::writeText(in("out.png"), "earlier");
    shell::Result run = runTool({in("half.jpg"), in("out.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("truncated"), std::string::npos) << run.err;
    EXPECT_EQ(test_files::readText(in("out.png")), "earlier");
    EXPECT_EQ(test_files::namesIn(folder.path()), (std::vector<std::string>{"half.jpg", "out.png", "rose.jpg"}));
}

TEST_F(Tool, RefusesAnOutputAreaAbove16384) {
    // A frame header that claims 20000x8: the default area is refused from
    // the headers alone, before anything is decoded.
    std::vector<uint8_t> bytes =
        test_files::read(corpus::make({"small", "rose:", "8x8!", "", "-baseline -grayscale"}, folder.path()));
    auto sof = std::search(bytes.begin(), bytes.end(), std::begin(kSof0), std::end(kSof0));
    ASSERT_NE(sof, bytes.end());
    sof[7] = 20000 >> 8;  // marker, length, precision, height; then the width
    sof[8] = 20000 & 0xFF;
    test_files::write(in("wide.jpg"), bytes);
    shell::Result run = runTool({in("wide.jpg"), in("out.png")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("20000x8 is larger than 16384x16384"), std::string::npos) << run.err;

    run = runTool({in("small.jpg"), in("out.png"), "--size", "16385x8"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("16385x8 is larger than 16384x16384"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(in("out.png")));
}

TEST_F(Tool, BadArgumentsAndUnreadableInputs) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* words;
    };
    for (const Case& c : std::vector<Case>{{{"only-one.jpg"}, 2, "usage:"},
                                           {{"a.jpg", "b.png", "--size", "0x10"}, 2, "--size needs WxH"},
                                           {{"a.jpg", "b.png", "--size", "12"}, 2, "--size needs WxH"},
                                           {{"a.jpg", "b.png", "--frobnicate"}, 2, "bad argument"},
                                           {{"a.jpg", "b.png", "--raw", "c.bin", "--raw", "d.bin"}, 2,
                                            "quorlen-jpeg: '--raw' given twice\n"},
                                           {{in("missing.jpg"), in("out.png")}, 3, "cannot be read"}}) {
        shell::Result run = runTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.back();
        EXPECT_NE(run.err.find(c.words), std::string::npos) << c.arguments.back() << ": " << run.err;
    }
    EXPECT_TRUE(test_files::namesIn(folder.path()).empty());
}

// Every entry of the folder with a digest of its contents, short enough to
// print when a case fails.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : test_files::namesIn(folder)) {
        const std::string path = folder + "/" + name;
        if (std::filesystem::is_symlink(path) || !std::filesystem::is_regular_file(path)) {
            files[name] = "(not a file)";
            continue;
        }
        const std::string contents = test_files::readText(path);
        files[name] = std::to_string(contents.size()) + " bytes, hash " +
                      std::to_string(std::hash<std::string>{}(contents));
    }
    return files;
}

// Inputs that are not what they seem, outputs that name another file of the
// run, and outputs that cannot be written whole: one line naming the file,
// and the folder left exactly as it was.
TEST_F(Tool, BadFilesGetOneLineNamingThemAndLeaveTheFolderAsItWas) {
    rose();
    ASSERT_EQ(runTool({in("rose.jpg"), in("made.png"), "--raw", in("made.bin")}).status, 0);
    std::filesystem::create_directory(in("dir"));
    std::filesystem::create_hard_link(in("rose.jpg"), in("hard.jpg"));
    test_files::writeText(in("text.txt"), "hello\n");
    test_files::writeText(in("empty"), "");
    test_files::writeText(in("old.png"), "earlier PNG");
    test_files::writeText(in("old.bin"), "earlier raw");
    // The device through a link of the test's own: a tool that renamed over
    // it would replace the link, not the machine's /dev/full.
    std::filesystem::create_symlink("/dev/full", in("full"));
    // A file size limit (in the shell's 512-byte blocks) between the PNG's
    // size and the raw file's stands for a disk that fills up between them.
    const uintmax_t pngBytes = std::filesystem::file_size(in("made.png"));
    const uintmax_t betweenBlocks = pngBytes / 512 + 1;
    ASSERT_LT(betweenBlocks * 512, std::filesystem::file_size(in("made.bin")));
    const std::string fullAfterPng = "trap '' XFSZ; ulimit -f " + std::to_string(betweenBlocks) + "; ";
    const std::string fullAtOnce = "trap '' XFSZ; ulimit -f 1; ";
    const std::map<std::string, std::string> before = snapshot(folder.path());

    struct Case {
        std::string command;
        int status;
        std::string error;  // standard error, less "quorlen-jpeg: " and the newline
    };
    const std::string notJpeg = ": cannot decode: not a JPEG (no SOI marker)";
    for (const Case& c : std::vector<Case>{
             {toolCommand({"dir", "new.png"}), 3, "dir: is a folder, not a file"},
             {toolCommand({"/dev/zero", "new.png"}), 3, "/dev/zero: larger than 64 MiB, the most that is read"},
             {toolCommand({"rose.jpg", "rose.jpg"}), 2, "rose.jpg: is the same file as the input rose.jpg"},
             {toolCommand({"rose.jpg", "dir/../rose.jpg"}), 2, "dir/../rose.jpg: is the same file as the input rose.jpg"},
             {toolCommand({"rose.jpg", "hard.jpg"}), 2, "hard.jpg: is the same file as the input rose.jpg"},
             {toolCommand({"rose.jpg", "new.png", "--raw", "rose.jpg"}), 2,
              "rose.jpg: is the same file as the input rose.jpg"},
             {toolCommand({"rose.jpg", "old.png", "--raw", "./old.png"}), 2,
              "./old.png: is the same file as the output old.png"},
             {toolCommand({"rose.jpg", "new.png", "--raw", "dir/../new.png"}), 2,
              "dir/../new.png: is the same file as the output new.png"},
             {toolCommand({"rose.jpg", "new.png", "--raw", "nodir/x.bin"}), 3,
              "nodir/x.bin: cannot be written: No such file or directory"},
             {toolCommand({"rose.jpg", "dir"}), 3, "dir: is a folder, not a file"},
             {toolCommand({"text.txt", "new.png"}), 1, "text.txt" + notJpeg},
             {toolCommand({"made.png", "new.png"}), 1, "made.png" + notJpeg},
             {toolCommand({"empty", "new.png"}), 1, "empty" + notJpeg},
             {toolCommand({"rose.jpg", "old.png", "--raw", "full"}), 3, "full: cannot be written: No space left on device"},
             {fullAfterPng + toolCommand({"rose.jpg", "old.png", "--raw", "old.bin"}), 3,
              "old.bin: cannot be written: File too large"},
             {fullAtOnce + toolCommand({"rose.jpg", "old.png", "--raw", "old.bin"}), 3,
              "old.png: cannot be written: File too large"}}) {
        shell::Result run = shell::run("cd " + shell::quote(folder.path()) + " && " + c.command);
        EXPECT_EQ(run.status, c.status) << c.command;
        EXPECT_EQ(run.err, "quorlen-jpeg: " + c.error + "\n") << c.command;
        EXPECT_EQ(snapshot(folder.path()), before) << c.command;
    }
}

// The whole-file read's limit at its edge, on sparse files: the picture
// padded with zeros after its end to 64 MiB decodes as the picture; one byte
// more is refused before anything is decoded or written.
TEST_F(Tool, ReadsAnInputOfUpTo64MiBAndRefusesALargerOne) {
    rose();
    ASSERT_EQ(runTool({in("rose.jpg"), in("rose.png")}).status, 0);
    std::filesystem::copy_file(in("rose.jpg"), in("padded.jpg"));
    const uintmax_t limit = uintmax_t{64} << 20;
    std::filesystem::resize_file(in("padded.jpg"), limit);
    shell::Result run = runTool({in("padded.jpg"), in("padded.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test_files::read(in("padded.png")), test_files::read(in("rose.png")));

    std::filesystem::resize_file(in("padded.jpg"), limit + 1);
    run = shell::run("cd " + shell::quote(folder.path()) + " && " + toolCommand({"padded.jpg", "over.png"}));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "quorlen-jpeg: padded.jpg: larger than 64 MiB, the most that is read\n");
    EXPECT_FALSE(std::filesystem::exists(in("over.png")));
}

TEST_F(Tool, ReadsAndWritesPipes) {
    rose();
    ASSERT_EQ(runTool({in("rose.jpg"), in("made.png")}).status, 0);
    shell::Result run = shell::run("cat " + shell::quote(in("rose.jpg")) + " | " +
                                   toolCommand({"/dev/stdin", "/dev/stdout"}) + " | cat >" + shell::quote(in("piped.png")));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test_files::read(in("piped.png")), test_files::read(in("made.png")));
}

// A run stopped while it waits for the reader of its raw output, a pipe,
// after it has written the PNG under its temporary name.
TEST_F(Tool, ASignalWhileWritingLeavesNoTemporaryAndTheOldFile) {
    rose();
    test_files::writeText(in("old.png"), "earlier PNG");
    ASSERT_EQ(mkfifo(in("raw.fifo").c_str(), 0600), 0);
    for (int signal : {SIGINT, SIGTERM}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(signal, SIG_DFL);  // a background shell may have left it ignored
            execl(QUORLEN_JPEG, QUORLEN_JPEG, in("rose.jpg").c_str(), in("old.png").c_str(), "--raw",
                  in("raw.fifo").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        auto writing = [&] { return test_files::namesIn(folder.path()).size() > 3; };
        for (int tries = 0; tries < 500 && !writing(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(writing()) << "no temporary PNG beside old.png";
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal) << ": " << status;
        EXPECT_EQ(test_files::namesIn(folder.path()), (std::vector<std::string>{"old.png", "raw.fifo", "rose.jpg"}));
        EXPECT_EQ(test_files::readText(in("old.png")), "earlier PNG");
    }
}

// The view's options through the real executable. rose() is 70x46: 35x23
// at 1/2, 18x12 at 1/4, 9x6 at 1/8, every pixel written (no MCU rounding).
class ToolView : public Tool {
protected:
    // Runs the tool on `jpeg` with `options` and returns the raw words; the
    // PNG must have `width` x `height` pixels.
    std::vector<uint16_t> view(const std::string& jpeg, std::vector<std::string> options, int width, int height) {
        options.insert(options.begin(), {jpeg, in("view.png"), "--raw", in("view.bin")});
        shell::Result run = runTool(options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const test_files::RgbImage png = test_files::readPng(in("view.png"));
        EXPECT_EQ(png.width, width);
        EXPECT_EQ(png.height, height);
        return readRaw(in("view.bin"));
    }
};

TEST_F(ToolView, ScaleAndFitGiveTheWholeReducedPicture) {
    const std::string jpeg = rose();
    struct Case {
        std::vector<std::string> options;
        int width, height;
    };
    for (const Case& c : std::vector<Case>{{{"--scale", "1/1"}, 70, 46},
                                           {{"--scale", "1/2"}, 35, 23},
                                           {{"--scale", "1/4"}, 18, 12},
                                           {{"--scale", "1/8"}, 9, 6},
                                           {{"--window", "0,0"}, 70, 46},
                                           {{"--fit", "256x192"}, 70, 46},
                                           {{"--fit", "69x46"}, 35, 23},
                                           {{"--fit", "18x12"}, 18, 12},
                                           {{"--fit", "17x200"}, 9, 6}}) {
        const std::vector<uint16_t> raw = view(jpeg, c.options, c.width, c.height);
        ASSERT_EQ(raw.size(), static_cast<size_t>(c.width * c.height)) << c.options[1];
        EXPECT_EQ(std::count_if(raw.begin(), raw.end(), [](uint16_t p) { return p & 0x8000; }),
                  static_cast<long>(raw.size()))
            << c.options[1] << ": every pixel of the reduced picture written";
    }
}

// A window, or an area of --size, shows the part of the whole reduced
// picture that lies there; the rest of the area stays cleared.
TEST_F(ToolView, WindowAndSizeShowThatPartOfTheReducedPicture) {
    const std::string jpeg = rose();
    const std::vector<uint16_t> half = view(jpeg, {"--scale", "1/2"}, 35, 23);
    ASSERT_EQ(half.size(), 35u * 23u);
    struct Case {
        std::vector<std::string> options;
        int width, height, x, y;
    };
    for (const Case& c : std::vector<Case>{{{"--scale", "1/2", "--window", "10,5"}, 25, 18, 10, 5},
                                           {{"--fit", "40x30", "--window", "34,22"}, 1, 1, 34, 22},
                                           {{"--scale", "1/2", "--size", "40x30"}, 40, 30, 0, 0},
                                           {{"--scale", "1/2", "--window", "30,20", "--size", "8x6"}, 8, 6, 30, 20},
                                           {{"--scale", "1/2", "--window", "35,0", "--size", "4x4"}, 4, 4, 35, 0}}) {
        const std::vector<uint16_t> raw = view(jpeg, c.options, c.width, c.height);
        ASSERT_EQ(raw.size(), static_cast<size_t>(c.width * c.height));
        for (int j = 0; j < c.height; ++j) {
            for (int i = 0; i < c.width; ++i) {
                const bool inside = c.x + i < 35 && c.y + j < 23;
                const uint16_t expected = inside ? half[static_cast<size_t>((c.y + j) * 35 + c.x + i)] : 0;
                ASSERT_EQ(raw[static_cast<size_t>(j * c.width + i)], expected)
                    << shell::quote(c.options.back()) << " pixel " << i << ", " << j;
            }
        }
    }
}

TEST_F(ToolView, SaysWhenEvenAnEighthDoesNotFit) {
    const std::string jpeg = rose();
    shell::Result run = runTool({jpeg, in("out.png"), "--fit", "8x4"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "quorlen-jpeg: " + jpeg + ": even at 1/8 the picture, 9x6, does not fit in 8x4: decoded at 1/8\n");
    EXPECT_EQ(test_files::readPng(in("out.png")).width, 9);
}

// The view reads what JPEG_DecompressImage refuses: cjpeg's quality 5
// without -baseline writes 16-bit tables in an extended frame.
TEST_F(ToolView, DecodesAnExtendedFrameWithSixteenBitTables) {
    const std::string jpeg = corpus::make({"extended", "rose:", "", "", "-quality 5"}, folder.path());
    EXPECT_EQ(runTool({jpeg, in("out.png")}).status, 1);
    const std::vector<uint16_t> raw = view(jpeg, {"--scale", "1/1"}, 70, 46);
    EXPECT_EQ(std::count_if(raw.begin(), raw.end(), [](uint16_t p) { return p & 0x8000; }), 70 * 46);
}

// A progressive twin (jpegtran) through every view option gives the pixels
// of its baseline file; cut short, it is written only with --partial, which
// still exits 1 and says why.
TEST_F(ToolView, DecodesProgressiveFilesAndWritesACutOneOnlyWithPartial) {
    const std::string jpeg = rose();
    const std::string twin = in("twin.jpg");
    ASSERT_EQ(shell::run("jpegtran -progressive -outfile " + shell::quote(twin) + " " + shell::quote(jpeg)).status, 0);
    EXPECT_EQ(runTool({twin, in("out.png")}).status, 1) << "JPEG_DecompressImage reads no progressive file";
    struct Case {
        std::vector<std::string> options;
        int width, height;
    };
    for (const Case& c : std::vector<Case>{{{"--scale", "1/1"}, 70, 46},
                                           {{"--scale", "1/8"}, 9, 6},
                                           {{"--fit", "40x30"}, 35, 23},
                                           {{"--scale", "1/2", "--window", "9,4"}, 26, 19},
                                           {{"--scale", "1/4", "--size", "30x20"}, 30, 20}}) {
        const std::vector<uint16_t> expected = view(jpeg, c.options, c.width, c.height);
        EXPECT_EQ(view(twin, c.options, c.width, c.height), expected) << c.options[1];
    }
    std::vector<uint8_t> cut = test_files::read(twin);
    cut.resize(cut.size() * 2 / 3);
    test_files::write(in("cut.jpg"), cut);
    shell::Result refused = runTool({in("cut.jpg"), in("cut.png"), "--scale", "1/2"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(std::filesystem::exists(in("cut.png")));
    shell::Result partial = runTool({in("cut.jpg"), in("cut.png"), "--scale", "1/2", "--partial"});
    EXPECT_EQ(partial.status, 1);
    EXPECT_NE(partial.err.find("truncated"), std::string::npos) << partial.err;
    EXPECT_EQ(test_files::readPng(in("cut.png")).width, 35);
}

// The facts: a file with an EXIF block of orientation 6 (rotate 90 degrees
// clockwise to view) before its JFIF segment, as cameras write.
std::vector<uint8_t> withOrientation6(std::vector<uint8_t> jpeg) {
    const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,   'I', 'I', 42, 0, 8, 0, 0, 0,
                                       1,    0,    0x12, 0x01, 3,   0,   1,   0,   0, 0,   6,   0,   0,  0, 0, 0, 0, 0};
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

TEST_F(Tool, InfoPrintsThePicturesFactsAndWritesNothing) {
    const std::string facts = "width: 70\nheight: 46\ncomponents: 3\nsampling: 2x2,1x1,1x1\n";
    struct Case {
        const char* name;
        const char* cjpeg;
        std::string out;
    };
    for (const Case& c : std::vector<Case>{
             {"baseline", "-baseline -quality 80 -sample 2x2,1x1,1x1",
              facts + "frame: baseline\nrestart: 0\norientation: none\n"},
             {"restarts", "-baseline -restart 2B -sample 2x2,1x1,1x1",
              facts + "frame: baseline\nrestart: 2\norientation: none\n"},
             {"extended", "-quality 5 -sample 2x2,1x1,1x1", facts + "frame: extended\nrestart: 0\norientation: none\n"},
             // 70x46 4:2:0: 5x3 MCUs, 90 blocks of 128 bytes; at 1/8 the 60 of Y keep 2 bytes.
             {"progressive", "-progressive -sample 2x2,1x1,1x1",
              facts + "frame: progressive\nrestart: 0\norientation: none\n"
                      "memory: 1/1 11520 bytes, 1/2 11520 bytes, 1/4 11520 bytes, 1/8 3960 bytes\n"},
             {"arithmetic", "-arithmetic -sample 2x2,1x1,1x1",
              facts + "frame: unsupported (not decoded: arithmetic-coded JPEG is not supported (Huffman coding only))\n"
                      "restart: 0\norientation: none\n"},
             {"grey", "-baseline -grayscale",
              "width: 70\nheight: 46\ncomponents: 1\nsampling: 1x1\nframe: baseline\nrestart: 0\norientation: none\n"}}) {
        const std::string jpeg = corpus::make({c.name, "rose:", "", "", c.cjpeg}, folder.path());
        shell::Result run = runTool({"--info", jpeg});
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
    test_files::write(in("rotated.jpg"), withOrientation6(test_files::read(rose())));
    EXPECT_EQ(runTool({"--info", in("rotated.jpg")}).out, facts + "frame: baseline\nrestart: 0\norientation: 6\n");
    EXPECT_EQ(runTool({"--info", in("rotated.jpg"), "--chunk", "1"}).out,
              facts + "frame: baseline\nrestart: 0\norientation: 6\n");
    EXPECT_EQ(test_files::namesIn(folder.path()).size(), 8u) << "only the pictures";
}

TEST_F(Tool, InfoRefusesOnlyHeadersThatCannotBeRead) {
    std::vector<uint8_t> bytes = test_files::read(rose());
    bytes.resize(static_cast<size_t>(std::search(bytes.begin(), bytes.end(), std::begin(kSof0), std::end(kSof0)) -
                                     bytes.begin()));
    test_files::write(in("cut.jpg"), bytes);
    test_files::writeText(in("text.txt"), "hello\n");
    for (const auto& [file, words] : std::vector<std::pair<std::string, std::string>>{
             {"cut.jpg", "cannot decode: the file is truncated"}, {"text.txt", "cannot decode: not a JPEG"}}) {
        shell::Result run = runTool({"--info", in(file)});
        EXPECT_EQ(run.status, 1) << file;
        EXPECT_EQ(run.out, "") << file;
        EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// --chunk hands the decoder the file a few bytes at a time: the same
// pictures at any chunk size; with the view the file has no size limit,
// which the whole-file decode keeps (a pipe of 72 MiB, mostly comments;
// the writer's broken pipe, once the tool stops reading, is not shown).
TEST_F(ToolView, ChunkReadsTheFileAFewBytesAtATimeWithNoLimit) {
    const std::string jpeg = rose();
    for (const char* scale : {"1/1", "1/2"}) {
        const std::vector<uint16_t> whole = view(jpeg, {"--scale", scale}, scale[2] == '1' ? 70 : 35,
                                                 scale[2] == '1' ? 46 : 23);
        for (const char* chunk : {"1", "7", "512", "4096", "100000"})
            EXPECT_EQ(view(jpeg, {"--scale", scale, "--chunk", chunk}, scale[2] == '1' ? 70 : 35,
                           scale[2] == '1' ? 46 : 23),
                      whole)
                << scale << ", --chunk " << chunk;
    }
    const std::vector<uint16_t> whole = view(jpeg, {"--chunk", "512"}, 70, 46);
    const std::string large =
        "python3 -c \"import sys; d = open(sys.argv[1], 'rb').read(); o = sys.stdout.buffer; o.write(d[:2]); "
        "[o.write(b'\\xff\\xfe\\xff\\xff' + bytes(65533)) for _ in range(1100)]; o.write(d[2:])\" " +
        shell::quote(jpeg) + " 2>/dev/null | ";
    shell::Result run = shell::run(large + toolCommand({"/dev/stdin", in("large.png"), "--raw", in("large.bin")}) +
                                   " --scale 1/1 --chunk 65536");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readRaw(in("large.bin")), whole);
    run = shell::run(large + toolCommand({"/dev/stdin", in("whole.png")}));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "quorlen-jpeg: /dev/stdin: larger than 64 MiB, the most that is read\n");
}

// A file that is not a JPEG is refused after its first two bytes, even
// when endless; a folder, or a file that cannot be read, as without the view.
TEST_F(ToolView, RefusesWhatIsNotAJpegBeforeReadingOn) {
    struct Case {
        std::string input;
        int status;
        std::string words;
    };
    for (const Case& c : std::vector<Case>{
             {"/dev/zero", 1, "/dev/zero: cannot decode: not a JPEG (no SOI marker)"},
             {folder.path(), 3, ": is a folder, not a file"},
             {"/proc/self/mem", 3, "/proc/self/mem: cannot be read: Input/output error"}}) {
        const std::string& input = c.input;
        const std::string& words = c.words;
        shell::Result run = runTool({input, in("out.png"), "--scale", "1/2"});
        EXPECT_EQ(run.status, c.status) << input;
        EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// Bad values and combinations of the view's options: one line, status 2,
// nothing written.
TEST_F(Tool, BadViewOptionsGetOneLine) {
    const std::string jpeg = rose();
    const std::string out = in("out.png");
    struct Case {
        std::vector<std::string> arguments;
        const char* words;
    };
    for (const Case& c : std::vector<Case>{
             {{jpeg, out, "--scale", "1/3"}, "--scale needs 1/N with N 1, 2, 4 or 8"},
             {{jpeg, out, "--scale", "2"}, "--scale needs 1/N"},
             {{jpeg, out, "--scale", "1/16"}, "--scale needs 1/N"},
             {{jpeg, out, "--fit", "0x5"}, "--fit needs WxH"},
             {{jpeg, out, "--fit", "8"}, "--fit needs WxH"},
             {{jpeg, out, "--window", "-1,0"}, "--window needs X,Y"},
             {{jpeg, out, "--window", "3"}, "--window needs X,Y"},
             {{jpeg, out, "--scale", "1/2", "--fit", "8x8"}, "--scale and --fit both choose the scale"},
             {{"--info", jpeg, out}, "--info takes the input file alone"},
             {{"--info", jpeg, "--scale", "1/2"}, "--info takes the input file alone"},
             {{"--info", jpeg, "--raw", in("out.bin")}, "--info takes the input file alone"},
             {{"--info"}, "--info takes the input file alone"},
             {{jpeg, out, "--scale", "1/2", "--window", "35,0"},
              "the window 35,0 starts outside the picture, 35x23 at 1/2"},
             {{jpeg, out, "--window", "0,46"}, "the window 0,46 starts outside the picture, 70x46 at 1/1"},
             {{jpeg, out, "--chunk", "0"}, "--chunk needs a number of bytes from 1 to 16777216"},
             {{jpeg, out, "--chunk", "16777217"}, "--chunk needs a number of bytes"},
             {{jpeg, out, "--chunk", "-5"}, "--chunk needs a number of bytes"},
             {{jpeg, out, "--chunk", "4k"}, "--chunk needs a number of bytes"}}) {
        shell::Result run = runTool(c.arguments);
        EXPECT_EQ(run.status, 2) << c.words;
        EXPECT_NE(run.err.find(c.words), std::string::npos) << c.words << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(test_files::namesIn(folder.path()), std::vector<std::string>{"rose.jpg"});
}

}  // namespace
