// Plays an input script (platform/host/machine/script.h, whose stepScript
// gives the commands their meaning) into either machine, one call per frame
// start, and takes each `shot` at the first settled frame: one that equals
// the frames before it, so that the pictures of two machines with different
// timing (the emulator's pen arrives a frame later, its decode takes frames)
// can be compared. The script is held, its input unchanged, until then.
#pragma once
#include <string>
#include <vector>

#include "script.h"

namespace rom {

struct Shot {
    std::string file;  // as the script names it
    sim::View view;
    sim::Picture picture;
    uint64_t frame;    // the frame start at which it was taken
};

struct SettledScript {
    sim::ScriptState script;  // the commands, and where the run stands in them
    int settleFrames = 2;     // equal consecutive frames that make a picture settled
    int settleLimit = 900;    // frames a shot may wait for it
    // State of the run.
    int waitingForShot = 0;
    sim::Picture previous{};
    int equalFrames = 0;      // consecutive frames equal to `previous`, this one included
    uint64_t frame = 0;
    std::vector<Shot> shots;
    std::string error;        // set when a shot never settled
};

// Called at a frame start with the frame just finished. Sets the input for
// the coming frame and returns true, or returns false when the script is
// done (or `error` is set).
bool settledScriptFrame(SettledScript& run, const sim::Picture& lastFrame, sim::Input& input);

// Plays the script on the simulated machine.
bool runOnSimulator(SettledScript& run);
// Plays the script on the emulator with a ROM already booted.
bool runOnEmulator(SettledScript& run);

}  // namespace rom
