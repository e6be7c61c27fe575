#include "emulator.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "libretro_api.h"

namespace rom {
namespace {

constexpr int kWidth = sim::kScreenWidth;
constexpr int kHeight = 2 * sim::kScreenHeight;  // top/bottom layout, no gap

// Answered for every option the core reads, so that nothing rests on the
// core's own defaults (several it reads only when the frontend answers).
const retro::Variable kOptions[] = {
    {"desmume_internal_resolution", "256x192"},
    {"desmume_num_cores", "1"},
    {"desmume_cpu_mode", nullptr},  // answered from State::cpuMode
    {"desmume_jit_block_size", "12"},
    {"desmume_screens_layout", "top/bottom"},
    {"desmume_screens_gap", "0"},
    {"desmume_pointer_mouse", "enable"},  // off means no touch input at all
    {"desmume_pointer_type", "touch"},    // absolute positions, no cursor drawn
    {"desmume_pointer_device", "none"},
    {"desmume_pointer_stylus_pressure", "50"},
    {"desmume_pointer_stylus_jitter", "disable"},
    {"desmume_load_to_memory", "disable"},
    {"desmume_advanced_timing", "enable"},
    {"desmume_firmware_language", "English"},
    {"desmume_frameskip", "0"},
    {"desmume_gfx_edgemark", "enable"},
    {"desmume_gfx_linehack", "enable"},
    {"desmume_gfx_txthack", "disable"},
    {"desmume_mic_force_enable", "disable"},
    {"desmume_mic_mode", "internal"},
};

struct State {
    retro::Core core;
    bool initialised = false;
    bool gameLoaded = false;
    std::string directory;  // private save and system directory, removed at exit
    CpuMode cpuMode = CpuMode::Jit;
    sim::Input input;
    sim::Picture picture{};
    uint64_t frames = 0;
};

State state;

// The core prints freely on stdout; our own output and the test's stay readable.
struct QuietStdout {
    int saved;
    QuietStdout() {
        std::fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

void discardLog(int, const char*, ...) {}

// The JIT is the default: it halts only at a compiled block's end, which is
// stricter on the ARM7's halt, and it is several times faster.
const char* cpuModeOption() { return state.cpuMode == CpuMode::Interpreter ? "interpreter" : "jit"; }

bool environment(unsigned command, void* data) {
    switch (command) {
        case retro::kSetPixelFormat: return *static_cast<const int*>(data) == retro::kPixelFormatRgb565;
        case retro::kGetVariable: {
            auto* variable = static_cast<retro::Variable*>(data);
            for (const retro::Variable& option : kOptions)
                if (std::strcmp(option.key, variable->key) == 0) {
                    variable->value = option.value != nullptr ? option.value : cpuModeOption();
                    return true;
                }
            variable->value = nullptr;
            return false;
        }
        case retro::kSetVariables: return true;
        case retro::kGetVariableUpdate: *static_cast<bool*>(data) = false; return true;
        case retro::kGetCanDupe: *static_cast<bool*>(data) = false; return true;
        // An absolute directory of our own: a relative answer makes the core
        // write its battery file into the parent of the working directory.
        case retro::kGetSystemDirectory:
        case retro::kGetSaveDirectory: *static_cast<const char**>(data) = state.directory.c_str(); return true;
        case retro::kGetLogInterface: static_cast<retro::LogCallback*>(data)->log = discardLog; return true;
        default: return false;
    }
}

// RGB565 as the core converts the DS's colours: red 11-15, green 6-10 (bit 5
// repeats green's top bit), blue 0-4. Nothing is lost going back to 15 bits.
void videoRefresh(const void* data, unsigned width, unsigned height, size_t pitch) {
    if (data == nullptr || width != kWidth || height < static_cast<unsigned>(kHeight)) return;
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(data) + y * pitch);
        for (int x = 0; x < kWidth; ++x) {
            uint16_t p = row[x];
            state.picture[y * kWidth + x] =
                static_cast<uint16_t>((p >> 11) | ((p >> 6) & 31) << 5 | (p & 31) << 10);
        }
    }
}

void audioSample(int16_t, int16_t) {}
size_t audioBatch(const int16_t*, size_t frames) { return frames; }
void inputPoll() {}

// The pointer spans the whole output frame, -32768..32767; the lower screen
// starts at frame row 192. Pixel centres are sent.
int16_t pointerCoordinate(int pixel, int span) {
    return static_cast<int16_t>((2 * pixel + 1) * 65536 / (2 * span) - 32768);
}

int16_t inputState(unsigned port, unsigned device, unsigned index, unsigned id) {
    if (port != 0) return 0;
    if (device == retro::kJoypad) return id == retro::kJoypadA && state.input.buttonA ? 1 : 0;
    if (device == retro::kPointer && index == 0) {
        switch (id) {
            case retro::kPointerX: return pointerCoordinate(state.input.penX, kWidth);
            case retro::kPointerY: return pointerCoordinate(sim::kScreenHeight + state.input.penY, kHeight);
            case retro::kPointerPressed: return state.input.penDown ? 1 : 0;
        }
    }
    return 0;
}

template <typename F>
bool lookUp(void* handle, const char* name, F& function, std::string& error) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (function == nullptr) error = std::string("the core has no ") + name;
    return function != nullptr;
}

void removeDirectory() {
    std::error_code ignored;
    if (!state.directory.empty()) std::filesystem::remove_all(state.directory, ignored);
}

bool loadCore(const std::string& path, std::string& error) {
    retro::Core& c = state.core;
    c.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (c.handle == nullptr) {
        error = "cannot load the core " + path + ": " + dlerror() +
                " (tests/rom/fetch-desmume-core.sh puts it under build/)";
        return false;
    }
    if (!lookUp(c.handle, "retro_api_version", c.apiVersion, error) ||
        !lookUp(c.handle, "retro_get_system_info", c.getSystemInfo, error) ||
        !lookUp(c.handle, "retro_set_environment", c.setEnvironment, error) ||
        !lookUp(c.handle, "retro_set_video_refresh", c.setVideoRefresh, error) ||
        !lookUp(c.handle, "retro_set_audio_sample", c.setAudioSample, error) ||
        !lookUp(c.handle, "retro_set_audio_sample_batch", c.setAudioSampleBatch, error) ||
        !lookUp(c.handle, "retro_set_input_poll", c.setInputPoll, error) ||
        !lookUp(c.handle, "retro_set_input_state", c.setInputState, error) ||
        !lookUp(c.handle, "retro_init", c.init, error) || !lookUp(c.handle, "retro_deinit", c.deinit, error) ||
        !lookUp(c.handle, "retro_load_game", c.loadGame, error) ||
        !lookUp(c.handle, "retro_unload_game", c.unloadGame, error) || !lookUp(c.handle, "retro_run", c.run, error))
        return false;
    if (c.apiVersion() != retro::kApiVersion) {
        error = "the core speaks libretro API " + std::to_string(c.apiVersion());
        return false;
    }

    char pattern[] = "/tmp/quorlen-rom-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error = "cannot make a temporary directory";
        return false;
    }
    state.directory = pattern;
    std::atexit(removeDirectory);

