// The program on the simulated DS end to end: start-up, frames, screens, the
// headless runner, and repeated runs in one process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library.h"
#include "program_run.h"
#include "shell.h"
#include "test_files.h"

using support::consoleRow;
using support::kLeaveTitle;
using support::runScript;

namespace {

// Runs the whole program on the simulated DS and checks its pictures, registers and frame timing,
// then does the same through the real executable and its screenshots. The in-process tests share
// the one machine that sim::machine() returns, so they read it after runScript and copy what must
// survive another run. The register tests replace that machine with a new one before they touch
// it. The runner tests start a separate process and judge it by its exit status, error text and
// PNG files.
constexpr uint16_t kWhite = 0x7FFF;

// No input is given, so the banner has to come from start-up alone. The cursor position matters
// beyond this test, since typed text begins there.
TEST(Program, PrintsTheBannerOnRows2And3AndLeavesTheCursorOnRow4) {
    runScript("wait 3\n");
    EXPECT_EQ(consoleRow(2), "Quorlen");
    EXPECT_EQ(consoleRow(3), "by Valbrisk");
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 0);
}

// The upper screen shows console glyphs in white on the backdrop: check the
// pixels of a typed character against its glyph.
TEST(Program, TypedTextAppearsOnTheUpperScreen) {
    runScript(kLeaveTitle + support::tapKey('h') + "wait 1\n");
    const sim::Picture& frame = sim::machine().lastFrame;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // A glyph takes 32 bytes, four for each row of eight pixels, with the left pixel of a
            // pair in the low four bits. For 'h' (104), x 5 and y 1, that is byte 3328 + 4 + 2 =
            // 3334, high half.
            int nibble = (default_font_bin['h' * 32 + y * 4 + x / 2] >> (4 * (x % 2))) & 15;
            uint16_t pixel = frame[(4 * 8 + y) * sim::kScreenWidth + x];
            EXPECT_EQ(pixel, nibble ? kWhite : 0) << "pixel " << x << "," << y;
        }
    }
}

TEST(Program, EveryPassOfTheFrameLoopWaitsForExactlyOneFrame) {
    int frames = 0;
    runScript(kLeaveTitle + "wait 2\n" + support::tapKey('q') + support::tapShift() + support::tapKey('W') +
                  support::tapBackspace() + support::tapEnter() + "wait 5\n",
              [&](sim::Machine& m) {
                  if (m.frame <= 8) return;  // the title phase and the keyboard set-up
                  ++frames;
                  // The key register serves as a pass counter. Two reads in a frame would mean a
                  // pass that did not wait, and none a pass that took longer than a frame.
                  EXPECT_EQ(m.keyInputReadsLastFrame, 1u) << "frame " << m.frame;
              });
    // The check above sits in a callback, so without this count a run that ended early would pass
    // with nothing tested.
    EXPECT_GT(frames, 20);
}

TEST(Program, KeepsShowingTheTitleWithoutInput) {
    runScript("wait 30\n");
    EXPECT_EQ(sim::machine().displayControl[0], 0x00010805u) << "still in the title phase";
    // Bit 15 of the power control register chooses the screen for the main engine; clear, it is
    // the lower one, which is the touch screen.
    EXPECT_EQ(sim::machine().powerControl & 0x8000, 0) << "the main engine drives the touch screen";
}

// The script leaves a switched layer and a typed character behind. Had the layer survived into the
// second run, Shift would switch it back and the row would not read "A".
TEST(Program, ASecondRunStartsExactlyLikeTheFirst) {
    std::string script = kLeaveTitle + support::tapShift() + support::tapKey('A') + "wait 3\n";
    runScript(script);
    // A copy, because the second run overwrites the picture in the shared machine.
    sim::Picture first = sim::machine().lastFrame;
    auto firstBanks = sim::machine().banks;
    runScript(script);
    EXPECT_EQ(sim::machine().lastFrame, first);
    EXPECT_EQ(sim::machine().banks, firstBanks);
    EXPECT_EQ(consoleRow(4), "A") << "the layer and the line started afresh";
}

// What the machine does not model stops the run with a message naming the
// register and value; it is never drawn as something else.
TEST(Machine, StopsOnWhatItDoesNotModel) {
    const struct {
        const char* what;
        std::function<void(sim::Machine&)> act;
        const char* message;
    } cases[] = {
        {"bitmap mode 3", [](sim::Machine& m) { m.displayControl[0] = 0x00010803; }, "main display control 0x00010803"},
        {"BG1 in mode 0", [](sim::Machine& m) { m.displayControl[1] = 0x00010300; }, "sub display control 0x00010300"},
        {"256-colour tiles",
         [](sim::Machine& m) {
             m.displayControl[0] = 0x00010100;
             // Bit 7 (0x0080) selects 256 colours for a tiled background. The display control set
             // before it is a plain mode 0 with BG0 on, so that the fault comes from this
             // register.
             m.bg0Control[0] = 0x1D84;
         },
         "main BG0 control 0x00001D84"},
        {"a 512x512 bitmap",
         [](sim::Machine& m) {
             m.displayControl[0] = 0x00010805;
             // The top two bits are the size field, and both set means 512x512. The display
             // control is the one the title phase uses, which the machine does draw.
             m.bg3Control = 0xC084;
         },
         "main BG3 control 0x0000C084"},
    };
    for (const auto& c : cases) {
        sim::Machine& m = sim::machine();
        // Clears the registers set by the case before; otherwise its fault could be raised again
        // in place of this one.
        m = sim::Machine();
        c.act(m);
        sim::Picture picture;
        try {
            sim::render(m, picture);
            ADD_FAILURE() << c.what << " was drawn";
        } catch (const sim::MachineFault& fault) {
            EXPECT_NE(std::string(fault.what()).find(c.message), std::string::npos) << fault.what();
        }
    }
    // The last case left registers that cannot be drawn, so the accesses below, and whatever uses
    // the machine next, start from a new one.
    sim::machine() = sim::Machine();
    // The inner cast performs the read that has to throw; the cast to void only discards its
    // value.
    EXPECT_THROW(static_cast<void>(static_cast<uint16_t>(Register<uint16_t>{0x04000006})), sim::MachineFault)
        << "the scanline counter";
    EXPECT_THROW((Register<uint32_t>{0x04000100} = 1), sim::MachineFault) << "a timer";
    EXPECT_THROW(REG_VRAMCNT_C = 0x81, sim::MachineFault) << "bank C as main background";
    uint16_t outside[4] = {};
    // The two halves of the array do not overlap and the length fits, so only the addresses, which
    // are not the machine's memory, can be the reason for the refusal.
    EXPECT_THROW(dmaCopy(outside, outside + 2, 4), sim::MachineFault) << "DMA into host memory";
}

