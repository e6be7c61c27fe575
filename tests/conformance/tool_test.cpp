// quorlen-jpeg as a developer runs it: the PNG and raw outputs, the output
// area, and the one-line refusals that leave no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "corpus.h"
#include "shell.h"
#include "test_files.h"

namespace {

// quorlen-jpeg run with these arguments, each one word.
shell::Result runTool(const std::vector<std::string>& arguments) {
    std::string command = shell::quote(QUORLEN_JPEG);
    for (const std::string& argument : arguments) command += " " + shell::quote(argument);
    return shell::run(command);
}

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
                                           {{in("missing.jpg"), in("out.png")}, 3, "cannot read"}}) {
        shell::Result run = runTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.back();
        EXPECT_NE(run.err.find(c.words), std::string::npos) << c.arguments.back() << ": " << run.err;
    }
    EXPECT_TRUE(test_files::namesIn(folder.path()).empty());
}

}  // namespace
