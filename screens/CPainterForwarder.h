/*
 * Adapts the model's IAScanPainter calls onto a screen's CAScanPainter, which is held by reference
 * and so must outlive the forwarder. Most calls pass straight through, and captions go as the
 * string's c_str(). Gate and curve calls carry an int index and are dropped unless it is in range,
 * so the painter gets only an unsigned index it accepts.
 */
#pragma once
// The model's view of the A-scan display, forwarded to the painter that a screen owns.
#include "model/IAScanPainter.h"
#include "screens/CAScanPainter.h"

namespace torvo
{

class CPainterForwarder final : public IAScanPainter
{
  public:
    explicit CPainterForwarder(CAScanPainter& painter) : m_painter(painter) {}

    void SetAScan(const int16_t* samples, int count) override { m_painter.SetAScan(samples, count); }
    void SetGate(int gate, int shown, float start, float width, int16_t level, int redraw) override
    {
        // Any gate index other than 0 or 1 is ignored, and nothing is redrawn.
        if (gate == 0 || gate == 1)
            m_painter.SetGate(static_cast<unsigned>(gate), shown, start, width, level, redraw);
    }
    void SetCurve(int curve, const int16_t* heights, int redraw) override
    {
        if (curve >= 0 && curve <= 3 && heights)
            m_painter.SetCurve(static_cast<unsigned>(curve), heights, redraw);
    }
    void SetCurveOffsetDb(int curve, int offsetDb, int redraw) override
    {
        // Offsets apply only to curves 1 to 3, not curve 0. offsetDb is narrowed to int16_t, so a
        // value outside that range does not arrive unchanged.
        if (curve >= 1 && curve <= 3)
            m_painter.SetCurveOffsetDb(static_cast<unsigned>(curve), static_cast<int16_t>(offsetDb), redraw);
    }
    void EnableCurve(int curve, int enable, int redraw) override
    {
        if (curve >= 0 && curve <= 3)
            m_painter.EnableCurve(static_cast<unsigned>(curve), enable, redraw);
    }
    void ShowCurves(int on) override { m_painter.ShowCurves(on); }
    void SetDisplayMode(DisplayMode mode) override { m_painter.SetDisplayMode(mode); }
    void SetState(AScanMode mode) override { m_painter.SetState(mode); }
    void SetCaptionA(const std::u16string& text) override { m_painter.SetCaptionA(text.c_str()); }
    void SetCaptionB(const std::u16string& text) override { m_painter.SetCaptionB(text.c_str()); }

  private:
    CAScanPainter& m_painter;
};

} // namespace torvo
