// Quorlen: prints a banner on the upper screen, shows the title picture on the
// touch screen until button A or a touch, then runs a QWERTY touch keyboard
// that types into the console, one pass per video frame, for ever.
#include <cstring>

#include "jpeg.h"
#include "keyboard.hit.h"
#include "keyboard.map.h"
#include "keyboard.pal.h"
#include "keyboard.raw.h"
#include "library.h"
#include "screen_layout.h"
#include "titlescreen_jpg.h"

// The tap in progress and the keyboard layer, zero at start.
static int m_dx;
static int m_dy;
static uint16_t m_MouseDown;
static int m_Mode;  // 0 normal layer, 2 shifted layer

namespace {

constexpr unsigned kLineCapacity = 255;
constexpr int kFollowLimit = 15;  // pixels a pen may move per frame and still tap

enum KeyCode : char { kNoKey = 0, kCaps = 2, kShift = 4, kBackspace = 8, kEnter = 10 };

// Returns at the start of the next displayed frame: waits for the vertical
// blank to begin, then to end.
void waitForVBlank() {
    while ((REG_DISPSTAT & 1) == 0) {
    }
    while ((REG_DISPSTAT & 1) != 0) {
    }
}

bool penTouches() { return (sharedInput().buttons & SHARED_BUTTON_PEN_UP) == 0; }

void showKeyboardLayer(int layer) {
    dmaCopy(keyboard_Map + layer * kKeyboardMapEntries, videoMemory(kKeyboardMap), kKeyboardMapEntries * 2);
}

void startUp() {
    irqInitHandler(irqDefaultHandler);
    irqSet(IRQ_VBLANK, nullptr);
    REG_DISPCNT = 0x00010805;      // graphics, mode 5, only BG3
    REG_DISPCNT_SUB = 0x00010100;  // graphics, mode 0, only BG0
    vramSetMainBanks(VRAM_A_MAIN_BG, VRAM_B_MAIN_BG, VRAM_C_SUB_BG, VRAM_D_LCD);
    REG_BG0CNT_SUB = kConsoleLayerControl;
    *videoMemory(kConsoleWhite) = 0x7FFF;
    consoleInitDefault(videoMemory(kConsoleMap), videoMemory(kConsoleTiles), 16);
    consolePrintf("\n\nQuorlen\n");
    consolePrintf("by Valbrisk\n");
}

void titlePhase() {
    REG_BG3CNT = kTitleLayerControl;
    // From here the main engine drives the touch screen, the sub engine the upper one.
    lcdSwap();
    bg3SetIdentity();
    JPEG_DecompressImage(titlescreen_jpg, titlescreen_jpg_size, videoMemory(kTitleBitmap), 256, 192);
    // Button A is tested before the pen is read.
    do {
        scanKeys();
        waitForVBlank();
    } while (!((keysDown() & KEY_A) || penTouches()));
    do {
        scanKeys();
        waitForVBlank();
    } while ((keysDown() & KEY_A) || penTouches());
}

void keyboardSetUp() {
    REG_DISPCNT = 0x00010100;  // graphics, mode 0, only BG0
    REG_BG0CNT = kKeyboardLayerControl;
    dmaCopy(keyboard_Palette, videoMemory(kKeyboardPalette), sizeof keyboard_Palette);
    showKeyboardLayer(0);
    dmaCopy(keyboard_Tiles, videoMemory(kKeyboardTiles), sizeof keyboard_Tiles);
}

void keyAction(char* text) {
    unsigned tilex = m_dx / 8;  // a negative quotient becomes too large
    unsigned tiley = m_dy / 8;
    if (!(tilex >= 2 && tilex <= 29 && tiley <= 12)) return;
    char c = static_cast<char>(m_Mode != 0 ? keyboard_Hit_Shift[tiley * 32 + tilex]
                                           : keyboard_Hit[tiley * 32 + tilex]);
    char buf[2] = {c, 0};
    switch (c) {
        case kEnter:
            consolePrintChar(10);
            text[0] = 0;
            break;
        case kBackspace:
            if (text[0] == 0) break;
            // The cursor stands on the blanked cell afterwards, also when that
            // cell is column 31 of the row above.
            if (col == 0) {
                col = 32;
                row = row - 1;
            }
            col = col - 1;
            consolePrintChar(' ');
            col = col - 1;
            text[strlen(text) - 1] = 0;
            break;
        case kCaps:
        case kShift:
            if (m_Mode != 0) {
                showKeyboardLayer(0);
                m_Mode = 0;
            } else {
                showKeyboardLayer(1);
                m_Mode = 2;
            }
            break;
        default:
            if (strlen(text) >= kLineCapacity || c == kNoKey) break;
            strcat(text, buf);
            consolePrintChar(c);
    }
}

// One pass of the touch keyboard: follows a tap and acts on its release.
void keyboardStep(char* text) {
    if (penTouches() && m_MouseDown == 0) {
        m_dx = sharedInput().penX;
        m_dy = sharedInput().penY;
        m_MouseDown = 1;
    } else if (penTouches() && m_MouseDown != 0) {
        int x = sharedInput().penX;
        int y = sharedInput().penY;
        if (x - m_dx > kFollowLimit || m_dx - x > kFollowLimit || y - m_dy > kFollowLimit ||
            m_dy - y > kFollowLimit) {
            m_MouseDown = 0;  // moved too far: cancelled
        } else {
            m_dx = x;
            m_dy = y;
        }
    } else if (!penTouches() && m_MouseDown != 0) {
        m_MouseDown = 0;
        keyAction(text);
    }
}

}  // namespace

int main() {
    startUp();
    titlePhase();
    keyboardSetUp();
    char text[kLineCapacity + 1];
    text[0] = 0;
    for (;;) {
        scanKeys();
        keyboardStep(text);
        waitForVBlank();
    }
}
