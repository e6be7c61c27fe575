// The ROM packer on crafted ELF files and icon pictures: a sound pair gives a
// ROM whose header and banner check out and read back as given; each kind of
// bad input is refused with its message and leaves no ROM file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "banner.h"
#include "nds_header.h"
#include "png_file.h"
#include "shell.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

struct Segment {
    uint32_t physical, virtualAddress, fileSize, memorySize;
};

struct ElfSpec {
    uint32_t entry;
    std::vector<Segment> segments;
};

void put(std::vector<uint8_t>& d, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 32-bit little-endian ARM executable with the given PT_LOAD segments,
// their file bytes a counting pattern.
std::vector<uint8_t> craftElf(const ElfSpec& spec) {
    const size_t header = 52, entrySize = 32, table = header;
    size_t dataStart = table + entrySize * spec.segments.size();
    std::vector<uint8_t> d(dataStart, 0);
    d[0] = 0x7F, d[1] = 'E', d[2] = 'L', d[3] = 'F', d[4] = 1, d[5] = 1, d[6] = 1;
    put(d, 16, 2, 2);   // executable
    put(d, 18, 40, 2);  // ARM
    put(d, 20, 1, 4);
    put(d, 24, spec.entry, 4);
    put(d, 28, static_cast<uint32_t>(table), 4);
    put(d, 40, header, 2);
    put(d, 42, entrySize, 2);
    put(d, 44, static_cast<uint32_t>(spec.segments.size()), 2);
    for (size_t i = 0; i < spec.segments.size(); ++i) {
        const Segment& s = spec.segments[i];
        size_t at = table + entrySize * i;
        put(d, at, 1, 4);  // PT_LOAD
        put(d, at + 4, static_cast<uint32_t>(d.size()), 4);
        put(d, at + 8, s.virtualAddress, 4);
        put(d, at + 12, s.physical, 4);
        put(d, at + 16, s.fileSize, 4);
        put(d, at + 20, s.memorySize, 4);
        put(d, at + 24, 7, 4);
        for (uint32_t b = 0; b < s.fileSize; ++b) d.push_back(static_cast<uint8_t>(b * 7 + i));
    }
    return d;
}

ElfSpec soundArm9() { return {0x02000000, {{0x02000000, 0x02000000, 0x1002, 0x1002}, {0x02001004, 0x02001004, 0, 0x400}}}; }
ElfSpec soundArm7() { return {0x037F8000, {{0x037F8000, 0x037F8000, 0x300, 0x380}}}; }

struct Picture {
    int width = kIconSize, height = kIconSize;
    std::vector<uint8_t> rgba = std::vector<uint8_t>(kIconSize * kIconSize * 4, 0);  // transparent

    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        uint8_t* p = &rgba[static_cast<size_t>(y * width + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
};

// Colour c (0..n-1) of a picture of many colours: distinct at 5 bits a channel.
void setDistinct(Picture& picture, int x, int y, int c) {
    picture.set(x, y, static_cast<uint8_t>(c * 8), 0x40, 0x80);
}

class Packer : public ::testing::Test {
protected:
    test_files::TemporaryFolder folder;
    std::string arm9 = folder.file("arm9.elf"), arm7 = folder.file("arm7.elf"), rom = folder.file("out.nds");

    // Runs ndspack; returns its exit status and puts its stderr in `messages`.
    int ndspack(const std::string& arguments, std::string& messages) {
        shell::Result run = shell::run(shell::quote(NDSPACK) + " " + arguments);
        messages = run.err;
        return run.status;
    }
    int pack(std::string& messages, const std::string& more = "") {
        return ndspack("--arm9 " + shell::quote(arm9) + " --arm7 " + shell::quote(arm7) + " " + more + " -o " +
                           shell::quote(rom),
                       messages);
    }
    void writeSoundImages() {
        test_files::write(arm9, craftElf(soundArm9()));
        test_files::write(arm7, craftElf(soundArm7()));
    }
    // The picture as a PNG file, and the option that makes it the banner's icon.
    std::string iconOption(const Picture& picture) {
        std::vector<uint8_t> png;
        EXPECT_TRUE(encodePng(picture.rgba, picture.width, picture.height, png));
        test_files::write(folder.file("icon.png"), png);
        return "--banner-icon " + shell::quote(folder.file("icon.png"));
    }
};

// A PNG with its alpha channel (the shared reader keeps only RGB).
Picture readRgbaPng(const std::string& path) {
    Picture picture;
    std::string error;
    EXPECT_TRUE(decodePng(test_files::read(path), picture.rgba, picture.width, picture.height, error)) << error;
    return picture;
}

TEST(Crc16, MatchesTheModbusCheckValue) {
    const char text[] = "123456789";
    EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(text), 9), 0x4B37);
}

TEST_F(Packer, SoundImagesMakeAROMWhoseHeaderChecksOut) {
    test_files::write(arm9, craftElf(soundArm9()));
    test_files::write(arm7, craftElf(soundArm7()));
    std::string messages;
    ASSERT_EQ(pack(messages), 0) << messages;

    std::vector<uint8_t> bytes = test_files::read(rom);
    std::string report;
    EXPECT_TRUE(inspectRom(bytes, report).empty()) << report;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("QUORLEN\0", 8));
    EXPECT_EQ(bytes[0x12], 0) << "unit code: Nintendo DS";
    EXPECT_EQ(bytes[0x14], 0) << "128 KB hold the file";
    // ARM9 at 0x200, its 0x1002 bytes padded to 0x1004; ARM7 at the next 0x200 boundary.
    auto word = [&](size_t at) {
        return static_cast<int>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24);
    };
    EXPECT_EQ(word(0x20), 0x200);
    EXPECT_EQ(word(0x2C), 0x1004);
    EXPECT_EQ(word(0x30), 0x1400);
    EXPECT_EQ(word(0x34), 0x037F8000);
    EXPECT_EQ(word(0x3C), 0x300);
    EXPECT_EQ(word(0x80), 0x1700);
    EXPECT_EQ(bytes[0x200 + 5], 5 * 7) << "ARM9 bytes copied in place";
    EXPECT_EQ(ndspack("--info " + shell::quote(rom), messages), 0) << messages;

    bytes[0x10] ^= 1;  // a changed header byte no longer matches the header CRC
    test_files::write(rom, bytes);
    EXPECT_EQ(ndspack("--info " + shell::quote(rom), messages), 1);
    EXPECT_NE(messages.find("header CRC does not match"), std::string::npos) << messages;
}

