/*
 * Builds a ROM from two laid-out images and an optional banner, and checks the header and banner
 * of an existing ROM. Both directions use the same offset constants and little-endian helpers, so
 * a field moved for the writer moves for the checker too. Building fixes the layout first, then
 * fills the fields and computes the CRCs last. Checking gathers faults in a list rather than
 * stopping at the first, except when the file is too short to hold a header.
 */
#include "nds_header.h"

#include <cstdio>

#include "banner.h"

// The ARM9's copy window is the last 32 KB mirror of its ITCM, just below main RAM.
const MemoryLimits kArm9Limits{"ARM9", 0x02000000, 0x023BFE00, 0x023E0000, 0x01FF8000, 0x02000000};
// The empty copy window at 0 admits no segment, because a segment with memory ends above 0; ARM7
// code must therefore run within the ordinary limits.
const MemoryLimits kArm7Limits{"ARM7", 0x037F8000, 0x03807E00, 0x0380F000, 0, 0};

namespace {

// Header offsets.
constexpr size_t kTitle = 0x000, kTitleBytes = 12;
constexpr size_t kUnitCode = 0x012;
constexpr size_t kDeviceCapacity = 0x014;
constexpr size_t kArm9 = 0x020, kArm7 = 0x030;  // ROM offset, entry, load address, size
constexpr size_t kCardControlNormal = 0x060, kCardControlKey1 = 0x064;
constexpr size_t kBannerOffset = 0x068;
constexpr size_t kSecureAreaCrc = 0x06C, kSecureAreaDelay = 0x06E;
constexpr size_t kUsedRomSize = 0x080, kHeaderSizeField = 0x084;
constexpr size_t kLogo = 0x0C0, kLogoBytes = 0x9C;
constexpr size_t kLogoCrc = 0x15C, kHeaderCrc = 0x15E;

// Must stay a power of two, because alignUp rounds with a bit mask.
constexpr uint32_t kAlignment = 0x200;
constexpr uint32_t kSmallestCapacity = 128 * 1024;

void put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& d, size_t at, uint16_t v) {
    d[at] = static_cast<uint8_t>(v);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Like the other three helpers here, it does not check that `at` lies inside the data; callers
// make sure that the header is there.
uint32_t get32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}
uint16_t get16(const std::vector<uint8_t>& d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }

// Leaves a multiple as it is: 0x1434 becomes 0x1600, while 0x1600 stays.
uint32_t alignUp(uint32_t value) { return (value + kAlignment - 1) & ~(kAlignment - 1); }

// Smallest n with 128 KB << n holding the file.
uint8_t capacityFor(size_t bytes) {
    // For 200000 bytes, 131072 is too small and 262144 is enough, so n is 1. A file of exactly
    // 131072 bytes gives 0. The shift is done in 64 bits so that it can pass 4 GB.
    uint8_t n = 0;
    while ((uint64_t{kSmallestCapacity} << n) < bytes) ++n;
    return n;
}

// Writes the four words in the order that imageFields reads them back, then the image itself.
// `rom` must already have its full size, as nothing here extends it.
void putImage(std::vector<uint8_t>& rom, size_t field, uint32_t offset, const LoadedImage& image) {
    put32(rom, field, offset);
    put32(rom, field + 4, image.entry);
    put32(rom, field + 8, image.loadAddress);
    put32(rom, field + 12, static_cast<uint32_t>(image.bytes.size()));
    std::copy(image.bytes.begin(), image.bytes.end(), rom.begin() + offset);
}

struct ImageFields {
    uint32_t offset, entry, load, size;
};

ImageFields imageFields(const std::vector<uint8_t>& rom, size_t field) {
    return {get32(rom, field), get32(rom, field + 4), get32(rom, field + 8), get32(rom, field + 12)};
}

// The arguments are unsigned long, so patterns must use %lu or %lX. Arguments that a pattern does
// not use are ignored, and text beyond 159 characters is cut.
std::string format(const char* pattern, unsigned long a, unsigned long b = 0, unsigned long c = 0,
                   unsigned long d = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c, d);
    return text;
}

