#pragma once
// Text measurement for report layout, in millimetres.
#include "report/CFontCollection.h"

#include <string_view>

namespace torvo
{

struct ReportTextSize {
    float width = 0;  // advance of the text, trailing spaces included
    float height = 0; // height of the text's line box
    float ascent = 0; // from the top of the box to the baseline
};

class IReportMeasurer
{
  public:
    virtual ~IReportMeasurer() = default;
    // The unwrapped text's box in `font` (an entry of the report font cache).
    virtual ReportTextSize MeasureText(std::u16string_view text, const CFontCollection::Entry& font) = 0;
};

} // namespace torvo