    QuietStdout quiet;
    c.setEnvironment(environment);
    c.setVideoRefresh(videoRefresh);
    c.setAudioSample(audioSample);
    c.setAudioSampleBatch(audioBatch);
    c.setInputPoll(inputPoll);
    c.setInputState(inputState);
    c.init();
    state.initialised = true;
    return true;
}

}  // namespace

bool bootRom(const std::string& corePath, const std::string& romPath, std::string& error, CpuMode mode) {
    if (state.initialised && mode != state.cpuMode) {
        error = "the core runs in one CPU mode per process";
        return false;
    }
    state.cpuMode = mode;
    if (!state.initialised && !loadCore(corePath, error)) return false;
    // The core fails on some relative names (a one-letter one aborts it).
    char full[PATH_MAX];
    if (realpath(romPath.c_str(), full) == nullptr) {
        error = "no ROM at " + romPath + " (make rom builds it)";
        return false;
    }
    QuietStdout quiet;
    if (state.gameLoaded) state.core.unloadGame();
    retro::GameInfo game{full, nullptr, 0, nullptr};
    state.gameLoaded = state.core.loadGame(&game);
    state.input = sim::Input{};
    state.picture.fill(0);
    state.frames = 0;
    if (!state.gameLoaded) error = std::string("the core refused the ROM ") + full;
    return state.gameLoaded;
}

const sim::Picture& runFrame(const sim::Input& input) {
    state.input = input;
    QuietStdout quiet;
    state.core.run();
    ++state.frames;
    return state.picture;
}

uint64_t framesRun() { return state.frames; }

}  // namespace rom
