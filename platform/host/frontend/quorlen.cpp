// quorlen: runs the program on the simulated DS, in a window or headless.
//
//   quorlen [--scale N]                              window; mouse = pen, A key = button A
//   quorlen --headless --script FILE [--frames N]    no window; see script.h for the grammar
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "command_line.h"
#include "file_io.h"
#include "machine.h"
#include "mouse_pen.h"
#include "script.h"

namespace {

const char kUsage[] =
    "usage: quorlen [--scale N]\n"
    "       quorlen --headless --script FILE [--frames N]\n"
    "In the window the left mouse button is the pen on the lower screen and the A key is button A.\n";

// A refusal before anything runs (a bad argument or script): one line, and status 2.
int refuse(const std::string& fault) {
    std::fprintf(stderr, "quorlen: %s\n", fault.c_str());
    return 2;
}

// What makes a script's shots fail before the run: one that would overwrite
// the script, or one that --frames ends the run before. Returns the fault.
std::string checkShots(const std::string& scriptPath, const std::vector<sim::Command>& commands, long frames) {
    std::string error;
    if (!sim::checkShotsSpareInputs(scriptPath, {scriptPath}, commands, error)) return error;
    if (const sim::Command* shot = sim::firstUnreachedShot(commands, static_cast<uint64_t>(frames)))
        return fileio::printable(scriptPath) + ":" + std::to_string(shot->line) + ": shot '" +
               sim::excerpt(shot->file) + "' is never reached: --frames " + std::to_string(frames) +
               " ends the run before it";
    return "";
}

// Exit status: 0 every shot written; 1 a shot could not be written (the run
// stops there); 2 the script or an argument is bad, or a shot would never be
// reached or would overwrite the script (nothing runs); 3 the program used
// what the machine does not model.
int runHeadless(const std::string& scriptPath, long frames) {
    std::vector<sim::Command> commands;
    std::string error;
    if (sim::loadScript(scriptPath, commands, error)) error = checkShots(scriptPath, commands, frames);
    if (!error.empty()) return refuse(error);
    try {
        sim::runProgram(sim::ScriptPlayer(std::move(commands), static_cast<uint64_t>(frames)));
    } catch (const sim::ShotFailed& failure) {
        std::fprintf(stderr, "quorlen: %s\n", failure.what());
        return 1;
    }
    return 0;
}

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    ~Window() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// One frame start in the window: show the last frame, read the mouse and
// the A key, keep 60 frames a second.
void windowFrame(Window& w, int scale, sim::Input& input, Uint64& deadline, sim::Machine& m) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) throw sim::RunEnded{};
        if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && event.key.keysym.sym == SDLK_a)
            input.buttonA = event.type == SDL_KEYDOWN;
    }
    int mx, my;
    Uint32 mouse = SDL_GetMouseState(&mx, &my);
    mouseToPen(mx, my, (mouse & SDL_BUTTON_LMASK) != 0, scale, input);
    m.setInput(input);

    static uint32_t rgb[sim::kScreenWidth * sim::kScreenHeight * 2];
    for (size_t i = 0; i < m.lastFrame.size(); ++i) {
        uint32_t c = m.lastFrame[i];
        uint32_t r = c & 31, g = (c >> 5) & 31, b = (c >> 10) & 31;
        rgb[i] = ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
    SDL_UpdateTexture(w.texture, nullptr, rgb, sim::kScreenWidth * 4);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);

    const Uint64 frameTicks = SDL_GetPerformanceFrequency() / 60;
    Uint64 now = SDL_GetPerformanceCounter();
    if (deadline > now) SDL_Delay(static_cast<Uint32>((deadline - now) * 1000 / SDL_GetPerformanceFrequency()));
    deadline = (deadline > now ? deadline : now) + frameTicks;
}

