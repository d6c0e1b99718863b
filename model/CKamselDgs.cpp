// CKamsel: DGS mode. Entering it keeps a copy of the operator's set-up; leaving it either brings
// that copy back or, when a DGS curve was applied, keeps the curve as the DAC curve.
#include "model/CKamsel.h"

#include "model/IAScanPainter.h"
#include "model/IDgsData.h"
#include "model/IParamControl.h"
#include "model/ModelGlobals.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kMaxDgsPoints = 40;

} // namespace

int CKamsel::CanUseDGS() const
{
    return dgsAllowed_ && units_ == 0 && dgs_ && dgs_->IsLoaded() ? 1 : 0;
}

void CKamsel::FillDGSCombos(IDgsList* probes, IDgsList* diameters)
{
    if (dgs_ && dgs_->IsLoaded())
        dgs_->FillProbeCombo(probes, diameters);
}

float CKamsel::GetDGSProbeCorrection() const
{
    return dgs_ ? dgs_->GetProbeCorrectionDb() : 0.0f;
}

// Dedicated control 0 shows DGSGain again.
void CKamsel::BindDgsGainControl()
{
    if (IParamControl* control = dedicatedControls_[0]) {
        control->AttachParam(Param(ParamId::DGSGain));
        Param(ParamId::DGSGain)->AttachWindow(control->ParamWindow());
    }
}

void CKamsel::EnterDGSMode()
{
    ResumeLive();
    const bool wasActive = dgsModeActive_ != 0;
    dgsModeActive_ = 1;

    if (dgsCurveApplied_) {
        if (painter_) {
            painter_->EnableCurve(0, 1, 1);
            painter_->ShowCurves(1);
        }
        ApplyDGSProbe();
        if (IParamControl* control = dedicatedControls_[0])
            control->AttachParam(Param(ParamId::Gain));
        return;
    }

    // Entered again while already in DGS mode, the copy taken on the first entry is still the
    // operator's set-up; saving now would replace it by the DGS one.
    if (!wasActive || savedDgsSetup_.empty()) {
        savedDgsSetup_.clear();
        int32_t size = 0;
        BuildSetupRecord({}, 0, 0, &savedDgsSetup_, &size, 0);
        savedDgsSetupWithAScan_ = 0;
    }

    Param(ParamId::DisplayDelay)->SetEnabled(1);
    Param(ParamId::aSwitch)->SetValue(0);
    Param(ParamId::bSwitch)->SetValue(0);
    SyncGates(3);
    SendGate(0, 7);
    SendGate(1, 7);

    Param(ParamId::TransLoss)->SetEnabled(1);
    Param(ParamId::MatAtten)->SetEnabled(1);
    Param(ParamId::RefAtten)->SetEnabled(1);

    if (painter_) {
        painter_->EnableCurve(0, 0, 0);
        painter_->EnableCurve(3, 0, 1);
        painter_->ShowCurves(1);
    }

    Param(ParamId::DACPoints)->SetEnabled(1);
    Param(ParamId::DACPoints)->SetMax(kMaxDgsPoints);
    Param(ParamId::DGSGain)->SetEnabled(1);
    Param(ParamId::DGSGain)->SetValue(Param(ParamId::Gain)->GetValue());
    Param(ParamId::DBMM)->SetValue(0);
    ApplyDGSProbe();
}

void CKamsel::LeaveDGSMode()
{
    dgsModeActive_ = 0;

    if (!dgsCurveApplied_) {
        if (painter_)
            painter_->EnableCurve(0, 1, 0);
        // Never entered without an applied curve: there is nothing to bring back.
        if (!savedDgsSetup_.empty())
            ApplySetupRecord(savedDgsSetup_.data(), savedDgsSetup_.size(), 0);
        BindDgsGainControl();
        return;
    }

    // The applied DGS curve stays as the DAC curve.
    const float count =
        static_cast<float>(dgs_ ? std::clamp<int>(dgs_->GetPointCount(), 0, IDgsData::kMaxPoints) : 0);
    CKamselParam* dacMode = Param(ParamId::DACMode);
    dacMode->SetEnabled(1);
    dacMode->SetValue(1);
    CKamselParam* points = Param(ParamId::DACPoints);
    points->SetEnabled(1);
    points->SetValue(count);
    points->SetEnabled(0);
    if (painter_) {
        painter_->SetCurveOffsetDb(1, 0, 0);
        painter_->SetCurveOffsetDb(2, 0, 0);
        painter_->SetCurveOffsetDb(3, 0, 1);
    }
    IParamControl* slot0 = slotControls_[0];
    Param(ParamId::Gain)->AttachWindow(slot0 ? slot0->ParamWindow() : nullptr);
    BindDgsGainControl();
    dgsCurveApplied_ = 0;
    points->SetEnabled(1);
    points->SetMax(kMaxDgsPoints);
    if (model_ == 0 && LinkDelayFollowsProbeDelay()) {
        Param(ParamId::DisplayDelay)->SetValue(Param(ParamId::ProbeDelay)->GetValue());
        Param(ParamId::DisplayDelay)->SetEnabled(0);
    }
}

int CKamsel::ApplyReflectorGain(int withCorrection)
{
    if (!dgs_)
        return 0;
    const float g = dgs_->GetReflectorGainDb(withCorrection);
    // The diagram gives 0/0 when it has no points; that is no gain to set.
    if (!std::isfinite(g))
        return 0;
    float x = static_cast<float>(Param(ParamId::Gain)->GetValue() + g);
    // Half-decibel grid, toward zero.
    x = std::trunc(x * 2) / 2;
    if (!(x >= 0 && x <= 100))
        return 0;
    Param(ParamId::Gain)->SetValue(x);
    if (IParamControl* control = dedicatedControls_[0])
        control->AttachParam(Param(ParamId::Gain));
    if (painter_)
        painter_->EnableCurve(0, 1, 1);
    return 1;
}

void CKamsel::ApplyDGSCurve()
{
    dgsCurveApplied_ = 1;
    if (painter_) {
        painter_->EnableCurve(0, 1, 0);
        painter_->EnableCurve(1, 0, 0);
        painter_->EnableCurve(2, 0, 1);
    }
}

void CKamsel::ReleaseDGSCurve()
{
    dgsCurveApplied_ = 0;
    if (torvo::ClassicLayout) {
        if (IParamControl* slot0 = slotControls_[0]) {
            slot0->AttachParam(Param(ParamId::Gain));
            Param(ParamId::Gain)->AttachWindow(slot0->ParamWindow());
        }
    }
    Param(ParamId::Gain)->SetEnabled(1);
    Param(ParamId::Gain)->SetValue(Param(ParamId::DGSGain)->GetValue());
    BindDgsGainControl();
    Param(ParamId::Gain)->SetValue(Param(ParamId::DGSGain)->GetValue());

    for (ParamId n :
         {ParamId::Display, ParamId::DisplayDelay, ParamId::ProbeDelay, ParamId::USVelocity, ParamId::Gain,
          ParamId::Filter, ParamId::PulserMode, ParamId::Angle, ParamId::DACPoints})
        Param(n)->SetEnabled(1);
    Param(ParamId::DACPoints)->SetMax(kMaxDgsPoints);

    if (painter_) {
        painter_->EnableCurve(0, 0, 0);
        painter_->EnableCurve(1, 1, 0);
        painter_->EnableCurve(2, 1, 0);
        painter_->EnableCurve(3, 0, 1);
    }
}
