/*
 * Turns an RGBA picture and UTF-8 title lines into the banner bytes of a DS ROM, and reads such
 * bytes back into a report. For writing, iconFromRgba and encodeTitle check and convert the input,
 * and buildBanner then lays out a version 1 banner without checking again. For reading, readBanner
 * collects faults beside what it could read, and describeBanner turns the result into text. Both
 * directions find icon pixels through bitmapByte, so the tile layout is kept in one place.
 */
#include "banner.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "nds_header.h"

namespace {

// Banner offsets (version 1).
constexpr size_t kVersion = 0x000, kCrc = 0x002;
constexpr size_t kBitmap = 0x020, kBitmapBytes = 0x200;
constexpr size_t kPalette = kBitmap + kBitmapBytes;  // 0x220
// A slot of 0x100 bytes holds 128 UTF-16 units, and six slots from 0x240 end at 0x840, the size of
// version 1.
constexpr size_t kTitles = 0x240, kTitleSlotBytes = 0x100, kLanguages = 6;
constexpr const char* kLanguageNames[kLanguages] = {"Japanese", "English", "French", "German", "Italian", "Spanish"};
constexpr size_t kMaxLines = 3;

// Each version adds data and a CRC over it; the CRC words follow the version.
struct CrcSpan {
    // Offsets from the start of the banner: where the stored CRC lies, then the bytes it covers,
    // with end exclusive.
    size_t field, start, end;
};
struct Version {
    uint16_t number;
    size_t size;
    std::vector<CrcSpan> crcs;
};
// The spans that start at 0x20 overlap, so one changed icon byte in a version 3 banner makes three
// CRCs mismatch.
const Version kVersions[] = {
    {0x0001, 0x840, {{0x02, 0x20, 0x840}}},
    {0x0002, 0x940, {{0x02, 0x20, 0x840}, {0x04, 0x20, 0x940}}},  // + Chinese
    {0x0003, 0xA40, {{0x02, 0x20, 0x840}, {0x04, 0x20, 0x940}, {0x06, 0x20, 0xA40}}},  // + Korean
    {0x0103, 0x23C0, {{0x02, 0x20, 0x840}, {0x04, 0x20, 0x940}, {0x06, 0x20, 0xA40}, {0x08, 0x1240, 0x23C0}}},
};

uint16_t get16(const uint8_t* d) { return static_cast<uint16_t>(d[0] | d[1] << 8); }
void put16(uint8_t* d, uint16_t v) {
    d[0] = static_cast<uint8_t>(v);
    d[1] = static_cast<uint8_t>(v >> 8);
}

// The byte of the tiled bitmap that holds pixel (x, y): 8×8 tiles in rows of
// four, 4 bytes a tile row, the left pixel of a pair in the low nibble.
size_t bitmapByte(int x, int y) {
    // For pixel (13, 10): tile 1 * 4 + 1 = 5, so byte 5 * 32 + 2 * 4 + 5 / 2 = 170; x is odd, so
    // the pixel is in the high nibble.
    int tile = (y / 8) * (kIconSize / 8) + x / 8;
    return static_cast<size_t>(tile * 32 + (y % 8) * 4 + (x % 8) / 2);
}

// Arguments are passed on as unsigned long, so a pattern may use only %lu, %lX and the like; text
// beyond 159 characters is cut.
std::string format(const char* pattern, unsigned long a, unsigned long b = 0, unsigned long c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// Decodes one UTF-8 character at `at`; returns its code point, or -1 for a
// malformed, overlong or surrogate sequence.
long decodeUtf8(const std::string& s, size_t& at) {
    // The caller must make sure that `at` is inside the string. It moves past the lead byte even
    // when the sequence turns out malformed.
    unsigned char lead = static_cast<unsigned char>(s[at++]);
    if (lead < 0x80) return lead;
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0 || lead > 0xF4) return -1;
    // Keeps the lead's payload bits: five, four or three for one, two or three following bytes. E2
    // 82 AC gives 2, then 0x82, then 0x20AC.
    long code = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if (at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80) return -1;
        code = code << 6 | (static_cast<unsigned char>(s[at++]) & 0x3F);
    }
    // Indexed by the number of following bytes, to catch overlong forms: C0 80 decodes to 0, below
    // 0x80, and is refused.
    const long smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    return code;
}

void appendUtf8(std::string& out, char16_t unit) {
    if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0) || (unit >= 0xD800 && unit <= 0xDFFF)) {
        out += format("\\u%04lX", unit);
    } else if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | unit >> 6);
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | unit >> 12);
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// The title's lines, quoted: "Quorlen" / "by Valbrisk".
std::string quotedLines(const std::u16string& title) {
    std::string out = "\"";
    for (char16_t unit : title) {
        if (unit == u'\n') out += "\" / \"";
        else appendUtf8(out, unit);
    }
    return out + "\"";
}

}  // namespace

