#pragma once
// The model's view of the A-scan display, forwarded to the painter that a screen owns.
#include "model/IAScanPainter.h"
#include "screens/CAScanPainter.h"

namespace torvo
{

class CPainterForwarder final : public IAScanPainter
{
  public:
    explicit CPainterForwarder(CAScanPainter& painter) : painter_(painter) {}

    void SetAScan(const int16_t* samples, int count) override { painter_.SetAScan(samples, count); }
    void SetGate(int gate, int shown, float start, float width, int16_t level, int redraw) override
    {
        if (gate == 0 || gate == 1)
            painter_.SetGate(static_cast<unsigned>(gate), shown, start, width, level, redraw);
    }
    void SetCurve(int curve, const int16_t* heights, int redraw) override
    {
        if (curve >= 0 && curve <= 3 && heights)
            painter_.SetCurve(static_cast<unsigned>(curve), heights, redraw);
    }
    void SetCurveOffsetDb(int curve, int offsetDb, int redraw) override
    {
        if (curve >= 1 && curve <= 3)
            painter_.SetCurveOffsetDb(static_cast<unsigned>(curve), static_cast<int16_t>(offsetDb), redraw);
    }
    void EnableCurve(int curve, int enable, int redraw) override
    {
        if (curve >= 0 && curve <= 3)
            painter_.EnableCurve(static_cast<unsigned>(curve), enable, redraw);
    }
    void ShowCurves(int on) override { painter_.ShowCurves(on); }
    void SetDisplayMode(int mode) override { painter_.SetDisplayMode(mode); }
    void SetState(int mode) override { painter_.SetState(mode); }
    void SetCaptionA(const std::u16string& text) override { painter_.SetCaptionA(text.c_str()); }
    void SetCaptionB(const std::u16string& text) override { painter_.SetCaptionB(text.c_str()); }

  private:
    CAScanPainter& painter_;
};

} // namespace torvo
