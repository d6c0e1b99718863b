#pragma once
// A measured word of a laid-out line.
#include <string>

namespace torvo
{

struct LineWord {
    std::u16string text;
    int font = 0;       // index into the report font cache
    float width = 0.0f; // mm
    float spaceAfter = 0.0f;
    float offset = 0.0f; // from the line's top to the word's top, mm (ascent until aligned)
};

} // namespace torvo
