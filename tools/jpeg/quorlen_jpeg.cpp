// quorlen-jpeg: decodes a JPEG file with Quorlen's own decoder into a PNG,
// pixel for pixel as the DS would show it, for homebrew developers who want
// to know whether (and how) a picture will come out before they embed it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <new>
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

const char kUsage[] =
    "usage: quorlen-jpeg INPUT.jpg OUTPUT.png [options], or quorlen-jpeg --info INPUT.jpg [--chunk N]";

const char kHelp[] =
    "\n"
    "Decodes INPUT.jpg with Quorlen's JPEG decoder, exactly as the DS shows it,\n"
    "and writes the output area as an 8-bit RGB PNG (each 5-bit channel c as\n"
    "(c << 3) | (c >> 2)).\n"
    "\n"
    "Without --scale, --fit or --window it decodes as JPEG_DecompressImage does,\n"
    "which reads baseline, Huffman-coded JPEG with 8-bit samples and 8-bit\n"
    "quantisation tables, one scan, at most four components and at most ten 8x8\n"
    "blocks per MCU, and writes only the MCUs that lie wholly inside the output\n"
    "area; the rest of the area stays black (0).\n"
    "\n"
    "  --size WxH          the output area in pixels, each side 1 to 16384. Default:\n"
    "                      the picture's size rounded up to whole MCUs (refused when\n"
    "                      that is above 16384x16384); with the view, the part of\n"
    "                      the reduced picture right of and below the window's origin.\n"
    "  --raw OUTPUT.bin    also write the output area exactly as the decoder left it\n"
    "                      (cleared to 0 before decoding): W x H little-endian 16-bit\n"
    "                      words, row-major, bits 0-4 red, 5-9 green, 10-14 blue,\n"
    "                      bit 15 set in every pixel written; as a DS program embeds it.\n"
    "\n"
    "The view (JPEG_DecodeView), chosen by any of the next four, also reads\n"
    "extended 8-bit frames (SOF1), 16-bit quantisation tables, progressive files and\n"
    "sequential files of several scans (in coefficient memory of exactly the size\n"
    "the decoder asks for), and writes every pixel of the reduced picture that the\n"
    "output area shows, edge MCUs included:\n"
    "  --scale 1/N         the picture reduced by N = 1, 2, 4 or 8, to ceil(w/N) x\n"
    "                      ceil(h/N) pixels.\n"
    "  --fit WxH           the smallest reduction of these that fits in WxH; when even\n"
    "                      1/8 does not, 1/8 and a line on standard error saying so.\n"
    "  --window X,Y        the output area's top-left corner in pixels of the reduced\n"
    "                      picture (default 0,0).\n"
    "  --chunk N           hand the decoder N bytes of the file a call, 1 to 16777216\n"
    "                      (default 4096), as a DS program reading a flash card would.\n"
    "\n"
    "  --info              print the picture's facts, one 'key: value' line each:\n"
    "                      width, height, components, sampling (HxV per component),\n"
    "                      frame (baseline, extended, progressive or unsupported, with\n"
    "                      the reason for a frame the view cannot decode), restart (MCUs\n"
    "                      between restart markers, 0 none), orientation (EXIF 1-8, or\n"
    "                      none), and for a progressive or multi-scan file memory (the\n"
    "                      bytes of coefficient memory a decode needs at 1/1, 1/2,\n"
    "                      1/4 and 1/8). Nothing is written.\n"
    "  --partial           when the decoder stops at damage or at the end of the data\n"
    "                      after writing part of the picture (a progressive file cut\n"
    "                      short gives the picture of the scans received), write what\n"
    "                      it wrote, say why it stopped, and exit 1.\n"
    "  --help              this text.\n"
    "\n"
    "Without the view and --info, INPUT.jpg is read whole, up to 64 MiB; with them\n"
    "it is read front to back through the decoder's reader, once, with no limit on\n"
    "its size. It may be a pipe (/dev/stdin). An output that names the input, or the\n"
    "PNG and the raw file naming one file, is refused, and so is an option given\n"
    "twice.\n"
    "\n"
    "A file that the decoder refuses (not a JPEG, arithmetic-coded, beyond ten\n"
    "blocks per MCU, truncated or damaged, without the view progressive or with\n"
    "16-bit tables, ...) gets one line on standard error saying why, and no\n"
    "output file is written, not even a partial one (unless --partial). Outputs\n"
    "are written under a temporary name beside each file and renamed into place\n"
    "once both are complete, so a failure or an interrupt leaves the files that\n"
    "were there before.\n"
    "Exit status: 0 written (or the facts printed); 1 the decoder refused the file\n"
    "(with --info: its headers cannot be read); 2 bad arguments or a bad combination\n"
    "of them, an output that names another file of the run, or an output area above\n"
    "16384x16384 or empty; 3 a file could not be read or written.\n";

