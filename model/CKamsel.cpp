#include "model/CKamsel.h"

#include "model/IAScanPainter.h"
#include "model/IDgsData.h"
#include "model/IInstrumentPort.h"
#include "model/IParamControl.h"
#include "model/ITextSource.h"
#include "model/LoadingScope.h"
#include "model/ModelGlobals.h"
#include "model/ParamCatalogue.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace
{

// Which parameter each of the five slot controls shows on each page; -1 leaves the slot empty.
constexpr std::array<std::array<int32_t, CKamsel::kSlotCount>, CKamsel::kPageCount> kPageTable = {{
    {4, 8, 7, 9, 10},    // Gain, Range, USVelocity, DisplayDelay, Reject
    {21, 5, 2, 32, 3},   // PulseShape, PulserMode, PulseWidth, FiringLevel, PRF
    {4, 8, 6, 11, 10},   // Gain, Range, Filter, Display, Reject
    {4, 14, 13, 15, 16}, // Gain, aSwitch, aStart, aWidth, aThreshold
    {4, 18, 17, 19, 20}, // Gain, bSwitch, bStart, bWidth, bThreshold
    {4, 8, 47, 48, -1},  // Gain, Range, AlarmHelperA, AlarmHelperB
    {4, 30, 13, 29, 33}, // Gain, DACMode, aStart, DACPoints, DBMM
    {4, 26, 27, 12, 28}, // Gain, MeasValue, MeasMode, ProbeDelay, Angle
}};

// Parameters that SetNotifyWindow announces at once, in this order.
constexpr int kAnnounced[] = {5, 22, 24, 30, 11, 26};

// The parameter each dedicated DGS control is bound to.
constexpr int kDedicatedParams[] = {46, 43, 44, 45};

constexpr float kPi = 3.1415925f;

} // namespace

CKamsel::CKamsel()
{
    dgs_ = MakeDgsData(*this);
}

CKamsel::~CKamsel() = default;

std::unique_ptr<CKamsel> CKamsel::CreateWithDefaults(uint32_t units, uint32_t model, int rFamily)
{
    auto kamsel = std::make_unique<CKamsel>();
    kamsel->SetUnits(units);
    kamsel->SetModel(model);
    kamsel->SetRFamily(rFamily);
    LoadingScope loading;
    kamsel->InitDefaults();
    return kamsel;
}

int CKamsel::Rounded(int n) const
{
    return torvo::RoundToInt32(Param(n)->GetValue());
}

void CKamsel::InitDefaults()
{
    comment_.clear();
    dgsCurveApplied_ = 0;
    dgsAllowed_ = 1;
    notifyWindow_ = ObserverRef();
    for (auto& table : dacTables_)
        table.fill(DacPoint{});
    ResetCurves();
    savedReject_ = 0;
    painter_ = nullptr;
    dgsSetName_ = u"PRB5-4";
    currentPage_ = -1;
    slotControls_.fill(nullptr);
    pageTable_ = kPageTable;
    DefineAllParams();
    UpdateMeasValueMask();
}

void CKamsel::DefineAllParams()
{
    ParamCatalogue::Conditions c;
    c.units = static_cast<int>(units_);
    c.model = static_cast<int>(model_);
    c.rFamily = isRFamily_ != 0;
    c.plugIn = plugInBuild_ != 0;
    const IInstrumentPort* port = InstrumentPort();
    if (port) {
        c.variant2 = port->IsHardwareVariant2() != 0;
        c.variant3 = port->IsHardwareVariant3() != 0;
    }
    c.classic = !plugInBuild_ && torvo::ClassicLayout != 0;
    ParamCatalogue::DefineAll(params_, c);
    // The geometry follows its parameters (28, 38 to 42), which are all defined now.
    UpdateCurvedSurface();

    gateResultA_.measuringPoint = gateResultA_.peakPoint = -1;
    gateResultB_.measuringPoint = gateResultB_.peakPoint = -1;
    RebuildReadoutFormat();

    if (dgs_) {
        dgs_->SetParams(Param(45), Param(44), Param(43));
        dgs_->LoadLastChoice(dgsSetName_);
    }

    aScanMode_ = 0;
    wasLive_ = 1;

    SendRangeAndDelay();
    SendGate(0, 7);
    SendGate(1, 7);
    SendDisplayMode();
}

void CKamsel::RebuildReadoutFormat()
{
    const ITextSource& texts = ModelTexts();
    if (units_ == 0) {
        readoutFormat_.decimals = Param(8)->GetValue() / 200 < 0.1 ? 2 : 1;
        readoutFormat_.suffix = u" " + texts.GetText(10);
    } else {
        readoutFormat_.decimals = 3;
        readoutFormat_.suffix = u" " + texts.GetText(15);
    }
}

void CKamsel::NotifyParamChanged(int n)
{
    notifyWindow_.Send(kParamValue, n);
}

