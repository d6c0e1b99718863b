#pragma once
// A laid-out line of a paragraph.
#include "report/LineWord.h"

#include <span>

namespace torvo
{

struct TextLine {
    std::span<LineWord> words; // in the layout context's line store
    float height = 0.0f;       // mm
    float width = 0.0f;        // mm: the words and the spaces between them
};

} // namespace torvo
