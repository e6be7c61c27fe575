// Touch readings to pixels of the lower screen, with the firmware's
// two-point calibration, its fallback when the two points share a reading,
// and the clamp to the screen.
#include <gtest/gtest.h>

#include "touch.h"

namespace {

// What the emulator's firmware holds: 16 readings a pixel, no offset.
constexpr TouchCalibration kEmulator = {0x200, 0x200, 0xE00, 0x800, 0x21, 0x21, 0xE1, 0x81};
// A skewed one, as a real screen has: readings 704-3424 for pixels 31-223
// (1-based 32-224), readings 848-3136 for pixels 31-159.
constexpr TouchCalibration kSkewed = {704, 848, 3424, 3136, 32, 32, 224, 160};
// The same with X running the other way.
constexpr TouchCalibration kMirrored = {3424, 848, 704, 3136, 32, 32, 224, 160};
// Both points on one reading in X, in Y, and in both.
constexpr TouchCalibration kFlatX = {1000, 848, 1000, 3136, 32, 32, 224, 160};
constexpr TouchCalibration kFlatY = {704, 2000, 3424, 2000, 32, 32, 224, 160};
constexpr TouchCalibration kFlat = {0, 0, 0, 0, 0, 0, 0, 0};

TEST(TouchToPixel, FollowsTheCalibrationFallsBackAndClamps) {
    const struct {
        const char* what;
        const TouchCalibration& calibration;
        uint16_t adcX, adcY;
        int x, y;
    } cases[] = {
        {"emulator: top left", kEmulator, 0, 0, 0, 0},
        {"emulator: (100, 50)", kEmulator, 1600, 800, 100, 50},
        {"emulator: bottom right", kEmulator, 4080, 3056, 255, 191},
        {"skewed: the first point, 0-based", kSkewed, 704, 848, 31, 31},
        {"skewed: the second point, 0-based", kSkewed, 3424, 3136, 223, 159},
        {"skewed: half way", kSkewed, 2064, 1992, 127, 95},
        {"skewed: below both ends, clamped", kSkewed, 0, 0, 0, 0},
        {"skewed: above both ends, clamped", kSkewed, 4095, 4095, 255, 191},
        {"mirrored X: the first point", kMirrored, 3424, 848, 31, 31},
        {"mirrored X: half way", kMirrored, 2064, 1992, 127, 95},
        {"mirrored X: the second point", kMirrored, 704, 848, 223, 31},
        {"flat X: 16 readings a pixel in X only", kFlatX, 2000, 1992, 125, 95},
        {"flat Y: 16 readings a pixel in Y only", kFlatY, 2064, 1600, 127, 100},
        {"flat Y: clamped below the screen", kFlatY, 2064, 3500, 127, 191},
        {"flat: the full range", kFlat, 4095, 4095, 255, 191},
        {"flat: zero", kFlat, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const TouchPixel pixel = touchToPixel(c.calibration, c.adcX, c.adcY);
        EXPECT_EQ(pixel.x, c.x) << c.what;
        EXPECT_EQ(pixel.y, c.y) << c.what;
    }
}

}  // namespace