// SDL's video drivers for the displays that the environment names, in SDL's
// own order. Left to itself, SDL falls back to its offscreen driver when no
// display can be opened, and the program runs on with no window; without a
// display at all it tries a console driver and waits there.
std::string displayDrivers(std::string& displays) {
    std::string drivers;
    if (const char* x11 = std::getenv("DISPLAY")) {
        drivers = "x11";
        displays = std::string("the display '") + x11 + "'";
    }
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY")) {
        drivers += drivers.empty() ? "wayland" : ",wayland";
        displays += (displays.empty() ? "" : " or ") + std::string("the Wayland display '") + wayland + "'";
    }
    return drivers;
}

// Each failure to show the window is one line and exit status 2.
int cannotShow(const std::string& what) {
    std::fprintf(stderr, "quorlen: cannot open a window: %s\n", what.c_str());
    return 2;
}

// program: how this program was started (argv[0]), for the headless hint.
int runWindow(int scale, const char* program) {
    // SDL_VIDEODRIVER, when set, chooses the driver as it always does.
    std::string displays;
    if (const char* chosen = std::getenv("SDL_VIDEODRIVER")) {
        displays = std::string("the driver '") + chosen + "' that SDL_VIDEODRIVER names";
    } else {
        const std::string drivers = displayDrivers(displays);
        if (drivers.empty())
            return cannotShow("no display (neither DISPLAY nor WAYLAND_DISPLAY is set); run it headless, for example: " +
                              std::string(program) + " --headless --script tests/scripts/hello.txt");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    Window w;  // SDL_Quit also after a failed SDL_Init, which may have started D-Bus
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return cannotShow(displays + " cannot be opened (" + SDL_GetError() + ")");
    w.window = SDL_CreateWindow("Quorlen - mouse: pen, A key: button A", SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, sim::kScreenWidth * scale, sim::kScreenHeight * 2 * scale, 0);
    if (!w.window) return cannotShow(std::string("SDL cannot make it on ") + displays + " (" + SDL_GetError() + ")");
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (!w.renderer) return cannotShow(std::string("no renderer (") + SDL_GetError() + ")");
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, sim::kScreenWidth,
                                  sim::kScreenHeight * 2);
    if (!w.texture) return cannotShow(std::string("the renderer cannot make its texture (") + SDL_GetError() + ")");
    sim::Input input;
    Uint64 deadline = 0;
    sim::runProgram([&](sim::Machine& m) { windowFrame(w, scale, input, deadline, m); });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    std::string script, error;
    long frames = 0, scale = 0;
    std::set<std::string> given;  // the options that take a value, given so far
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A second value would replace the first without a word.
        if ((arg == "--script" || arg == "--frames" || arg == "--scale") && !given.insert(arg).second)
            return refuse("'" + arg + "' given twice");
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--script") {
            if (i + 1 == argc) return refuse("--script needs a file");
            script = argv[++i];
        } else if (arg == "--frames") {
            if (!sim::countOption(argc, argv, i, 1, 1000000000, frames, error)) return refuse(error);
        } else if (arg == "--scale") {
            if (!sim::countOption(argc, argv, i, 1, 8, scale, error)) return refuse(error);
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "quorlen: bad argument '%s'\n%s", sim::excerpt(arg).c_str(), kUsage);
            return 2;
        }
    }
    if (headless && script.empty()) {
        std::fprintf(stderr, "quorlen: --headless needs --script FILE\n%s", kUsage);
        return 2;
    }
    // An option of the other mode would be ignored without a word.
    if (!headless && (!script.empty() || frames != 0)) return refuse("--script and --frames go with --headless");
    if (headless && scale != 0) return refuse("--scale goes with the window, not --headless");
    if (scale == 0) scale = 2;
    try {
        return headless ? runHeadless(script, frames) : runWindow(static_cast<int>(scale), argv[0]);
    } catch (const sim::MachineFault& fault) {
        std::fprintf(stderr, "quorlen: stopped: %s\n", fault.what());
        return 3;
    }
}
