// Test pictures made at test time with Debian's tools alone: ImageMagick's
// built-in images, encoded by libjpeg-turbo's cjpeg. Nothing is kept in the
// repository; each test makes the files it needs in a temporary folder
// (test_files::TemporaryFolder).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

struct Recipe {
    const char* name;      // file name without .jpg, also the test's name
    const char* image;     // ImageMagick source, e.g. "rose:" or "-seed 7 -size 100x75 plasma:fractal"
    const char* resize;    // "" or an exact size for -resize, e.g. "33x31!"
    const char* sampling;  // the group it is reported under: "4:2:0", "grey 2x2", ...
    const char* cjpeg;     // cjpeg's options
    bool fillBytes = false;  // one fill byte 0xFF inserted before every RSTn and the EOI, as JPEG allows
};

// Files that the decoder must read, over samplings, sizes, qualities,
// restart intervals and both kinds of Huffman tables.
const std::vector<Recipe>& readable();

// Makes the recipe's file in `folder` (which must exist) and returns its
// path; throws std::runtime_error when a tool fails.
std::string make(const Recipe& recipe, const std::string& folder);

}  // namespace corpus
