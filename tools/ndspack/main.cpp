// ndspack: makes a Nintendo DS ROM of an ARM9 and an ARM7 ELF executable,
// with the banner that DS menus show, or describes and checks a ROM.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "banner.h"
#include "elf_image.h"
#include "file_io.h"
#include "nds_header.h"
#include "png_file.h"

namespace {

// The most bytes read of each input: an ELF file with its debugging
// sections, a 32×32 PNG with room for its metadata, the largest DS card.
constexpr size_t kElfLimit = size_t{64} << 20;
constexpr size_t kIconLimit = size_t{1} << 20;
constexpr size_t kRomLimit = size_t{512} << 20;

std::string mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string usage() {
    return "usage: ndspack --arm9 ARM9.elf --arm7 ARM7.elf [--title TITLE]\n"
           "               [--banner-icon ICON.png [--banner-line TEXT]...] -o OUT.nds\n"
           "       ndspack --info ROM.nds\n"
           "       ndspack --icon ROM.nds OUT.png\n"
           "       ndspack --help\n"
           "\n"
           "Packs the two images into a ROM: the header, the ARM9 image, the ARM7 image\n"
           "and, with --banner-icon, the banner that DS menus show.\n"
           "  --title TITLE        the header's title: 1 to 12 printable ASCII characters\n"
           "                       (default QUORLEN)\n"
           "  --banner-icon FILE   a 32x32 PNG: alpha 0 is transparent, other pixels opaque,\n"
           "                       at most 15 colours at 5 bits a channel\n"
           "  --banner-line TEXT   a line of the banner's title (UTF-8), 1 to 3 lines of\n"
           "                       at most 128 UTF-16 characters together; default: TITLE\n"
           "--info prints and checks the header and the banner of a ROM; --icon writes\n"
           "the banner's icon as a menu shows it, 4 times its size.\n"
           "\n"
           "Exit status 0 on success, 1 on a refusal, which says why in a line naming\n"
           "the file. A refusal leaves no file at the output (-o, or --icon's OUT.png):\n"
           "one from an earlier run is removed, so that it cannot pass for a fresh one.\n"
           "An input is never touched: an output that names an input is refused before\n"
           "anything is written, and an output is written under a temporary name beside\n"
           "it, renamed into place when complete. A folder is refused as an input;\n"
           "inputs are read up to a limit: " + mebibytes(kElfLimit) + " an ELF file, " + mebibytes(kIconLimit) +
           " an icon,\n" + mebibytes(kRomLimit) + " a ROM.\n";
}

int refuse(const std::string& message) {
    std::fprintf(stderr, "ndspack: %s\n", message.c_str());
    return 1;
}

bool validTitle(const std::string& title) {
    if (title.empty() || title.size() > 12) return false;
    for (char c : title)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// A refusal leaves no file at an output: a ROM from earlier input would no
// longer match it. Only a regular file goes, the one that a write would have
// replaced; a folder or a device stays.
void removeStaleOutput(const std::string& path) {
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    char* target = realpath(path.c_str(), nullptr);
    if (target) unlink(target);
    std::free(target);
}

struct PackOptions {
    std::string arm9, arm7, output;
    std::string title = "QUORLEN";       // the header's
    std::string bannerIcon;              // PNG; no banner when empty
    std::vector<std::string> bannerLines;
};

// The banner from the icon picture and the title lines; empty without an icon.
bool makeBanner(const PackOptions& options, std::vector<uint8_t>& banner, std::string& error) {
    if (options.bannerIcon.empty()) return true;
    std::vector<uint8_t> png, rgba;
    int width = 0, height = 0;
    Icon icon;
    if (!fileio::readWhole(options.bannerIcon, kIconLimit, png, error)) return false;
    if (!decodePng(png, rgba, width, height, error) || !iconFromRgba(rgba, width, height, icon, error)) {
        error = fileio::printable(options.bannerIcon) + ": " + error;
        return false;
    }
    std::u16string title;
    std::vector<std::string> lines = options.bannerLines;
    if (lines.empty()) lines.push_back(options.title);
    if (!encodeTitle(lines, title, error)) return false;
    banner = buildBanner(icon, title);
    return true;
}

// An image of one CPU from its ELF file.
bool readImage(const std::string& path, const MemoryLimits& limits, LoadedImage& image, std::string& error) {
    std::vector<uint8_t> file;
    return fileio::readWhole(path, kElfLimit, file, error) &&
           layOutElfImage(file, fileio::printable(path), limits, image, error);
}

int pack(const PackOptions& options) {
    std::string error;
    LoadedImage arm9, arm7;
    std::vector<uint8_t> banner, rom;
    bool packed = makeBanner(options, banner, error) && readImage(options.arm9, kArm9Limits, arm9, error) &&
                  readImage(options.arm7, kArm7Limits, arm7, error);
    if (packed) rom = buildRom(options.title, arm9, arm7, banner);
    if (!packed || !fileio::writeWhole(options.output, rom.data(), rom.size(), error)) {
        removeStaleOutput(options.output);
        return refuse(error);
    }
    std::printf("%s: %zu bytes (ARM9 %zu bytes, ARM7 %zu bytes%s)\n", fileio::printable(options.output).c_str(),
                rom.size(), arm9.bytes.size(), arm7.bytes.size(), banner.empty() ? ", no banner" : ", banner");
    return 0;
}

int info(const std::string& path) {
    std::vector<uint8_t> rom;
    std::string error;
    if (!fileio::readWhole(path, kRomLimit, rom, error)) return refuse(error);
    std::string report;
    std::vector<std::string> faults = inspectRom(rom, report);
    std::fputs(report.c_str(), stdout);
    for (const std::string& fault : faults)
        std::fprintf(stderr, "ndspack: %s: %s\n", fileio::printable(path).c_str(), fault.c_str());
    if (!faults.empty()) return 1;
    std::puts(bannerOffset(rom) ? "header and banner ok" : "header ok");
    return 0;
}

// What to do instead of packing.
struct Command {
    bool help = false;
    std::string infoRom;           // --info
    std::string iconRom, iconPng;  // --icon
};

// The icon as the menu shows it: only from a banner that the menu would accept.
int extractIcon(const std::string& romPath, const std::string& pngPath) {
    constexpr int kScale = 4;
    std::vector<uint8_t> rom, png;
    std::string error;
    if (fileio::readWhole(romPath, kRomLimit, rom, error)) {
        uint32_t offset = bannerOffset(rom);
        BannerReading banner = offset ? readBanner(rom, offset) : BannerReading{};
        if (offset == 0) error = fileio::printable(romPath) + ": has no banner";
        else if (!banner.faults.empty()) error = fileio::printable(romPath) + ": " + banner.faults.front();
        else if (!encodePng(iconToRgba(banner.icon, kScale), kIconSize * kScale, kIconSize * kScale, png))
            error = fileio::printable(pngPath) + ": cannot be encoded";
        else if (fileio::writeWhole(pngPath, png.data(), png.size(), error))
            return 0;
    }
    removeStaleOutput(pngPath);
    return refuse(error);
}

// Reads the command line into the options; false with a message when it is
// bad. A bad word does not end the reading, so that the output is known and
// a stale one can be removed.
bool parseArguments(int argc, char** argv, PackOptions& pack, Command& command, std::string& error) {
    bool packing = false;  // an option of packing given
    // The options that take one value, and those given so far.
    const std::pair<const char*, std::string*> singles[] = {
        {"--arm9", &pack.arm9},   {"--arm7", &pack.arm7},           {"--title", &pack.title},
        {"-o", &pack.output},     {"--banner-icon", &pack.bannerIcon}, {"--info", &command.infoRom},
        {"--icon", &command.iconRom}};
    std::set<std::string> seen;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            command.help = true;
            return true;
        }
        int values = arg == "--icon" ? 2 : 1;
        if (i + values >= argc) {
            if (error.empty()) error = "'" + fileio::printable(arg) + "' needs " + (values == 2 ? "two values" : "a value");
            break;
        }
        std::string value = argv[i + 1];
        packing = packing || (arg != "--info" && arg != "--icon");
        // An option given twice is refused, and the first value kept: a
        // second -o would otherwise leave the first one's stale ROM.
        std::string* single = nullptr;
        for (const auto& [name, field] : singles)
            if (arg == name) single = field;
        if (single && seen.count(arg)) {
            if (error.empty()) error = "'" + arg + "' given twice";
        } else if (single) {
            *single = value;
            seen.insert(arg);
            if (arg == "--icon") command.iconPng = argv[i + 2];
        } else if (arg == "--banner-line") {
            pack.bannerLines.push_back(value);
        } else {
            if (error.empty()) error = "bad argument '" + fileio::printable(arg) + "'";
            continue;  // the word after it is read as an option of its own
        }
        i += values;
    }
    if (!error.empty()) return false;
    int commands = !command.infoRom.empty() + !command.iconRom.empty() + packing;
    if (commands > 1) error = "--info, --icon and packing go one at a time";
    else if (commands == 1 && !packing) return true;
    else if (pack.arm9.empty() || pack.arm7.empty() || pack.output.empty()) error = "missing argument";
    else if (!validTitle(pack.title)) error = "the title must be 1 to 12 printable ASCII characters";
    else if (!pack.bannerLines.empty() && pack.bannerIcon.empty()) error = "--banner-line needs --banner-icon";
    return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
    PackOptions options;
    Command command;
    std::string error;
    bool parsed = parseArguments(argc, argv, options, command, error);
    if (parsed && command.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    // Before anything is written or removed: no output may name an input.
    std::string same;
    if (!fileio::checkDistinct({options.arm9, options.arm7, options.bannerIcon, command.infoRom, command.iconRom},
                               {options.output, command.iconPng}, same))
        return refuse(same);
    if (!parsed) {
        removeStaleOutput(options.output);
        removeStaleOutput(command.iconPng);
        return refuse(error + " (ndspack --help shows the usage)");
    }
    if (!command.infoRom.empty()) return info(command.infoRom);
    if (!command.iconRom.empty()) return extractIcon(command.iconRom, command.iconPng);
    return pack(options);
}
