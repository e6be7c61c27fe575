// Frames per second of the program on the simulated DS, headless: button A
// leaves the title, then taps over the keyboard for a few thousand frames.
// Prints one line with the median rate and its target.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine.h"
#include "median_collector.h"
#include "script.h"

namespace {

constexpr uint64_t kFrames = 3000;
constexpr double kTargetFramesPerSecond = 2000;

// Taps walk over the keyboard's cells in a fixed order, so that every run
// types, shifts and erases the same way; the frame limit ends the run.
std::string tappingScript() {
    std::string script = "wait 2\npress A\nwait 2\nrelease A\nwait 2\n";
    for (uint64_t i = 0; i < kFrames / 4; ++i) {
        uint64_t x = 16 + (i * 37) % 224;
        uint64_t y = 4 + (i * 23) % 100;
        script += "tap " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    return script;
}

void runFrames(benchmark::State& state, const std::vector<sim::Command>& commands) {
    for (auto _ : state) {
        try {
            sim::runProgram(sim::ScriptPlayer(commands, kFrames));
        } catch (const sim::MachineFault& fault) {
            state.SkipWithError(fault.what());
            break;
        }
        if (sim::machine().frame < kFrames) {
            state.SkipWithError("the run ended before its frame limit");
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments{argv[0], const_cast<char*>("--benchmark_repetitions=5")};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());

    std::vector<sim::Command> commands;
    std::string error;
    if (!sim::parseScript(tappingScript(), "tapping", commands, error)) {
        std::fprintf(stderr, "simulator_bench: %s\n", error.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("simulator", runFrames, commands);
    bench::MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const bench::Timing& timing = collector.timings["simulator"];
    if (!timing.failure.empty() || timing.nanoseconds <= 0) {
        std::printf("simulator: fails: %s\n", timing.failure.c_str());
        return 1;
    }
    double rate = static_cast<double>(kFrames) / (timing.nanoseconds * 1e-9);
    std::printf("simulator, headless: %.0f frames/s (the median run of %llu frames; target >= %.0f: %s)\n", rate,
                static_cast<unsigned long long>(kFrames), kTargetFramesPerSecond,
                rate >= kTargetFramesPerSecond ? "met" : "NOT met");
    return 0;
}
