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

TEST(Script, CommandsTakeEffectAtFrameStartsAndAHeldShotHoldsTheRest) {
    const struct {
        const char* script;
        int holds;
        Played expected;
    } cases[] = {
        {"tap 10 20\n", 0, {"DDUU", {}}},
        {"down 1 2\nwait 2\nup\nshot a\nwait 1\n", 0, {"DDU", {2}}},
        // The input set before a held shot applies while it waits; the
        // commands after it, waits included, start only once it is taken.
        {"down 1 2\nwait 2\nup\nshot a\nwait 1\n", 2, {"DDUUU", {4}}},
        {"shot a\ndown 1 2\nshot b\nwait 1\n", 1, {"UDD", {1, 2}}},
        {"wait 0\nshot a\n", 0, {"", {0}}},
        {"# nothing\n", 0, {"", {}}},
    };
    for (const auto& c : cases) {
        Played played = play(c.script, c.holds);
        EXPECT_EQ(played.pen, c.expected.pen) << c.script << "holds " << c.holds;
        EXPECT_EQ(played.shots, c.expected.shots) << c.script << "holds " << c.holds;
    }
}

}  // namespace
