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

enum : int {
    kGain = 4,
    kFilter = 6,
    kVelocity = 7,
    kDisplayDelay = 9,
    kDisplay = 11,
    kProbeDelay = 12,
    kPulserMode = 5,
    kASwitch = 14,
    kBSwitch = 18,
    kAngle = 28,
    kDacPoints = 29,
    kDacMode = 30,
    kDbmm = 33,
    kTransLoss = 43,
    kMatAtten = 44,
    kRefAtten = 45,
    kDgsGain = 46,
};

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
        control->AttachParam(Param(kDgsGain));
        Param(kDgsGain)->AttachWindow(control->ParamWindow());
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
            control->AttachParam(Param(kGain));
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

    Param(kDisplayDelay)->SetEnabled(1);
    Param(kASwitch)->SetValue(0);
    Param(kBSwitch)->SetValue(0);
    SyncGates(3);
    SendGate(0, 7);
    SendGate(1, 7);

    Param(kTransLoss)->SetEnabled(1);
    Param(kMatAtten)->SetEnabled(1);
    Param(kRefAtten)->SetEnabled(1);

    if (painter_) {
        painter_->EnableCurve(0, 0, 0);
        painter_->EnableCurve(3, 0, 1);
        painter_->ShowCurves(1);
    }

    Param(kDacPoints)->SetEnabled(1);
    Param(kDacPoints)->SetMax(kMaxDgsPoints);
    Param(kDgsGain)->SetEnabled(1);
    Param(kDgsGain)->SetValue(Param(kGain)->GetValue());
    Param(kDbmm)->SetValue(0);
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
    CKamselParam* dacMode = Param(kDacMode);
    dacMode->SetEnabled(1);
    dacMode->SetValue(1);
    CKamselParam* points = Param(kDacPoints);
    points->SetEnabled(1);
    points->SetValue(count);
    points->SetEnabled(0);
    if (painter_) {
        painter_->SetCurveOffsetDb(1, 0, 0);
        painter_->SetCurveOffsetDb(2, 0, 0);
        painter_->SetCurveOffsetDb(3, 0, 1);
    }
    IParamControl* slot0 = slotControls_[0];
    Param(kGain)->AttachWindow(slot0 ? slot0->ParamWindow() : nullptr);
    BindDgsGainControl();
    dgsCurveApplied_ = 0;
    points->SetEnabled(1);
    points->SetMax(kMaxDgsPoints);
    if (model_ == 0 && LinkDelayFollowsProbeDelay()) {
        Param(kDisplayDelay)->SetValue(Param(kProbeDelay)->GetValue());
        Param(kDisplayDelay)->SetEnabled(0);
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
    float x = static_cast<float>(Param(kGain)->GetValue() + g);
    // Half-decibel grid, toward zero.
    x = std::trunc(x * 2) / 2;
    if (!(x >= 0 && x <= 100))
        return 0;
    Param(kGain)->SetValue(x);
    if (IParamControl* control = dedicatedControls_[0])
        control->AttachParam(Param(kGain));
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
            slot0->AttachParam(Param(kGain));
            Param(kGain)->AttachWindow(slot0->ParamWindow());
        }
    }
    Param(kGain)->SetEnabled(1);
    Param(kGain)->SetValue(Param(kDgsGain)->GetValue());
    BindDgsGainControl();
    Param(kGain)->SetValue(Param(kDgsGain)->GetValue());

    for (int n :
         {kDisplay, kDisplayDelay, kProbeDelay, kVelocity, kGain, kFilter, kPulserMode, kAngle, kDacPoints})
        Param(n)->SetEnabled(1);
    Param(kDacPoints)->SetMax(kMaxDgsPoints);

    if (painter_) {
        painter_->EnableCurve(0, 0, 0);
        painter_->EnableCurve(1, 1, 0);
        painter_->EnableCurve(2, 1, 0);
        painter_->EnableCurve(3, 0, 1);
    }
}
