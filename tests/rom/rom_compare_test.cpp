// The ROM in the emulator against the simulated machine: each script is
// played on both, and every shot, taken at a settled frame on each machine,
// must be the same picture pixel for pixel in the DS's 5 bits per channel.
// The lower screen's rows 16-23 are left out: the program never sets them
// (they show title-picture bytes read as map entries).
//
// A difference fails the test and writes the two pictures and a difference
// picture (red where they differ) next to the test log.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator.h"
#include "jpeg.h"
#include "png_write.h"
#include "screen_text.h"
#include "settled_script.h"
#include "test_files.h"

namespace {

constexpr int kUnsetLowerRowsStart = sim::kScreenHeight + 128;  // lower screen, console cell row 16

std::string romPath(const std::string& name) { return std::string(QUORLEN_ROM_DIR) + "/" + name; }

bool compared(int pictureRow) { return pictureRow < kUnsetLowerRowsStart; }

// Writes the two pictures and their difference; returns the difference's path.
std::string writeDifference(const std::string& stem, const sim::Picture& host, const sim::Picture& emulated) {
    sim::Picture difference{};
    for (size_t i = 0; i < difference.size(); ++i) {
        int row = static_cast<int>(i) / sim::kScreenWidth;
        if (!compared(row)) difference[i] = 0x2108;  // grey: not compared
        else if (host[i] != emulated[i]) difference[i] = 0x001F;
    }
    std::filesystem::create_directories(QUORLEN_ROM_ARTIFACTS);
    std::string base = std::string(QUORLEN_ROM_ARTIFACTS) + "/" + stem, error;
    png::writePng(base + "-simulator.png", host.data(), sim::kScreenWidth, 2 * sim::kScreenHeight, error);
    png::writePng(base + "-rom.png", emulated.data(), sim::kScreenWidth, 2 * sim::kScreenHeight, error);
    png::writePng(base + "-difference.png", difference.data(), sim::kScreenWidth, 2 * sim::kScreenHeight, error);
    return base + "-difference.png";
}

void expectSamePictures(const std::string& stem, const rom::Shot& host, const rom::Shot& emulated) {
    int differing = 0, firstX = -1, firstY = -1;
    for (size_t i = 0; i < host.picture.size(); ++i) {
        int row = static_cast<int>(i) / sim::kScreenWidth;
        if (compared(row) && host.picture[i] != emulated.picture[i] && differing++ == 0) {
            firstX = static_cast<int>(i) % sim::kScreenWidth;
            firstY = row;
        }
    }
    if (differing == 0) return;
    std::string written = writeDifference(stem, host.picture, emulated.picture);
    ADD_FAILURE() << stem << ": " << differing << " pixels differ, the first at x " << firstX << ", picture row "
                  << firstY << " (" << (firstY < sim::kScreenHeight ? "upper" : "lower") << " screen); simulator frame "
                  << host.frame << ", emulator frame " << emulated.frame << "; see " << written;
}

// The ROM tests need the ROM and the emulator's core: a build without the
// ARM toolchain, or a machine without the core, skips them and says why.
class RomTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (*QUORLEN_ROM_MISSING) GTEST_SKIP() << QUORLEN_ROM_MISSING;
        if (!std::filesystem::exists(QUORLEN_DESMUME_CORE))
            GTEST_SKIP() << "no DeSmuME core at " << QUORLEN_DESMUME_CORE
                         << ": tests/rom/fetch-desmume-core.sh fetches it";
    }
};

struct Case {
    const char* script;
    const char* rom;
};

class RomMatchesSimulator : public RomTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RomMatchesSimulator, AtEverySettledShot) {
    const Case& c = GetParam();
    std::string path = std::string(QUORLEN_SOURCE_DIR) + "/tests/rom/scripts/" + c.script + ".txt", error;
    rom::SettledScript host, emulated;
    ASSERT_TRUE(sim::loadScript(path, host.script.commands, error)) << error;
    emulated.script.commands = host.script.commands;

