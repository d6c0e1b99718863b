// Provisional stand-ins for the curve, measured-value and geometry operations of CKamsel, so that
// change propagation builds and runs on its own. They go when the full versions land.
#include "model/CKamsel.h"

#include "model/IAScanPainter.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cmath>

int CKamsel::CaptureDacPoint()
{
    const int count = std::clamp(Rounded(29), 0, 40);
    const GateResult& echo = gateResultA_;
    // Refused (returns 0) when 40 points exist, parameter 14 is 0, the echo has no peak, or its
    // amplitude is not strictly between 0.05 and 1.
    if (count == 40 || Rounded(14) == 0 || echo.peakPoint < 0 || !(echo.amplitude > 0.05f && echo.amplitude < 1))
        return 0;
    const float v = Param(7)->GetValue() / 2000;
    const float t = Param(9)->GetValue() + Param(8)->GetValue() * echo.peakPoint / v;
    // A new point must lie later than the last point stored.
    if (count > 0 && !(t > dacTables_[0][static_cast<size_t>(count - 1)].time))
        return 0;
    dacTables_[0][static_cast<size_t>(count)] =
        DacPoint{t, Param(4)->GetValue(), static_cast<int16_t>(torvo::RoundToInt32(echo.amplitude * 511)), 0};
    return 1;
}

void CKamsel::BuildDacFromDbPerMm() {}

void CKamsel::BuildTcgTable(int count, const DacPoint* table, int16_t* curve)
{
    // With fewer than two points the curves are hidden. Only table 0 is drawn, as painter curve 0.
    if (count < 2) {
        if (painter_)
            painter_->ShowCurves(0);
        return;
    }
    if (table == dacTables_[0].data() && painter_)
        painter_->SetCurve(0, curve, 0);
}

int CKamsel::NextMeasValue() const
{
    const int current = std::clamp(Rounded(26), 0, 20);
    // Walks the 21 items from the one after the current, wrapping round, so current 20 tries 0
    // first. The current item comes last, and the result is 0 when no bit is set.
    for (int step = 1; step <= 21; ++step) {
        const int i = (current + step) % 21;
        if (measValueMask_ & (1u << i))
            return i;
    }
    return 0;
}

int CKamsel::PrevMeasValue() const
{
    const int current = std::clamp(Rounded(26), 0, 20);
    for (int step = 1; step <= 21; ++step) {
        // The same walk backwards, so current 0 tries 20 first.
        const int i = (current + 21 - step) % 21;
        if (measValueMask_ & (1u << i))
            return i;
    }
    return 0;
}

void CKamsel::SetUseDiameter(int on)
{
    Param(39)->SetValue(on ? 1.0f : 0.0f);
    if (on) {
        Param(38)->SetValue(1);
        Param(41)->SetEnabled(1);
        Param(42)->SetEnabled(1);
        Param(41)->SetMax(Param(42)->GetValue() * 0.5f);
    } else {
        // Off resets the cap on parameter 41 to 500 or 20, chosen by units_.
        Param(41)->SetMax(units_ == 0 ? 500.0f : 20.0f);
    }
    UpdateCurvedSurface();
}

void CKamsel::SetUseThickness(int on)
{
    Param(38)->SetValue(on ? 1.0f : 0.0f);
    Param(41)->SetEnabled(on);
    if (on)
        UpdateCurvedSurface();
    else
        SetUseDiameter(0);
}