// Code that the start-up copies into the ITCM is carried at its load address.
TEST_F(Packer, AnItcmSegmentIsPackedWhereItIsLoaded) {
    test_files::write(arm9, craftElf({0x02000000, {{0x02000000, 0x02000000, 0x100, 0x100}, {0x02000100, 0x01FF8000, 0x80, 0x80}}}));
    test_files::write(arm7, craftElf(soundArm7()));
    std::string messages;
    ASSERT_EQ(pack(messages), 0) << messages;
    std::vector<uint8_t> bytes = test_files::read(rom);
    EXPECT_EQ(bytes[0x2C], 0x80);
    EXPECT_EQ(bytes[0x2D], 0x01) << "ARM9 size 0x180: both segments";
    EXPECT_EQ(bytes[0x200 + 0x100 + 2], 2 * 7 + 1) << "the ITCM bytes follow main RAM's";
}

// Each case pairs one bad image with a sound image for the other processor.
enum class Processor { Arm9, Arm7 };

struct BadInput {
    const char* name;
    Processor bad;
    ElfSpec image;
    const char* message;
};

const BadInput kBadInputs[] = {
    {"no segment with bytes", Processor::Arm9, {0x02000000, {{0x02000000, 0x02000000, 0, 0x100}}},
     "no loadable segment"},
    {"ARM9 beyond its load window", Processor::Arm9, {0x023C0000, {{0x023C0000, 0x023C0000, 0x100, 0x100}}},
     "outside the loadable memory"},
    {"ARM9 .bss into the shared area", Processor::Arm9, {0x02000000, {{0x02000000, 0x02000000, 0x100, 0x3F0000}}},
     "beyond its memory limit"},
    {"ARM9 segment run beyond the ITCM", Processor::Arm9,
     {0x02000100, {{0x02000100, 0x02000100, 0x100, 0x100}, {0x02000200, 0x01FF8000, 0x100, 0x8004}}},
     "beyond its memory limit"},
    {"ARM9 segment loaded into the ITCM", Processor::Arm9,
     {0x02000000, {{0x02000000, 0x02000000, 0x100, 0x100}, {0x01FF8000, 0x01FF8000, 0x100, 0x100}}},
     "outside the loadable memory"},
    {"ARM7 in main RAM", Processor::Arm7, {0x02000000, {{0x02000000, 0x02000000, 0x100, 0x100}}},
     "ARM7 image bytes"},
    {"overlapping segments", Processor::Arm9,
     {0x02000000, {{0x02000000, 0x02000000, 0x200, 0x200}, {0x02000100, 0x02000100, 0x200, 0x200}}}, "overlap"},
    {"entry outside the image", Processor::Arm9, {0x02100000, {{0x02000000, 0x02000000, 0x100, 0x100}}},
     "entry 0x02100000 lies outside"},
};

