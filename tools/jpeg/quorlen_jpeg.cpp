// quorlen-jpeg: decodes a JPEG file with Quorlen's own decoder into a PNG,
// pixel for pixel as the DS would show it, for homebrew developers who want
// to know whether (and how) a picture will come out before they embed it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "failure_text.h"
#include "file_io.h"
#include "jpeg.h"
#include "png_write.h"

namespace {

constexpr long kMaxSide = 16384;
// Sixteen times the DS's main RAM: no picture a DS program embeds comes near.
constexpr size_t kMaxInputBytes = size_t{64} << 20;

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
    "INPUT.jpg is read whole, up to 64 MiB; it may be a pipe (/dev/stdin). An output\n"
    "that names the input, or the PNG and the raw file naming one file, is refused.\n"
    "\n"
    "A file that the decoder refuses (not a JPEG, progressive, arithmetic-coded,\n"
    "16-bit tables, beyond ten blocks per MCU, truncated or damaged, ...) gets one\n"
    "line on standard error saying why, and no output file is written, not even a\n"
    "partial one. Outputs are written under a temporary name beside each file and\n"
    "renamed into place once both are complete, so a failure or an interrupt leaves\n"
    "the files that were there before.\n"
    "Exit status: 0 written; 1 the decoder refused the file; 2 bad arguments, an\n"
    "output that names another file of the run, or an output area above\n"
    "16384x16384; 3 a file could not be read or written.\n";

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
                std::fprintf(stderr, "quorlen-jpeg: --size needs WxH, for example 256x192, not '%s'\n",
                             fileio::printable(argv[i]).c_str());
                return 2;
            }
        } else if (arg == "--raw" && i + 1 < argc && *argv[i + 1]) {
            options.raw = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "quorlen-jpeg: bad argument '%s' (see --help)\n", fileio::printable(arg).c_str());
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

std::vector<uint8_t> rawWords(const std::vector<uint16_t>& pixels) {
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels.size() * 2);
    for (uint16_t p : pixels) {
        bytes.push_back(static_cast<uint8_t>(p & 0xFF));
        bytes.push_back(static_cast<uint8_t>(p >> 8));
    }
    return bytes;
}

// Writes the PNG and the raw file, each under a temporary name, and renames
// them into place together once both are complete. If the second rename
// fails, the first is undone: the old file at that name comes back from a
// second name (a hard link) kept for that, or the new file goes if there was
// none; only where the file system has no hard links does the first stay
// replaced, and the message says so. The PNG is written first, so that a raw
// output that is a pipe is opened, and waits for its reader, last. Returns
// the exit status.
int writeOutputs(const Options& options, const std::vector<uint16_t>& pixels, int width, int height) {
    std::vector<uint8_t> pngBytes;
    std::string error = fileio::printable(options.png) + ": cannot be written: out of memory";
    fileio::Output pngOutput, rawOutput;
    bool ok = png::encodePng(pixels.data(), width, height, pngBytes) &&
              fileio::openOutput(options.png, pngOutput, error) &&
              fileio::writeOutput(pngOutput, pngBytes.data(), pngBytes.size(), error);
    std::vector<fileio::Output*> outputs = {&pngOutput};
    if (ok && !options.raw.empty()) {
        const std::vector<uint8_t> raw = rawWords(pixels);
        ok = fileio::openOutput(options.raw, rawOutput, error) &&
             fileio::writeOutput(rawOutput, raw.data(), raw.size(), error);
        outputs.push_back(&rawOutput);
    }
    if (ok) ok = fileio::commitOutputs(outputs, error);
    if (ok) return 0;
    std::fprintf(stderr, "quorlen-jpeg: %s\n", error.c_str());
    return 3;
}

int refuse(const std::string& input, const std::vector<uint8_t>& data, JPEG_Failure failure) {
    // The decoder does not test the SOI marker; for a file that lacks it,
    // whatever it stumbles on next says less than this.
    const bool jpeg = JPEG_Match(data.data(), static_cast<int>(std::min<size_t>(data.size(), 2)));
    std::fprintf(stderr, "quorlen-jpeg: %s: cannot decode: %s\n", fileio::printable(input).c_str(),
                 jpeg ? failureText(failure) : "not a JPEG (no SOI marker)");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (int status = parseArguments(argc, argv, options)) return status;

    std::string error;
    if (!fileio::checkDistinct({options.input}, {options.png, options.raw}, error)) {
        std::fprintf(stderr, "quorlen-jpeg: %s\n", error.c_str());
        return 2;
    }
    std::vector<uint8_t> data;
    if (!fileio::readWhole(options.input, kMaxInputBytes, data, error)) {
        std::fprintf(stderr, "quorlen-jpeg: %s\n", error.c_str());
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
            return refuse(options.input, data, decoder.failure);
        mcuRoundedSize(decoder, width, height);
    }
    if (width > kMaxSide || height > kMaxSide) {
        if (options.width == 0)
            std::fprintf(stderr, "quorlen-jpeg: %s: the output area %ldx%ld is larger than %ldx%ld (use --size)\n",
                         fileio::printable(options.input).c_str(), width, height, kMaxSide, kMaxSide);
        else
            std::fprintf(stderr, "quorlen-jpeg: --size %ldx%ld is larger than %ldx%ld\n", width, height, kMaxSide,
                         kMaxSide);
        return 2;
    }

    // At least one element, so that an empty frame still has an area to point at.
    std::vector<uint16_t> pixels(std::max<size_t>(1, static_cast<size_t>(width) * static_cast<size_t>(height)), 0);
    JPEG_Decoder decoder{};
    if (!JPEG_Decoder_DecompressImage(&decoder, data.data(), length, pixels.data(), static_cast<int>(width),
                                      static_cast<int>(height)))
        return refuse(options.input, data, decoder.failure);
    return writeOutputs(options, pixels, static_cast<int>(width), static_cast<int>(height));
}