// The headless runner as a user runs it, in a folder of its own.
struct Runner {
    // The runner is not started inside this folder, so scripts have to name their shots by full
    // path, as the tests below do.
    test_files::TemporaryFolder folder;
    // Runs the script; returns what the runner wrote to standard error.
    std::string run(const std::string& script, int& status) {
        test_files::writeText(folder.file("script.txt"), script);
        shell::Result result =
            shell::run(shell::quote(QUORLEN_BINARY) + " --headless --script " + shell::quote(folder.file("script.txt")));
        status = result.status;
        return result.err;
    }
};

// The lower screen's shot is the lower half of the shot of both, byte for
// byte; the upper half shows the console.
TEST(HeadlessRunner, WritesScreenshotsOfBothOrOneScreen) {
    Runner runner;
    const std::string both = runner.folder.file("both.png"), bottom = runner.folder.file("bottom.png");
    int status;
    // No wait stands between the two shots, so both show the same frame and can be compared byte
    // for byte.
    std::string err = runner.run(kLeaveTitle + "tap 36 60\nwait 1\nshot " + both + "\nshot " + bottom +
                                     " bottom\n",
                                 status);
    ASSERT_EQ(status, 0) << err;
    const test_files::RgbImage bothScreens = test_files::readPng(both);
    ASSERT_EQ(bothScreens.width, 256);
    ASSERT_EQ(bothScreens.height, 384);
    // Row 4 of the console shows 'a' in white: (31 << 3) | (31 >> 2) = 255 in every channel.
    bool white = false;
    for (int y = 32; y < 40; ++y)
        for (int x = 0; x < 8; ++x) white |= bothScreens.rgb[(y * 256 + x) * 3] == 255;
    EXPECT_TRUE(white);

    const test_files::RgbImage lower = test_files::readPng(bottom);
    ASSERT_EQ(lower.width, 256);
    ASSERT_EQ(lower.height, 192);
    // The rows are stored from the top at three bytes a pixel, so the lower screen starts at byte
    // 192 * 256 * 3 = 147456, halfway through.
    const std::vector<uint8_t> lowerHalf(bothScreens.rgb.begin() + 192 * 256 * 3, bothScreens.rgb.end());
    EXPECT_TRUE(lower.rgb == lowerHalf) << "the bottom shot is not the lower half of both";
}

// The README's example: "hello" typed by taps shows at console row 4.
TEST(HeadlessRunner, TheHelloScriptTypesHelloOnRow4) {
    test_files::TemporaryFolder folder;
    // The script names its picture without a folder, so the runner is started inside the temporary
    // one and hello.png appears there.
    shell::Result run = shell::run("cd " + shell::quote(folder.path()) + " && " + shell::quote(QUORLEN_BINARY) +
                                   " --headless --script " + shell::quote(QUORLEN_SOURCE_DIR) +
                                   "/tests/scripts/hello.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> pixels = test_files::readPng(folder.file("hello.png")).rgb;
    const std::string hello = "hello";
    // The sixth cell is the one after the word, and must match the glyph of a space.
    for (int cell = 0; cell < 6; ++cell) {
        char c = cell < 5 ? hello[cell] : ' ';
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                int nibble = (default_font_bin[c * 32 + y * 4 + x / 2] >> (4 * (x % 2))) & 15;
                // Console row 4 starts 32 pixels down. Cell 1, x 2, y 0 is pixel 32 * 256 + 10 =
                // 8202, whose red byte is at 24606.
                uint8_t red = pixels[((32 + y) * 256 + cell * 8 + x) * 3];
                ASSERT_EQ(red, nibble ? 255 : 0) << "cell " << cell << " pixel " << x << "," << y;
            }
        }
    }
}

TEST(HeadlessRunner, RefusesABadScriptNamingFileAndLineAndRunsNothing) {
    const struct {
        const char* line;
        const char* fault;
    } cases[] = {
        {"tap 256 10", "tap needs X (0-255) and Y (0-191)"},
        {"down 10", "down needs X"},
        {"press B", "press knows only button A"},
        {"wait -1", "wait needs a frame count"},
        {"shot x.png sideways", "shot view must be both, top or bottom"},
        {"jump 3", "unknown command 'jump'"},
        {"up now", "unexpected words after up"},
    };
    Runner runner;
    for (const auto& c : cases) {
        std::string shot = runner.folder.file("never.png");
        int status;
        std::string err = runner.run("# a comment\nshot " + shot + "\n" + c.line + "\n", status);
        EXPECT_EQ(status, 2) << c.line;
        EXPECT_NE(err.find("script.txt:3: " + std::string(c.fault)), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(shot)) << "nothing ran for " << c.line;
    }
}

}  // namespace