TEST_F(Packer, BadInputIsRefusedWithItsMessageAndNoROM) {
    for (const BadInput& bad : kBadInputs) {
        SCOPED_TRACE(bad.name);
        test_files::write(rom, std::vector<uint8_t>{1, 2, 3});  // a ROM from earlier input must not survive
        test_files::write(arm9, craftElf(bad.bad == Processor::Arm9 ? bad.image : soundArm9()));
        test_files::write(arm7, craftElf(bad.bad == Processor::Arm7 ? bad.image : soundArm7()));
        std::string messages;
        EXPECT_EQ(pack(messages), 1);
        EXPECT_NE(messages.find(bad.message), std::string::npos) << messages;
        EXPECT_FALSE(fs::exists(rom));
    }
}

TEST_F(Packer, AFileThatIsNotAnElfExecutableIsRefused) {
    test_files::writeText(arm9, "not elf");
    test_files::write(arm7, craftElf(soundArm7()));
    std::string messages;
    EXPECT_EQ(pack(messages), 1);
    EXPECT_NE(messages.find("not an ELF file"), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(rom));
}

uint32_t word(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// A 32×32 picture with a pixel at three corners of the tile grid, each its
// own colour, and everything else transparent.
Picture cornerMarks() {
    Picture picture;
    picture.set(0, 0, 255, 0, 0);     // red: BGR555 0x001F, palette entry 1
    picture.set(9, 0, 0, 255, 0);     // green: 0x03E0, entry 2; in the second tile
    picture.set(31, 31, 0, 0, 255);   // blue: 0x7C00, entry 3; in the last tile
    return picture;
}

// The packed banner's bytes, where the format puts them: bitmap tiles in
// rows, the left pixel in the low nibble, palette entries in BGR555 order,
// the title as UTF-16LE in all six slots.
TEST_F(Packer, TheBannerHoldsTheIconAndTitleWhereTheFormatPutsThem) {
    writeSoundImages();
    const std::string iconArg = iconOption(cornerMarks());
    std::string messages;
    ASSERT_EQ(pack(messages, iconArg + " --banner-line Qu --banner-line é"), 0)
        << messages;
    std::vector<uint8_t> bytes = test_files::read(rom);
    size_t banner = word(bytes, 0x68);
    EXPECT_EQ(banner, 0x1800u) << "the next 0x200 boundary after the ARM7 image (0x1400 + 0x300)";
    ASSERT_EQ(bytes.size(), banner + 0x840);
    EXPECT_EQ(word(bytes, 0x80), bytes.size()) << "the used ROM size covers the banner";
    EXPECT_EQ(bytes[banner], 1) << "version 1";
    EXPECT_EQ(bytes[banner + 0x20], 0x01) << "red at (0, 0): low nibble of the first byte";
    EXPECT_EQ(bytes[banner + 0x20 + 32], 0x20) << "green at (9, 0): high nibble, second tile";
    EXPECT_EQ(bytes[banner + 0x20 + 511], 0x30) << "blue at (31, 31): high nibble of the last byte";
    const uint16_t palette[4] = {0, 0x001F, 0x03E0, 0x7C00};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[banner + 0x220 + 2 * i] | bytes[banner + 0x221 + 2 * i] << 8, palette[i]);
    const std::vector<uint8_t> title = {'Q', 0, 'u', 0, '\n', 0, 0xE9, 0, 0, 0};
    for (size_t language = 0; language < 6; ++language) {
        size_t slot = banner + 0x240 + 0x100 * language;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + slot, bytes.begin() + slot + 10), title) << "slot " << language;
    }
    EXPECT_EQ(bytes[banner + 2] | bytes[banner + 3] << 8, crc16(&bytes[banner + 0x20], 0x820));
}

