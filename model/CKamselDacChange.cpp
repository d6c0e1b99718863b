// CKamsel: how the DAC point count, the DAC mode and the synthetic DBMM curve move each other.
//
//   DACMode OFF --(second point captured, or DBMM switched on)--> DAC
//   DAC --(points down to one on the main panel, or DBMM switched off)--> OFF
//   DAC <--> TCG by stepping DACMode; OFF is left only with two points or more.
#include "model/CKamsel.h"

#include "model/CKamselShared.h"
#include "model/IAScanPainter.h"
#include "model/MeasItems.h"
#include "model/ModelServices.h"
#include "platform/NumberFormat.h"

using kamsel::kDbmmOff;

namespace
{
// The readout items that need the DAC curve: the heights over it and the weld rating.
bool MeasuredAgainstCurve(int item)
{
    if (item < 0 || item >= kMeasItemCount)
        return false;
    const MeasKind kind = MeasItemOf(item).kind;
    return kind == MeasKind::kOverCurve || kind == MeasKind::kWeldRating;
}
} // namespace

void CKamsel::ReactToDacPoints(float old, int direction)
{
    const int count = Rounded(ParamId::DACPoints);
    if (direction == 0 || count == torvo::RoundToInt32(old))
        return;
    if (direction > 0) {
        RebuildMainCurve();
        if (count >= 2 && GetDacMode() == DacMode::Off) {
            Param(ParamId::DACMode)->SetEnabled(1);
            Increment(ParamId::DACMode); // to DAC
        }
        return;
    }
    if (m_services.ClassicLayout()) {
        RebuildMainCurve();
        if (count == 1) {
            CKamselParam* curve1 = Param(ParamId::Curve1);
            curve1->SetEnabled(1);
            curve1->SetValue(0);
            curve1->SetEnabled(0);
            CurveOffsetsOff();
        }
        return;
    }
    if (count != 1) {
        RebuildMainCurve();
        return;
    }
    if (GetDacMode() == DacMode::Dac)
        Decrement(ParamId::DACMode); // to OFF
    RebuildMainCurve();
    ClearParam(ParamId::Curve1);
    Param(ParamId::Curve1)->SetEnabled(0);
    CurveOffsetsOff();
    Param(ParamId::DACMode)->SetEnabled(0);
}

void CKamsel::StepDacModeTo(DacMode target)
{
    const DacMode mode = GetDacMode();
    if (mode == target)
        return;
    if (DacModeFromNumber((DacModeNumber(mode) + 1) % kDacModeCount) == target)
        Increment(ParamId::DACMode);
    else
        Decrement(ParamId::DACMode);
}

void CKamsel::ReactToDacMode(float old, int direction)
{
    const DacMode mode = GetDacMode();
    if (direction == 0) {
        // Set directly: react as the step that would have led here.
        const int was = torvo::RoundToInt32(old);
        const int now = static_cast<int>(DacModeNumber(mode));
        if (now == was)
            return;
        direction = now > was ? 1 : -1;
    }
    Live();
    m_measurement.UpdateMeasValueMask();
    if (direction < 0 && mode != DacMode::Dac && MeasuredAgainstCurve(Rounded(ParamId::MeasValue))) {
        Param(ParamId::MeasValue)->SetValue(0);
        m_params.NotifyParamChanged(ParamId::MeasValue);
    }
    const bool rf = GetDisplayMode() == DisplayMode::Rf;
    const int dbmmOff = Param(ParamId::DBMM)->GetValue() <= kDbmmOff ? 1 : 0;
    switch (mode) {
    case DacMode::Off:
        SetCurvesEnabled(0);
        if (Painter())
            Painter()->ShowCurves(0);
        Param(ParamId::DACPoints)->SetEnabled(dbmmOff);
        break;
    case DacMode::Dac:
        if (!rf)
            SetCurvesEnabled(1);
        if (direction > 0) {
            if (Painter())
                Painter()->ShowCurves(Param(ParamId::DACPoints)->GetValue() > 1 ? 1 : 0);
        } else {
            if (Painter())
                Painter()->ShowCurves(1);
            Param(ParamId::DACPoints)->SetEnabled(dbmmOff);
        }
        break;
    case DacMode::Tcg:
        SetCurvesEnabled(0);
        Param(ParamId::DACPoints)->SetEnabled(0);
        if (direction > 0 && Painter())
            Painter()->ShowCurves(0);
        break;
    }
    Param(ParamId::MeasMode)->SetEnabled(1);
    m_params.NotifyParamChanged(ParamId::DACMode);
}

void CKamsel::ReactToDbmm(float old, int direction)
{
    const float now = Param(ParamId::DBMM)->GetValue();
    const bool on = now > kDbmmOff;
    const bool wasOn = old > kDbmmOff;
    if (direction > 0) {
        if (on && !wasOn) {
            // The synthetic curve takes all 40 points; the count is no longer the operator's.
            CKamselParam* points = Param(ParamId::DACPoints);
            points->SetEnabled(1);
            points->SetMax(40);
            points->SetValue(40);
            points->SetEnabled(0);
            ClearCurves();
            if (Painter()) {
                Painter()->SetCurveOffsetDb(1, 0, 0);
                Painter()->SetCurveOffsetDb(2, 0, 0);
                Painter()->SetCurveOffsetDb(3, 0, 0);
                Painter()->ShowCurves(1);
            }
        }
        if (on) {
            m_curves.BuildDacFromDbPerMm();
            m_curves.BuildTcgTable(40, m_curves.DacTables()[0].data(), m_curves.ReferenceCurve(0));
            Param(ParamId::DACMode)->SetEnabled(1);
            StepDacModeTo(DacMode::Dac);
        } else if (now == old && !(Param(ParamId::DACPoints)->GetFlags() & CKamselParam::kEnabled)) {
            StepDacModeTo(DacMode::Off);
            ClearParam(ParamId::DACPoints);
            Param(ParamId::DACPoints)->SetEnabled(0);
            ClearCurves();
        }
    } else if (direction < 0) {
        if (on) {
            m_curves.BuildDacFromDbPerMm();
            m_curves.BuildTcgTable(40, m_curves.DacTables()[0].data(), m_curves.ReferenceCurve(0));
            StepDacModeTo(DacMode::Dac);
        } else if (wasOn) {
            // Only switching the synthetic curve off ends it: a step down that was refused at 0
            // keeps the operator's captured points.
            StepDacModeTo(DacMode::Off);
            Param(ParamId::DACMode)->SetEnabled(0);
            ClearParam(ParamId::DACPoints);
            Param(ParamId::DACPoints)->SetMax(40);
            ClearCurves();
            SetCurvesEnabled(0);
            CurveOffsetsOff();
        }
    }
    m_measurement.UpdateMeasValueMask();
    Live();
}
