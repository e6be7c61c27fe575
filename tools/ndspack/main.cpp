// ndspack: makes a Nintendo DS ROM of an ARM9 and an ARM7 ELF executable,
// with the banner that DS menus show, or describes and checks a ROM.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "banner.h"
#include "elf_image.h"
#include "nds_header.h"
#include "png_file.h"

namespace {

const char kUsage[] =
    "usage: ndspack --arm9 ARM9.elf --arm7 ARM7.elf [--title TITLE]\n"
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
    "Exit status 0 on success, 1 on any refusal (a bad command line included).\n";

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

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Written beside the target and renamed over it, so that a failed write
// leaves no partial ROM.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::string temporary = path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            error = path + ": cannot be written";
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": cannot be written";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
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
    if (!readFile(options.bannerIcon, png, error)) return false;
    if (!decodePng(png, rgba, width, height, error) || !iconFromRgba(rgba, width, height, icon, error)) {
        error = options.bannerIcon + ": " + error;
        return false;
    }
    std::u16string title;
    std::vector<std::string> lines = options.bannerLines;
    if (lines.empty()) lines.push_back(options.title);
    if (!encodeTitle(lines, title, error)) return false;
    banner = buildBanner(icon, title);
    return true;
}

int pack(const PackOptions& options) {
    std::string error;
    LoadedImage arm9, arm7;
    std::vector<uint8_t> banner;
    if (!makeBanner(options, banner, error) || !readElfImage(options.arm9, kArm9Limits, arm9, error) ||
        !readElfImage(options.arm7, kArm7Limits, arm7, error)) {
        std::remove(options.output.c_str());  // a ROM from earlier input would no longer match it
        return refuse(error);
    }
    std::vector<uint8_t> rom = buildRom(options.title, arm9, arm7, banner);
    if (!writeFile(options.output, rom, error)) return refuse(error);
    std::printf("%s: %zu bytes (ARM9 %zu bytes, ARM7 %zu bytes%s)\n", options.output.c_str(), rom.size(),
                arm9.bytes.size(), arm7.bytes.size(), banner.empty() ? ", no banner" : ", banner");
    return 0;
}

int info(const std::string& path) {
    std::vector<uint8_t> rom;
    std::string error;
    if (!readFile(path, rom, error)) return refuse(error);
    std::string report;
    std::vector<std::string> faults = inspectRom(rom, report);
    std::fputs(report.c_str(), stdout);
    for (const std::string& fault : faults) std::fprintf(stderr, "ndspack: %s: %s\n", path.c_str(), fault.c_str());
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
    if (!readFile(romPath, rom, error)) return refuse(error);
    uint32_t offset = bannerOffset(rom);
    if (offset == 0) return refuse(romPath + ": has no banner");
    BannerReading banner = readBanner(rom, offset);
    if (!banner.faults.empty()) return refuse(romPath + ": " + banner.faults.front());
    if (!encodePng(iconToRgba(banner.icon, kScale), kIconSize * kScale, kIconSize * kScale, png))
        return refuse(pngPath + ": cannot be encoded");
    if (!writeFile(pngPath, png, error)) return refuse(error);
    return 0;
}

// Reads the command line into the options; false with a message when it is bad.
bool parseArguments(int argc, char** argv, PackOptions& pack, Command& command, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            command.help = true;
            return true;
        }
        int values = arg == "--icon" ? 2 : 1;
        if (i + values >= argc) {
            error = "'" + arg + "' needs " + (values == 2 ? "two values" : "a value");
            return false;
        }
        std::string value = argv[++i];
        if (arg == "--arm9") pack.arm9 = value;
        else if (arg == "--arm7") pack.arm7 = value;
        else if (arg == "--title") pack.title = value;
        else if (arg == "--banner-icon") pack.bannerIcon = value;
        else if (arg == "--banner-line") pack.bannerLines.push_back(value);
        else if (arg == "-o") pack.output = value;
        else if (arg == "--info") command.infoRom = value;
        else if (arg == "--icon") command.iconRom = value, command.iconPng = argv[++i];
        else {
            error = "bad argument '" + arg + "'";
            return false;
        }
    }
    if (!command.infoRom.empty() || !command.iconRom.empty()) return true;
    if (pack.arm9.empty() || pack.arm7.empty() || pack.output.empty()) error = "missing argument";
    else if (!validTitle(pack.title)) error = "the title must be 1 to 12 printable ASCII characters";
    else if (!pack.bannerLines.empty() && pack.bannerIcon.empty()) error = "--banner-line needs --banner-icon";
    return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
    PackOptions options;
    Command command;
    std::string error;
    if (!parseArguments(argc, argv, options, command, error)) {
        if (!options.output.empty()) std::remove(options.output.c_str());
        return refuse(error + "\n" + kUsage);
    }
    if (command.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!command.infoRom.empty()) return info(command.infoRom);
    if (!command.iconRom.empty()) return extractIcon(command.iconRom, command.iconPng);
    return pack(options);
}