// Pack, read back: every pixel of a picture of 15 colours and transparency,
// the three title lines, and a CRC that --info accepts.
TEST_F(Packer, TheBannerRoundTrips) {
    writeSoundImages();
    Picture icon;
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x)
            if ((x + y) % 16 != 0) setDistinct(icon, x, y, (x + y) % 16 - 1);
    const std::string iconArg = iconOption(icon);
    std::string messages;
    ASSERT_EQ(pack(messages, iconArg +
                                 " --banner-line Quorlen --banner-line 'by Valbrisk' --banner-line 'Clavier tactile ü'"),
              0)
        << messages;
    EXPECT_EQ(ndspack("--info " + shell::quote(rom), messages), 0) << messages;

    BannerReading banner = readBanner(test_files::read(rom), bannerOffset(test_files::read(rom)));
    EXPECT_TRUE(banner.faults.empty());
    EXPECT_EQ(banner.icon.colours, 15);
    for (const std::u16string& title : banner.titles) EXPECT_TRUE(title == u"Quorlen\nby Valbrisk\nClavier tactile ü");

    ASSERT_EQ(ndspack("--icon " + shell::quote(rom) + " " + shell::quote(folder.file("shown.png")), messages), 0) << messages;
    Picture shown = readRgbaPng(folder.file("shown.png"));
    ASSERT_EQ(shown.width, 128);
    ASSERT_EQ(shown.height, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            for (int channel = 0; channel < 4; ++channel) {
                uint8_t given = icon.rgba[static_cast<size_t>((y / 4) * kIconSize + x / 4) * 4 + channel];
                uint8_t back = shown.rgba[static_cast<size_t>(y * 128 + x) * 4 + channel];
                ASSERT_EQ(channel == 3 ? back : back >> 3, channel == 3 ? given : given >> 3)
                    << "pixel (" << x << ", " << y << ") channel " << channel;
            }
}

// A ROM damaged after packing: --info names the fault.
struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>& rom);
    const char* message;
};

// Sets a header word and recomputes the header CRC, so that only the intended fault is left.
void setHeaderWord(std::vector<uint8_t>& rom, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) rom[at + i] = static_cast<uint8_t>(value >> (8 * i));
    uint16_t crc = crc16(rom.data(), kHeaderCrcEnd);
    rom[0x15E] = static_cast<uint8_t>(crc), rom[0x15F] = static_cast<uint8_t>(crc >> 8);
}

const Damage kDamages[] = {
    {"an icon byte changed", [](std::vector<uint8_t>& r) { r[word(r, 0x68) + 0x100] ^= 0x10; },
     "banner CRC at 0x02 does not match"},
    {"a title byte changed", [](std::vector<uint8_t>& r) { r[word(r, 0x68) + 0x83F] ^= 1; },
     "banner CRC at 0x02 does not match"},
    {"an unknown version", [](std::vector<uint8_t>& r) { r[word(r, 0x68)] = 7; }, "banner version 0x0007 is unknown"},
    {"the banner in the ARM7 image", [](std::vector<uint8_t>& r) { setHeaderWord(r, 0x68, 0x1400); },
     "banner at 0x001400 overlaps the ARM7 image"},
    {"the banner in the header", [](std::vector<uint8_t>& r) { setHeaderWord(r, 0x68, 0x100); },
     "banner at 0x000100 overlaps the header"},
    {"the banner past the end", [](std::vector<uint8_t>& r) { setHeaderWord(r, 0x68, 0x1A00); },
     "banner at 0x001A00 runs past the end of the file"},
    {"the file cut inside the banner", [](std::vector<uint8_t>& r) { r.resize(r.size() - 1); },
     "runs past the end of the file"},
    {"a used size short of the banner", [](std::vector<uint8_t>& r) { setHeaderWord(r, 0x80, 0x1800); },
     "used ROM size does not cover the banner"},
};

