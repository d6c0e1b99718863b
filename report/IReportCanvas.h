#pragma once
// A page that report objects draw on. Units are millimetres; the transform maps report coordinates
// to the physical portrait sheet (identity: the sheet's top-left corner, x right, y down). A clip is
// given in the coordinates of the transform that is current when it is set.
#include "report/IReportMeasurer.h"
#include "report/ReportImage.h"
#include "report/ReportTransform.h"

namespace torvo
{

class IReportCanvas : public IReportMeasurer
{
  public:
    // The text in black with its box's top-left corner at (x, y).
    virtual void DrawText(std::u16string_view text, const CFontCollection::Entry& font, float x, float y) = 0;
    // The image scaled into the rectangle; with `turnClockwise` it is turned a quarter turn clockwise
    // first (the rectangle's width then takes the image's height).
    virtual void DrawImage(const ReportImage& image, float x, float y, float width, float height,
                           bool turnClockwise) = 0;
    virtual ReportTransform Transform() const = 0;
    virtual void SetTransform(const ReportTransform& transform) = 0;
    virtual void SetClip(float x, float y, float width, float height) = 0;
    virtual void ResetClip() = 0;
    // A thin black frame along the rectangle's edges (table cells); a canvas that draws no lines
    // leaves it out.
    virtual void DrawFrame(float /*x*/, float /*y*/, float /*width*/, float /*height*/) {}
};

} // namespace torvo
