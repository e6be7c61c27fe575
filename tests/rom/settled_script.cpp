/*
 * Both runners feed each finished frame to settledScriptFrame, which counts equal frames, steps
 * the script and hands back the next input until it returns false.
 */
#include "settled_script.h"

#include "emulator.h"

namespace rom {

bool settledScriptFrame(SettledScript& run, const sim::Picture& lastFrame, sim::Input& input) {
    if (run.frame > 0 && lastFrame == run.previous) {
        ++run.equalFrames;
    } else {
        // The new picture counts as its own first equal frame, so settleFrames of 1 takes a shot
        // at once.
        run.equalFrames = 1;
        run.previous = lastFrame;
    }
    ++run.frame;

    bool playing = sim::stepScript(run.script, [&](const sim::Command& shot) {
        if (run.equalFrames < run.settleFrames) {
            if (++run.waitingForShot > run.settleLimit)
                run.error = "no settled picture within " + std::to_string(run.settleLimit) + " frames for shot " +
                            shot.file;
            return false;
        }
        // The counter has already moved on, so a shot in the first call records frame 0.
        run.shots.push_back({shot.file, shot.view, lastFrame, run.frame - 1});
        run.waitingForShot = 0;
        return true;
    });
    // A shot still waiting and one past its limit both return false above; just the error tells
    // them apart.
    if (!playing || !run.error.empty()) return false;
    input = run.script.input;
    return true;
}

bool runOnSimulator(SettledScript& run) {
    sim::runProgram([&run](sim::Machine& m) {
        sim::Input input;
        if (!settledScriptFrame(run, m.lastFrame, input)) throw sim::RunEnded{};
        m.setInput(input);
    });
    return run.error.empty();
}

bool runOnEmulator(SettledScript& run) {
    sim::Picture none{};
    const sim::Picture* last = &none;
    sim::Input input;
    while (settledScriptFrame(run, *last, input)) last = &runFrame(input);
    return run.error.empty();
}

}  // namespace rom
