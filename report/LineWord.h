#pragma once
// A measured word of a laid-out line.
#include <string_view>

namespace torvo
{

struct LineWord {
    // Into the text runs of the paragraph that was laid out (a continuation's words point into its
    // source's runs): laying out allocates nothing per word. The runs stay as they are while the
    // document holds its objects.
    std::u16string_view text;
    int font = 0;       // index into the report font cache
    float width = 0.0f; // mm
    float spaceAfter = 0.0f;
    float offset = 0.0f; // from the line's top to the word's top, mm (ascent until aligned)
};

} // namespace torvo
