// Our decoder timed beside libjpeg-turbo's TurboJPEG and stb_image, in one
// process and one run, on the pictures named on the command line; prints one
// table of median nanoseconds per pixel and the ratios.
//
//   decoder_bench [--benchmark_...] FILE...
//
// libjpeg-turbo decides once per process whether to use its SIMD code, from
// JSIMD_FORCENONE, so the column without SIMD comes from a second run of this
// program in a child process with that variable set. The child times ours
// again beside it, so that each ratio compares two figures of the same run.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "decoders.h"
#include "jpeg.h"
#include "median_collector.h"

namespace {

using bench::Timing;

// Not a --benchmark_ flag, so benchmark::Initialize leaves it among the arguments for main to
// find.
const char kChildFlag[] = "--simd-off-child";

// Many short repetitions in random order, so that a change in the machine's
// load falls on every decoder alike; the table takes each one's median.
const char* const kDefaultFlags[] = {"--benchmark_repetitions=40", "--benchmark_min_time=0.02",
                                     "--benchmark_enable_random_interleaving=true"};

// Both the registered name and the lookup key, as in "ours/2". The picture's index stands in for
// its name, so that two files of the same name stay apart and no space gets into a key that
// readTimings cuts at the first space.
std::string key(const char* decoder, size_t picture) { return std::string(decoder) + "/" + std::to_string(picture); }

// Registers the benchmarks without running them. The lambdas hold references into files and a copy
// of the handle, so the vector's elements and the handle must both stay put until
// RunSpecifiedBenchmarks returns.
void registerBenchmarks(const std::vector<bench::JpegFile>& files, bool withStb, tjhandle turbo) {
    for (size_t i = 0; i < files.size(); ++i) {
        const bench::JpegFile& file = files[i];
        benchmark::RegisterBenchmark(key("ours", i).c_str(), [&file](benchmark::State& state) {
            std::vector<uint16_t> pixels;
            for (auto _ : state)
                if (!bench::decodeOurs(file, pixels)) {
                    // An error needs the break too: SkipWithError marks the run as failed but does
                    // not leave the loop.
                    state.SkipWithError("our decoder returned 0");
                    break;
                }
        })->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(key("view", i).c_str(), [&file](benchmark::State& state) {
            std::vector<uint16_t> pixels;
            for (auto _ : state)
                if (!bench::decodeOursView(file, pixels)) {
                    state.SkipWithError("JPEG_DecodeView returned 0");
                    break;
                }
        })->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(key("turbojpeg", i).c_str(), [&file, turbo](benchmark::State& state) {
            std::vector<uint8_t> rgb;
            for (auto _ : state)
                if (!bench::decodeTurbo(turbo, file, rgb)) {
                    state.SkipWithError(tjGetErrorStr2(turbo));
                    break;
                }
        })->Unit(benchmark::kNanosecond);
        // The child goes without stb_image, as JSIMD_FORCENONE has no bearing on it.
        if (!withStb) continue;
        benchmark::RegisterBenchmark(key("stb", i).c_str(), [&file](benchmark::State& state) {
            for (auto _ : state)
                if (!bench::decodeStb(file)) {
                    state.SkipWithError("stbi_load_from_memory returned null");
                    break;
                }
        })->Unit(benchmark::kNanosecond);
    }
}

// The child's report, one benchmark a line: "NAME NANOSECONDS" or "NAME fails: WHY".
void writeTimings(const std::map<std::string, Timing>& timings) {
    for (const auto& [name, timing] : timings) {
        if (timing.failure.empty())
            std::printf("%s %.3f\n", name.c_str(), timing.nanoseconds);
        else
            std::printf("%s fails: %s\n", name.c_str(), timing.failure.c_str());
    }
}

std::map<std::string, Timing> readTimings(const std::string& text) {
    std::map<std::string, Timing> timings;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first space separates, because the reason after "fails:" can hold spaces of its
        // own. "ours/0 98304.000" gives 98304 under "ours/0"; a line with no space is passed over.
        size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        Timing& timing = timings[line.substr(0, space)];
        std::string value = line.substr(space + 1);
        // The whole text from "fails" on is kept, which makes failure non-empty even if no reason
        // follows; perPixel and ratio test just that.
        if (value.rfind("fails", 0) == 0)
            timing.failure = value;
        else
            timing.nanoseconds = std::strtod(value.c_str(), nullptr);
    }
    return timings;
}

// Runs this program again with JSIMD_FORCENONE=1 on the same pictures and
// returns what it reports; an empty map if it could not run.
std::map<std::string, Timing> runWithoutSimd(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        setenv("JSIMD_FORCENONE", "1", 1);
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // The running binary itself, whatever argv[0] or the working directory says. execv returns
        // only on failure, and _exit then leaves without flushing stdio buffers copied from the
        // parent.
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    // The parent's copy of the write end must go first, or read would never see the end of the
    // data.
    close(pipeEnds[1]);
    // Drained before waitpid: a child with more output than the pipe holds would block in write
    // while the parent waited for it.
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A failed fork arrives here too, with child at -1 and nothing read. Exit code 127 from a
    // failed execv counts as failure, and a partial report is dropped whole.
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "decoder_bench: the run without SIMD failed\n");
        return {};
    }
    return readTimings(text);
}