struct Options {
    std::string input, png, raw;
    long width = 0, height = 0;        // --size; 0: the default area
    long scale = 0;                    // --scale 1/N: N; 0 when not given
    long fitWidth = 0, fitHeight = 0;  // --fit; 0 when not given
    long windowX = 0, windowY = 0;     // --window
    bool window = false;               // --window given
    bool info = false;                 // --info
    bool partial = false;              // --partial
    long chunk = 0;                    // --chunk; 0 when not given
    // Any of the view's options given: decode with JPEG_DecodeView.
    bool view() const { return scale != 0 || fitWidth != 0 || window || chunk != 0; }
    // The input read through the decoder's reader rather than whole.
    bool streamed() const { return view() || info; }
};

constexpr long kDefaultChunk = 4096;
constexpr long kMaxChunk = long{1} << 24;

// Two decimal numbers with `separator` between them and nothing around.
bool parsePair(const std::string& text, char separator, long& first, long& second) {
    const char* start = text.c_str();
    char* end;
    if (!std::isdigit(static_cast<unsigned char>(*start))) return false;
    first = std::strtol(start, &end, 10);
    if (*end != separator || !std::isdigit(static_cast<unsigned char>(end[1]))) return false;
    start = end + 1;
    second = std::strtol(start, &end, 10);
    return *end == 0;
}

bool parseSize(const std::string& text, long& width, long& height) {
    return parsePair(text, 'x', width, height) && width >= 1 && height >= 1;
}

bool parseScale(const std::string& text, long& denominator) {
    long numerator = 0;
    return parsePair(text, '/', numerator, denominator) && numerator == 1 &&
           (denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8);
}

int badValue(const char* option, const char* needs, const char* value) {
    std::fprintf(stderr, "quorlen-jpeg: %s needs %s, not '%s'\n", option, needs, fileio::printable(value).c_str());
    return 2;
}

