#pragma once
// The buttons of one panel show their captions at one size: the largest, up to the smallest size
// they were given, at which every caption fits whole. A caption that each button shrank on its own
// would come out at as many sizes as there are caption lengths in the language.
#include <algorithm>
#include <initializer_list>

namespace controls
{

// Button: CSmallButton or CLargeButton, laid out and captioned already.
template <class Button> void ShareCaptionSize(std::initializer_list<Button*> buttons)
{
    if (buttons.size() == 0)
        return;
    float size = (*buttons.begin())->FontSize();
    for (const Button* b : buttons)
        size = std::min({size, b->FontSize(), b->FittingFontSize()});
    for (Button* b : buttons)
        if (b->FontSize() != size)
            b->SetFontSize(size);
}

} // namespace controls
