#pragma once
// A laid-out line of a paragraph.
#include "report/LineWord.h"

#include <vector>

namespace torvo
{

struct TextLine {
    std::vector<LineWord> words;
    float height = 0.0f; // mm
    float width = 0.0f;  // mm: the words and the spaces between them
};

} // namespace torvo
