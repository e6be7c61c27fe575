// The banner that a DS menu shows for a ROM: a 32×32 icon of 16 colours and
// the title, up to three lines, in each of six languages (version 1 of the
// format, 0x840 bytes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kBannerBytes = 0x840;  // version 1
constexpr int kIconSize = 32;           // pixels a side
constexpr size_t kTitleUnits = 128;     // UTF-16 code units a language slot holds

// The icon as the banner stores it: a palette index per pixel, rows from the
// top; index 0 is transparent, so palette[0] is never shown.
struct Icon {
    uint8_t pixels[kIconSize * kIconSize] = {};
    uint16_t palette[16] = {};  // BGR555: bits 0-4 red, 5-9 green, 10-14 blue
    int colours = 0;            // opaque entries in use, 1..15 after palette[0]
};

// Converts a 32×32 RGBA picture (8 bits a channel, rows from the top) into
// an icon: alpha 0 is transparent, alpha 255 opaque, anything between is
// refused; channels keep their top 5 bits. Opaque colours take palette
// entries 1.. in increasing BGR555 order. Returns false with a message
// naming the fault when the size is wrong, a pixel is partly transparent or
// there are more than 15 colours.
bool iconFromRgba(const std::vector<uint8_t>& rgba, int width, int height, Icon& icon, std::string& error);

// The icon as the menu shows it, `scale` screen pixels a side for each icon
// pixel: RGBA, transparent pixels with alpha 0, each 5-bit channel c widened
// to (c << 3) | (c >> 2).
std::vector<uint8_t> iconToRgba(const Icon& icon, int scale);

// Joins the title lines (UTF-8) into the banner's UTF-16 text, lines
// separated by 0x000A. Returns false with a message when there are no lines
// or more than three, a line is not UTF-8, holds a control character or a
// character beyond U+FFFF, or the text exceeds 128 UTF-16 units.
bool encodeTitle(const std::vector<std::string>& lines, std::u16string& title, std::string& error);

// The version 1 banner: `icon` and `title` (from encodeTitle) in all six
// language slots, with its CRC.
std::vector<uint8_t> buildBanner(const Icon& icon, const std::u16string& title);

// What a banner at `offset` in `rom` holds; `faults` empty when it is sound
// (known version, inside the file, CRCs matching).
struct BannerReading {
    uint16_t version = 0;
    size_t size = 0;                          // bytes its version takes
    struct Crc {
        size_t field;                         // offset in the banner
        uint16_t stored, computed;
    };
    std::vector<Crc> crcs;                    // those its version carries
    Icon icon;
    std::vector<std::u16string> titles;       // the six language slots, up to their first 0
    std::vector<std::string> faults;
};
BannerReading readBanner(const std::vector<uint8_t>& rom, uint32_t offset);

// Describes a banner reading in lines of text for `ndspack --info`.
std::string describeBanner(const BannerReading& banner, uint32_t offset);
