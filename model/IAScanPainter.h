#pragma once
// What the model asks of the A-scan display. The display itself lives with the screens.
#include "model/AScanMode.h"
#include "model/DisplayMode.h"

#include <cstdint>
#include <string>

class IAScanPainter
{
  public:
    virtual ~IAScanPainter() = default;
    // count display samples (0..150, RF zero line 75); nullptr or 0 clears the trace.
    virtual void SetAScan(const int16_t* samples, int count) = 0;
    // gate 0 (A) or 1 (B); start and width as fractions of the display window; level in percent.
    virtual void SetGate(int gate, int shown, float start, float width, int16_t level, int redraw) = 0;
    // curve 0..3 from ascan::kCurvePoints heights (511 = full screen height).
    virtual void SetCurve(int curve, const int16_t* heights, int redraw) = 0;
    virtual void SetCurveOffsetDb(int curve, int offsetDb, int redraw) = 0;
    virtual void EnableCurve(int curve, int enable, int redraw) = 0;
    virtual void ShowCurves(int on) = 0;
    virtual void SetDisplayMode(DisplayMode mode) = 0;
    virtual void SetState(AScanMode mode) = 0;
    virtual void SetCaptionA(const std::u16string& text) = 0;
    virtual void SetCaptionB(const std::u16string& text) = 0;
};