void CKamsel::SetNotifyWindow(IParamObserver* window)
{
    notifyWindow_ = ObserverRef(window);
    if (!notifyWindow_.Get())
        return;
    for (int n : kAnnounced)
        NotifyParamChanged(n);
}

void CKamsel::ShowPage(int n)
{
    if (currentPage_ >= 0 && currentPage_ < kPageCount) {
        for (int p : pageTable_[static_cast<size_t>(currentPage_)])
            if (p >= 0)
                Param(p)->AttachWindow(nullptr);
    }
    if (n >= 0 && n < kPageCount) {
        currentPage_ = n;
        for (int i = 0; i < kSlotCount; ++i) {
            IParamControl* control = slotControls_[static_cast<size_t>(i)];
            if (!control)
                continue;
            const int p = pageTable_[static_cast<size_t>(n)][static_cast<size_t>(i)];
            if (p >= 0) {
                control->AttachParam(Param(p));
                Param(p)->AttachWindow(control->ParamWindow());
            } else {
                control->AttachParam(nullptr);
            }
        }
        return;
    }
    // Only the eight pages of the table exist; anything else leaves the controls unbound.
    for (IParamControl* control : slotControls_)
        if (control)
            control->AttachParam(nullptr);
    currentPage_ = -1;
}

void CKamsel::SetSlotControl(IParamControl* control, int i)
{
    if (i < 0 || i >= kSlotCount)
        return;
    slotControls_[static_cast<size_t>(i)] = control;
    if (currentPage_ < 0 || currentPage_ >= kPageCount)
        return;
    const int p = pageTable_[static_cast<size_t>(currentPage_)][static_cast<size_t>(i)];
    if (p >= 0) {
        if (control) {
            control->AttachParam(Param(p));
            Param(p)->AttachWindow(control->ParamWindow());
        } else {
            Param(p)->AttachWindow(nullptr);
        }
    } else if (control) {
        control->AttachParam(nullptr);
    }
}

void CKamsel::SetDedicatedControl(IParamControl* control, int type)
{
    if (type < 0 || type > 3)
        return;
    dedicatedControls_[static_cast<size_t>(type)] = control;
    CKamselParam* p = Param(kDedicatedParams[type]);
    if (control) {
        control->AttachParam(p);
        p->AttachWindow(control->ParamWindow());
    } else {
        p->AttachWindow(nullptr);
    }
}

void CKamsel::SetPainter(IAScanPainter* painter)
{
    painter_ = painter;
    if (painter_) {
        painter_->SetDisplayMode(Rounded(11));
        painter_->SetCurve(0, referenceCurves_[0].data(), 0);
        const int dacMode = Rounded(30);
        if (Param(29)->GetValue() >= 2 && dacMode != 0 && dacMode != 2) {
            painter_->SetCurveOffsetDb(1, Rounded(31), 0);
            painter_->SetCurveOffsetDb(2, Rounded(0), 0);
            painter_->SetCurveOffsetDb(3, Rounded(1), 0);
            painter_->ShowCurves(dacMode == 1 ? 1 : 0);
        } else {
            painter_->ShowCurves(0);
        }
    }
    SyncGates(3);
    if (!painter_)
        return;
    if (aScanMode_ == 1)
        painter_->SetAScan(displaySamples_.data(), GetSampleCount());
    painter_->SetState(static_cast<int>(aScanMode_));
    painter_->SetCaptionA(Param(26)->GetDisplayText());
    painter_->SetCaptionB(Param(4)->GetDisplayText());
}

void CKamsel::SetAScanMode(uint32_t mode, int)
{
    aScanMode_ = mode;
    NotifyParamChanged(kAScanModeNotice);
    if (painter_)
        painter_->SetState(static_cast<int>(mode));
}

void CKamsel::ResumeLive()
{
    if (aScanMode_ != 0)
        SetAScanMode(0);
}

const std::u16string* CKamsel::GetCaption(int i) const
{
    if (i < 0 || i >= kMeasuredValueCount)
        return nullptr;
    return &measuredValueTexts_[static_cast<size_t>(i)];
}

void CKamsel::SaveDelayReference(int alsoRestoreValue)
{
    const float delay = Param(9)->GetValue();
    delayReference_[0] = delay;
    if (alsoRestoreValue)
        delayReference_[2] = delay;
    const float velocity = Param(7)->GetValue();
    delayReference_[1] = velocity > 0 ? Param(8)->GetValue() * 2000 / velocity : 0;
}

// At least two samples, so that sample positions i / (n - 1) are always defined.
int32_t CKamsel::GetSampleCount() const
{
    return std::clamp<int32_t>(rangeTicks_, 2, kFrameSamples);
}

float CKamsel::GetTofMicroseconds() const
{
    return static_cast<float>(lastEchoCount1_) / 6400;
}

// Offset 700 of the frame holds the first echo (with the probe delay), 704 echo to echo.
float CKamsel::GetEchoToEchoTof() const
{
    return lastMaterialCount_ == 0 ? -1.0f : static_cast<float>(lastMaterialCount_) / 6400;
}

