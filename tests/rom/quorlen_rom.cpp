// quorlen-rom: runs a DS ROM headless in the DeSmuME libretro core.
//
//   quorlen-rom [--core SO] --script FILE [--settle N] ROM
//       plays an input script (platform/host/machine/script.h); each shot is
//       taken at the first settled frame (N equal frames in a row, default 2)
//   quorlen-rom [--core SO] --frames N --text [--until WORD] ROM
//       runs N frames without input and prints the upper screen's console
//       text; with --until, stops as soon as a console line holds WORD
//       (status 1 if none did within N frames)
//   --interpreter runs the emulated processors in the core's interpreter,
//   whose timing follows the instructions, instead of its JIT
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "emulator.h"
#include "png_write.h"
#include "screen_text.h"
#include "settled_script.h"

#ifndef QUORLEN_DESMUME_CORE
#define QUORLEN_DESMUME_CORE ""
#endif

namespace {

const char kUsage[] =
    "usage: quorlen-rom [--core SO] [--interpreter] --script FILE [--settle N] ROM\n"
    "       quorlen-rom [--core SO] [--interpreter] --frames N --text [--until WORD] ROM\n";

int usage(const std::string& fault) {
    std::fprintf(stderr, "quorlen-rom: %s\n%s", fault.c_str(), kUsage);
    return 2;
}

// Returns the exit status: 0 every shot written; 1 a shot could not be
// written, or its picture never settled.
int playScript(rom::SettledScript& run) {
    std::string error;
    bool settled = rom::runOnEmulator(run);
    for (const rom::Shot& shot : run.shots) {
        if (!png::writePng(shot.file, sim::viewPixels(shot.picture, shot.view), sim::kScreenWidth,
                           sim::viewHeight(shot.view), error)) {
            std::fprintf(stderr, "quorlen-rom: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s: frame %llu\n", shot.file.c_str(), static_cast<unsigned long long>(shot.frame));
    }
    if (!settled) std::fprintf(stderr, "quorlen-rom: %s\n", run.error.c_str());
    return settled ? 0 : 1;
}

bool holds(const std::vector<std::string>& lines, const std::string& word) {
    for (const std::string& line : lines)
        if (line.find(word) != std::string::npos) return true;
    return false;
}

int printText(long frames, const std::string& until) {
    std::vector<std::string> lines;
    for (long i = 0; i < frames; ++i) {
        const sim::Picture& picture = rom::runFrame(sim::Input{});
        if (until.empty() && i + 1 < frames) continue;
        lines = rom::readConsoleText(picture);
        if (!until.empty() && holds(lines, until)) break;
    }
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    if (until.empty() || holds(lines, until)) return 0;
    std::fprintf(stderr, "quorlen-rom: no console line held '%s' within %ld frames\n", until.c_str(), frames);
    return 1;
}

}  // namespace

// Exit status: 0 done; 1 the ROM did not load, a shot could not be written
// or never settled, or --until's word never showed; 2 a bad argument or
// script (nothing runs).
int main(int argc, char** argv) {
    std::string core = QUORLEN_DESMUME_CORE, script, romPath, until, error;
    long frames = 0, settle = 0;
    bool text = false;
    rom::CpuMode mode = rom::CpuMode::Jit;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--core" && hasValue) core = argv[++i];
        else if (arg == "--script" && hasValue) script = argv[++i];
        else if (arg == "--frames") {
            if (!sim::countOption(argc, argv, i, 1, 1000000, frames, error)) return usage(error);
        } else if (arg == "--settle") {
            if (!sim::countOption(argc, argv, i, 1, 600, settle, error)) return usage(error);
        } else if (arg == "--text") text = true;
        else if (arg == "--until" && hasValue) until = argv[++i];
        else if (arg == "--interpreter") mode = rom::CpuMode::Interpreter;
        else if (arg[0] != '-' && romPath.empty()) romPath = arg;
        else return usage("bad argument '" + sim::excerpt(arg) + "'");
    }
    if (romPath.empty()) return usage("no ROM given");
    if (script.empty() == !text) return usage("give either --script or --text");
    if (text && frames == 0) return usage("--text needs --frames N");
    if (text && settle != 0) return usage("--settle goes with --script");
    if (!text && frames != 0) return usage("--frames goes with --text");
    if (!until.empty() && !text) return usage("--until goes with --text");
    rom::SettledScript run;
    if (!text) {
        if (settle != 0) run.settleFrames = static_cast<int>(settle);
        if (!sim::loadScript(script, run.script.commands, error) ||
            !sim::checkShotsSpareInputs(script, {script, romPath}, run.script.commands, error)) {
            std::fprintf(stderr, "quorlen-rom: %s\n", error.c_str());
            return 2;
        }
    }
    if (!rom::bootRom(core, romPath, error, mode)) {
        std::fprintf(stderr, "quorlen-rom: %s\n", error.c_str());
        return 1;
    }
    return text ? printText(frames, until) : playScript(run);
}
