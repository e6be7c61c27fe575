// A DS in the DeSmuME libretro core, run headless one frame at a time, with
// the same input and picture types as the simulated machine.
//
// One core per process: the core keeps its state in globals, and so do the
// callbacks it calls.
#pragma once
#include <string>

#include "machine.h"

namespace rom {

// How the core runs the emulated processors. The JIT charges a fixed number
// of cycles per instruction; the interpreter, with the core's advanced
// timing (always on here), charges each instruction by its kind and its
// memory accesses: the one to time code with. Either runs the same program.
enum class CpuMode { Jit, Interpreter };

// Loads the core (once per process) and boots `romPath` on it, replacing a
// ROM booted before. Returns false with `error` set when either fails; a
// ROM that loads need not boot (the pictures tell). The core takes the CPU
// mode when it is loaded: a later boot that asks for another one fails.
bool bootRom(const std::string& corePath, const std::string& romPath, std::string& error,
             CpuMode mode = CpuMode::Jit);

// Runs one frame with `input` held through it and returns its picture: both
// screens, upper above lower, as 15-bit colours (bits 0-4 red) like the
// simulated machine's.
const sim::Picture& runFrame(const sim::Input& input);

// Frames run since the ROM booted.
uint64_t framesRun();

}  // namespace rom
