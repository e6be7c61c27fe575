// quorlen-jpeg: decodes a JPEG file with Quorlen's own decoder into a PNG,
// pixel for pixel as the DS would show it, for homebrew developers who want
// to know whether (and how) a picture will come out before they embed it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "failure_text.h"
#include "jpeg.h"
#include "png_write.h"

namespace {

constexpr long kMaxSide = 16384;

const char kHelp[] =
    "usage: quorlen-jpeg INPUT.jpg OUTPUT.png [--size WxH] [--raw OUTPUT.bin]\n"
    "\n"
    "Decodes INPUT.jpg with Quorlen's JPEG decoder, exactly as the DS shows it,\n"
    "and writes the output area as an 8-bit RGB PNG (each 5-bit channel c as\n"
    "(c << 3) | (c >> 2)).\n"
    "\n"
    "The decoder reads baseline, Huffman-coded JPEG with 8-bit samples and 8-bit\n"
    "quantisation tables, one scan, at most four components and at most ten 8x8\n"
    "blocks per MCU. It writes only the MCUs that lie wholly inside the output area;\n"
    "the rest of the area stays black (0).\n"
    "\n"
    "  --size WxH          the output area in pixels, each side 1 to 16384. Default:\n"
    "                      the picture's size rounded up to whole MCUs (refused when\n"
    "                      that is above 16384x16384).\n"
    "  --raw OUTPUT.bin    also write the output area exactly as the decoder left it\n"
    "                      (cleared to 0 before decoding): W x H little-endian 16-bit\n"
    "                      words, row-major, bits 0-4 red, 5-9 green, 10-14 blue,\n"
    "                      bit 15 set in every pixel written; as a DS program embeds it.\n"
    "  --help              this text.\n"
    "\n"
    "A file that the decoder refuses (progressive, arithmetic-coded, 16-bit tables,\n"
    "beyond ten blocks per MCU, truncated or damaged, ...) gets one line on standard\n"
    "error saying why, and no output file is written, not even a partial one.\n"
    "Exit status: 0 written; 1 the decoder refused the file; 2 bad arguments or an\n"
    "output area above 16384x16384; 3 a file could not be read or written.\n";

struct Options {
    std::string input, png, raw;
    long width = 0, height = 0;  // 0: the picture's size in whole MCUs
};

bool parseSize(const std::string& text, long& width, long& height) {
    char* end;
    width = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != 'x') return false;
    const char* second = end + 1;
    height = std::strtol(second, &end, 10);
    return end != second && *end == 0 && width >= 1 && height >= 1;
}

