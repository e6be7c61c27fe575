// The three decoders that the benchmarks set side by side, each behind one
// plain call that decodes a JPEG held in memory into a buffer of the caller's.
#pragma once
#include <turbojpeg.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct JpegFile {
    std::string path;
    std::string name;  // the file name without its folder and extension
    std::vector<uint8_t> bytes;
    int width = 0;
    int height = 0;
    // Coefficient memory for a progressive or multi-scan file (empty for
    // others), sized once on loading, outside the timed loops.
    mutable std::vector<uint8_t> coefficients;
};

// Reads a file and its frame size (the size comes from TurboJPEG's header
// reader, so that ours is timed on nothing but decoding). On failure returns
// false with `error` set.
bool loadJpegFile(const std::string& path, JpegFile& file, std::string& error);

// Ours, into 16-bit pixels of the picture's own width and height: a
// progressive or multi-scan file through the view with its lent memory.
bool decodeOurs(const JpegFile& file, std::vector<uint16_t>& pixels);

// Ours through the view (JPEG_DecodeView) at JPEG_FitScale's scale into a
// 256x192 screen, the whole scaled picture into `pixels`.
bool decodeOursView(const JpegFile& file, std::vector<uint16_t>& pixels);

// The pixels that decodeOursView writes: the scaled picture's.
double viewPixels(const JpegFile& file);

// TurboJPEG with the fast transform and upsampling, into 8-bit RGB.
bool decodeTurbo(tjhandle handle, const JpegFile& file, std::vector<uint8_t>& rgb);

// stb_image, 3 channels; its buffer is freed before the call returns, as a
// caller of the library would have to.
bool decodeStb(const JpegFile& file);

// 32-bit FNV-1a of the pixels: a bit-exact fingerprint of our output.
uint32_t fingerprint(const std::vector<uint16_t>& pixels);

// Mean absolute difference, in 5-bit steps over the three channels, between
// our pixels and TurboJPEG's RGB reduced to 5 bits: a check that ours
// decoded the picture rather than failing fast.
double meanDifference(const std::vector<uint16_t>& pixels, const std::vector<uint8_t>& rgb);

}  // namespace bench
