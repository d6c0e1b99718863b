// CKamsel: how the DAC point count, the DAC mode and the synthetic DBMM curve move each other.
//
//   DACMode OFF --(second point captured, or DBMM switched on)--> DAC
//   DAC --(points down to one on the main panel, or DBMM switched off)--> OFF
//   DAC <--> TCG by stepping DACMode; OFF is left only with two points or more.
#include "model/CKamsel.h"

#include "model/IAScanPainter.h"
#include "model/ModelGlobals.h"
#include "platform/NumberFormat.h"

namespace
{

constexpr float kDbmmOff = 0.0009f; // any DBMM up to this counts as off
constexpr int kOff = 0, kDac = 1, kTcg = 2;

} // namespace

void CKamsel::ReactToDacPoints(float old, int direction)
{
    const int count = Rounded(29);
    if (direction == 0 || count == torvo::RoundToInt32(old))
        return;
    if (direction > 0) {
        RebuildMainCurve();
        if (count >= 2 && Rounded(30) == kOff) {
            Param(30)->SetEnabled(1);
            Increment(30); // to DAC
        }
        return;
    }
    if (torvo::ClassicLayout) {
        RebuildMainCurve();
        if (count == 1) {
            CKamselParam* curve1 = Param(31);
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
    if (Rounded(30) == kDac)
        Decrement(30); // to OFF
    RebuildMainCurve();
    ClearParam(31);
    Param(31)->SetEnabled(0);
    CurveOffsetsOff();
    Param(30)->SetEnabled(0);
}

void CKamsel::ReactToDacMode(float old, int direction)
{
    const int mode = Rounded(30);
    if (direction == 0) {
        // Set directly: react as the step that would have led here.
        const int was = torvo::RoundToInt32(old);
        if (mode == was)
            return;
        direction = mode > was ? 1 : -1;
    }
    Live();
    UpdateMeasValueMask();
    if (direction < 0 && (mode == kOff || mode == kTcg) && Rounded(26) > 17) {
        // Items 18 to 20 are measured against the DAC curve.
        Param(26)->SetValue(0);
        NotifyParamChanged(26);
    }
    const bool rf = Rounded(11) == 3;
    const int dbmmOff = Param(33)->GetValue() <= kDbmmOff ? 1 : 0;
    switch (mode) {
    case kOff:
        SetCurvesEnabled(0);
        if (painter_)
            painter_->ShowCurves(0);
        Param(29)->SetEnabled(dbmmOff);
        break;
    case kDac:
        if (!rf)
            SetCurvesEnabled(1);
        if (direction > 0) {
            if (painter_)
                painter_->ShowCurves(Param(29)->GetValue() > 1 ? 1 : 0);
        } else {
            if (painter_)
                painter_->ShowCurves(1);
            Param(29)->SetEnabled(dbmmOff);
        }
        break;
    case kTcg:
        SetCurvesEnabled(0);
        Param(29)->SetEnabled(0);
        if (direction > 0 && painter_)
            painter_->ShowCurves(0);
        break;
    default:
        break;
    }
    Param(27)->SetEnabled(1);
    NotifyParamChanged(30);
}

void CKamsel::ReactToDbmm(float old, int direction)
{
    const float now = Param(33)->GetValue();
    const bool on = now > kDbmmOff;
    const bool wasOn = old > kDbmmOff;
    if (direction > 0) {
        if (on && !wasOn) {
            // The synthetic curve takes all 40 points; the count is no longer the operator's.
            CKamselParam* points = Param(29);
            points->SetEnabled(1);
            points->SetMax(40);
            points->SetValue(40);
            points->SetEnabled(0);
            ClearCurves();
            if (painter_) {
                painter_->SetCurveOffsetDb(1, 0, 0);
                painter_->SetCurveOffsetDb(2, 0, 0);
                painter_->SetCurveOffsetDb(3, 0, 0);
                painter_->ShowCurves(1);
            }
        }
        if (on) {
            BuildDacFromDbPerMm();
            BuildTcgTable(40, dacTables_[0].data(), referenceCurves_[0].data());
            Param(30)->SetEnabled(1);
            if (Rounded(30) == kOff)
                Increment(30);
            else if (Rounded(30) == kTcg)
                Decrement(30);
        } else if (now == old && !(Param(29)->GetFlags() & CKamselParam::kEnabled)) {
            if (Rounded(30) == kDac)
                Decrement(30);
            else if (Rounded(30) == kTcg)
                Increment(30);
            ClearParam(29);
            Param(29)->SetEnabled(0);
            ClearCurves();
        }
    } else if (direction < 0) {
        if (on) {
            BuildDacFromDbPerMm();
            BuildTcgTable(40, dacTables_[0].data(), referenceCurves_[0].data());
            if (Rounded(30) == kOff)
                Increment(30);
            else if (Rounded(30) == kTcg)
                Decrement(30);
        } else if (wasOn) {
            // Only switching the synthetic curve off ends it: a step down that was refused at 0
            // keeps the operator's captured points.
            if (Rounded(30) == kDac)
                Decrement(30);
            else if (Rounded(30) == kTcg)
                Increment(30);
            Param(30)->SetEnabled(0);
            ClearParam(29);
            Param(29)->SetMax(40);
            ClearCurves();
            SetCurvesEnabled(0);
            CurveOffsetsOff();
        }
    }
    UpdateMeasValueMask();
    Live();
}