TEST_F(Packer, InfoReportsADamagedBanner) {
    writeSoundImages();
    const std::string iconArg = iconOption(cornerMarks());
    std::string messages;
    ASSERT_EQ(pack(messages, iconArg), 0) << messages;
    const std::vector<uint8_t> sound = test_files::read(rom);
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        std::vector<uint8_t> bytes = sound;
        damage.apply(bytes);
        test_files::write(folder.file("damaged.nds"), bytes);
        EXPECT_EQ(ndspack("--info " + shell::quote(folder.file("damaged.nds")), messages), 1);
        EXPECT_NE(messages.find(damage.message), std::string::npos) << messages;
        EXPECT_EQ(messages.find("header CRC does not match"), std::string::npos) << messages;
    }
}

// An icon or a title that breaks the rules: refused with a line that names
// the problem, and a ROM from an earlier run is removed.
struct BadBanner {
    const char* name;
    Picture (*icon)();
    std::string lines;  // --banner-line options, in sh's quoting
    const char* message;
};

Picture sixteenColours() {
    Picture p;
    for (int c = 0; c < 16; ++c) setDistinct(p, c, 0, c);
    return p;
}

const BadBanner kBadBanners[] = {
    {"31 pixels wide", [] { Picture p; p.width = 31; p.rgba.resize(31 * 32 * 4); return p; }, "",
     "icon.png: the icon is 31x32 pixels; it must be 32x32"},
    {"sixteen colours", sixteenColours, "", "icon.png: the icon has 16 colours"},
    {"partly transparent", [] { Picture p = cornerMarks(); p.set(5, 7, 1, 2, 3, 128); return p; }, "",
     "icon.png: pixel (5, 7) is partly transparent (alpha 128)"},
    {"a title of 129 characters", cornerMarks, "--banner-line x --banner-line " + std::string(127, 'y'),
     "the banner title is 129 UTF-16 characters"},
    {"four lines", cornerMarks, "--banner-line a --banner-line b --banner-line c --banner-line d",
     "1 to 3 lines, not 4"},
    {"not UTF-8", cornerMarks, "--banner-line Q --banner-line 'Qu\xE9'", "banner line 2 is not valid UTF-8"},
    {"a control character", cornerMarks, "--banner-line 'a\tb'", "banner line 1 holds the control character U+0009"},
    {"beyond 16 bits", cornerMarks, "--banner-line '\xF0\x9F\x98\x80'", "holds U+1F600, beyond the 16-bit"},
};

TEST_F(Packer, ABannerThatBreaksTheRulesIsRefusedAndLeavesNoROM) {
    writeSoundImages();
    for (const BadBanner& bad : kBadBanners) {
        SCOPED_TRACE(bad.name);
        test_files::write(rom, std::vector<uint8_t>{1, 2, 3});
        const std::string iconArg = iconOption(bad.icon());
        std::string messages;
        EXPECT_EQ(pack(messages, iconArg + " " + bad.lines), 1);
        EXPECT_NE(messages.find(bad.message), std::string::npos) << messages;
        EXPECT_FALSE(fs::exists(rom));
    }
}

// The limits themselves are allowed: 15 colours that were 16 before their
// reduction to 5 bits a channel, and a title of exactly 128 characters.
TEST_F(Packer, ABannerAtItsLimitsIsPacked) {
    writeSoundImages();
    Picture icon = sixteenColours();
    icon.set(15, 0, 14 * 8 + 7, 0x47, 0x87);  // the same colour as (14, 0) at 5 bits a channel
    const std::string iconArg = iconOption(icon);
    std::string messages;
    ASSERT_EQ(pack(messages, iconArg + " --banner-line x --banner-line " +
                                 std::string(126, 'y')),
              0)
        << messages;
    BannerReading banner = readBanner(test_files::read(rom), bannerOffset(test_files::read(rom)));
    EXPECT_EQ(banner.icon.colours, 15);
    EXPECT_EQ(banner.titles[1].size(), 128u);
    EXPECT_EQ(ndspack("--info " + shell::quote(rom), messages), 0) << messages;
}

