// ndspack: makes a Nintendo DS ROM of an ARM9 and an ARM7 ELF executable, or
// describes and checks the header of a ROM.
//
//   ndspack --arm9 ARM9.elf --arm7 ARM7.elf [--title TITLE] -o OUT.nds
//   ndspack --info ROM.nds
//
// Bad input gets a message and exit status 1, and no ROM file is written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "elf_image.h"
#include "nds_header.h"

namespace {

const char kUsage[] =
    "usage: ndspack --arm9 ARM9.elf --arm7 ARM7.elf [--title TITLE] -o OUT.nds\n"
    "       ndspack --info ROM.nds\n";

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

int pack(const std::string& arm9Path, const std::string& arm7Path, const std::string& title,
         const std::string& output) {
    LoadedImage arm9, arm7;
    std::string error;
    if (!readElfImage(arm9Path, kArm9Limits, arm9, error) || !readElfImage(arm7Path, kArm7Limits, arm7, error)) {
        std::remove(output.c_str());  // a ROM from earlier input would no longer match it
        return refuse(error);
    }
    std::vector<uint8_t> rom = buildRom(title, arm9, arm7);
    if (!writeFile(output, rom, error)) return refuse(error);
    std::printf("%s: %zu bytes (ARM9 %zu bytes, ARM7 %zu bytes)\n", output.c_str(), rom.size(), arm9.bytes.size(),
                arm7.bytes.size());
    return 0;
}

int info(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse(path + ": cannot be read");
    std::vector<uint8_t> rom{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string report;
    std::vector<std::string> faults = inspectRom(rom, report);
    std::fputs(report.c_str(), stdout);
    for (const std::string& fault : faults) std::fprintf(stderr, "ndspack: %s: %s\n", path.c_str(), fault.c_str());
    if (!faults.empty()) return 1;
    std::puts("header ok");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string arm9, arm7, output, infoPath, title = "QUORLEN";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return refuse("'" + arg + "' needs a value\n" + kUsage);
        std::string value = argv[++i];
        if (arg == "--arm9") arm9 = value;
        else if (arg == "--arm7") arm7 = value;
        else if (arg == "--title") title = value;
        else if (arg == "-o") output = value;
        else if (arg == "--info") infoPath = value;
        else return refuse("bad argument '" + arg + "'\n" + kUsage);
    }
    if (!infoPath.empty()) return info(infoPath);
    if (arm9.empty() || arm7.empty() || output.empty()) return refuse(std::string("missing argument\n") + kUsage);
    if (!validTitle(title)) return refuse("the title must be 1 to 12 printable ASCII characters");
    return pack(arm9, arm7, title, output);
}
