// Decodes one picture once with one decoder, for instruction counts under
// callgrind: each decoder runs inside a function of its own that callgrind's
// --toggle-collect names, so that start-up, file reading and TurboJPEG's
// handle are not counted.
//
//   decode_once ours|view|turbojpeg|stb FILE
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decoders.h"
#include "jpeg.h"

extern "C" {

__attribute__((noinline)) bool quorlen_bench_ours(const bench::JpegFile& file, std::vector<uint16_t>& pixels) {
    return bench::decodeOurs(file, pixels);
}

__attribute__((noinline)) bool quorlen_bench_view(const bench::JpegFile& file, std::vector<uint16_t>& pixels) {
    return bench::decodeOursView(file, pixels);
}

__attribute__((noinline)) bool quorlen_bench_turbojpeg(tjhandle handle, const bench::JpegFile& file,
                                                       std::vector<uint8_t>& rgb) {
    return bench::decodeTurbo(handle, file, rgb);
}

__attribute__((noinline)) bool quorlen_bench_stb(const bench::JpegFile& file) { return bench::decodeStb(file); }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: decode_once ours|view|turbojpeg|stb FILE\n");
        return 2;
    }
    bench::JpegFile file;
    std::string error;
    if (!bench::loadJpegFile(argv[2], file, error)) {
        std::fprintf(stderr, "decode_once: %s\n", error.c_str());
        return 1;
    }
    // Sized here, so that the decode itself allocates nothing.
    std::vector<uint16_t> pixels(static_cast<size_t>(file.width) * static_cast<size_t>(file.height));
    std::vector<uint8_t> rgb(pixels.size() * 3);
    tjhandle handle = tjInitDecompress();
    bool decoded = false;
    if (std::strcmp(argv[1], "ours") == 0)
        decoded = quorlen_bench_ours(file, pixels);
    else if (std::strcmp(argv[1], "view") == 0)
        decoded = quorlen_bench_view(file, pixels);
    else if (std::strcmp(argv[1], "turbojpeg") == 0)
        decoded = quorlen_bench_turbojpeg(handle, file, rgb);
    else if (std::strcmp(argv[1], "stb") == 0)
        decoded = quorlen_bench_stb(file);
    else
        std::fprintf(stderr, "decode_once: no decoder '%s'\n", argv[1]);
    tjDestroy(handle);
    if (std::strcmp(argv[1], "view") == 0) {
        // The size of what the view wrote, and its scale.
        int scale = JPEG_FitScale(file.width, file.height, 256, 192);
        std::printf("view %dx%d %s 1/%d\n", (file.width + scale - 1) / scale, (file.height + scale - 1) / scale,
                    decoded ? "decoded" : "fails", scale);
    } else {
        std::printf("%s %dx%d %s\n", argv[1], file.width, file.height, decoded ? "decoded" : "fails");
    }
    return decoded ? 0 : 1;
}