float CKamsel::GetFirstEchoTof() const
{
    return lastDelayedEchoCount_ == 0 ? -1.0f : static_cast<float>(lastDelayedEchoCount_) / 6400;
}

int16_t CKamsel::GetMaxDacAmplitude() const
{
    const int points = Rounded(29);
    if (points < 2)
        return 0;
    if (Param(33)->GetValue() > 0.0009f)
        return 511;
    int16_t highest = 0;
    const int count = std::min(points, static_cast<int>(dacTables_[0].size()));
    for (int i = 0; i < count; ++i)
        highest = std::max(highest, dacTables_[0][static_cast<size_t>(i)].amplitude);
    return highest;
}

void CKamsel::SyncGates(uint32_t mask)
{
    const float velocity = Param(7)->GetValue();
    const float range = Param(8)->GetValue();
    const float probeDelay = Param(12)->GetValue();
    const float displayDelay = Param(9)->GetValue();
    for (int gate = 0; gate < 2; ++gate) {
        if (!(mask & (1u << gate)))
            continue;
        const int first = gate == 0 ? 13 : 17; // start, switch, width, threshold follow
        GateScreen& screen = gate == 0 ? gateScreenA_ : gateScreenB_;
        if (range > 0) {
            screen.start = (Param(first)->GetValue() + velocity / 2000 * (probeDelay - displayDelay)) / range;
            screen.width = Param(first + 2)->GetValue() / range;
        }
        screen.shown = Rounded(first + 1);
        screen.level = static_cast<int16_t>(Rounded(first + 3));
        if (painter_)
            painter_->SetGate(gate, screen.shown, screen.start, screen.width, screen.level, 0);
    }
}

int CKamsel::UpdateMeasValueMask()
{
    const bool gateA = Rounded(14) != 0;
    const bool gateB = Rounded(18) != 0;
    const bool angled = Rounded(28) >= 1;
    const bool dac = Rounded(30) == 1;
    // The record viewer also rates echoes against a curve synthesised from DBMM.
    const bool curve = dac || (plugInBuild_ && Param(33)->GetValue() > 0.0009f);
    uint32_t mask = 1u;
    auto set = [&mask](std::initializer_list<int> bits) {
        for (int b : bits)
            mask |= 1u << b;
    };
    if (gateA) {
        set({1, 2, 5, 6});
        if (angled)
            set({3, 4});
        if (curve)
            set({18});
        const float dbmm = Param(33)->GetValue();
        const float velocity = Param(7)->GetValue();
        const bool weldSetup = units_ == 0
                                   ? std::fabs(dbmm - 0.079) < 0.00099 && velocity >= 3200 && velocity <= 3400
                                   : std::fabs(dbmm - 2) < 0.001 && velocity >= 126 && velocity <= 133.9;
        if (Rounded(27) == 1 && angled && dac && weldSetup)
            set({20});
    }
    if (gateB) {
        set({7, 8, 11, 12});
        if (angled)
            set({9, 10});
        if (curve)
            set({19});
    }
    if (gateA && gateB) {
        set({13, 14, 17});
        if (angled)
            set({15, 16});
    }
    measValueMask_ = mask;

    CKamselParam* measValue = Param(26);
    // Whether the selected item is still valid is decided before OFF-only forces it to 0.
    const int current = Rounded(26);
    const bool valid = current >= 0 && current <= 31 && (mask & (1u << current));
    if (mask == 1u) {
        if (measValue->GetValue() != 0) {
            measValue->SetEnabled(1); // a disabled parameter would ignore the reset
            measValue->SetValue(0);
        }
        measValue->SetEnabled(0);
    } else {
        measValue->SetEnabled(1);
    }
    if (!valid) {
        measValue->SetValue(0);
        return 0;
    }
    return 1;
}

void CKamsel::UpdateCurvedSurface()
{
    if (Rounded(28) == 0)
        return;
    const float theta = Param(28)->GetValue() * kPi / 180;
    const float thickness = Param(41)->GetValue();
    if (Rounded(39) != 0) {
        const float diameter = Param(42)->GetValue();
        const float radius = diameter / 2;
        Param(41)->SetMax(radius);
        if (thickness > radius * (1 - std::sin(theta))) {
            // The beam never reaches the bore: each leg is a chord of the outer circle.
            curvedMode_ = 0;
            legAngle_ = kPi - 2 * theta;
            legLength_ = std::sqrt(diameter * diameter / 2 * (1 - std::cos(legAngle_)));
        } else {
            curvedMode_ = 1;
            const float psi = std::asin(radius * std::sin(theta) / (radius - thickness));
            legAngle_ = psi - theta;
            legLength_ = (radius - thickness) * std::sin(legAngle_) / std::sin(theta);
        }
    } else if (Rounded(38) != 0) {
        legLength_ = thickness / std::cos(theta);
    }
}
