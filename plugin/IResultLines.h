#pragma once
// Where the result lines of a viewed record go: the report document appends a text to its current
// paragraph and starts a new one.
#include <string>

class IResultLines
{
  public:
    virtual ~IResultLines() = default;
    virtual void AddText(const std::u16string& text) = 0;
    virtual void NewParagraph() = 0;
};
