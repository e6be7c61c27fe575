// The window's mouse as the pen on the lower screen, at scales 1 to 3.
#include <gtest/gtest.h>

#include "mouse_pen.h"

namespace {

// Feeds window positions to mouseToPen and checks the pen state it leaves in the input. The window
// shows the two screens one above the other, so the lower one starts at 192 times the scale. At
// scale 2, the point 201,581 is pixel 100,290 of the whole picture and so 100,98 of the lower
// screen. The points just left of the window matter because integer division would round -1 / 2
// and -2 / 3 to column 0.
TEST(MouseToPen, PenDownOnlyOverTheLowerScreenAtThePixelUnderThePointer) {
    const struct {
        const char* what;
        int scale, mouseX, mouseY;
        bool button;
        bool down;
        int x, y;  // the pen's position afterwards: the pixel, or the earlier (7, 9)
    } cases[] = {
        {"top left of the lower screen", 2, 0, 384, true, true, 0, 0},
        {"inside the same enlarged pixel", 2, 1, 385, true, true, 0, 0},
        {"bottom right", 2, 511, 767, true, true, 255, 191},
        {"a pixel in the middle", 2, 201, 581, true, true, 100, 98},
        {"button not held", 2, 201, 581, false, false, 7, 9},
        {"the upper screen's last row", 2, 200, 383, true, false, 7, 9},
        {"right of the window", 2, 512, 500, true, false, 7, 9},
        {"one window pixel left of the window", 2, -1, 500, true, false, 7, 9},
        {"below the window", 2, 200, 768, true, false, 7, 9},
        {"above the window", 2, 200, -1, true, false, 7, 9},
        {"scale 1: bottom right", 1, 255, 383, true, true, 255, 191},
        {"scale 1: the upper screen", 1, 10, 191, true, false, 7, 9},
        {"scale 3: bottom right", 3, 767, 1151, true, true, 255, 191},
        {"scale 3: two window pixels left of the window", 3, -2, 700, true, false, 7, 9},
    };
    for (const auto& c : cases) {
        sim::Input input;
        // A position set beforehand shows that a mouse outside the lower screen, or without its
        // button, lifts the pen but leaves its last position alone.
        input.penX = 7;
        input.penY = 9;
        input.buttonA = true;
        mouseToPen(c.mouseX, c.mouseY, c.button, c.scale, input);
        EXPECT_EQ(input.penDown, c.down) << c.what;
        EXPECT_EQ(input.penX, c.x) << c.what;
        EXPECT_EQ(input.penY, c.y) << c.what;
        EXPECT_TRUE(input.buttonA) << c.what << ": the A button is not the mouse's";
    }
}

}  // namespace