    ASSERT_TRUE(rom::runOnSimulator(host)) << "simulator: " << host.error;
    ASSERT_TRUE(rom::bootRom(QUORLEN_DESMUME_CORE, romPath(c.rom), error)) << error;
    ASSERT_TRUE(rom::runOnEmulator(emulated)) << "emulator: " << emulated.error;
    ASSERT_EQ(host.shots.size(), emulated.shots.size());

    for (size_t i = 0; i < host.shots.size(); ++i) {
        std::string shot = host.shots[i].file.substr(0, host.shots[i].file.rfind('.'));
        expectSamePictures(std::string(c.rom) + "-" + c.script + "-" + shot, host.shots[i], emulated.shots[i]);
    }
}

const Case kCases[] = {
    {"title", "quorlen.nds"},
    {"keyboard_after_touch", "quorlen.nds"},
    // The cached build: its protection-unit regions boot (the emulator checks
    // them); it has no cache model, so coherence is not proven here.
    {"keyboard_after_touch", "quorlen-cached.nds"},
};

// Typing by touch: the ARM7's reading of the pen, its calibration and the
// keyboard's hit tables, against the simulator's pen.
const Case kTypingCases[] = {
    {"hello", "quorlen.nds"},
    {"shift_letter", "quorlen.nds"},
    {"backspace_wrap", "quorlen.nds"},
    {"enter", "quorlen.nds"},
    {"short_touches", "quorlen.nds"},
    {"hello", "quorlen-cached.nds"},
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::string(info.param.script) + "_" + info.param.rom;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, RomMatchesSimulator, ::testing::ValuesIn(kCases), caseName);
INSTANTIATE_TEST_SUITE_P(Typing, RomMatchesSimulator, ::testing::ValuesIn(kTypingCases), caseName);

class TimedRom : public RomTest {};

// The ROM that times its own title decode prints "decode N us" on the console.
TEST_F(TimedRom, PrintsTheTitleDecodeTime) {
    std::string error;
    ASSERT_TRUE(rom::bootRom(QUORLEN_DESMUME_CORE, romPath("quorlen-bench.nds"), error)) << error;
    unsigned long microseconds = 0;
    bool found = false;
    for (int frame = 0; frame < 600 && !found; ++frame) {
        const sim::Picture& picture = rom::runFrame(sim::Input{});
        for (const std::string& line : rom::readConsoleText(picture))
            if (std::sscanf(line.c_str(), "decode %lu us", &microseconds) == 1 && line.size() > 10) found = true;
    }
    ASSERT_TRUE(found) << "no \"decode N us\" line on the upper screen within 600 frames";
    EXPECT_GT(microseconds, 0u);
    RecordProperty("title_decode_us", std::to_string(microseconds));
    std::printf("title decode: %lu us (emulated)\n", microseconds);
}

// The same ROM decodes progressive twins of the photograph at 1/4 and 1/8 and
// of the title at 1/1 with coefficient memory lent from main RAM, and prints
// whether each one's pixels are those of its baseline file on the ARM9.
TEST_F(TimedRom, ProgressiveTwinsGiveTheBaselinePixels) {
    std::string error;
    ASSERT_TRUE(rom::bootRom(QUORLEN_DESMUME_CORE, romPath("quorlen-bench.nds"), error)) << error;
    std::vector<std::string> lines;
    auto printed = [&lines](const std::string& start) {
        for (const std::string& line : lines)
            if (line.compare(0, start.size(), start) == 0) return line;
        return std::string();
    };
    for (int frame = 0; frame < 1200 && printed("pixels prog title").empty(); ++frame)
        lines = rom::readConsoleText(rom::runFrame(sim::Input{}));
    for (const char* label : {"prog 1/4", "prog 1/8", "prog title"}) {
        SCOPED_TRACE(label);
        std::string verdict = printed(std::string("pixels ") + label);
        std::string time = printed(label + std::string(" "));
        ASSERT_FALSE(verdict.empty()) << "no pixel verdict on the console; the view printed: \"" << time << '"';
        EXPECT_EQ(verdict, std::string("pixels ") + label + " same");
        EXPECT_FALSE(printed(std::string("need ") + label).empty()) << "no coefficient memory was lent";
    }
}

