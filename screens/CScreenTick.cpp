#include "screens/CScreenTick.h"

#include "model/CKamsel.h"
#include "platform/NumberFormat.h"
#include "screens/CMirrorHub.h"
#include "screens/SoftKeyCalibration.h"
#include "shell/base/AppFunctions.h"
#include "shell/base/ProgramFlags.h"
#include "shell/base/RemoteState.h"

#include <cmath>

namespace torvo
{

namespace
{
int Rounded(const CKamsel& m, ParamId n)
{
    return RoundToInt32(m.Param(n)->GetValue());
}

bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}
} // namespace

CScreenTick::CScreenTick(CKamsel& model, IScreenLink& link, IScreenView& view, int mode,
                         std::function<std::u16string(int)> texts)
    : model_(model), link_(link), view_(view), mode_(mode), texts_(std::move(texts))
{
    t_.reserve(64);
    t1_.reserve(64);
    t2_.reserve(64);
    s_.reserve(64);
    line_.reserve(64);
    readoutText_.reserve(64);
}

void CScreenTick::RequestExit(int code)
{
    if (exitFlag_)
        return;
    // Nothing reaches the instrument or the remote peer while the page is torn down.
    LoadingFlag = true;
    exitCode_ = code;
    exitFlag_ = true;
}

void CScreenTick::ToggleFreeze()
{
    if (model_.GetAScanMode() != 0) {
        model_.SetAScanMode(0);
        return;
    }
    model_.SetAScanMode(1);
    view_.SetBigTextHighlight(1);
    view_.SetReadoutLine(line_); // redrawn now: yellow by the colour rule in modes 1 and 2
}

void CScreenTick::SetMinMax(bool on)
{
    minMax_ = on;
    minimum_ = maximum_ = -1;
}

void CScreenTick::UpdateAlarms(bool writeAlways)
{
    bool changed = false;
    for (int g = 0; g < 2; ++g) {
        const bool on = model_.IsGateAlarm(g) != 0;
        if (on != leds_[static_cast<size_t>(g)]) {
            leds_[static_cast<size_t>(g)] = on;
            view_.SetLed(g, on);
            changed = true;
        }
    }
    if (changed || (writeAlways && (leds_[0] || leds_[1])))
        link_.SetAlarmOutputs(leds_[0], leds_[1]);
}

void CScreenTick::Tick()
{
    if (lost_)
        return;
    if (!exitFlag_ && model_.GetAScanMode() != 1) {
        link_.FlushPendingRegisters();
        if (link_.AcquireFrame(frame_, mode_) == 0) {
            lost_ = true;
            view_.InstrumentLost();
            return;
        }
    }
    if (exitFlag_) {
        Leave();
        return;
    }
    const bool frozen = model_.GetAScanMode() == 1;
    if (!panelStyle_ || !frozen)
        model_.ProcessFrame(frame_, 0);

    if (mode_ == 0) {
        view_.RedrawReadoutPanel();
        if (!dgsView_ && (!panelStyle_ || !frozen))
            UpdateAlarms();
        FlawReadouts();
    } else {
        ThicknessReadouts();
    }
    Mirror();
    Stream();
}

void CScreenTick::Readouts()
{
    if (mode_ == 0)
        FlawReadouts();
    else
        ThicknessReadouts();
}

void CScreenTick::SetLine(const std::u16string& text)
{
    if (text != line_) {
        line_ = text;
        view_.SetReadoutLine(line_);
    }
}

void CScreenTick::ThicknessReadouts()
{
    float v = -1;
    int valid = 0;
    if (mode_ == 1)
        valid = model_.FormatThicknessTof(t_, t1_, t2_, v);
    else
        valid = model_.FormatThicknessEcho(t_, v);
    const bool wasValid = readingValid_;
    readingValid_ = valid != 0;

    if (valid) {
        mirrorState_ = kMirrorValue;
        mirrorValue_ = v;
        s_ = u"D = ";
        s_ += t_;
        if (s_ != line_ || !wasValid) {
            line_ = s_;
            view_.SetReadoutLine(line_);
        }
        view_.SetBigText(t_, 0);
        if (minMax_)
            MinMax(v, t_);
    } else {
        mirrorState_ = kMirrorNoReading;
        if (!line_.empty()) {
            // The last reading stays, in yellow.
            if (wasValid)
                view_.SetReadoutLine(line_);
            view_.SetBigTextHighlight(1);
        } else {
            const bool imperial = model_.GetUnits() != 0;
            if (mode_ == 1)
                t_ = imperial ? u"0.0000 " + texts_(15) : u"0.000 " + texts_(10);
            else
                t_ = imperial ? u"0.000 " + texts_(15) : u"0.00 " + texts_(10);
            view_.SetBigText(t_, 1);
            line_ = u"D = " + t_;
            view_.SetReadoutLine(line_);
        }
    }

    Calibration(valid != 0, v);

    if (mode_ == 1 && Rounded(model_, ParamId::AutoDelay) != 0) {
        const std::string us = FormatFixed(model_.GetTofMicroseconds(), 2);
        s_.assign(us.begin(), us.end());
        TrimDecimalZeros(s_);
        s_ += u" ";
        s_ += texts_(13);
        view_.SetStaticText(1037, s_);
    }
}