// Returns 0 when the arguments are good, else the exit status.
int parseArguments(int argc, char** argv, Options& options) {
    std::vector<std::string> files;
    bool sized = false;
    // The options that take a value, and those given so far: a second value
    // would replace the first without a word.
    static const char* const kTakeAValue[] = {"--size", "--raw", "--scale", "--fit", "--window", "--chunk"};
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::count(std::begin(kTakeAValue), std::end(kTakeAValue), arg) && !given.insert(arg).second) {
            std::fprintf(stderr, "quorlen-jpeg: '%s' given twice\n", arg.c_str());
            return 2;
        }
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n%s", kUsage, kHelp);
            std::exit(0);
        } else if (arg == "--size" && hasValue) {
            if (!parseSize(argv[++i], options.width, options.height))
                return badValue("--size", "WxH, for example 256x192", argv[i]);
            sized = true;
        } else if (arg == "--raw" && hasValue && *argv[i + 1]) {
            options.raw = argv[++i];
        } else if (arg == "--scale" && hasValue) {
            if (!parseScale(argv[++i], options.scale))
                return badValue("--scale", "1/N with N 1, 2, 4 or 8, for example 1/4", argv[i]);
        } else if (arg == "--fit" && hasValue) {
            if (!parseSize(argv[++i], options.fitWidth, options.fitHeight))
                return badValue("--fit", "WxH, for example 256x192", argv[i]);
        } else if (arg == "--window" && hasValue) {
            if (!parsePair(argv[++i], ',', options.windowX, options.windowY))
                return badValue("--window", "X,Y, two numbers 0 or more, for example 64,32", argv[i]);
            options.window = true;
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "--partial") {
            options.partial = true;
        } else if (arg == "--chunk" && hasValue) {
            char* end;
            options.chunk = std::strtol(argv[++i], &end, 10);
            if (!std::isdigit(static_cast<unsigned char>(*argv[i])) || *end || options.chunk < 1 ||
                options.chunk > kMaxChunk)
                return badValue("--chunk", "a number of bytes from 1 to 16777216, for example 512", argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "quorlen-jpeg: bad argument '%s' (see --help)\n", fileio::printable(arg).c_str());
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (options.info &&
        (files.size() != 1 || sized || !options.raw.empty() || options.scale || options.fitWidth || options.window ||
         options.partial)) {
        std::fputs("quorlen-jpeg: --info takes the input file alone: quorlen-jpeg --info INPUT.jpg [--chunk N]\n",
                   stderr);
        return 2;
    }
    if (options.scale != 0 && options.fitWidth != 0) {
        std::fputs("quorlen-jpeg: --scale and --fit both choose the scale: give one of them\n", stderr);
        return 2;
    }
    if (files.size() != (options.info ? 1u : 2u)) {
        std::fprintf(stderr, "%s (see --help)\n", kUsage);
        return 2;
    }
    options.input = files[0];
    if (!options.info) options.png = files[1];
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

// --info: the facts, one "key: value" line each.
void printInfo(const JPEG_Info& info) {
    static const char* const kFrames[] = {"baseline", "extended", "progressive", "unsupported"};
    std::printf("width: %u\nheight: %u\ncomponents: %u\nsampling: ", info.width, info.height, info.componentCount);
    for (int c = 0; c < info.componentCount && c < 4; ++c)
        std::printf("%s%ux%u", c ? "," : "", info.horzFactor[c], info.vertFactor[c]);
    std::printf("\nframe: %s", kFrames[info.frameType]);
    if (info.unsupported != JPEG_Failure_None) std::printf(" (not decoded: %s)", failureText(info.unsupported));
    std::printf("\nrestart: %u\n", info.restartInterval);
    if (info.orientation != 0) std::printf("orientation: %u\n", info.orientation);
    else std::printf("orientation: none\n");
    if (info.coefficientBytes[0] == 0) return;
    std::printf("memory:");
    for (int shift = 0; shift < 4; ++shift) {
        const uint32_t bytes = info.coefficientBytes[shift];
        if (bytes == UINT32_MAX) std::printf("%s 1/%d beyond 4 GiB", shift ? "," : "", 1 << shift);
        else std::printf("%s 1/%d %u bytes", shift ? "," : "", 1 << shift, bytes);
    }
    std::printf("\n");
}

// 1 when the decoder wrote any pixel (each has bit 15 set; the area starts cleared).
bool anyWritten(const std::vector<uint16_t>& pixels) {
    return std::any_of(pixels.begin(), pixels.end(), [](uint16_t p) { return (p & 0x8000) != 0; });
}

// The view's record and output area for the options and the picture's
// facts; `note` is left empty or says that even 1/8 does not fit. Returns 0,
// or the exit status after a line saying why not.
int planView(const Options& options, const JPEG_Info& info, JPEG_View& view, long& width, long& height,
             std::string& note) {
    // Clamped: an area or an origin beyond any picture's size (65535 at most)
    // acts as one just past it.
    auto side = [](long value) { return static_cast<int32_t>(std::min<long>(value, 65536)); };
    long scale = options.scale != 0 ? options.scale : 1;
    if (options.fitWidth != 0)
        scale = JPEG_FitScale(info.width, info.height, side(options.fitWidth), side(options.fitHeight));
    const long reducedWidth = (info.width + scale - 1) / scale, reducedHeight = (info.height + scale - 1) / scale;
    if (options.fitWidth != 0 && (reducedWidth > options.fitWidth || reducedHeight > options.fitHeight))
        note = fileio::printable(options.input) + ": even at 1/8 the picture, " + std::to_string(reducedWidth) + "x" +
               std::to_string(reducedHeight) + ", does not fit in " + std::to_string(options.fitWidth) + "x" +
               std::to_string(options.fitHeight) + ": decoded at 1/8";
    width = options.width != 0 ? options.width : reducedWidth - options.windowX;
    height = options.height != 0 ? options.height : reducedHeight - options.windowY;
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "quorlen-jpeg: %s: the window %ld,%ld starts outside the picture, %ldx%ld at 1/%ld\n",
                     fileio::printable(options.input).c_str(), options.windowX, options.windowY, reducedWidth,
                     reducedHeight, scale);
        return 2;
    }
    view.scale = static_cast<int32_t>(scale);
    view.x = side(options.windowX);
    view.y = side(options.windowY);
    return 0;
}

// The input through the decoder's reader: `chunk` bytes a call, with no
// limit on the file's size. The first two bytes are read ahead, so that a
// file without SOI is refused before the decoder reads on.
struct FileReader {
    fileio::Input input;
    std::vector<uint8_t> first;  // the first bytes of the file, handed over before the rest
    size_t firstGiven = 0;
    std::string error;           // why the file could not be read, once it could not

    static int32_t read(void* context, uint8_t* buffer, uint32_t size) {
        FileReader* file = static_cast<FileReader*>(context);
        size_t given = 0;
        while (given < size && file->firstGiven < file->first.size()) buffer[given++] = file->first[file->firstGiven++];
        long got = fileio::readSome(file->input, buffer + given, size - given, file->error);
        if (got < 0) return given ? static_cast<int32_t>(given) : -1;
        return static_cast<int32_t>(given + static_cast<size_t>(got));
    }
};

