/*
 * Turns an ELF executable into one contiguous block of bytes placed at its load address, or
 * refuses it with a message. The segments are first gathered from the program header table, then
 * checked against each other and against the memory limits, and only then copied. The order
 * matters: the copying does no bounds checks of its own and relies on the ranges that the earlier
 * steps have proved.
 */
#include "elf_image.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kLoadSegment = 1;  // PT_LOAD
constexpr uint16_t kExecutable = 2;   // ET_EXEC
constexpr uint16_t kArm = 40;         // EM_ARM
constexpr size_t kHeaderSize = 52;
constexpr size_t kProgramHeaderSize = 32;

// One PT_LOAD entry. Its bytes are loaded at physicalAddress and used at virtualAddress; memory
// past fileSize, such as .bss, has no bytes in the file.
struct Segment {
    uint32_t offset, virtualAddress, physicalAddress, fileSize, memorySize;
};

// Does no bounds check, so callers first prove that four bytes exist at `at`. The top byte is cast
// before its shift because a promoted int would have its sign bit hit by << 24.
uint32_t read32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}
uint16_t read16(const std::vector<uint8_t>& d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }

// Takes 64 bits because range ends are summed in 64 bits and may pass 0xFFFFFFFF; such a value
// prints with more than eight digits.
std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

bool fail(std::string& error, const std::string& path, const std::string& fault) {
    error = path + ": " + fault;
    return false;
}

// Appends the segments that occupy memory and sets `entry`. The size test comes first because the
// fixed header reads below, up to offset 45, depend on it.
bool readSegments(const std::vector<uint8_t>& file, const std::string& path, std::vector<Segment>& segments,
                  uint32_t& entry, std::string& error) {
    if (file.size() < kHeaderSize || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F')
        return fail(error, path, "not an ELF file");
    if (file[4] != 1 || file[5] != 1) return fail(error, path, "not a 32-bit little-endian ELF file");
    if (read16(file, 16) != kExecutable || read16(file, 18) != kArm)
        return fail(error, path, "not an ARM executable");
    entry = read32(file, 24);
    uint32_t tableOffset = read32(file, 28);
    uint16_t entrySize = read16(file, 42), count = read16(file, 44);
    // The sum is taken in 64 bits so that a huge table offset cannot wrap round and pass. Entries
    // may be longer than 32 bytes; the loop steps by entrySize and reads only the fields it knows.
    if (entrySize < kProgramHeaderSize || uint64_t{tableOffset} + uint64_t{entrySize} * count > file.size())
        return fail(error, path, "program header table lies outside the file");
    for (uint16_t i = 0; i < count; ++i) {
        size_t at = tableOffset + size_t{entrySize} * i;
        if (read32(file, at) != kLoadSegment) continue;
        Segment s{read32(file, at + 4), read32(file, at + 8), read32(file, at + 12), read32(file, at + 16),
                  read32(file, at + 20)};
        if (uint64_t{s.offset} + s.fileSize > file.size())
            return fail(error, path, "segment at " + hex(s.physicalAddress) + " lies outside the file");
        if (s.fileSize > s.memorySize)
            return fail(error, path, "segment at " + hex(s.physicalAddress) + " has more file bytes than memory");
        // A segment without memory has no file bytes either, by the test above. Kept, an empty one
        // at address 0 would fail the limits for nothing.
        if (s.memorySize > 0) segments.push_back(s);
    }
    return true;
}

// Two segments may not share a byte, neither where they are loaded nor where
// they run.
bool checkOverlaps(const std::vector<Segment>& segments, const std::string& path, std::string& error) {
    for (size_t a = 0; a < segments.size(); ++a)
        for (size_t b = a + 1; b < segments.size(); ++b) {
            const Segment& s = segments[a];
            const Segment& t = segments[b];
            // Ranges are half-open, so neighbours may touch: 0x100 bytes at 0x02000000 and a
            // segment at 0x02000100 do not overlap. Segments without file bytes take no part in
            // the load test, but their memory still counts in the run test.
            bool loadOverlap = s.fileSize && t.fileSize && uint64_t{s.physicalAddress} < uint64_t{t.physicalAddress} + t.fileSize &&
                               uint64_t{t.physicalAddress} < uint64_t{s.physicalAddress} + s.fileSize;
            bool runOverlap = uint64_t{s.virtualAddress} < uint64_t{t.virtualAddress} + t.memorySize &&
                              uint64_t{t.virtualAddress} < uint64_t{s.virtualAddress} + s.memorySize;
            if (loadOverlap || runOverlap)
                return fail(error, path,
                            "segments at " + hex(s.physicalAddress) + " and " + hex(t.physicalAddress) + " overlap");
        }
    return true;
}

bool checkLimits(const std::vector<Segment>& segments, const MemoryLimits& limits, const std::string& path,
                 std::string& error) {
    for (const Segment& s : segments) {
        uint64_t loadEnd = uint64_t{s.physicalAddress} + s.fileSize;
        uint64_t runEnd = uint64_t{s.virtualAddress} + s.memorySize;
        if (s.fileSize && (s.physicalAddress < limits.loadStart || loadEnd > limits.loadEnd))
            return fail(error, path,
                        std::string(limits.name) + " image bytes " + hex(s.physicalAddress) + "-" + hex(loadEnd) +
                            " lie outside the loadable memory " + hex(limits.loadStart) + "-" + hex(limits.loadEnd));
        // For the ARM9, a segment loaded at 0x02010000 that runs 0x4000 bytes from 0x01FF8000 ends
        // at 0x01FFC000, inside the copy window, and so skips the ordinary run-time test. Its load
        // range has still been tested above.
        bool copied = s.virtualAddress != s.physicalAddress && s.virtualAddress >= limits.copyStart &&
                      runEnd <= limits.copyEnd;
        if (!copied && (s.virtualAddress < limits.loadStart || runEnd > limits.memoryEnd))
            return fail(error, path,
                        std::string(limits.name) + " image memory " + hex(s.virtualAddress) + "-" + hex(runEnd) +
                            " runs beyond its memory limit " + hex(limits.memoryEnd));
    }
    return true;
}

}  // namespace