std::u16string CScreenTick::VelocityText(float c) const
{
    std::u16string text;
    if (model_.GetUnits() != 0) {
        const std::string f = FormatFixed(c, 1);
        text.assign(f.begin(), f.end());
        TrimDecimalZeros(text);
        text += u" ";
        text += texts_(17);
    } else {
        const std::string f = FormatFixed(c, 0);
        text.assign(f.begin(), f.end());
        text += u" ";
        text += texts_(11);
    }
    return text;
}

void CScreenTick::Calibration(bool valid, float v)
{
    if (calibrationPage_ == 0)
        return;
    const CKamselParam* velocity = model_.Param(ParamId::USVelocity);
    const CKamselParam* delay = model_.Param(ParamId::ProbeDelay);
    const CalibrationLimits limits{velocity->GetMin(), velocity->GetMax(), delay->GetMin(), delay->GetMax()};
    const float reference = model_.Param(ParamId::PDThickness)->GetValue();
    if (mode_ == 1) {
        const float c =
            valid ? ThicknessCalibrationVelocity(reference, v, velocity->GetValue(), limits) : -1.0f;
        view_.SetStaticText(1049, c >= 0 ? VelocityText(c) : std::u16string());
        view_.SetCalibrationResults(c, -1);
        return;
    }
    const bool twoPoint = calibrationPage_ == 8;
    const CorrosionResult r = CorrosionCalibration(reference, model_.GetFirstEchoTof(),
                                                   model_.GetEchoToEchoTof(), twoPoint, limits);
    if (twoPoint) {
        std::u16string d;
        if (r.ok) {
            const std::string f = FormatFixed(r.probeDelay, 2);
            d.assign(f.begin(), f.end());
            TrimDecimalZeros(d);
            d += u" ";
            d += texts_(13);
        }
        view_.SetStaticText(1049, r.ok ? VelocityText(r.velocity) : std::u16string());
        view_.SetStaticText(1037, d);
    } else {
        view_.SetStaticText(1037, r.ok ? VelocityText(r.velocity) : std::u16string());
    }
    view_.SetCalibrationResults(r.velocity, r.probeDelay);
}

void CScreenTick::MinMax(float v, const std::u16string& t)
{
    if (minimum_ < 0 || minimum_ > v) {
        minimum_ = v;
        view_.SetStaticText(1033, texts_(153) + u": " + t);
    }
    if (v > maximum_) {
        maximum_ = v;
        view_.SetStaticText(1035, texts_(154) + u": " + t);
    }
}

void CScreenTick::FlawReadouts()
{
    if (dgsView_) {
        // The DGS view forms no readout; the mirror says "no value" meanwhile.
        mirrorState_ = kMirrorBelowThreshold;
        return;
    }
    float v = 0;
    model_.FormatMeasValue(v, t_, -1);
    s_.clear();
    const int item = Rounded(model_, ParamId::MeasValue);
    if (item != 0 && panelStyle_) {
        const bool below = EqualsIgnoringCase(t_, texts_(176));
        const bool saturated = EqualsIgnoringCase(t_, u"> 200%");
        mirrorState_ = below ? kMirrorBelowThreshold : saturated ? kMirrorSaturated : kMirrorValue;
        mirrorValue_ = v;
        s_ = t_;
    } else if (item != 0) {
        s_ = model_.Param(ParamId::MeasValue)->GetDisplayText();
        const bool below = EqualsIgnoringCase(t_, texts_(176));
        const bool saturated = EqualsIgnoringCase(t_, u"> 200%");
        if (!below && !saturated) {
            s_ += u" = ";
            mirrorState_ = kMirrorValue;
            mirrorValue_ = v;
        } else {
            s_ += u" ";
            mirrorState_ = below ? kMirrorBelowThreshold : kMirrorSaturated;
        }
        s_ += t_;
    } else {
        mirrorState_ = kMirrorValue;
    }
    readoutText_ = s_;
    if (view_.ReadoutPanelVisible()) {
        const int page = view_.ReadoutPanelPage();
        if (page >= 0 && page <= 2) {
            const std::u16string* caption = model_.GetCaption(1 + 6 * page);
            SetLine(caption ? *caption : std::u16string());
        }
    } else {
        SetLine(readoutText_);
    }
}

void CScreenTick::Mirror()
{
    CMirrorHub* hub = MirrorHub();
    if (!hub)
        return;
    // Subscriber() forgets a peer that has gone, frozen or not.
    if (hub->Subscriber() == 0 || model_.GetAScanMode() == 1)
        return;
    MirrorPacketFields f;
    f.screenMode = mode_;
    f.units = static_cast<int>(model_.GetUnits());
    f.display = Rounded(model_, ParamId::Display);
    f.sampleCount = model_.GetSampleCount();
    f.samples = frame_.Samples;
    f.measValue = mode_ == 0 ? Rounded(model_, ParamId::MeasValue) : 0;
    f.state = mirrorState_;
    f.value = mirrorValue_;
    mirrorLength_ = BuildMirrorPacket(f, mirror_.data(), mirror_.size());
    if (mirrorLength_ > 0)
        hub->SendPacket(mirror_.data(), mirrorLength_);
}

void CScreenTick::Stream()
{
    if (!remote::AScanStreaming() || !remote::Connection())
        return;
    model_.FillRemoteFrame(remote_.data());
    remote::StreamAScanFrame(remote_.data(), remote_.size());
}

void CScreenTick::Leave()
{
    view_.EndHalfScreen();
    model_.SaveSnapshot();
    link_.WriteRegister(0x0C00, 1);
    view_.LeaveScreen(exitCode_);
}

} // namespace torvo
