// The title phase's two waits on the simulated DS: when the keyboard takes
// over, for button A and for the pen, and that the touch which ends the
// title types nothing.
#include <gtest/gtest.h>

#include <string>

#include "keyboard.hit.h"
#include "machine.h"
#include "screen_layout.h"

namespace {

constexpr uint32_t kKeyboardMode = 0x00010100;  // main engine: mode 0, BG0 only
constexpr int kNever = -1;
constexpr int kFrames = 40;

// Inputs held over frame spans [from, until); until kNever means for ever.
struct Span {
    int from = kNever, until = kNever;
    bool covers(int frame) const { return from != kNever && frame >= from && (until == kNever || frame < until); }
};

struct Timeline {
    Span buttonA;
    Span pen;
    int penX = 128, penY = 96;
};

struct Outcome {
    int keyboardSetUpFrame = kNever;  // the frame in which the keyboard replaced the picture
    uint16_t consoleRow4[32] = {};    // the first row after the banner, as the console map holds it
};

Outcome run(const Timeline& timeline, int frames = kFrames) {
    Outcome outcome;
    sim::runProgram([&](sim::Machine& m) {
        const int frame = static_cast<int>(m.frame);
        // Set up during the frame before the first frame start that sees it.
        if (outcome.keyboardSetUpFrame == kNever && m.displayControl[0] == kKeyboardMode)
            outcome.keyboardSetUpFrame = frame - 1;
        if (frame >= frames) {
            for (int col = 0; col < 32; ++col) outcome.consoleRow4[col] = videoMemory(kConsoleMap)[4 * 32 + col];
            throw sim::RunEnded{};
        }
        sim::Input input;
        input.buttonA = timeline.buttonA.covers(frame);
        input.penDown = timeline.pen.covers(frame);
        input.penX = static_cast<int16_t>(timeline.penX);
        input.penY = static_cast<int16_t>(timeline.penY);
        m.setInput(input);
    });
    return outcome;
}

// The centre of the first cell of the key that types `c`.
Timeline penOnKey(char c, Span pen) {
    Timeline timeline;
    timeline.pen = pen;
    for (int cell = 0; cell < 512; ++cell) {
        if (keyboard_Hit[cell] == static_cast<unsigned char>(c)) {
            timeline.penX = cell % 32 * 8 + 4;
            timeline.penY = cell / 32 * 8 + 4;
            return timeline;
        }
    }
    ADD_FAILURE() << "no key types " << c;
    return timeline;
}

struct WaitCase {
    const char* name;
    Timeline timeline;
    int keyboardSetUpFrame;
};

class TitleWaits : public testing::TestWithParam<WaitCase> {};

TEST_P(TitleWaits, EndWhenTheyShould) {
    EXPECT_EQ(run(GetParam().timeline).keyboardSetUpFrame, GetParam().keyboardSetUpFrame);
}

// A scan in frame f sees A go down; the first wait ends as frame f + 1
// starts, and its second wait scans once more, so the keyboard comes in
// frame f + 2 whether A is still held or not.
INSTANTIATE_TEST_SUITE_P(
    Title, TitleWaits,
    testing::Values(
        // Both key states start at zero, so A held from power-on goes down at the first scan.
        WaitCase{"AHeldFromTheStart", {Span{0, kNever}, Span{}}, 2},
        WaitCase{"APressedForOneFrame", {Span{5, 6}, Span{}}, 7},
        WaitCase{"APressedAndHeld", {Span{5, kNever}, Span{}}, 7},
        // The second wait also lasts while the pen touches.
        WaitCase{"APressedWhileThePenTouches", {Span{5, 6}, Span{5, 12}}, 12},
        // The pen counts while it touches; the keyboard comes in the frame it lifts.
        WaitCase{"ATouch", {Span{}, Span{3, 6}}, 6},
        // A pen already down when the wait begins counts at once: lifted in frame 2.
        WaitCase{"APenDownFromTheStart", {Span{}, Span{0, 2}}, 2},
        WaitCase{"NothingHappens", {Span{}, Span{}}, kNever}),
    [](const testing::TestParamInfo<WaitCase>& p) { return std::string(p.param.name); });

TEST(TitleTouch, TypesNothingButTheSameTapLaterTypes) {
    // The touch that ends the title, on the q key, is over before the
    // keyboard step first runs.
    Outcome title = run(penOnKey('q', Span{3, 6}));
    ASSERT_EQ(title.keyboardSetUpFrame, 6);
    for (uint16_t entry : title.consoleRow4) EXPECT_TRUE((entry & 0x3FF) == 0 || (entry & 0x3FF) == ' ') << entry;

    Timeline later = penOnKey('q', Span{10, 13});
    later.buttonA = Span{3, 4};
    EXPECT_EQ(run(later).consoleRow4[0] & 0x3FF, 'q');
}

}  // namespace