bool iconFromRgba(const std::vector<uint8_t>& rgba, int width, int height, Icon& icon, std::string& error) {
    if (width != kIconSize || height != kIconSize) {
        error = format("the icon is %lux%lu pixels; it must be 32x32", static_cast<unsigned long>(width),
                       static_cast<unsigned long>(height));
        return false;
    }
    std::vector<int> colour(kIconSize * kIconSize, -1);  // BGR555, or -1 for transparent
    // The set merges equal colours and sorts them, so the palette order depends on the colour
    // values and not on where they appear.
    std::set<uint16_t> opaque;
    for (int i = 0; i < kIconSize * kIconSize; ++i) {
        // Only width and height are checked, so the caller must supply 32 * 32 * 4 bytes.
        const uint8_t* p = &rgba[static_cast<size_t>(i) * 4];
        // The colour under a transparent pixel is ignored and does not count towards the 15.
        if (p[3] == 0) continue;
        if (p[3] != 255) {
            error = format("pixel (%lu, %lu) is partly transparent (alpha %lu); the icon allows only 0 or 255",
                           static_cast<unsigned long>(i % kIconSize), static_cast<unsigned long>(i / kIconSize), p[3]);
            return false;
        }
        // RGB 255, 128, 0 becomes 31 | 16 << 5 = 0x021F. Colours that differ only in the low three
        // bits of a channel become one.
        colour[i] = (p[0] >> 3) | (p[1] >> 3) << 5 | (p[2] >> 3) << 10;
        opaque.insert(static_cast<uint16_t>(colour[i]));
    }
    if (opaque.size() > 15) {
        error = format("the icon has %lu colours (counted at 5 bits a channel); at most 15 fit beside transparent",
                       opaque.size());
        return false;
    }
    // The caller's icon is replaced only after the last check, so a refusal leaves it as it was.
    icon = Icon{};
    icon.colours = static_cast<int>(opaque.size());
    std::copy(opaque.begin(), opaque.end(), icon.palette + 1);
    // Every opaque colour was copied to the palette from entry 1 on, so the search finds it and
    // gives an index from 1 to 15.
    for (int i = 0; i < kIconSize * kIconSize; ++i)
        if (colour[i] >= 0)
            icon.pixels[i] = static_cast<uint8_t>(std::find(icon.palette + 1, icon.palette + 16, colour[i]) - icon.palette);
    return true;
}

std::vector<uint8_t> iconToRgba(const Icon& icon, int scale) {
    int side = kIconSize * scale;
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Each icon pixel is repeated as a block of scale by scale pixels; scale must be at
            // least 1.
            uint8_t index = icon.pixels[(y / scale) * kIconSize + x / scale];
            if (index == 0) continue;
            uint8_t* p = &rgba[(static_cast<size_t>(y) * side + x) * 4];
            for (int channel = 0; channel < 3; ++channel) {
                int c = (icon.palette[index] >> (5 * channel)) & 31;
                // Repeating the top bits in the low ones spreads 0-31 over 0-255: 31 gives 255 and
                // 16 gives 132.
                p[channel] = static_cast<uint8_t>(c << 3 | c >> 2);
            }
            p[3] = 255;
        }
    return rgba;
}

bool encodeTitle(const std::vector<std::string>& lines, std::u16string& title, std::string& error) {
    if (lines.empty() || lines.size() > kMaxLines) {
        error = format("the banner title takes 1 to 3 lines, not %lu", lines.size());
        return false;
    }
    title.clear();
    for (size_t n = 0; n < lines.size(); ++n) {
        if (n > 0) title += u'\n';
        const std::string& line = lines[n];
        // decodeUtf8 advances `at`, so the loop has no step of its own.
        for (size_t at = 0; at < line.size();) {
            long code = decodeUtf8(line, at);
            std::string where = "banner line " + std::to_string(n + 1);
            if (code < 0) {
                error = where + " is not valid UTF-8";
                return false;
            }
            // This also refuses a line feed inside a line, so the only breaks in the title are
            // those added between lines.
            if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
                error = where + format(" holds the control character U+%04lX", static_cast<unsigned long>(code));
                return false;
            }
            // Without surrogate pairs each character is one unit, so title.size() below counts
            // characters.
            if (code > 0xFFFF) {
                error = where + format(" holds U+%04lX, beyond the 16-bit characters a DS menu shows",
                                       static_cast<unsigned long>(code));
                return false;
            }
            title += static_cast<char16_t>(code);
        }
    }
    if (title.size() > kTitleUnits) {
        error = format("the banner title is %lu UTF-16 characters with its line breaks; at most 128 fit",
                       title.size());
        return false;
    }
    return true;
}

