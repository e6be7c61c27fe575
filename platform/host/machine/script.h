// Input scripts for headless runs: one command a line, '#' starts a comment,
// every input applied at the start of a frame. A leading UTF-8 byte-order
// mark is skipped.
//
//   down X Y | move X Y | up       pen (X 0-255, Y 0-191, lower-screen pixels)
//   press A | release A            button A
//   wait N                         let N frames pass
//   tap X Y                        pen down at (X, Y) for 2 frames, then up for 2
//   shot FILE [both|top|bottom]    write the last finished frame as PNG
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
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
    int line = 0;           // the line of the script it comes from
};

// The most bytes of a script that are read: far above any script written by
// hand, far below what would strain memory.
constexpr size_t kScriptLimit = 1 << 20;

// Parses a script; on a bad line returns false with "NAME:LINE: fault" in
// `error`, quoting at most a short, escaped excerpt of the word at fault.
bool parseScript(const std::string& text,         // the script's bytes
                 const std::string& name,         // how messages name it
                 std::vector<Command>& commands,  // replaced on success
                 std::string& error);
// Reads the file at `path` (a pipe works; a folder or more than kScriptLimit
// bytes is refused) and parses it.
bool loadScript(const std::string& path, std::vector<Command>& commands, std::string& error);

// `word` as a message may quote it: printable ASCII, anything else as \xNN,
// cut to a few characters with "..." when longer.
std::string excerpt(const std::string& word);

// Refuses a shot that names one of `inputs`, the files a run reads (the
// script among them), compared as files; `error` is "SCRIPT:LINE: fault".
bool checkShotsSpareInputs(const std::string& scriptPath,         // as given, for the message
                           const std::vector<std::string>& inputs,
                           const std::vector<Command>& commands,
                           std::string& error);

// The first shot that a run ending after `frames` frames (0: at the end of
// the script) never reaches, or null. Commands take effect at frame starts
// only after the waits before them, so this is known before the run.
const Command* firstUnreachedShot(const std::vector<Command>& commands, uint64_t frames);

// The part of a picture that a view shows, and its height.
const uint16_t* viewPixels(const Picture& picture, View view);
int viewHeight(View view);

// A shot that could not be written; what() is "FILE: why".
struct ShotFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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
// not 0; a shot that cannot be written throws ShotFailed.
class ScriptPlayer {
public:
    ScriptPlayer(std::vector<Command> commands, uint64_t frameLimit);
    void operator()(Machine& m);

private:
    ScriptState state_;
    uint64_t frameLimit_;
};

}  // namespace sim
