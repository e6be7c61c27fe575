/*
 * Converts between PNG bytes and tightly packed RGBA pixels through libpng's simplified API, each
 * direction in two libpng calls around sizing the output buffer.
 */
#include "png_file.h"

#include <png.h>

bool decodePng(const std::vector<uint8_t>& png, std::vector<uint8_t>& rgba, int& width, int& height,
               std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        error = std::string("not a readable PNG (") + image.message + ")";
        return false;
    }
    // Replaces the format read from the file, so libpng converts; it must precede PNG_IMAGE_SIZE,
    // which then gives 4 bytes per pixel (32 × 32 needs 4096).
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        error = std::string("not a readable PNG (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

// `rgba` must hold width × height × 4 bytes; its length isn't checked here.
bool encodePng(const std::vector<uint8_t>& rgba, int width, int height, std::vector<uint8_t>& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A null buffer only measures the encoded size.
    if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr)) return false;
    png.assign(size, 0);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) return false;
    png.resize(size);
    return true;
}
