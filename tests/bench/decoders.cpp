/*
 * Puts three JPEG decoders behind plain calls and measures how their output compares. loadJpegFile
 * must run first: it fills in the bytes, the size and, where needed, the coefficient memory that
 * the decode functions then use. Output vectors are resized inside the call, so a caller that
 * keeps one across calls for the same picture pays for its allocation once. fingerprint and
 * meanDifference work on the pixels afterwards.
 */
#include "decoders.h"

#include <stb_image.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "jpeg.h"

namespace bench {

bool loadJpegFile(const std::string& path, JpegFile& file, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    file.path = path;
    file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the last extension goes: "a/b.c.jpg" becomes "b.c", and a name without a dot is kept
    // whole, as substr accepts npos.
    file.name = base.substr(0, base.find_last_of('.'));

    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    int result = tjDecompressHeader3(handle, file.bytes.data(), static_cast<unsigned long>(file.bytes.size()),
                                     &file.width, &file.height, &subsampling, &colourspace);
    if (result != 0) error = path + ": " + tjGetErrorStr2(handle);
    tjDestroy(handle);
    JPEG_Info info;
    // Success rests on TurboJPEG's header reader alone. If JPEG_ReadInfo fails or reports 0 bytes,
    // a fresh JpegFile keeps its vector empty and decodeOurs takes the plain path.
    if (result == 0 && JPEG_ReadInfo(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()), &info, nullptr))
        file.coefficients.resize(info.coefficientBytes[0]);
    return result == 0;
}

bool decodeOurs(const JpegFile& file, std::vector<uint16_t>& pixels) {
    pixels.resize(static_cast<size_t>(file.width) * static_cast<size_t>(file.height));
    if (!file.coefficients.empty()) {
        JPEG_View view{pixels.data(), file.width, file.width, file.height, 1, 0, 0};
        view.memory = file.coefficients.data();
        view.memorySize = static_cast<uint32_t>(file.coefficients.size());
        return JPEG_DecodeView(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()), &view, nullptr) == 1;
    }
    return JPEG_DecompressImage(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()), pixels.data(),
                                file.width, file.height) == 1;
}

namespace {
int viewScale(const JpegFile& file) { return JPEG_FitScale(file.width, file.height, 256, 192); }
}  // namespace

bool decodeOursView(const JpegFile& file, std::vector<uint16_t>& pixels) {
    int scale = viewScale(file);
    // Rounded up, so that a partial last column or row keeps its pixel: 257 wide at scale 2 gives
    // 129. viewPixels must use the same sum.
    int width = (file.width + scale - 1) / scale, height = (file.height + scale - 1) / scale;
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    JPEG_View view = {pixels.data(), width, width, height, scale, 0, 0};
    // The memory for 1/1, which is the most any scale needs.
    view.memory = file.coefficients.empty() ? nullptr : file.coefficients.data();
    view.memorySize = static_cast<uint32_t>(file.coefficients.size());
    return JPEG_DecodeView(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()), &view, nullptr) == 1;
}

double viewPixels(const JpegFile& file) {
    int scale = viewScale(file);
    return static_cast<double>((file.width + scale - 1) / scale) * ((file.height + scale - 1) / scale);
}

bool decodeTurbo(tjhandle handle, const JpegFile& file, std::vector<uint8_t>& rgb) {
    rgb.resize(static_cast<size_t>(file.width) * static_cast<size_t>(file.height) * 3);
    // Pitch 0 tells TurboJPEG that rows are packed, width * 3 bytes each, which is what the resize
    // above allows for; it returns 0 on success.
    return tjDecompress2(handle, file.bytes.data(), static_cast<unsigned long>(file.bytes.size()), rgb.data(),
                         file.width, 0, file.height, TJPF_RGB, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) == 0;
}

bool decodeStb(const JpegFile& file) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgb = stbi_load_from_memory(file.bytes.data(), static_cast<int>(file.bytes.size()), &width, &height,
                                         &channels, 3);
    stbi_image_free(rgb);
    return rgb != nullptr;
}

uint32_t fingerprint(const std::vector<uint16_t>& pixels) {
    uint32_t hash = 2166136261u;
    for (uint16_t pixel : pixels) {
        // Low byte first, whatever the host's byte order, so that equal pixels give equal
        // fingerprints on any machine. The product wraps modulo 2^32, as the hash expects; an
        // empty vector gives 811c9dc5.
        for (int shift : {0, 8}) {
            hash ^= (pixel >> shift) & 0xFFu;
            hash *= 16777619u;
        }
    }
    return hash;
}

double meanDifference(const std::vector<uint16_t>& pixels, const std::vector<uint8_t>& rgb) {
    if (pixels.empty() || rgb.size() != pixels.size() * 3) return -1;
    uint64_t sum = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        for (int channel = 0; channel < 3; ++channel) {
            // Red sits in the low 5 bits. With ours at 24 and a TurboJPEG red byte of 200, 200 >>
            // 3 is 25 and the sum grows by 1. Bit 15 is ignored.
            int ours = (pixels[i] >> (5 * channel)) & 31;
            int theirs = rgb[i * 3 + static_cast<size_t>(channel)] >> 3;
            sum += static_cast<uint64_t>(std::abs(ours - theirs));
        }
    }
    return static_cast<double>(sum) / static_cast<double>(pixels.size() * 3);
}

}  // namespace bench