// The output area's size checked; returns 0, or the exit status after a line.
int checkArea(const Options& options, long width, long height) {
    if (width <= kMaxSide && height <= kMaxSide) return 0;
    if (options.width == 0)
        std::fprintf(stderr, "quorlen-jpeg: %s: the output area %ldx%ld is larger than %ldx%ld (use --size)\n",
                     fileio::printable(options.input).c_str(), width, height, kMaxSide, kMaxSide);
    else
        std::fprintf(stderr, "quorlen-jpeg: --size %ldx%ld is larger than %ldx%ld\n", width, height, kMaxSide,
                     kMaxSide);
    return 2;
}

// --info and the view: the file through the decoder's reader, the facts
// first and the view from where they end. Returns the exit status.
int viewThroughReader(const Options& options) {
    FileReader file;
    std::string error;
    file.first.resize(2);
    long got = -1;
    if (!fileio::openInput(options.input, file.input, error) ||
        (got = fileio::readSome(file.input, file.first.data(), 2, error)) < 0) {
        std::fprintf(stderr, "quorlen-jpeg: %s\n", error.c_str());
        return 3;
    }
    file.first.resize(static_cast<size_t>(got));
    auto refused = [&](JPEG_Failure failure) {
        if (failure != JPEG_Failure_ReadError) return refuse(options.input, file.first, failure);
        std::fprintf(stderr, "quorlen-jpeg: %s\n", file.error.c_str());
        return 3;
    };
    if (!JPEG_Match(file.first.data(), static_cast<int>(got)))
        return refuse(options.input, file.first, JPEG_Failure_None);

    const size_t chunk = static_cast<size_t>(options.chunk != 0 ? options.chunk : kDefaultChunk);
    std::vector<uint8_t> buffer(chunk);
    const JPEG_Reader reader{FileReader::read, &file};
    std::unique_ptr<JPEG_Stream> stream(new JPEG_Stream);
    JPEG_Stream_Open(stream.get(), &reader, buffer.data(), static_cast<uint32_t>(chunk));
    JPEG_Info info{};
    JPEG_Failure failure = JPEG_Failure_None;
    if (!JPEG_Stream_ReadInfo(stream.get(), &info, &failure)) return refused(failure);
    if (options.info) {
        printInfo(info);
        return 0;
    }
    // A frame the view cannot decode is refused before its size (perhaps 0) is planned for.
    if (info.unsupported != JPEG_Failure_None) return refused(info.unsupported);
    long width = 0, height = 0;
    JPEG_View view{};
    std::string note;
    if (int status = planView(options, info, view, width, height, note)) return status;
    if (int status = checkArea(options, width, height)) return status;
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    view.out = pixels.data();
    view.pitch = view.width = static_cast<int32_t>(width);
    view.height = static_cast<int32_t>(height);
    // Coefficient memory of exactly the size asked for, so that the
    // sanitizers see any access beyond it; a size beyond 32 bits is left for
    // the decoder to refuse.
    int shift = 0;
    while (1 << shift < view.scale) ++shift;
    const uint32_t needed = info.coefficientBytes[shift];
    std::unique_ptr<uint8_t[]> memory;
    if (needed != 0 && needed != UINT32_MAX) {
        memory.reset(new (std::nothrow) uint8_t[needed]);
        if (!memory) {
            std::fprintf(stderr, "quorlen-jpeg: %s: out of memory for the %u bytes the decode needs\n",
                         fileio::printable(options.input).c_str(), needed);
            return 3;
        }
        view.memory = memory.get();
        view.memorySize = needed;
    }
    const int decoded = JPEG_Stream_DecodeView(stream.get(), &view, &failure);
    if (!decoded && !(options.partial && anyWritten(pixels))) return refused(failure);
    const int status = writeOutputs(options, pixels, static_cast<int>(width), static_cast<int>(height));
    if (status == 0 && !note.empty()) std::fprintf(stderr, "quorlen-jpeg: %s\n", note.c_str());
    if (status == 0 && !decoded) return refused(failure);
    return status;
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
    if (options.streamed()) return viewThroughReader(options);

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
    if (int status = checkArea(options, width, height)) return status;

    // At least one element, so that an empty frame still has an area to point at.
    std::vector<uint16_t> pixels(std::max<size_t>(1, static_cast<size_t>(width) * static_cast<size_t>(height)), 0);
    JPEG_Decoder decoder{};
    const int decoded = JPEG_Decoder_DecompressImage(&decoder, data.data(), length, pixels.data(),
                                                     static_cast<int>(width), static_cast<int>(height));
    if (!decoded && !(options.partial && anyWritten(pixels))) return refuse(options.input, data, decoder.failure);
    const int status = writeOutputs(options, pixels, static_cast<int>(width), static_cast<int>(height));
    if (status == 0 && !decoded) return refuse(options.input, data, decoder.failure);
    return status;
}
