// The conversion of touch readings to pixels: plain arithmetic, apart from
// the register access in touch.cpp, so that the host's tests run it too.
#include "touch.h"

namespace {

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// A corrupt calibration with both points on one reading would divide by
// zero; it falls back to 16 readings per pixel, the controller's rough scale.
int toPixel(int adc, int adc1, int adc2, int pixel1, int pixel2, int limit) {
    int pixel = adc2 == adc1 ? adc / 16 : (adc - adc1) * (pixel2 - pixel1) / (adc2 - adc1) + (pixel1 - 1);
    return clamp(pixel, 0, limit);
}

}  // namespace

TouchPixel touchToPixel(const TouchCalibration& c, uint16_t adcX, uint16_t adcY) {
    return {static_cast<int16_t>(toPixel(adcX, c.adcX1, c.adcX2, c.pixelX1, c.pixelX2, 255)),
            static_cast<int16_t>(toPixel(adcY, c.adcY1, c.adcY2, c.pixelY1, c.pixelY2, 191))};
}
