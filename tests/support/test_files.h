// What tests do with files: read and write them whole, list a folder, make a
// temporary folder of their own, and read a PNG that a program wrote. Every
// failure throws std::runtime_error naming the file, which GoogleTest reports
// as the test's failure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test_files {

std::vector<uint8_t> read(const std::string& path);
std::string readText(const std::string& path);
void write(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);

// The names of the entries of `folder`, sorted.
std::vector<std::string> namesIn(const std::string& folder);

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes: each test gets its own, so that ctest can run
// tests in parallel.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A PNG as 8-bit RGB, row-major, three bytes a pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

RgbImage readPng(const std::string& path);

}  // namespace test_files