// docs/icon.png is the icon of the ROM that the build makes, as --icon shows it.
TEST_F(Packer, TheDocumentedIconIsTheBuiltROMs) {
    if (*QUORLEN_ROM_MISSING) GTEST_SKIP() << QUORLEN_ROM_MISSING;
    std::string messages;
    ASSERT_EQ(ndspack(std::string("--icon ") + QUORLEN_ROM_DIR "/quorlen.nds " + shell::quote(folder.file("icon.png")), messages),
              0)
        << messages;
    Picture fresh = readRgbaPng(folder.file("icon.png"));
    Picture committed = readRgbaPng(QUORLEN_SOURCE_DIR "/docs/icon.png");
    EXPECT_EQ(committed.width, fresh.width);
    EXPECT_TRUE(committed.rgba == fresh.rgba)
        << "docs/icon.png differs from the ROM's icon: run make art";
}

// The command line as users give it: the same file by two names, a folder,
// an endless device, a pipe, runs at once. Every command runs
// in a folder of fixtures; none may change an input or leave a temporary
// file, and each leaves the output that stood before it (a stale ROM) as
// the case says.
enum class Left { StaleRom, NoFile, FreshRom };

struct CommandCase {
    const char* name;
    const char* command;  // for sh in the fixtures' folder, with ndspack as a command
    int status;
    const char* message;  // a part of what it writes to standard error; "" for nothing
    const char* printed;  // a part of what it writes to standard output
    Left left;            // at out.nds
};

const CommandCase kCommandCases[] = {
    {"--help", "ndspack --help", 0, "", "usage: ndspack", Left::StaleRom},
    {"--help among other options", "ndspack --arm9 arm9.elf --help -o out.nds", 0, "",
     "A refusal leaves no file at the output", Left::StaleRom},
    {"-o naming the ARM9 image, the ARM7 image bad", "ndspack --arm9 arm9.elf --arm7 bad.elf -o arm9.elf", 1,
     "ndspack: arm9.elf: is the same file as the input arm9.elf\n", "", Left::StaleRom},
    {"-o naming the ARM9 image, both images good", "ndspack --arm9 arm9.elf --arm7 arm7.elf -o arm9.elf", 1,
     "arm9.elf: is the same file as the input arm9.elf", "", Left::StaleRom},
    {"-o naming an input by another spelling", "ndspack --arm9 arm9.elf --arm7 arm7.elf -o ./sub/../arm7.elf", 1,
     "./sub/../arm7.elf: is the same file as the input arm7.elf", "", Left::StaleRom},
    {"-o a symbolic link to an input", "ndspack --arm9 arm9.elf --arm7 arm7.elf -o link.elf", 1,
     "link.elf: is the same file as the input arm9.elf", "", Left::StaleRom},
    {"-o naming the icon", "ndspack --arm9 arm9.elf --arm7 arm7.elf --banner-icon icon.png -o icon.png", 1,
     "icon.png: is the same file as the input icon.png", "", Left::StaleRom},
    {"--icon writing onto its ROM", "ndspack --icon good.nds ./good.nds", 1,
     "./good.nds: is the same file as the input good.nds", "", Left::StaleRom},
    {"a folder as the ARM9 image", "ndspack --arm9 sub --arm7 arm7.elf -o out.nds", 1,
     "ndspack: sub: is a folder, not a file\n", "", Left::NoFile},
    {"a folder as the icon", "ndspack --arm9 arm9.elf --arm7 arm7.elf --banner-icon sub -o out.nds", 1,
     "sub: is a folder, not a file", "", Left::NoFile},
    {"a folder as --info's ROM", "ndspack --info sub", 1, "sub: is a folder, not a file", "", Left::StaleRom},
    {"a folder as -o", "ndspack --arm9 arm9.elf --arm7 arm7.elf -o sub", 1, "sub: is a folder, not a file", "",
     Left::StaleRom},
    {"/dev/zero as the ARM7 image", "ndspack --arm9 arm9.elf --arm7 /dev/zero -o out.nds", 1,
     "/dev/zero: larger than 64 MiB, the most that is read", "", Left::NoFile},
    {"/dev/zero as the icon", "ndspack --arm9 arm9.elf --arm7 arm7.elf --banner-icon /dev/zero -o out.nds", 1,
     "/dev/zero: larger than 1 MiB", "", Left::NoFile},
    {"an ELF file past the limit", "ndspack --arm9 big.elf --arm7 arm7.elf -o out.nds", 1,
     "big.elf: larger than 64 MiB", "", Left::NoFile},
    {"a pipe as the ARM7 image", "cat arm7.elf | ndspack --arm9 arm9.elf --arm7 /dev/stdin -o out.nds", 0, "",
     "out.nds: ", Left::FreshRom},
    {"a bad ARM7 image", "ndspack --arm9 arm9.elf --arm7 bad.elf -o out.nds", 1, "bad.elf: not an ELF file", "",
     Left::NoFile},
    {"no --arm7", "ndspack --arm9 arm9.elf -o out.nds", 1, "missing argument", "", Left::NoFile},
    {"-o twice", "ndspack --arm9 arm9.elf --arm7 arm7.elf -o out.nds -o other.nds", 1, "'-o' given twice", "",
     Left::NoFile},
    {"--arm7 twice", "ndspack --arm9 arm9.elf --arm7 arm7.elf --arm7 bad.elf -o out.nds", 1, "'--arm7' given twice",
     "", Left::NoFile},
    {"an unknown option", "ndspack --arm9 arm9.elf --arm7 arm7.elf --bogus x -o out.nds", 1,
     "bad argument '--bogus'", "", Left::NoFile},
    {"--info and packing at once", "ndspack --info good.nds --arm9 arm9.elf --arm7 arm7.elf -o out.nds", 1,
     "one at a time", "", Left::NoFile},
    {"--icon refused", "ndspack --icon good.nds out.nds", 1, "good.nds: has no banner", "", Left::NoFile},
    {"eight runs at once to one -o",
     "for i in 1 2 3 4 5 6 7 8; do (ndspack --arm9 arm9.elf --arm7 arm7.elf -o out.nds >/dev/null || echo run $i "
     "failed >&2) & done; wait",
     0, "", "", Left::FreshRom},
};

