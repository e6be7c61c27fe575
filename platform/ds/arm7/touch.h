// The touch screen controller, read over SPI (touch.cpp), and the conversion
// of its readings to pixels with the calibration that the firmware stores
// (touch_conversion.cpp, which touches no register: the host's tests run it).
#pragma once
#include <cstdint>

struct TouchCalibration {
    int adcX1, adcY1, adcX2, adcY2;  // 12-bit readings at two points
    int pixelX1, pixelY1, pixelX2, pixelY2;  // the same points in 1-based pixels
};

struct TouchPixel {
    int16_t x;
    int16_t y;
};

// Reads the calibration from the firmware's user settings in main RAM.
TouchCalibration readTouchCalibration();
// One 12-bit reading of the X and Y channels.
void readTouchAdc(uint16_t& x, uint16_t& y);
// Converts a reading to a pixel of the lower screen, clamped to 0-255 x 0-191.
// An axis whose two calibration readings are equal takes 16 readings a pixel.
TouchPixel touchToPixel(const TouchCalibration& calibration, uint16_t adcX, uint16_t adcY);