// The title must have at most kTitleUnits units, as encodeTitle ensures; a longer one would run
// into the next language's slot. Pixel indices must be 0 to 15 to fit a nibble.
std::vector<uint8_t> buildBanner(const Icon& icon, const std::u16string& title) {
    std::vector<uint8_t> banner(kBannerBytes, 0);
    put16(&banner[kVersion], 1);
    // Two pixels share a byte, hence the OR into a zeroed buffer: index 3 at x = 0 and 10 at x = 1
    // give 0xA3.
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x)
            banner[kBitmap + bitmapByte(x, y)] |= static_cast<uint8_t>(icon.pixels[y * kIconSize + x] << (x % 2 * 4));
    for (int i = 0; i < 16; ++i) put16(&banner[kPalette + 2 * i], icon.palette[i]);
    for (size_t language = 0; language < kLanguages; ++language)
        for (size_t i = 0; i < title.size(); ++i)
            put16(&banner[kTitles + language * kTitleSlotBytes + 2 * i], title[i]);
    // Must come last, since the CRC covers the bitmap, palette and titles written above.
    put16(&banner[kCrc], crc16(&banner[kBitmap], kBannerBytes - kBitmap));
    return banner;
}

BannerReading readBanner(const std::vector<uint8_t>& rom, uint32_t offset) {
    BannerReading reading;
    // Added in 64 bits, because an offset near 4 GiB would wrap round in 32 bits and pass the
    // test.
    if (uint64_t{offset} + 2 > rom.size()) {
        reading.faults.push_back(format("banner at 0x%06lX lies past the end of the file (%lu bytes)", offset, rom.size()));
        return reading;
    }
    reading.version = get16(&rom[offset]);
    const Version* version = nullptr;
    for (const Version& v : kVersions)
        if (v.number == reading.version) version = &v;
    // An unknown version is read as far as version 1 goes.
    reading.size = version ? version->size : kBannerBytes;
    if (!version) reading.faults.push_back(format("banner version 0x%04lX is unknown", reading.version));
    // The version sets the size, so the full extent can be tested only now; the reads below rely
    // on it.
    if (uint64_t{offset} + reading.size > rom.size()) {
        reading.faults.push_back(format("banner at 0x%06lX runs past the end of the file (%lu bytes)", offset,
                                        rom.size()));
        return reading;
    }
    const uint8_t* b = &rom[offset];
    if (version)
        for (const CrcSpan& span : version->crcs) {
            BannerReading::Crc crc{span.field, get16(b + span.field), crc16(b + span.start, span.end - span.start)};
            reading.crcs.push_back(crc);
            if (crc.stored != crc.computed)
                reading.faults.push_back(format("banner CRC at 0x%02lX does not match bytes 0x%03lX-0x%03lX", span.field,
                                                span.start, span.end - 1));
        }

    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x)
            reading.icon.pixels[y * kIconSize + x] = (b[kBitmap + bitmapByte(x, y)] >> (x % 2 * 4)) & 15;
    for (int i = 0; i < 16; ++i) reading.icon.palette[i] = get16(b + kPalette + 2 * i);
    // Counts the distinct non-zero indices that pixels use, not the palette's entries, so a colour
    // no pixel uses is left out.
    std::set<uint8_t> used(reading.icon.pixels, reading.icon.pixels + kIconSize * kIconSize);
    used.erase(0);
    reading.icon.colours = static_cast<int>(used.size());
    for (size_t language = 0; language < kLanguages; ++language) {
        std::u16string title;
        // A title that fills its slot has no terminating zero, so the slot's length ends the loop
        // too.
        for (size_t i = 0; i < kTitleUnits; ++i) {
            char16_t unit = get16(b + kTitles + language * kTitleSlotBytes + 2 * i);
            if (unit == 0) break;
            title += unit;
        }
        reading.titles.push_back(title);
    }
    return reading;
}

std::string describeBanner(const BannerReading& banner, uint32_t offset) {
    std::string out = format("banner offset 0x%06lX  version %lu  %lu bytes", offset, banner.version, banner.size);
    // readBanner returns no titles when the banner does not fit in the file; then there is no icon
    // or CRC to describe either.
    if (banner.titles.empty()) return out + "\n";
    for (const BannerReading::Crc& crc : banner.crcs)
        out += format("  CRC 0x%04lX (computed 0x%04lX)", crc.stored, crc.computed);
    out += format("\nbanner icon %lu colours and transparent\n", static_cast<unsigned long>(banner.icon.colours));
    bool allSame = std::all_of(banner.titles.begin(), banner.titles.end(),
                               [&](const std::u16string& t) { return t == banner.titles[0]; });
    if (allSame) return out + "banner title " + quotedLines(banner.titles[0]) + " (all six languages)\n";
    for (size_t language = 0; language < kLanguages; ++language)
        out += std::string("banner title ") + kLanguageNames[language] + " " + quotedLines(banner.titles[language]) + "\n";
    return out;
}
