#include "png_write.h"

#include <png.h>

#include <new>

#include "file_io.h"

namespace png {
namespace {

void append(png_structp png, png_bytep data, png_size_t size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    try {
        bytes->insert(bytes->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");  // no exception may cross libpng's C frames
    }
}

void flushNothing(png_structp) {}

// Kept apart from the caller so that no local is changed after setjmp.
bool encodeRows(png_bytep* rows, int width, int height, std::vector<uint8_t>& bytes) {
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
    png_set_write_fn(png, &bytes, append, flushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool encodePng(const uint16_t* pixels, int width, int height, std::vector<uint8_t>& bytes) {
    std::vector<png_byte> rgb(static_cast<size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        for (int channel = 0; channel < 3; ++channel) {
            int c = (pixels[i] >> (5 * channel)) & 31;
            rgb[3 * i + channel] = static_cast<png_byte>((c << 3) | (c >> 2));
        }
    }
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = &rgb[static_cast<size_t>(y) * width * 3];
    bytes.clear();
    return encodeRows(rows.data(), width, height, bytes);
}

bool writePng(const std::string& path, const uint16_t* pixels, int width, int height, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!encodePng(pixels, width, height, bytes)) {
        error = fileio::printable(path) + ": cannot be written: out of memory";
        return false;
    }
    return fileio::writeWhole(path, bytes.data(), bytes.size(), error);
}

}  // namespace png
