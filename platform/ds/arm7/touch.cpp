#include "touch.h"

#include "io.h"

namespace {

constexpr uint16_t kSpiBusy = 1u << 7;
// Enable | touch screen device | 2 MHz, with and without chip-select hold.
constexpr uint16_t kSpiTouchHold = 0x8A01;
constexpr uint16_t kSpiTouchLast = 0x8201;
// Start bit, channel, 12-bit, differential, power-down mode 0 (keeps PENIRQ on).
constexpr uint8_t kReadX = 0xD0;
constexpr uint8_t kReadY = 0x90;

uint8_t spiTransfer(uint8_t out) {
    REG_SPIDATA = out;
    while (REG_SPICNT & kSpiBusy) {
    }
    return static_cast<uint8_t>(REG_SPIDATA);
}

// The command byte, then two bytes holding the 12 bits. Chip select is
// dropped before the last byte; ending with it held would leave the
// controller expecting more.
uint16_t readChannel(uint8_t command) {
    REG_SPICNT = kSpiTouchHold;
    spiTransfer(command);
    uint8_t high = spiTransfer(0);
    REG_SPICNT = kSpiTouchLast;
    uint8_t low = spiTransfer(0);
    return static_cast<uint16_t>((high & 0x7F) << 5 | low >> 3);
}

uint16_t settingsHalfword(uint32_t offset) { return busLoad<uint16_t>(kFirmwareUserSettings + offset); }
uint8_t settingsByte(uint32_t offset) { return busLoad<uint8_t>(kFirmwareUserSettings + offset); }

}  // namespace

TouchCalibration readTouchCalibration() {
    TouchCalibration c;
    c.adcX1 = settingsHalfword(0x58) & 0xFFF;
    c.adcY1 = settingsHalfword(0x5A) & 0xFFF;
    c.pixelX1 = settingsByte(0x5C);
    c.pixelY1 = settingsByte(0x5D);
    c.adcX2 = settingsHalfword(0x5E) & 0xFFF;
    c.adcY2 = settingsHalfword(0x60) & 0xFFF;
    c.pixelX2 = settingsByte(0x62);
    c.pixelY2 = settingsByte(0x63);
    return c;
}

void readTouchAdc(uint16_t& x, uint16_t& y) {
    x = readChannel(kReadX);
    y = readChannel(kReadY);
}
