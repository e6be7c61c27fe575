// Test pictures made at test time with Debian's tools alone: ImageMagick's
// built-in images, encoded by libjpeg-turbo's cjpeg. Nothing is kept in the
// repository; each test makes the files it needs in a temporary folder
// (test_files::TemporaryFolder).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

// Pixels where a file's decoded picture may depart from libjpeg-turbo's by
// design, declared with the reason: the accuracy tests leave the declared
// kinds out of their limits, and fail when a declared kind is not needed.
// Nothing declared: every pixel is held to the limits.
struct Departure {
    // Pixels at a sample beyond 0..255, which libjpeg clamps before colour
    // conversion and we do not.
    bool unclampedSamples = false;
    // Pixels at a sample beyond what the transform's 8-bit store holds, where
    // it wraps.
    bool wrappedSamples = false;
    const char* reason = "";  // why this file has them
};

struct Recipe {
    const char* name;      // file name without .jpg, also the test's name
    const char* image;     // ImageMagick source, e.g. "rose:" or "-seed 7 -size 100x75 plasma:fractal"
    const char* resize;    // "" or an exact size for -resize, e.g. "33x31!"
    const char* sampling;  // the group it is reported under: "4:2:0", "grey 2x2", ...
    const char* cjpeg;     // cjpeg's options
    bool fillBytes = false;  // one fill byte 0xFF inserted before every RSTn and the EOI, as JPEG allows
    Departure departure = {};
};

// Files that the decoder must read, over samplings, sizes, qualities,
// restart intervals and both kinds of Huffman tables.
const std::vector<Recipe>& readable();

// Makes the recipe's file in `folder` (which must exist) and returns its
// path; throws std::runtime_error when a tool fails.
std::string make(const Recipe& recipe, const std::string& folder);

}  // namespace corpus
