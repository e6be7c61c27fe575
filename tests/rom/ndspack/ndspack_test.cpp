// The ROM packer on crafted ELF files: a sound pair gives a ROM whose header
// checks out; each kind of bad input is refused with its message and leaves
// no ROM file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nds_header.h"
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
    int pack(std::string& messages) {
        return ndspack("--arm9 " + shell::quote(arm9) + " --arm7 " + shell::quote(arm7) + " -o " + shell::quote(rom),
                       messages);
    }
};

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

}  // namespace