// Works from the header fields alone and never reads the image bytes, so an offset beyond the file
// becomes a fault and not a stray read. The tests are independent, and one bad field can give
// several faults: a size of 0 also leaves no valid place for the entry.
void inspectImage(const std::vector<uint8_t>& rom, const char* name, size_t field, const MemoryLimits& limits,
                  std::string& report, std::vector<std::string>& faults) {
    ImageFields f = imageFields(rom, field);
    char line[160];
    std::snprintf(line, sizeof line, "%-6s offset 0x%06X  entry 0x%08X  load 0x%08X  size %u bytes\n", name,
                  f.offset, f.entry, f.load, f.size);
    report += line;
    std::string n = name;
    if (f.offset < kHeaderBytes || uint64_t{f.offset} + f.size > rom.size())
        faults.push_back(n + " image lies outside the file");
    // layOutElfImage pads images to whole words, so a packed ROM meets this rule.
    if (f.size == 0 || f.size % 4 != 0) faults.push_back(n + " size is not a positive multiple of 4");
    if (f.load < limits.loadStart || uint64_t{f.load} + f.size > limits.loadEnd)
        faults.push_back(n + format(" image outside its loadable memory 0x%08lX-0x%08lX", limits.loadStart, limits.loadEnd));
    if (f.entry < f.load || uint64_t{f.entry} >= uint64_t{f.load} + f.size)
        faults.push_back(n + " entry lies outside its image");
}

// The banner may not share a byte with the header or an image, and the used
// ROM size must cover it: a trimmer would cut it off.
void inspectBanner(const std::vector<uint8_t>& rom, std::string& report, std::vector<std::string>& faults) {
    uint32_t offset = get32(rom, kBannerOffset);
    if (offset == 0) {
        report += "banner none\n";
        return;
    }
    BannerReading banner = readBanner(rom, offset);
    report += describeBanner(banner, offset);
    // A reading without a size is taken to span a version 1 banner, so that the overlap tests
    // still have a range to work with.
    uint64_t end = uint64_t{offset} + (banner.size ? banner.size : kBannerBytes);
    if (offset < kHeaderBytes) faults.push_back(format("banner at 0x%06lX overlaps the header", offset));
    const std::pair<const char*, size_t> images[] = {{"ARM9", kArm9}, {"ARM7", kArm7}};
    for (const auto& [name, field] : images) {
        ImageFields f = imageFields(rom, field);
        if (offset < uint64_t{f.offset} + f.size && f.offset < end)
            faults.push_back(format("banner at 0x%06lX overlaps the ", offset) + name + " image");
    }
    faults.insert(faults.end(), banner.faults.begin(), banner.faults.end());
    // Tested only when the banner ends inside the file; a banner that runs past the end is a fault
    // of the reading itself.
    if (end <= rom.size() && get32(rom, kUsedRomSize) < end)
        faults.push_back("used ROM size does not cover the banner");
}

}  // namespace

// Takes the bits of each byte lowest first, starting from 0xFFFF. A single zero byte gives 0x40BF,
// and no data at all gives 0xFFFF.
uint16_t crc16(const uint8_t* data, size_t size) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