TEST_F(Packer, EveryCommandLineLeavesItsInputsAndAnOutputAsItsRuleSays) {
    writeSoundImages();
    test_files::writeText(folder.file("bad.elf"), "not an ELF file");
    iconOption(cornerMarks());
    fs::create_directory(folder.file("sub"));
    fs::create_symlink("arm9.elf", folder.file("link.elf"));
    test_files::write(folder.file("big.elf"), craftElf(soundArm9()));
    fs::resize_file(folder.file("big.elf"), (uintmax_t{64} << 20) + 1);
    std::string messages;
    ASSERT_EQ(ndspack("--arm9 " + shell::quote(arm9) + " --arm7 " + shell::quote(arm7) + " -o " +
                          shell::quote(folder.file("good.nds")),
                      messages),
              0)
        << messages;
    const std::vector<std::string> inputs = {"arm7.elf", "arm9.elf", "bad.elf", "good.nds", "icon.png"};
    std::vector<std::vector<uint8_t>> before;
    for (const std::string& name : inputs) before.push_back(test_files::read(folder.file(name)));
    const std::vector<uint8_t> stale = {1, 2, 3};

    for (const CommandCase& c : kCommandCases) {
        SCOPED_TRACE(c.name);
        test_files::write(rom, stale);
        shell::Result run = shell::run("ndspack() { " + shell::quote(NDSPACK) + " \"$@\"; }; cd " +
                                       shell::quote(folder.path()) + " && " + c.command);
        EXPECT_EQ(run.status, c.status);
        if (*c.message) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_NE(run.out.find(c.printed), std::string::npos) << run.out;

        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_TRUE(test_files::read(folder.file(inputs[i])) == before[i]) << inputs[i] << " was changed";
        std::vector<std::string> names = {"arm7.elf", "arm9.elf", "bad.elf", "big.elf", "good.nds",
                                          "icon.png", "link.elf", "out.nds", "sub"};
        if (c.left == Left::NoFile) names.erase(std::find(names.begin(), names.end(), "out.nds"));
        EXPECT_EQ(test_files::namesIn(folder.path()), names) << "a file left behind, or one missing";
        if (c.left != Left::NoFile && fs::exists(rom)) {
            EXPECT_TRUE(test_files::read(rom) == (c.left == Left::StaleRom ? stale : before[3]));
        }
        EXPECT_TRUE(fs::is_empty(folder.file("sub")));
    }
}

}  // namespace
