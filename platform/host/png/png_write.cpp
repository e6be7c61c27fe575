#include <png.h>

#include <cstdio>
#include <vector>

#include "png_write.h"

namespace png {
namespace {

// Kept apart from the caller so that no local is changed after setjmp.
bool writeRows(FILE* file, png_bytep* rows, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng(const std::string& path, const uint16_t* pixels, int width, int height, std::string& error) {
    std::vector<png_byte> bytes(static_cast<size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        for (int channel = 0; channel < 3; ++channel) {
            int c = (pixels[i] >> (5 * channel)) & 31;
            bytes[3 * i + channel] = static_cast<png_byte>((c << 3) | (c >> 2));
        }
    }
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = &bytes[static_cast<size_t>(y) * width * 3];
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    bool written = writeRows(file, rows.data(), width, height);
    if (std::fclose(file) != 0) written = false;
    if (!written) {
        error = "cannot write " + path;
        std::remove(path.c_str());
    }
    return written;
}

}  // namespace png