// With 0x1234 bytes of ARM9 image and 0x100 of ARM7, the ARM9 lies at 0x200, the ARM7 at 0x1600
// and a banner at 0x1800. A version 1 banner then ends the file at 0x2040, with no padding after
// it.
std::vector<uint8_t> buildRom(const std::string& title, const LoadedImage& arm9, const LoadedImage& arm7,
                              const std::vector<uint8_t>& banner) {
    uint32_t arm9Offset = kHeaderBytes;
    uint32_t arm7Offset = alignUp(arm9Offset + static_cast<uint32_t>(arm9.bytes.size()));
    uint32_t used = arm7Offset + static_cast<uint32_t>(arm7.bytes.size());
    uint32_t bannerOffset = banner.empty() ? 0 : alignUp(used);
    if (!banner.empty()) used = bannerOffset + static_cast<uint32_t>(banner.size());
    std::vector<uint8_t> rom(used, 0);

    // The title must have at most 12 characters, which validTitle ensures for the command line; a
    // longer one would run into the fields behind it. A shorter one leaves zeros, where inspectRom
    // ends the text.
    std::copy(title.begin(), title.end(), rom.begin() + kTitle);
    rom[kUnitCode] = 0;  // Nintendo DS
    rom[kDeviceCapacity] = capacityFor(rom.size());
    putImage(rom, kArm9, arm9Offset, arm9);
    putImage(rom, kArm7, arm7Offset, arm7);
    // The card timings that DS cartridges usually carry.
    put32(rom, kCardControlNormal, 0x00586000);
    put32(rom, kCardControlKey1, 0x001808F8);
    // Zero stands for no banner, and the copy below then moves nothing.
    put32(rom, kBannerOffset, bannerOffset);
    std::copy(banner.begin(), banner.end(), rom.begin() + bannerOffset);
    put16(rom, kSecureAreaCrc, 0);  // no secure area: a non-zero CRC makes loaders try to decrypt one
    put16(rom, kSecureAreaDelay, 0x051E);
    put32(rom, kUsedRomSize, used);  // trimmers and loaders read this far: the banner included
    put32(rom, kHeaderSizeField, 0x4000);
    // The logo area stays zero: no one else's logo data is carried.
    put16(rom, kLogoCrc, crc16(&rom[kLogo], kLogoBytes));
    // Stays the last write: a covered field changed after it would no longer match the CRC.
    put16(rom, kHeaderCrc, crc16(rom.data(), kHeaderCrcEnd));
    return rom;
}

// Gives 0 both for a ROM without a banner and for a file too short to have a header, so callers
// need only one test.
uint32_t bannerOffset(const std::vector<uint8_t>& rom) {
    return rom.size() < kHeaderBytes ? 0 : get32(rom, kBannerOffset);
}

std::vector<std::string> inspectRom(const std::vector<uint8_t>& rom, std::string& report) {
    std::vector<std::string> faults;
    // The reads below check no bounds, so a short file has to end the inspection here.
    if (rom.size() < kHeaderBytes) {
        faults.push_back(format("file of %lu bytes is shorter than a header (512 bytes)", rom.size()));
        return faults;
    }
    std::string title(rom.begin() + kTitle, rom.begin() + kTitle + kTitleBytes);
    // A title that fills all 12 bytes has no zero; find then returns npos and substr keeps the
    // whole text.
    title = title.substr(0, title.find('\0'));
    report += "title  \"" + title + "\"\n";
    for (char c : title)
        if (c < 0x20 || c > 0x7E) faults.push_back("title holds a character that is not printable ASCII");
    report += format("unit code %lu  device capacity %lu (%lu KB)  file %lu bytes\n", rom[kUnitCode],
                     rom[kDeviceCapacity], (kSmallestCapacity >> 10) << (rom[kDeviceCapacity] & 31), rom.size());
    if (rom[kUnitCode] > 3) faults.push_back("unit code above 3");
    // The mask keeps the shift count below 32 for any byte value; the second test reports the
    // values above 15.
    if ((uint64_t{kSmallestCapacity} << (rom[kDeviceCapacity] & 31)) < rom.size() || rom[kDeviceCapacity] > 15)
        faults.push_back("device capacity does not hold the file");
    inspectImage(rom, "ARM9", kArm9, kArm9Limits, report, faults);
    inspectImage(rom, "ARM7", kArm7, kArm7Limits, report, faults);
    uint32_t used = get32(rom, kUsedRomSize);
    report += format("used ROM size %lu bytes  secure area CRC 0x%04lX\n", used, get16(rom, kSecureAreaCrc));
    // A used size smaller than the file is accepted, so padding after the content is no fault.
    if (used > rom.size()) faults.push_back("used ROM size exceeds the file");

    uint16_t logoCrc = crc16(&rom[kLogo], kLogoBytes), headerCrc = crc16(rom.data(), kHeaderCrcEnd);
    report += format("logo CRC 0x%04lX (computed 0x%04lX)  header CRC 0x%04lX (computed 0x%04lX)\n",
                     get16(rom, kLogoCrc), logoCrc, get16(rom, kHeaderCrc), headerCrc);
    if (get16(rom, kLogoCrc) != logoCrc) faults.push_back("logo CRC does not match the logo area");
    if (get16(rom, kHeaderCrc) != headerCrc) faults.push_back("header CRC does not match the header");
    inspectBanner(rom, report, faults);
    return faults;
}