// A cell of the table: nanoseconds per pixel, or why there is none.
std::string perPixel(const std::map<std::string, Timing>& timings, const std::string& name, double pixels) {
    // A dash means there is no timing, as for all figures of a failed child run. 98304 ns over 256
    // x 192 = 49152 pixels prints "2.00".
    auto found = timings.find(name);
    if (found == timings.end()) return "-";
    if (!found->second.failure.empty()) return "fails";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", found->second.nanoseconds / pixels);
    return text;
}

// ours / theirs, or a negative number when either is missing.
double ratio(const std::map<std::string, Timing>& timings, const std::string& ours, const std::string& theirs) {
    // Below 1, ours is the faster: 30000 against 40000 ns gives 0.75. A time of 0 for theirs
    // counts as missing, which keeps the division defined.
    auto a = timings.find(ours), b = timings.find(theirs);
    if (a == timings.end() || b == timings.end() || !a->second.failure.empty() || !b->second.failure.empty() ||
        b->second.nanoseconds <= 0)
        return -1;
    return a->second.nanoseconds / b->second.nanoseconds;
}

std::string ratioText(double value) {
    if (value < 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The pictures that the targets speak of: the built-in one and the 256x192
// 4:2:0 baseline ones.
bool isTargetPicture(const bench::JpegFile& file) {
    // Empty coefficients mark the files that were given no coefficient memory, so a progressive
    // picture with such memory is left out even when its name fits.
    return file.name == "titlescreen" ||
           (file.name.find("256x192-420") != std::string::npos && file.coefficients.empty());
}

// Keeps the largest ratio seen, which is the slowest showing of ours. Fed -1, 0.80, 1.10 and 0.90,
// it ends with value 1.10, that picture's name and missing set. The start of -1 is also ratio's
// mark for a missing figure, so with no real ratio value stays negative and printTarget reports
// "not measured".
struct Worst {
    double value = -1;
    std::string picture;
    bool missing = false;
    void take(double candidate, const std::string& name) {
        if (candidate < 0) missing = true;
        if (candidate > value) {
            value = candidate;
            picture = name;
        }
    }
};

void printTarget(const char* what, const Worst& worst, double target) {
    if (worst.value < 0) {
        std::printf("  %-34s target <= %.2f: not measured\n", what, target);
        return;
    }
    std::printf("  %-34s target <= %.2f: worst %.2f (%s)%s%s\n", what, target, worst.value, worst.picture.c_str(),
                worst.value <= target ? ", met" : ", NOT met", worst.missing ? "; some pictures not measured" : "");
}

void printTable(const std::vector<bench::JpegFile>& files, const std::map<std::string, Timing>& simd,
                const std::map<std::string, Timing>& noSimd, tjhandle turbo) {
    std::printf("\nMedian CPU ns per pixel; ours into 16-bit pixels, libjpeg-turbo (TurboJPEG, fast DCT and\n"
                "upsampling) and stb_image into 8-bit RGB. Columns after '|' come from the run with\n"
                "JSIMD_FORCENONE=1, where ours was timed again. diff: mean |ours - libjpeg-turbo| in 5-bit\n"
                "steps; fnv: fingerprint of our output, which a faster decoder must keep.\n\n");
    std::printf("%-26s %9s %6s %6s %6s %7s %8s | %6s %9s %7s | %5s %8s\n", "picture", "WxH", "ours", "tj", "stb",
                "ours/tj", "ours/stb", "ours", "tj-nosimd", "ours/tj", "diff", "fnv");
    Worst againstNoSimd, againstStb, againstSimd;
    for (size_t i = 0; i < files.size(); ++i) {
        const bench::JpegFile& file = files[i];
        double pixels = static_cast<double>(file.width) * file.height;
        std::vector<uint16_t> ours;
        std::vector<uint8_t> rgb;
        // Decoded once more outside the timing, since the timed loops keep no pixels. These
        // buffers feed the diff and fnv columns.
        bool decoded = bench::decodeOurs(file, ours);
        bench::decodeTurbo(turbo, file, rgb);
        char size[16], diff[16], fnv[16];
        std::snprintf(size, sizeof size, "%dx%d", file.width, file.height);
        std::snprintf(diff, sizeof diff, "%.2f", bench::meanDifference(ours, rgb));
        std::snprintf(fnv, sizeof fnv, "%08x", bench::fingerprint(ours));
        // Each ratio takes both its figures from one map: the first two from this process, the
        // third from the child.
        double toTurbo = ratio(simd, key("ours", i), key("turbojpeg", i));
        double toStb = ratio(simd, key("ours", i), key("stb", i));
        double toNoSimd = ratio(noSimd, key("ours", i), key("turbojpeg", i));
        std::printf("%-26s %9s %6s %6s %6s %7s %8s | %6s %9s %7s | %5s %8s\n", file.name.c_str(), size,
                    perPixel(simd, key("ours", i), pixels).c_str(), perPixel(simd, key("turbojpeg", i), pixels).c_str(),
                    perPixel(simd, key("stb", i), pixels).c_str(), ratioText(toTurbo).c_str(),
                    ratioText(toStb).c_str(), perPixel(noSimd, key("ours", i), pixels).c_str(),
                    perPixel(noSimd, key("turbojpeg", i), pixels).c_str(), ratioText(toNoSimd).c_str(),
                    decoded ? diff : "-", decoded ? fnv : "fails");
        if (isTargetPicture(file)) {
            againstNoSimd.take(toNoSimd, file.name);
            againstStb.take(toStb, file.name);
            againstSimd.take(toTurbo, file.name);
        }
    }
    std::printf("\nThe view (JPEG_DecodeView) at JPEG_FitScale's scale into 256x192, median CPU ns per\n"
                "pixel written; fnv: fingerprint of its output.\n\n");
    std::printf("%-26s %5s %9s %6s %8s\n", "picture", "scale", "written", "view", "fnv");
    for (size_t i = 0; i < files.size(); ++i) {
        const bench::JpegFile& file = files[i];
        std::vector<uint16_t> pixels;
        bool decoded = bench::decodeOursView(file, pixels);
        // The time is divided by the scaled picture's pixels here: at scale 2 a 512x384 picture
        // writes 256x192, so the divisor is 49152 rather than 196608.
        int scale = JPEG_FitScale(file.width, file.height, 256, 192);
        char scaleText[8], written[16], fnv[16];
        std::snprintf(scaleText, sizeof scaleText, "1/%d", scale);
        std::snprintf(written, sizeof written, "%dx%d", (file.width + scale - 1) / scale, (file.height + scale - 1) / scale);
        std::snprintf(fnv, sizeof fnv, "%08x", bench::fingerprint(pixels));
        std::printf("%-26s %5s %9s %6s %8s\n", file.name.c_str(), scaleText, written,
                    perPixel(simd, key("view", i), bench::viewPixels(file)).c_str(), decoded ? fnv : "fails");
    }

    std::printf("\nTargets on the built-in and the 256x192 4:2:0 pictures:\n");
    printTarget("ours / libjpeg-turbo without SIMD", againstNoSimd, 1.0);
    printTarget("ours / stb_image", againstStb, 0.5);
    if (againstSimd.value >= 0)
        std::printf("  %-34s no target (the aim beyond): worst %.2f (%s)\n", "ours / libjpeg-turbo with SIMD",
                    againstSimd.value, againstSimd.picture.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments{argv[0]};
    for (const char* flag : kDefaultFlags) arguments.push_back(const_cast<char*>(flag));
    arguments.insert(arguments.end(), argv + 1, argv + argc);  // the caller's flags win
    int count = static_cast<int>(arguments.size());
    // Removes the flags it knows and lowers count, so that what remains after the program name is
    // read as the child flag or a path. Any other option is thus taken for a file name and handed
    // to loadJpegFile.
    benchmark::Initialize(&count, arguments.data());

    bool child = false;
    std::vector<std::string> paths;
    for (int i = 1; i < count; ++i) {
        if (std::strcmp(arguments[i], kChildFlag) == 0)
            child = true;
        else
            paths.push_back(arguments[i]);
    }
    if (paths.empty()) {
        std::fprintf(stderr, "usage: decoder_bench [--benchmark_...] FILE...\n");
        return 2;
    }
    // Sized once and not grown afterwards, because the benchmarks refer to its elements.
    std::vector<bench::JpegFile> files(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string error;
        if (!bench::loadJpegFile(paths[i], files[i], error)) {
            std::fprintf(stderr, "decoder_bench: %s\n", error.c_str());
            return 1;
        }
    }

    tjhandle turbo = tjInitDecompress();  // one handle, made outside every timed loop
    registerBenchmarks(files, !child, turbo);
    // Takes the place of the library's console report, so that the lines writeTimings prints for
    // the parent to parse are not mixed with it.
    bench::MedianCollector collector;
    if (!child) std::fprintf(stderr, "Timing %zu pictures with libjpeg-turbo's SIMD...\n", files.size());
    benchmark::RunSpecifiedBenchmarks(&collector);
    // The child ends here, after its report; going on would start a child of its own.
    if (child) {
        writeTimings(collector.timings);
        tjDestroy(turbo);
        return 0;
    }

    std::fprintf(stderr, "Timing them again in a child process with JSIMD_FORCENONE=1...\n");
    // The caller's own arguments are passed on, not the expanded list, as the child adds
    // kDefaultFlags itself. The files keep their order, so index i means the same picture in both
    // runs.
    std::vector<std::string> childArguments{argv[0], kChildFlag};
    for (int i = 1; i < argc; ++i) childArguments.push_back(argv[i]);
    std::map<std::string, Timing> noSimd = runWithoutSimd(childArguments);
    printTable(files, collector.timings, noSimd, turbo);
    // Only now, as printTable still decodes with the handle.
    tjDestroy(turbo);
    benchmark::Shutdown();
    return 0;
}
