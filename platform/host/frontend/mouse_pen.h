// The window's mouse as the pen: the window shows the upper screen above the
// lower one, each DS pixel `scale` window pixels wide and high.
#pragma once
#include "machine.h"

// Sets the pen of `input` from the mouse: down while the left button is held
// over the lower screen, at the DS pixel under the pointer; up anywhere
// else, where the pen keeps its last position.
inline void mouseToPen(int mouseX, int mouseY,  // the pointer in window pixels; negative or past the
                                                // window's size while a drag holds the mouse
                       bool leftButton,         // the left button is held
                       int scale,               // window pixels per DS pixel, 1 or more
                       sim::Input& input) {
    const int x = mouseX / scale, y = mouseY / scale - sim::kScreenHeight;
    // Division truncates toward zero: a pointer just left of the window
    // would land on column 0 but for the first test.
    const bool onLowerScreen = mouseX >= 0 && x < sim::kScreenWidth && y >= 0 && y < sim::kScreenHeight;
    input.penDown = leftButton && onLowerScreen;
    if (input.penDown) {
        input.penX = static_cast<int16_t>(x);
        input.penY = static_cast<int16_t>(y);
    }
}