// The decoder bench ROM's rows: the console row's name, and the picture.
struct BenchPicture {
    const char* row;
    const char* file;  // from the source folder
};

const BenchPicture kBenchPictures[] = {
    {"title", "data/titlescreen.jpg"},
    {"boats", "data/bench/boats-256x192-420-q75.jpg"},
    {"forest", "data/bench/forest-256x192-420-q75.jpg"},
    {"leaf", "data/bench/leaf-256x192-420-q75.jpg"},
    {"boats q95", "data/bench/boats-256x192-420-q95.jpg"},
    {"boats 422", "data/bench/boats-256x192-422-q75.jpg"},
    {"grey", "data/bench/grey-256x192-grey-q75.jpg"},
};
constexpr size_t kFiguresColumn = 11;  // where a row's figures start, after the name

// FNV-1a over the pixels, low byte first, as the bench ROM prints it, of the
// host build's decoding of `file` into 256x192.
uint32_t hostFingerprint(const std::string& file) {
    const std::vector<uint8_t> data = test_files::read(std::string(QUORLEN_SOURCE_DIR) + "/" + file);
    std::vector<uint16_t> pixels(sim::kScreenWidth * sim::kScreenHeight);
    EXPECT_EQ(JPEG_DecompressImage(data.data(), static_cast<uint32_t>(data.size()), pixels.data(), sim::kScreenWidth,
                                   sim::kScreenHeight),
              1)
        << file;
    uint32_t hash = 2166136261u;
    for (uint16_t pixel : pixels) {
        hash = (hash ^ (pixel & 0xFFu)) * 16777619u;
        hash = (hash ^ (pixel >> 8)) * 16777619u;
    }
    return hash;
}

// Both copies of the decoder (ARM and Thumb, in main RAM) decode every
// picture, each gets a figure, and their pixels are the host decoder's.
TEST_F(TimedRom, DecoderBenchTimesBothCopiesOnEveryPicture) {
    std::string error;
    ASSERT_TRUE(rom::bootRom(QUORLEN_DESMUME_CORE, romPath("quorlen-decoder-bench.nds"), error)) << error;
    std::vector<std::string> lines;
    bool done = false;
    for (int frame = 0; frame < 1200 && !done; ++frame) {
        lines = rom::readConsoleText(rom::runFrame(sim::Input{}));
        for (const std::string& line : lines) done = done || line == "done";
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    ASSERT_TRUE(done) << "no \"done\" on the upper screen within 1200 frames:\n" << text;

    auto row = [&](const std::string& name) -> std::string {
        for (const std::string& line : lines) {
            std::string head = line.substr(0, kFiguresColumn);
            head.erase(head.find_last_not_of(' ') + 1);
            if (head == name && line.size() > kFiguresColumn) return line.substr(kFiguresColumn);
        }
        return "";
    };
    for (const BenchPicture& picture : kBenchPictures) {
        double arm = 0, thumb = 0;
        unsigned fingerprint = 0;
        const std::string figures = row(picture.row);
        ASSERT_EQ(std::sscanf(figures.c_str(), "%lf %lf %x", &arm, &thumb, &fingerprint), 3)
            << "row \"" << picture.row << "\" without two figures and a fingerprint:\n" << text;
        EXPECT_GT(arm, 0) << picture.row;
        EXPECT_GT(thumb, 0) << picture.row;
        EXPECT_EQ(fingerprint, hostFingerprint(picture.file)) << picture.row << ": the ROM decoded other pixels";
    }
    double arm = 0, thumb = 0;
    EXPECT_EQ(std::sscanf(row("mean of 4").c_str(), "%lf %lf", &arm, &thumb), 2) << text;
}

}  // namespace
