// The part of the libretro core interface (API version 1) that our frontend
// uses, declared from the interface's documentation.
#pragma once
#include <cstddef>
#include <cstdint>

namespace retro {

// A core's apiVersion() must return this number for the signatures below to fit it.
constexpr unsigned kApiVersion = 1;

// Environment commands a core sends to its frontend.
enum Environment : unsigned {
    // The core may pass null picture data for a repeated frame only if the frontend answers true
    // here.
    kGetCanDupe = 3,
    kGetSystemDirectory = 9,
    kSetPixelFormat = 10,
    // Data is a Variable: the core fills in key, the frontend sets value.
    kGetVariable = 15,
    // Data is a Variable array ended by a null key; each value reads "Description; first|second",
    // the first choice being the default.
    kSetVariables = 16,
    kGetVariableUpdate = 17,
    kGetLogInterface = 27,
    kGetSaveDirectory = 31,
};

// Red takes the top five bits, so pure red is 0xF800 here but 0x001F in a BGR555 picture.
constexpr int kPixelFormatRgb565 = 2;

enum Device : unsigned { kJoypad = 1, kPointer = 6 };
constexpr unsigned kJoypadA = 8;
// X and Y run from -0x7FFF to 0x7FFF across the whole picture, with 0 at its centre.
enum PointerId : unsigned { kPointerX = 0, kPointerY = 1, kPointerPressed = 2 };

struct Variable {
    const char* key;
    const char* value;
};

struct GameInfo {
    const char* path;
    const void* data;
    size_t size;
    const char* meta;
};

struct SystemInfo {
    const char* libraryName;
    const char* libraryVersion;
    const char* validExtensions;
    // When true, the core opens GameInfo's path itself and data may be null.
    bool needFullpath;
    bool blockExtract;
};

struct LogCallback {
    void (*log)(int level, const char* format, ...);
};

using EnvironmentFn = bool (*)(unsigned command, void* data);
using VideoRefreshFn = void (*)(const void* data, unsigned width, unsigned height, size_t pitch);
using AudioSampleFn = void (*)(int16_t left, int16_t right);
using AudioBatchFn = size_t (*)(const int16_t* data, size_t frames);
using InputPollFn = void (*)();
using InputStateFn = int16_t (*)(unsigned port, unsigned device, unsigned index, unsigned id);

// The core's entry points, looked up by name.
struct Core {
    void* handle = nullptr;
    unsigned (*apiVersion)() = nullptr;
    void (*getSystemInfo)(SystemInfo*) = nullptr;
    // Must be called before init, since the core may send commands from either call.
    void (*setEnvironment)(EnvironmentFn) = nullptr;
    void (*setVideoRefresh)(VideoRefreshFn) = nullptr;
    void (*setAudioSample)(AudioSampleFn) = nullptr;
    void (*setAudioSampleBatch)(AudioBatchFn) = nullptr;
    void (*setInputPoll)(InputPollFn) = nullptr;
    void (*setInputState)(InputStateFn) = nullptr;
    void (*init)() = nullptr;
    void (*deinit)() = nullptr;
    bool (*loadGame)(const GameInfo*) = nullptr;
    void (*unloadGame)() = nullptr;
    void (*run)() = nullptr;
};

}  // namespace retro
