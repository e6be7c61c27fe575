// quorlen_art DIR: writes the pictures of the keyboard in both layers and of
// the console font, as the simulated DS shows them from video memory, to
// DIR/keyboard-normal.png, DIR/keyboard-shifted.png and DIR/font.png, at
// twice their size so that the pixels can be seen.
#include <cstdio>
#include <string>
#include <vector>

#include "keyboard_screens.h"
#include "png_write.h"

namespace {

constexpr int kScale = 2;

bool writeScaled(const std::string& path, const std::vector<uint16_t>& pixels, int width) {
    int height = static_cast<int>(pixels.size()) / width;
    std::vector<uint16_t> scaled(pixels.size() * kScale * kScale);
    for (int y = 0; y < height * kScale; ++y)
        for (int x = 0; x < width * kScale; ++x)
            scaled[static_cast<size_t>(y * width * kScale + x)] = pixels[static_cast<size_t>(y / kScale * width + x / kScale)];
    std::string error;
    if (!png::writePng(path, scaled.data(), width * kScale, height * kScale, error)) {
        std::fprintf(stderr, "quorlen_art: %s\n", error.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorlen_art DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    try {
        bool written = writeScaled(dir + "/keyboard-normal.png", art::keyboardScreen(false).pixels, sim::kScreenWidth) &&
                       writeScaled(dir + "/keyboard-shifted.png", art::keyboardScreen(true).pixels, sim::kScreenWidth) &&
                       writeScaled(dir + "/font.png", art::fontSheet(), sim::kScreenWidth);
        return written ? 0 : 1;
    } catch (const sim::MachineFault& fault) {
        std::fprintf(stderr, "quorlen_art: the machine stopped: %s\n", fault.what());
        return 1;
    }
}
