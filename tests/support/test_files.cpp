/*
 * Moves whole files between disk and memory in binary mode, so that no byte is translated on the
 * way. Writing bytes goes through the text writer, which gives both one failure check. Temporary
 * folders and PNG reading stand apart from these and share no state with them.
 */
#include "test_files.h"

#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_files {

std::vector<uint8_t> read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing before the check brings out errors still hidden in the buffer; a file that never
    // opened fails here too.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    writeText(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // A directory iterator has no set order, and callers compare these lists with ==.
    std::sort(names.begin(), names.end());
    return names;
}

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorlen-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so `pattern` holds the real path only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder from " + pattern);
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

RgbImage readPng(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    RgbImage image;
    if (png_image_begin_read_from_file(&png, path.c_str())) {
        // The format comes before PNG_IMAGE_SIZE, which depends on it: 256x192 in RGB needs 147456
        // bytes.
        png.format = PNG_FORMAT_RGB;
        image.width = static_cast<int>(png.width);
        image.height = static_cast<int>(png.height);
        image.rgb.resize(PNG_IMAGE_SIZE(png));
        if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return image;
    }
    // A failure of either step ends here.
    std::string why = png.message;
    png_image_free(&png);
    throw std::runtime_error("cannot read the PNG " + path + ": " + why);
}

}  // namespace test_files
