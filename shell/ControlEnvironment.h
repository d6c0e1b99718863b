#pragma once
// What the owner-drawn controls and message boxes read from the rest of the program: the language
// whose font faces and texts they show, whether the classic operating panel is the active view
// and the keypad's state. The program's context holds one; the window that owns the controls
// provides it to them (see shell/ui/ControlEnvironment.h).
#include <functional>
#include <string>

struct KeypadState;
namespace torvo
{
class CLDBReader;
}

namespace controls
{

// Face used when the language gives none for a slot.
inline constexpr char16_t kDefaultFace[] = u"Liberation Sans";

// Face name of font slot 0, 1 or 2 of `language`; "Liberation Sans" when it gives none (or there
// is no language, or nothing is loaded).
std::u16string FaceName(const torvo::CLDBReader* language, int slot);

struct ControlEnvironment {
    // The language whose faces the controls show; none: the default face.
    const torvo::CLDBReader* language = nullptr;
    // Whether the classic operating panel is the active view; none: it is not.
    std::function<bool()> classicLayout;
    // The keypad's state, which a message box over these windows saves and restores; none: the
    // box leaves the keypad alone.
    KeypadState* keypad = nullptr;

    std::u16string FaceName(int slot) const { return controls::FaceName(language, slot); }
    bool ClassicLayout() const { return classicLayout && classicLayout(); }
};

} // namespace controls
