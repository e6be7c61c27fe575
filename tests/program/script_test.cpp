// The meaning of an input script at frame starts, which the headless runner
// and the ROM runner share: when each command takes effect, and what a shot
// that is held (the ROM runner waits for a settled picture) does to the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script.h"

namespace {

struct Played {
    std::string pen;          // the pen at each frame start until the end: 'D' down, 'U' up
    std::vector<int> shots;   // the frame starts at which shots were taken
};

// Plays `script` one frame start after another; each shot is refused
// `holds` times before it is taken.
Played play(const std::string& script, int holds) {
    sim::ScriptState state;
    std::string error;
    EXPECT_TRUE(sim::parseScript(script, "test", state.commands, error)) << error;
    Played played;
    int refused = 0;
    for (int frame = 0; frame < 100; ++frame) {
        bool playing = sim::stepScript(state, [&](const sim::Command&) {
            if (refused < holds) {
                ++refused;
                return false;
            }
            refused = 0;
            played.shots.push_back(frame);
            return true;
        });
        if (!playing) break;
        played.pen += state.input.penDown ? 'D' : 'U';
    }
    return played;
}

struct Case {
    const char* script;
    int holds;
    Played expected;
};

const Case kCases[] = {
    {"tap 10 20\n", 0, {"DDUU", {}}},
    {"down 1 2\nwait 2\nup\nshot a\nwait 1\n", 0, {"DDU", {2}}},
    // The input set before a held shot applies while it waits; the
    // commands after it, waits included, start only once it is taken.
    {"down 1 2\nwait 2\nup\nshot a\nwait 1\n", 2, {"DDUUU", {4}}},
    {"shot a\ndown 1 2\nshot b\nwait 1\n", 1, {"UDD", {1, 2}}},
    {"tap 1 1\nshot a\nwait 3\nshot b\n", 0, {"DDUUUUU", {4, 7}}},
    {"wait 0\nshot a\n", 0, {"", {0}}},
    {"# nothing\n", 0, {"", {}}},
};

TEST(Script, CommandsTakeEffectAtFrameStartsAndAHeldShotHoldsTheRest) {
    for (const Case& c : kCases) {
        Played played = play(c.script, c.holds);
        EXPECT_EQ(played.pen, c.expected.pen) << c.script << "holds " << c.holds;
        EXPECT_EQ(played.shots, c.expected.shots) << c.script << "holds " << c.holds;
    }
}

// The runner refuses before the run a shot that --frames cuts off: the
// frame it computes for each shot is the one at which the player takes it.
TEST(Script, AShotIsUnreachedExactlyWhenTheRunEndsAtOrBeforeItsFrame) {
    for (const Case& c : kCases) {
        if (c.holds != 0 || c.expected.shots.empty()) continue;
        std::vector<sim::Command> commands;
        std::string error;
        ASSERT_TRUE(sim::parseScript(c.script, "test", commands, error)) << error;
        std::vector<const sim::Command*> shots;
        for (const sim::Command& command : commands)
            if (command.kind == sim::Command::Shot) shots.push_back(&command);
        for (size_t k = 0; k < shots.size(); ++k) {
            const uint64_t frame = static_cast<uint64_t>(c.expected.shots[k]);
            if (frame == 0) continue;  // --frames is at least 1
            EXPECT_EQ(sim::firstUnreachedShot(commands, frame), shots[k]) << c.script << " shot " << k;
        }
        const uint64_t last = static_cast<uint64_t>(c.expected.shots.back());
        EXPECT_EQ(sim::firstUnreachedShot(commands, last + 1), nullptr) << c.script;
    }
}

}  // namespace
