#pragma once
// Codes of the emulated instrument keypad. 0 is "not a keypad key".
enum KeypadKey : int {
    KeyNone = 0,
    KeyF1 = 1,
    KeyF2,
    KeyF3,
    KeyF4,
    KeyF5,
    KeyF6,
    KeyF7,
    KeyF8,
    KeyF9,
    KeyF10,
    KeyF11,
    KeyF12,
    KeyLeft = 13,
    KeyUp = 14,
    KeyRight = 15,
    KeyDown = 16,
    KeyEsc = 17,
    KeyEnter = 18,
};
