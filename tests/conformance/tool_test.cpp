// quorlen-jpeg as a developer runs it: the PNG and raw outputs, the output
// area, and the one-line refusals that leave no file behind.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"

namespace {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

ToolRun runTool(const std::string& arguments, const std::string& folder) {
    const std::string out = folder + "/stdout.txt", err = folder + "/stderr.txt";
    std::string command = std::string("'") + QUORLEN_JPEG + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
    int status = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(out);
    run.err = slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool readPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

std::vector<uint16_t> readRaw(const std::string& path) {
    std::string bytes = slurp(path);
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return words;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

const uint8_t kSof0[] = {0xFF, 0xC0};

class Tool : public testing::Test {
protected:
    corpus::TemporaryFolder folder;
    std::string in(const std::string& name) const { return folder.path() + "/" + name; }
    // A 70x46 4:2:0 picture: 80x48 in whole MCUs.
    std::string rose() { return corpus::make({"rose", "rose:", "", "", "-baseline -quality 80 -sample 2x2,1x1,1x1"}, folder.path()); }
};

TEST_F(Tool, HelpExplainsTheOutputsAndTheRefusals) {
    ToolRun run = runTool("--help", folder.path());
    EXPECT_EQ(run.status, 0);
    for (const char* words : {"INPUT.jpg OUTPUT.png", "--size WxH", "--raw OUTPUT.bin", "16384x16384",
                              "little-endian 16-bit", "cleared to 0", "whole MCUs", "progressive", "arithmetic",
                              "16-bit tables", "ten 8x8", "no output file", "Exit status"})
        EXPECT_NE(run.out.find(words), std::string::npos) << words;
}

TEST_F(Tool, WritesThePictureInWholeMcusAsPngAndRawWords) {
    std::string jpeg = rose();
    ToolRun run = runTool("'" + jpeg + "' '" + in("out.png") + "' --raw '" + in("out.bin") + "'", folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    Image png;
    ASSERT_TRUE(readPng(in("out.png"), png));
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
    ASSERT_EQ(runTool("'" + jpeg + "' '" + in("out.png") + "' --size 40x40 --raw '" + in("out.bin") + "'",
                      folder.path())
                  .status,
              0);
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
    ToolRun run = runTool("'" + jpeg + "' '" + in("out.png") + "' --raw '" + in("out.bin") + "'", folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{std::string(GetParam().name) + ".jpg"});
}

INSTANTIATE_TEST_SUITE_P(Unsupported, ToolRefuses,
                         testing::Values(Refusal{"progressive", "-quality 75 -progressive", "progressive JPEG"},
                                         Refusal{"arithmetic", "-baseline -quality 75 -arithmetic", "arithmetic-coded"},
                                         Refusal{"sixteen_bit_tables", "-quality 5", "16-bit quantisation tables"}),
                         [](const testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

TEST_F(Tool, RefusesATruncatedFileAndLeavesAnEarlierOutputAlone) {
    std::vector<uint8_t> bytes = corpus::readFile(rose());
    bytes.resize(bytes.size() / 2);
    std::ofstream(in("half.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
    std::ofstream(in("out.png")) << "earlier";
    ToolRun run = runTool("'" + in("half.jpg") + "' '" + in("out.png") + "'", folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("truncated"), std::string::npos) << run.err;
    EXPECT_EQ(slurp(in("out.png")), "earlier");
    EXPECT_EQ(filesIn(folder.path()).size(), 3u);  // rose.jpg, half.jpg, out.png
}

TEST_F(Tool, RefusesAnOutputAreaAbove16384) {
    // A frame header that claims 20000x8: the default area is refused from
    // the headers alone, before anything is decoded.
    std::vector<uint8_t> bytes = corpus::readFile(
        corpus::make({"small", "rose:", "8x8!", "", "-baseline -grayscale"}, folder.path()));
    auto sof = std::search(bytes.begin(), bytes.end(), std::begin(kSof0), std::end(kSof0));
    ASSERT_NE(sof, bytes.end());
    sof[7] = 20000 >> 8;  // marker, length, precision, height; then the width
    sof[8] = 20000 & 0xFF;
    std::ofstream(in("wide.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
    ToolRun run = runTool("'" + in("wide.jpg") + "' '" + in("out.png") + "'", folder.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("20000x8 is larger than 16384x16384"), std::string::npos) << run.err;

    run = runTool("'" + in("small.jpg") + "' '" + in("out.png") + "' --size 16385x8", folder.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("16385x8 is larger than 16384x16384"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(in("out.png")));
}

TEST_F(Tool, BadArgumentsAndUnreadableInputs) {
    struct Case {
        std::string arguments;
        int status;
        const char* words;
    };
    for (const Case& c : std::vector<Case>{{"only-one.jpg", 2, "usage:"},
                                           {"a.jpg b.png --size 0x10", 2, "--size needs WxH"},
                                           {"a.jpg b.png --size 12", 2, "--size needs WxH"},
                                           {"a.jpg b.png --frobnicate", 2, "bad argument"},
                                           {"'" + in("missing.jpg") + "' '" + in("out.png") + "'", 3, "cannot read"}}) {
        ToolRun run = runTool(c.arguments, folder.path());
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.err.find(c.words), std::string::npos) << c.arguments << ": " << run.err;
    }
    EXPECT_TRUE(filesIn(folder.path()).empty());
}

}  // namespace
