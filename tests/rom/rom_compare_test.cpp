// The ROM in the emulator against the simulated machine: each script is
// played on both, and every shot, taken at a settled frame on each machine,
// must be the same picture pixel for pixel in the DS's 5 bits per channel.
// The lower screen's rows 16-23 are left out: the program never sets them
// (they show title-picture bytes read as map entries).
//
// A difference fails the test and writes the two pictures and a difference
// picture (red where they differ) next to the test log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "emulator.h"
#include "png_write.h"
#include "screen_text.h"
#include "settled_script.h"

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

}  // namespace
