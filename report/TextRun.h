#pragma once
// A piece of paragraph text in one font.
#include <string_view>

namespace torvo
{

struct TextRun {
    std::u16string_view text; // into the paragraph, which holds the text of all its runs
    int family = 0;
    float size = 12.0f; // points
    int style = 0;
};

} // namespace torvo
