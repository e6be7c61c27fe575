// Input scripts for headless runs: one command a line, '#' starts a comment,
// every input applied at the start of a frame.
//
//   down X Y | move X Y | up       pen (X 0-255, Y 0-191, lower-screen pixels)
//   press A | release A            button A
//   wait N                         let N frames pass
//   tap X Y                        pen down at (X, Y) for 2 frames, then up for 2
//   shot FILE [both|top|bottom]    write the last finished frame as PNG
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine.h"

namespace sim {

enum class View { Both, Top, Bottom };

struct Command {
    enum Kind { Pen, PenUp, Button, Wait, Shot } kind;
    int x = 0, y = 0;       // Pen
    bool pressed = false;   // Button
    int frames = 0;         // Wait
    std::string file;       // Shot
    View view = View::Both; // Shot
};

// Parses a script; on a bad line returns false with "FILE:LINE: fault" in `error`.
bool parseScript(const std::string& text, const std::string& name, std::vector<Command>& commands,
                 std::string& error);
bool loadScript(const std::string& path, std::vector<Command>& commands, std::string& error);

// The part of a picture that a view shows, and its height.
const uint16_t* viewPixels(const Picture& picture, View view);
int viewHeight(View view);

// A script being played: the one meaning of its commands, for every machine.
struct ScriptState {
    std::vector<Command> commands;
    size_t next = 0;       // the command applied next
    int framesToWait = 0;  // frames left of the wait in progress
    Input input;           // what the commands so far have set, held for the coming frame
};

// Called for a shot that is due: takes it and returns true, or returns false
// to hold the script (the same input for one more frame, then the same shot).
using ShotTaker = std::function<bool(const Command& shot)>;

// Applies the script at one frame start: the commands up to the next wait,
// each in turn, taking shots through `takeShot`. Returns false when the
// script is done, else true with `state.input` set for the coming frame.
bool stepScript(ScriptState& state, const ShotTaker& takeShot);

// Plays a script into the simulated machine, one call per frame start; a
// shot is the last finished frame, written at once. Ends the run (throws
// RunEnded) when the script is done, or at `frameLimit` frames if that is
// not 0; a shot that cannot be written throws MachineFault.
class ScriptPlayer {
public:
    ScriptPlayer(std::vector<Command> commands, uint64_t frameLimit);
    void operator()(Machine& m);

private:
    ScriptState state_;
    uint64_t frameLimit_;
};

}  // namespace sim
