#include "settled_script.h"

#include "emulator.h"

namespace rom {

bool settledScriptFrame(SettledScript& run, const sim::Picture& lastFrame, sim::Input& input) {
    if (run.frame > 0 && lastFrame == run.previous) {
        ++run.equalFrames;
    } else {
        run.equalFrames = 1;
        run.previous = lastFrame;
    }
    ++run.frame;

    while (run.framesToWait == 0 && run.next < run.commands.size()) {
        const sim::Command& c = run.commands[run.next];
        if (c.kind == sim::Command::Shot) {
            if (run.equalFrames < run.settleFrames) {
                if (++run.waitingForShot > run.settleLimit) {
                    run.error = "no settled picture within " + std::to_string(run.settleLimit) +
                                " frames for shot " + c.file;
                    return false;
                }
                break;  // one more frame with the same input
            }
            run.shots.push_back({c.file, c.view, lastFrame, run.frame - 1});
            run.waitingForShot = 0;
        } else if (c.kind == sim::Command::Pen) {
            run.input.penDown = true;
            run.input.penX = static_cast<int16_t>(c.x);
            run.input.penY = static_cast<int16_t>(c.y);
        } else if (c.kind == sim::Command::PenUp) {
            run.input.penDown = false;
        } else if (c.kind == sim::Command::Button) {
            run.input.buttonA = c.pressed;
        } else if (c.kind == sim::Command::Wait) {
            run.framesToWait = c.frames;
        }
        ++run.next;
    }
    if (run.framesToWait == 0 && run.next >= run.commands.size()) return false;
    if (run.framesToWait > 0) --run.framesToWait;
    input = run.input;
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
