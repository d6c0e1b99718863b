/*
 * Runs one measurement-screen tick over the model parts, the instrument link and the view. Tick
 * reads a frame only while the trace is live and no exit is pending. A lost instrument stops every
 * later tick, a failed read skips only one, and an exit request makes the next tick call Leave
 * instead of processing. Otherwise the model processes the frame and the family's readouts are
 * formed; Mirror and Stream then send what this tick set. The readout methods leave m_line,
 * m_mirrorState and m_mirrorValue for the view and for Mirror.
 */
#include "screens/CScreenTick.h"

#include "model/IModelParts.h"
#include "model/ModelMeasurement.h"
#include "model/ModelParams.h"
#include "model/ModelRecord.h"
#include "model/ModelServices.h"
#include "platform/NumberFormat.h"
#include "screens/CMirrorHub.h"
#include "screens/SoftKeyCalibration.h"
#include "screens/SoftKeyPages.h"
#include "shell/AppFunctions.h"
#include "shell/RemoteState.h"

#include <cmath>

namespace torvo
{

namespace
{
// Only ASCII a to z is folded to upper case; every other character must match exactly, and strings
// of different lengths never match.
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

ScreenTickModel ScreenTickModel::Of(IModelParts& model)
{
    // The model object itself is passed as the editing interface, so its type must also be an
    // IParamEditing.
    return {model.Params(), model.Measurement(), model.Record(), model, model.Services()};
}

CScreenTick::CScreenTick(const ScreenTickModel& model, IScreenLink& link, IScreenView& view,
                         MeasuringFamily mode, std::function<std::u16string(int)> texts,
                         remote::RemoteState* remote, CMirrorHub* mirror)
    : m_params(model.params), m_measurement(model.measurement), m_record(model.record),
      m_editing(model.editing), m_services(model.services), m_link(link), m_view(view), m_mode(mode),
      m_texts(std::move(texts)), m_remoteState(remote), m_mirrorHub(mirror)
{
    m_t.reserve(64);
    m_t1.reserve(64);
    m_t2.reserve(64);
    m_s.reserve(64);
    m_line.reserve(64);
    m_readoutText.reserve(64);
}

void CScreenTick::RequestExit(PageExit exit)
{
    // A pending exit is never replaced: Leave uses the first request's exit.
    if (m_exitFlag)
        return;
    // Nothing reaches the instrument or the remote peer while the page is torn down.
    // It stays set until the next screen's model has been built and loaded.
    m_services.SetLoading(true);
    m_exit = exit;
    m_exitFlag = true;
}

void CScreenTick::ToggleFreeze()
{
    // Any mode other than Live, not only Frozen, goes back to Live; only a live trace freezes.
    if (m_editing.GetAScanMode() != AScanMode::Live) {
        m_editing.SetAScanMode(AScanMode::Live);
        return;
    }
    m_editing.SetAScanMode(AScanMode::Frozen);
    m_view.SetBigTextHighlight(1);
    m_view.SetReadoutLine(m_line); // redrawn now: yellow by the colour rule in modes 1 and 2
}

void CScreenTick::SetMinMax(bool on)
{
    m_minMax = on;
    m_minimum = m_maximum = -1;
}

// An LED is written only for a gate whose alarm changed. The outputs are written when either alarm
// changed, or, with writeAlways, while either is on, so two alarms that stay off are never
// rewritten.
void CScreenTick::UpdateAlarms(bool writeAlways)
{
    bool changed = false;
    for (int g = 0; g < 2; ++g) {
        const bool on = m_measurement.IsGateAlarm(g) != 0;
        if (on != m_leds[static_cast<size_t>(g)]) {
            m_leds[static_cast<size_t>(g)] = on;
            m_view.SetLed(g, on);
            changed = true;
        }
    }
    if (changed || (writeAlways && (m_leds[0] || m_leds[1])))
        m_link.SetAlarmOutputs(m_leds[0], m_leds[1]);
}

void CScreenTick::Tick()
{
    // Nothing in this class clears m_lost, so a lost instrument ends ticking for good.
    if (m_lost)
        return;
    if (!m_exitFlag && m_editing.GetAScanMode() != AScanMode::Frozen) {
        m_link.FlushPendingRegisters();
        const bool read = m_link.AcquireFrame(m_frame, m_mode) != 0;
        // A failed read counts as lost only when the link says so; with IScreenLink's default
        // IsLost, every failed read does.
        if (!read && m_link.IsLost()) {
            m_lost = true;
            m_view.InstrumentLost();
            return;
        }
        if (m_link.TakeFailingNotice())
            m_view.LinkFailing();
        if (!read)
            return; // this frame is skipped; the next tick reads again
    }
    if (m_exitFlag) {
        Leave();
        return;
    }
    const bool frozen = m_editing.GetAScanMode() == AScanMode::Frozen;
    // Outside panel style, the held frame is processed again on each frozen tick; panel style
    // skips it while frozen.
    if (!m_panelStyle || !frozen)
        m_measurement.ProcessFrame(m_frame, 0);

    if (m_mode == MeasuringFamily::FlawDetection) {
        m_view.RedrawReadoutPanel();
        // In the DGS view, and while frozen in panel style, the LEDs and alarm outputs keep their
        // last state.
        if (!m_dgsView && (!m_panelStyle || !frozen))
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
    if (m_mode == MeasuringFamily::FlawDetection)
        FlawReadouts();
    else
        ThicknessReadouts();
}

void CScreenTick::SetLine(const std::u16string& text)
{
    if (text != m_line) {
        m_line = text;
        m_view.SetReadoutLine(m_line);
    }
}

void CScreenTick::ThicknessReadouts()
{
    float v = -1;
    int valid = 0;
    if (m_mode == MeasuringFamily::Thickness)
        valid = m_measurement.FormatThicknessTof(m_t, m_t1, m_t2, v);
    else
        valid = m_measurement.FormatThicknessEcho(m_t, v);
    // The previous validity lets an unchanged line be pushed again when the reading turns valid,
    // so the view's colour rule, which asks ReadingValid, sees the change.
    const bool wasValid = m_readingValid;
    m_readingValid = valid != 0;

    if (valid) {
        m_mirrorState = kMirrorValue;
        m_mirrorValue = v;
        m_s = u"D = ";
        m_s += m_t;
        if (m_s != m_line || !wasValid) {
            m_line = m_s;
            m_view.SetReadoutLine(m_line);
        }
        m_view.SetBigText(m_t, 0);
        if (m_minMax)
            MinMax(v, m_t);
    } else {
        m_mirrorState = kMirrorNoReading;
        // With no reading, the last line stays and is pushed again only on the change from valid
        // to invalid. A zero placeholder appears only before any reading has formed a line.
        if (!m_line.empty()) {
            // The last reading stays, in yellow.
            if (wasValid)
                m_view.SetReadoutLine(m_line);
            m_view.SetBigTextHighlight(1);
        } else {
            const bool imperial = m_editing.GetUnits() == UnitSystem::Imperial;
            if (m_mode == MeasuringFamily::Thickness)
                m_t = imperial ? u"0.0000 " + m_texts(15) : u"0.000 " + m_texts(10);
            else
                m_t = imperial ? u"0.000 " + m_texts(15) : u"0.00 " + m_texts(10);
            m_view.SetBigText(m_t, 1);
            m_line = u"D = " + m_t;
            m_view.SetReadoutLine(m_line);
        }
    }

    Calibration(valid != 0, v);

    if (m_mode == MeasuringFamily::Thickness && m_params.Rounded(ParamId::AutoDelay) != 0) {
        // With AutoDelay on, static 1037 shows the time of flight in microseconds to two decimals,
        // passed through TrimDecimalZeros and followed by text 13.
        const std::string us = FormatFixed(m_measurement.GetTofMicroseconds(), 2);
        m_s.assign(us.begin(), us.end());
        TrimDecimalZeros(m_s);
        m_s += u" ";
        m_s += m_texts(13);
        m_view.SetStaticText(1037, m_s);
    }
}

std::u16string CScreenTick::VelocityText(float c) const
{
    std::u16string text;
    // Imperial velocity gets one decimal, passed through TrimDecimalZeros. Metric velocity is
    // rounded to a whole number, so 5920.4 becomes 5920; each is followed by its unit text.
    if (m_editing.GetUnits() == UnitSystem::Imperial) {
        const std::string f = FormatFixed(c, 1);
        text.assign(f.begin(), f.end());
        TrimDecimalZeros(text);
        text += u" ";
        text += m_texts(17);
    } else {
        const std::string f = FormatFixed(c, 0);
        text.assign(f.begin(), f.end());
        text += u" ";
        text += m_texts(11);
    }
    return text;
}

void CScreenTick::Calibration(bool valid, float v)
{
    if (m_calibrationPage == 0)
        return;
    const CKamselParam* velocity = m_params.Param(ParamId::USVelocity);
    const CKamselParam* delay = m_params.Param(ParamId::ProbeDelay);
    const CalibrationLimits limits{velocity->GetMin(), velocity->GetMax(), delay->GetMin(), delay->GetMax()};
    const float reference = m_params.Param(ParamId::PDThickness)->GetValue();
    if (m_mode == MeasuringFamily::Thickness) {
        // An invalid reading gives -1, which clears static 1049 and reports no result to the view.
        const float c =
            valid ? ThicknessCalibrationVelocity(reference, v, velocity->GetValue(), limits) : -1.0f;
        m_view.SetStaticText(1049, c >= 0 ? VelocityText(c) : std::u16string());
        m_view.SetCalibrationResults(c, -1);
        return;
    }
    // Only the second-point page gives a two-point result, with the velocity in 1049 and the probe
    // delay in 1037. The one-point result puts the velocity in 1037. The result reaches
    // SetCalibrationResults whether or not r.ok is set.
    const bool twoPoint = m_calibrationPage == kSecondPointPage;
    const CorrosionResult r = CorrosionCalibration(reference, m_measurement.GetFirstEchoTof(),
                                                   m_measurement.GetEchoToEchoTof(), twoPoint, limits);
    if (twoPoint) {
        std::u16string d;
        if (r.ok) {
            const std::string f = FormatFixed(r.probeDelay, 2);
            d.assign(f.begin(), f.end());
            TrimDecimalZeros(d);
            d += u" ";
            d += m_texts(13);
        }
        m_view.SetStaticText(1049, r.ok ? VelocityText(r.velocity) : std::u16string());
        m_view.SetStaticText(1037, d);
    } else {
        m_view.SetStaticText(1037, r.ok ? VelocityText(r.velocity) : std::u16string());
    }
    m_view.SetCalibrationResults(r.velocity, r.probeDelay);
}

void CScreenTick::MinMax(float v, const std::u16string& t)
{
    // A negative minimum means unset. For readings 5.0, 4.8 and 5.2 in turn, 5.0 sets both, 4.8
    // only the minimum and 5.2 only the maximum; an equal reading rewrites neither.
    if (m_minimum < 0 || m_minimum > v) {
        m_minimum = v;
        m_view.SetStaticText(1033, m_texts(153) + u": " + t);
    }
    if (v > m_maximum) {
        m_maximum = v;
        m_view.SetStaticText(1035, m_texts(154) + u": " + t);
    }
}

void CScreenTick::FlawReadouts()
{
    if (m_dgsView) {
        // The DGS view forms no readout; the mirror says "no value" meanwhile.
        m_mirrorState = kMirrorBelowThreshold;
        return;
    }
    float v = 0;
    m_measurement.FormatMeasValue(v, m_t, -1);
    m_s.clear();
    // MeasValue 0 means no value is selected: the readout stays empty, and the mirror state
    // becomes value while m_mirrorValue keeps its old number.
    const int item = m_params.Rounded(ParamId::MeasValue);
    if (item != 0 && m_panelStyle) {
        // Below-threshold is recognised by comparison with language text 176 and saturation by the
        // literal text, both ignoring ASCII case.
        const bool below = EqualsIgnoringCase(m_t, m_texts(176));
        const bool saturated = EqualsIgnoringCase(m_t, u"> 200%");
        m_mirrorState = below ? kMirrorBelowThreshold : saturated ? kMirrorSaturated : kMirrorValue;
        m_mirrorValue = v;
        m_s = m_t;
    } else if (item != 0) {
        // The parameter's display text names the value: "name = value" for a number, and a single
        // space before the below-threshold or saturated text.
        m_s = m_params.Param(ParamId::MeasValue)->GetDisplayText();
        const bool below = EqualsIgnoringCase(m_t, m_texts(176));
        const bool saturated = EqualsIgnoringCase(m_t, u"> 200%");
        if (!below && !saturated) {
            m_s += u" = ";
            m_mirrorState = kMirrorValue;
            m_mirrorValue = v;
        } else {
            m_s += u" ";
            m_mirrorState = below ? kMirrorBelowThreshold : kMirrorSaturated;
        }
        m_s += m_t;
    } else {
        m_mirrorState = kMirrorValue;
    }
    m_readoutText = m_s;
    // While the panel shows, the line carries caption 1 + 6 * page (1, 7 or 13) instead, or is
    // empty when there is none. A page outside 0 to 2 leaves the line as it was, and m_readoutText
    // is updated either way.
    if (m_view.ReadoutPanelVisible()) {
        const int page = m_view.ReadoutPanelPage();
        if (page >= 0 && page <= 2) {
            const std::u16string* caption = m_measurement.GetCaption(1 + 6 * page);
            SetLine(caption ? *caption : std::u16string());
        }
    } else {
        SetLine(m_readoutText);
    }
}

void CScreenTick::Mirror()
{
    CMirrorHub* hub = m_mirrorHub;
    if (!hub)
        return;
    // Subscriber() forgets a peer that has gone, frozen or not.
    if (hub->Subscriber() == 0 || m_editing.GetAScanMode() == AScanMode::Frozen)
        return;
    MirrorPacketFields f;
    f.screenMode = m_mode;
    f.units = m_editing.GetUnits();
    f.display = m_params.GetDisplayMode();
    f.sampleCount = m_measurement.GetSampleCount();
    f.samples = m_frame.Samples;
    f.measValue = m_mode == MeasuringFamily::FlawDetection ? m_params.Rounded(ParamId::MeasValue) : 0;
    f.state = m_mirrorState;
    f.value = m_mirrorValue;
    m_mirrorLength = BuildMirrorPacket(f, m_mirror.data(), m_mirror.size());
    if (m_mirrorLength > 0)
        hub->SendPacket(m_mirror.data(), m_mirrorLength);
}

void CScreenTick::Stream()
{
    if (!m_remoteState || !m_remoteState->AScanStreaming() || !m_remoteState->Connection())
        return;
    m_record.FillRemoteFrame(m_remote.data());
    m_remoteState->StreamAScanFrame(m_remote.data(), m_remote.size());
}

void CScreenTick::Leave()
{
    // The half-screen view must end before the snapshot, so that the snapshot stores the Range it
    // gives back. The register write follows, and the view leaves last.
    m_view.EndHalfScreen();
    m_record.SaveSnapshot();
    m_link.WriteRegister(0x0C00, 1);
    m_view.LeaveScreen(m_exit);
}

} // namespace torvo
