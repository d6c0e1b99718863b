#pragma once
// A piece of paragraph text in one font.
#include <string>

namespace torvo
{

struct TextRun {
    std::u16string text;
    int family = 0;
    float size = 12.0f; // points
    int style = 0;
};

} // namespace torvo