bool layOutElfImage(const std::vector<uint8_t>& file, const std::string& path, const MemoryLimits& limits,
                    LoadedImage& image, std::string& error) {
    std::vector<Segment> segments;
    uint32_t entry = 0;
    if (!readSegments(file, path, segments, entry, error)) return false;
    auto hasBytes = [](const Segment& s) { return s.fileSize > 0; };
    if (std::none_of(segments.begin(), segments.end(), hasBytes))
        return fail(error, path, std::string("no loadable segment: the ") + limits.name + " image would be empty");
    if (!checkOverlaps(segments, path, error) || !checkLimits(segments, limits, path, error)) return false;

    // Starting from the extremes lets the first segment with bytes set both ends; the none_of test
    // guarantees that there is one. The 32-bit end cannot wrap, since checkLimits kept it at or
    // below loadEnd.
    uint32_t start = UINT32_MAX, end = 0;
    for (const Segment& s : segments)
        if (hasBytes(s)) {
            start = std::min(start, s.physicalAddress);
            end = std::max(end, s.physicalAddress + s.fileSize);
        }
    if (entry < start || entry >= end)
        return fail(error, path, "entry " + hex(entry) + " lies outside the loaded bytes " + hex(start) + "-" + hex(end));

    image.loadAddress = start;
    image.entry = entry;
    // Rounds the length up to whole words, 0x101 bytes becoming 0x104. The zero fill also supplies
    // the gaps between segments.
    image.bytes.assign((end - start + 3) & ~3u, 0);  // the boot copies whole words
    for (const Segment& s : segments)
        if (hasBytes(s))
            std::copy_n(file.begin() + s.offset, s.fileSize, image.bytes.begin() + (s.physicalAddress - start));
    return true;
}
