#pragma once
// Keypad emulation: the PC keys F1..F12, the arrows, Esc and Enter stand in for the instrument's
// keypad. The window layer feeds every key event through KeypadHookProc, which says whether the
// keypad target gets a WM_KEYPAD_KEY and whether the key still reaches the focused widget.
#include "shell/KeypadKey.h"

#include <cstdint>

struct KeypadState {
    bool suspended = false;      // the DAC dialog takes the keys itself
    bool arrowsOnPress = false;  // measurement screens: arrows act when pressed and repeated
    bool swallowArrows = false;  // arrows never reach the focused widget
    bool swallowEscEnter = true; // Esc and Enter never reach the focused widget
    bool messageBoxUp = false;   // a ShowMessage box is open
    // Keys that were pressed while a message box was up: their releases belong to the box.
    uint32_t pressedInBox = 0;
};

// What takes the keypad's keys: the page in front (WM_KEYPAD_KEY in the window layer).
class IKeypadTarget
{
  public:
    virtual void KeypadKey(int key) = 0;

  protected:
    ~IKeypadTarget() = default;
};

// The keypad emulation as the program's context holds it: the rules' state, which pages, screens
// and message boxes change, and the target that the window layer's filter hands the keys to.
struct Keypad {
    KeypadState state;
    // None between pages.
    IKeypadTarget* target = nullptr;
};

struct KeypadAction {
    bool send = false;    // deliver WM_KEYPAD_KEY to the keypad target
    bool swallow = false; // keep the key from the focused widget
};

// `key` is a KeypadKey (0 = not a keypad key). `autoRepeat` marks the extra events a held key
// generates; repeated presses count as presses, repeated releases are ignored.
KeypadAction KeypadHookProc(KeypadState& state, int key, bool pressed, bool autoRepeat);
