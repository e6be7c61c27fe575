// What libjpeg-turbo (Debian's libjpeg62-turbo) reads from a file: the
// quantised DCT coefficients, and its pixels without fancy upsampling, from
// its fast integer IDCT (the one closest to ours) or its accurate one, at
// full size or reduced.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

struct Component {
    int selector = 0;
    int horzFactor = 0, vertFactor = 0;
    int widthInBlocks = 0, heightInBlocks = 0;  // the blocks that cover the component's samples
    std::vector<std::array<int16_t, 64>> blocks;  // row-major over the blocks, each in natural order
    std::array<uint16_t, 64> quant{};              // the quantisation table, natural order
};

struct Coefficients {
    int width = 0, height = 0;
    int horzMax = 0, vertMax = 0;
    std::vector<Component> components;
};

struct Pixels {
    int width = 0, height = 0, channels = 0;  // 3 (RGB) or 1 (grey)
    std::vector<uint8_t> samples;              // row-major, `channels` per pixel
};

// Both return false with `error` set when libjpeg refuses the data.
bool readCoefficients(const std::vector<uint8_t>& file, Coefficients& out, std::string& error);
enum class Transform { Fast, Accurate };  // JDCT_IFAST, JDCT_ISLOW
// `scaleDenominator` 1, 2, 4 or 8: libjpeg's own reduced decoding
// (scale_num 1 / scale_denom), whose reduced transforms take the place of
// the chosen one below full size.
bool decodePixels(const std::vector<uint8_t>& file, Transform transform, Pixels& out, std::string& error,
                  int scaleDenominator = 1);

}  // namespace reference
