#include "shell/KeypadHook.h"

namespace
{

enum class Kind { Function, Arrow, EscEnter };

Kind KindOf(int key)
{
    if (key <= KeyF12)
        return Kind::Function;
    if (key <= KeyDown)
        return Kind::Arrow;
    return Kind::EscEnter;
}

KeypadAction OnPress(const KeypadState& s, Kind kind)
{
    switch (kind) {
    case Kind::Function:
        return {false, false};
    case Kind::Arrow:
        return {s.arrowsOnPress, s.swallowArrows};
    case Kind::EscEnter:
        return {false, s.swallowEscEnter};
    }
    return {};
}

KeypadAction OnRelease(const KeypadState& s, Kind kind)
{
    switch (kind) {
    case Kind::Function:
        return {true, true};
    case Kind::Arrow:
        return {!s.arrowsOnPress, s.swallowArrows};
    case Kind::EscEnter:
        return {true, s.swallowEscEnter};
    }
    return {};
}

} // namespace

KeypadAction KeypadHookProc(KeypadState& state, int key, bool pressed, bool autoRepeat)
{
    if (state.suspended || key < KeyF1 || key > KeyEnter)
        return {};
    const Kind kind = KindOf(key);
    const uint32_t bit = 1u << key;

    if (pressed) {
        KeypadAction action = OnPress(state, kind);
        if (state.messageBoxUp) {
            // The box owns this key until its release; the page behind hears nothing of it.
            state.pressedInBox |= bit;
            action.send = false;
        }
        return action;
    }

    if (autoRepeat) {
        // A held key repeats presses only; its synthetic releases are no key-up at all.
        KeypadAction action = OnPress(state, kind);
        action.send = false;
        return action;
    }

    if (state.pressedInBox & bit) {
        state.pressedInBox &= ~bit;
        if (!state.messageBoxUp)
            return {false, true}; // the key that closed the box
        KeypadAction action = OnRelease(state, kind);
        action.send = false;
        return action;
    }
    KeypadAction action = OnRelease(state, kind);
    if (state.messageBoxUp)
        action.send = false;
    return action;
}
