// The key code of every cell of keyboard rows 0-15, 32 cells a row, for the
// normal and the shifted layer: 0 no key, 2 Caps, 4 Shift, 8 Backspace,
// 10 Enter, anything else the character typed.
#pragma once

extern const unsigned char keyboard_Hit[512];
extern const unsigned char keyboard_Hit_Shift[512];
