// quorlen: runs the program on the simulated DS, in a window or headless.
//
//   quorlen [--scale N]                              window; mouse = pen, A key = button A
//   quorlen --headless --script FILE [--frames N]    no window; see script.h for the grammar
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine.h"
#include "mouse_pen.h"
#include "script.h"

namespace {

const char kUsage[] =
    "usage: quorlen [--scale N]\n"
    "       quorlen --headless --script FILE [--frames N]\n"
    "In the window the left mouse button is the pen on the lower screen and the A key is button A.\n";

bool parseCount(const char* text, long low, long high, long& value) {
    char* end;
    value = std::strtol(text, &end, 10);
    return *text != 0 && *end == 0 && value >= low && value <= high;
}

int runHeadless(const std::string& scriptPath, long frames) {
    std::vector<sim::Command> commands;
    std::string error;
    if (!sim::loadScript(scriptPath, commands, error)) {
        std::fprintf(stderr, "quorlen: %s\n", error.c_str());
        return 2;
    }
    sim::runProgram(sim::ScriptPlayer(std::move(commands), static_cast<uint64_t>(frames)));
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

bool hasDisplay() {
    // Without one, SDL would try a console video driver and wait there.
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
}

// program: how this program was started (argv[0]), for the headless hint.
int runWindow(int scale, const char* program) {
    if (!hasDisplay() || SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr,
                     "quorlen: cannot open a window (%s).\n"
                     "Without a display, run it headless, for example:\n"
                     "  %s --headless --script tests/scripts/hello.txt\n",
                     hasDisplay() ? SDL_GetError() : "no display", program);
        return 1;
    }
    Window w;
    w.window = SDL_CreateWindow("Quorlen - mouse: pen, A key: button A", SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, sim::kScreenWidth * scale, sim::kScreenHeight * 2 * scale, 0);
    if (w.window) w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (w.renderer)
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      sim::kScreenWidth, sim::kScreenHeight * 2);
    if (!w.texture) {
        std::fprintf(stderr, "quorlen: cannot open a window (%s)\n", SDL_GetError());
        return 1;
    }
    sim::Input input;
    Uint64 deadline = 0;
    sim::runProgram([&](sim::Machine& m) { windowFrame(w, scale, input, deadline, m); });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    std::string script;
    long frames = 0, scale = 2;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--script" && hasValue) {
            script = argv[++i];
        } else if (arg == "--frames" && hasValue && parseCount(argv[i + 1], 1, 1000000000, frames)) {
            ++i;
        } else if (arg == "--scale" && hasValue && parseCount(argv[i + 1], 1, 8, scale)) {
            ++i;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "quorlen: bad argument '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (headless && script.empty()) {
        std::fprintf(stderr, "quorlen: --headless needs --script FILE\n%s", kUsage);
        return 2;
    }
    try {
        return headless ? runHeadless(script, frames) : runWindow(static_cast<int>(scale), argv[0]);
    } catch (const sim::MachineFault& fault) {
        std::fprintf(stderr, "quorlen: stopped: %s\n", fault.what());
        return 3;
    }
}