// Returns 0 when the arguments are good, else the exit status.
int parseArguments(int argc, char** argv, Options& options) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        } else if (arg == "--size" && i + 1 < argc) {
            if (!parseSize(argv[++i], options.width, options.height)) {
                std::fprintf(stderr, "quorlen-jpeg: --size needs WxH, for example 256x192, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (arg == "--raw" && i + 1 < argc) {
            options.raw = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "quorlen-jpeg: bad argument '%s' (see --help)\n", arg.c_str());
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        std::fputs("usage: quorlen-jpeg INPUT.jpg OUTPUT.png [--size WxH] [--raw OUTPUT.bin] (see --help)\n", stderr);
        return 2;
    }
    options.input = files[0];
    options.png = files[1];
    return 0;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// The picture's size rounded up to whole MCUs. A scan of one component is
// non-interleaved, so its MCU is one 8x8 block whatever its factors.
void mcuRoundedSize(const JPEG_Decoder& decoder, long& width, long& height) {
    int horzMax = 1, vertMax = 1;
    if (decoder.scan.componentCount > 1) {
        int count = std::min(decoder.frame.componentCount, 4);
        for (int i = 0; i < count; ++i) {
            horzMax = std::max<int>(horzMax, decoder.frame.componentList[i].horzFactor);
            vertMax = std::max<int>(vertMax, decoder.frame.componentList[i].vertFactor);
        }
    }
    long mcuWidth = 8L * horzMax, mcuHeight = 8L * vertMax;
    width = (decoder.frame.width + mcuWidth - 1) / mcuWidth * mcuWidth;
    height = (decoder.frame.height + mcuHeight - 1) / mcuHeight * mcuHeight;
}

// A name beside `path` for writing a file before it is renamed into place,
// so that a failed run leaves no partial output. Empty if none can be made.
std::string temporaryBeside(const std::string& path) {
    std::string name = path + ".XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) return "";
    close(fd);
    return name;
}

bool writeRaw(const std::string& path, const std::vector<uint16_t>& pixels) {
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels.size() * 2);
    for (uint16_t p : pixels) {
        bytes.push_back(static_cast<uint8_t>(p & 0xFF));
        bytes.push_back(static_cast<uint8_t>(p >> 8));
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Writes every output under a temporary name, then renames them all; on any
// failure removes what it wrote. Returns the exit status.
int writeOutputs(const Options& options, const std::vector<uint16_t>& pixels, int width, int height) {
    std::string pngTemp = temporaryBeside(options.png);
    std::string rawTemp = options.raw.empty() ? "" : temporaryBeside(options.raw);
    std::string error = "cannot write " + options.png;
    bool ok = !pngTemp.empty() && (options.raw.empty() || !rawTemp.empty());
    if (ok) ok = png::writePng(pngTemp, pixels.data(), width, height, error);
    if (ok && !options.raw.empty()) {
        ok = writeRaw(rawTemp, pixels);
        if (!ok) error = "cannot write " + options.raw;
    }
    // mkstemp makes the file readable by its owner only; give it the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    if (ok) ok = chmod(pngTemp.c_str(), 0666 & ~mask) == 0 && (rawTemp.empty() || chmod(rawTemp.c_str(), 0666 & ~mask) == 0);
    if (ok && !rawTemp.empty()) {
        ok = std::rename(rawTemp.c_str(), options.raw.c_str()) == 0;
        if (ok) rawTemp.clear();
        else error = "cannot write " + options.raw;
    }
    if (ok) {
        ok = std::rename(pngTemp.c_str(), options.png.c_str()) == 0;
        if (ok) pngTemp.clear();
        else if (!options.raw.empty()) std::remove(options.raw.c_str());
    }
    if (!pngTemp.empty()) std::remove(pngTemp.c_str());
    if (!rawTemp.empty()) std::remove(rawTemp.c_str());
    if (ok) return 0;
    std::fprintf(stderr, "quorlen-jpeg: %s\n", error.c_str());
    return 3;
}

int refuse(const std::string& input, JPEG_Failure failure) {
    std::fprintf(stderr, "quorlen-jpeg: %s: cannot decode: %s\n", input.c_str(), failureText(failure));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (int status = parseArguments(argc, argv, options)) return status;

    std::vector<uint8_t> data;
    if (!readFile(options.input, data)) {
        std::fprintf(stderr, "quorlen-jpeg: cannot read %s\n", options.input.c_str());
        return 3;
    }
    if (data.size() > UINT32_MAX) {
        std::fprintf(stderr, "quorlen-jpeg: %s: larger than 4 GiB\n", options.input.c_str());
        return 3;
    }
    const uint32_t length = static_cast<uint32_t>(data.size());

    long width = options.width, height = options.height;
    if (width == 0) {
        // The headers alone give the default size; the whole decode below
        // reports any refusal they lead to.
        JPEG_Decoder decoder{};
        const uint8_t* cursor = data.data();
        if (!JPEG_Decoder_ReadHeaders(&decoder, &cursor, data.data() + length))
            return refuse(options.input, decoder.failure);
        mcuRoundedSize(decoder, width, height);
    }
    if (width > kMaxSide || height > kMaxSide) {
        std::fprintf(stderr, "quorlen-jpeg: the output area %ldx%ld is larger than %ldx%ld%s\n", width, height,
                     kMaxSide, kMaxSide, options.width == 0 ? " (use --size)" : "");
        return 2;
    }

    // At least one element, so that an empty frame still has an area to point at.
    std::vector<uint16_t> pixels(std::max<size_t>(1, static_cast<size_t>(width) * static_cast<size_t>(height)), 0);
    JPEG_Decoder decoder{};
    if (!JPEG_Decoder_DecompressImage(&decoder, data.data(), length, pixels.data(), static_cast<int>(width),
                                      static_cast<int>(height)))
        return refuse(options.input, decoder.failure);
    return writeOutputs(options, pixels, static_cast<int>(width), static_cast<int>(height));
}
