/*
 * Drives the calibration soft-key pages through an ICalibrationView and has no window of its own.
 * ShowPage decides which statics, reference control, "SET" key state and marked gate a page needs,
 * then switches the A-scan to live; Leave undoes this and clears the stored results. Each tick's
 * velocity and probe delay arrive through SetResults, which enables "SET" on pages that form
 * results, and Apply writes them into the attached model. The two-point flaw calibration gathers
 * gate settings and measured times to enable key 2, and on a press it computes, confirms and sets
 * velocity and probe delay. Every method that touches the model returns early while none is
 * attached.
 */
#include "screens/CCalibrationPage.h"

#include "model/IParamEditing.h"
#include "model/MeasItems.h"
#include "model/ModelMeasurement.h"
#include "model/ModelParams.h"
#include "platform/NumberFormat.h"
#include "screens/SoftKeyCalibration.h"
#include "screens/SoftKeyPages.h"
#include "shell/AppFunctions.h"

#include <cmath>

namespace torvo
{

namespace
{

constexpr int kVelocityLabel = 1036; // the corrosion label, also the thickness AutoDelay label
constexpr int kDelayValue = 1037;
constexpr int kResultLabel = 1048;
constexpr int kResult = 1049;

// A number with `decimals` places, halves away from zero, trailing zeros dropped.
std::u16string Fixed(float v, int decimals)
{
    // For example, v = 2.50 with 2 decimals gives "2.50", trimmed to "2.5". With 0 decimals the
    // trim is skipped, so an integer such as "5920" is never passed to TrimDecimalZeros.
    const std::string f = FormatFixed(v, decimals);
    // Each byte is widened to one UTF-16 unit.
    std::u16string text(f.begin(), f.end());
    if (decimals > 0)
        TrimDecimalZeros(text);
    return text;
}

// A result is usable only when it is a number inside the parameter's limits.
bool WithinLimits(const CKamselParam* p, float v)
{
    // A non-finite value is refused even when the limits themselves are unbounded.
    return std::isfinite(v) && v >= p->GetMin() && v <= p->GetMax();
}

} // namespace

CCalibrationPage::CCalibrationPage(MeasuringFamily family, ICalibrationView& view,
                                   std::function<std::u16string(int)> texts)
    : m_family(family), m_view(view), m_texts(std::move(texts))
{
}

bool CCalibrationPage::IsCalibrationPage(MeasuringFamily family, int page)
{
    // Thickness has a single calibration page, while corrosion also has the second-point and
    // one-point pages. Any other page number gives false.
    return (family == MeasuringFamily::Thickness && page == kCalibrationPage) ||
           (family == MeasuringFamily::Corrosion &&
            (page == kCalibrationPage || page == kSecondPointPage || page == kOnePointPage));
}

bool CCalibrationPage::Imperial() const
{
    // Without an attached model the units count as metric.
    return m_model && m_model->editing.GetUnits() == UnitSystem::Imperial;
}

int CCalibrationPage::ResultsPage() const
{
    // "Next" of the first corrosion point is not a "SET".
    const bool firstPoint = m_family == MeasuringFamily::Corrosion && m_page == kCalibrationPage;
    // For example, corrosion on kCalibrationPage gives 0, so SetResults leaves the SET key alone
    // there. Corrosion on kOnePointPage gives kOnePointPage.
    return firstPoint ? 0 : m_page;
}

void CCalibrationPage::ShowPage(int page)
{
    // A page that is not a calibration page stores 0, so Shown() reports false and the view is not
    // touched.
    m_page = IsCalibrationPage(m_family, page) ? page : 0;
    if (m_page == 0)
        return;
    const bool corrosion = m_family == MeasuringFamily::Corrosion;
    if (page == kSecondPointPage) {
        // The two-point page measures the reference block as it is: the thickness stays entered.
        m_view.ShowReferenceControl(false);
        for (int id : {kResultLabel, kVelocityLabel})
            m_view.ShowStatic(id, true);
        for (int id : {kResult, kDelayValue}) {
            m_view.SetStaticText(id, {});
            m_view.ShowStatic(id, true);
        }
        // Key 0 stays disabled until SetResults delivers a velocity of 0 or more.
        m_view.SetSoftKeyEnabled(0, false);
        m_view.SelectGate(1);
    } else {
        m_view.ShowReferenceControl(true);
        // A thickness page or the one-point corrosion page drops the previous velocity. The first
        // corrosion point keeps it.
        if (!corrosion || page == kOnePointPage)
            m_velocity = -1;
        if (!corrosion) {
            m_view.ShowStatic(kResultLabel, true);
            m_view.SetStaticText(kResult, {});
            m_view.ShowStatic(kResult, true);
        } else if (page == kCalibrationPage) {
            m_view.SetStaticText(kResult, {});
            for (int id : {kResultLabel, kResult, kVelocityLabel, kDelayValue})
                m_view.ShowStatic(id, false);
        } else {
            // The remaining case is the corrosion one-point page. Static 1036 is relabelled with
            // text 25, and Leave restores text 29.
            m_view.SetStaticText(kVelocityLabel, m_texts(25));
            m_view.ShowStatic(kVelocityLabel, true);
            m_view.SetStaticText(kDelayValue, {});
            m_view.ShowStatic(kDelayValue, true);
        }
        // Only the first corrosion point enables key 0 at once and marks no gate. Every other page
        // waits for results with gate 1 marked.
        const bool firstPoint = corrosion && page == kCalibrationPage;
        m_view.SetSoftKeyEnabled(0, firstPoint);
        m_view.SelectGate(firstPoint ? 0 : 1);
    }
    // The mode is set only when it differs from live, so a page already in live mode sees no call.
    if (m_model && m_model->editing.GetAScanMode() != AScanMode::Live)
        m_model->editing.SetAScanMode(AScanMode::Live);
}

void CCalibrationPage::Leave()
{
    m_view.ShowReferenceControl(false);
    m_view.ShowStatic(kResult, false);
    m_view.ShowStatic(kResultLabel, false);
    m_view.SetStaticText(kResult, {});
    if (m_family == MeasuringFamily::Corrosion) {
        m_view.SetStaticText(kDelayValue, {});
        m_view.ShowStatic(kDelayValue, false);
        m_view.ShowStatic(kVelocityLabel, false);
        m_view.SetStaticText(kVelocityLabel, m_texts(29));
    }
    // Both results return to the "none" value, so a later page does not start with an old
    // velocity.
    m_velocity = -1;
    m_probeDelay = -1;
    m_view.SetSoftKeyEnabled(0, true);
    m_view.SelectGate(0);
    m_page = 0;
}

void CCalibrationPage::SetResults(float velocity, float probeDelay)
{
    m_velocity = velocity;
    m_probeDelay = probeDelay;
    // On the first corrosion point ResultsPage is 0, so key 0 keeps the enabled state ShowPage
    // gave it.
    if (ResultsPage() != 0)
        m_view.SetSoftKeyEnabled(0, velocity >= 0);
}

void CCalibrationPage::Apply()
{
    if (!m_model)
        return;
    CKamselParam* velocity = m_model->params.Param(ParamId::USVelocity);
    CKamselParam* delay = m_model->params.Param(ParamId::ProbeDelay);
    // A velocity outside the USVelocity limits writes nothing to the model. Thickness also blanks
    // the result text.
    if (!WithinLimits(velocity, m_velocity)) {
        if (m_family == MeasuringFamily::Thickness)
            m_view.SetStaticText(kResult, {});
    } else if (m_family == MeasuringFamily::Corrosion && m_model->params.Rounded(ParamId::Multiecho) != 0) {
        // Corrosion with a non-zero rounded Multiecho writes velocity and probe delay together. It
        // does so only when the delay is also inside its limits; otherwise nothing is written.
        if (WithinLimits(delay, m_probeDelay))
            m_model->editing.SetVelocityAndProbeDelay(m_velocity, m_probeDelay);
    } else {
        // Thickness, and corrosion without multiecho, set the velocity alone and ignore the probe
        // delay result.
        m_model->editing.SetValue(ParamId::USVelocity, m_velocity);
    }
    // Key 0 is disabled after every press, whether or not a value was written.
    m_view.SetSoftKeyEnabled(0, false);
}

void CCalibrationPage::UpdateTwoPointSetKey()
{
    if (!m_model)
        return;
    auto value = [this](ParamId id) { return m_model->params.Param(id)->GetValue(); };
    std::u16string scratch;
    // The reading starts at -1, which is what comes back if FormatMeasValue leaves it unchanged.
    // The formatted text is thrown away.
    auto measured = [this, &scratch](int item) {
        float v = -1;
        m_model->measurement.FormatMeasValue(v, scratch, item);
        return v;
    };
    TwoPointReadings r;
    r.s1 = value(ParamId::S1);
    r.s2 = value(ParamId::S2);
    r.imperial = Imperial();
    // A gate switch counts as on when its value rounds to a non-zero integer.
    r.gateAOn = std::lround(value(ParamId::aSwitch)) != 0;
    r.gateBOn = std::lround(value(ParamId::bSwitch)) != 0;
    r.aStart = value(ParamId::aStart);
    r.aWidth = value(ParamId::aWidth);
    r.bStart = value(ParamId::bStart);
    r.aThreshold = value(ParamId::aThreshold);
    r.bThreshold = value(ParamId::bThreshold);
    r.tA = measured(MeasItemNumber(MeasItemId::TA));
    r.tB = measured(MeasItemNumber(MeasItemId::TB));
    r.hA = measured(MeasItemNumber(MeasItemId::HA));
    r.hB = measured(MeasItemNumber(MeasItemId::HB));
    // Key 2 follows TwoPointSetAllowed over the gathered readings on each call.
    m_view.SetSoftKeyEnabled(2, TwoPointSetAllowed(r));
}

void CCalibrationPage::ApplyTwoPoint()
{
    if (!m_model)
        return;
    float tA = -1, tB = -1;
    std::u16string scratch;
    m_model->measurement.FormatMeasValue(tA, scratch, MeasItemNumber(MeasItemId::TA));
    m_model->measurement.FormatMeasValue(tB, scratch, MeasItemNumber(MeasItemId::TB));
    const CKamselParam* velocity = m_model->params.Param(ParamId::USVelocity);
    const CKamselParam* delay = m_model->params.Param(ParamId::ProbeDelay);
    // The current USVelocity and ProbeDelay bounds are passed, so TwoPointFlawCalibration can
    // refuse results the parameters would not take.
    const CalibrationLimits limits{velocity->GetMin(), velocity->GetMax(), delay->GetMin(), delay->GetMax()};
    const TwoPointResult r = TwoPointFlawCalibration(m_model->params.Param(ParamId::S1)->GetValue(),
                                                     m_model->params.Param(ParamId::S2)->GetValue(), tA, tB,
                                                     delay->GetValue(), limits);
    // A refused calibration shows text 209 and leaves the model untouched.
    if (!r.ok) {
        m_view.Refuse(m_texts(209));
        return;
    }
    const bool imperial = Imperial();
    // Velocity is shown with 1 decimal in imperial and 0 in metric, with unit text 17 or 11. The
    // probe delay is shown with 2 decimals and unit text 13; for example, 0.125 shows as "0.13".
    const std::u16string text = m_texts(25) + u" = " + Fixed(r.velocity, imperial ? 1 : 0) + u" " +
                                m_texts(imperial ? 17 : 11) + u"\n" + m_texts(29) + u" = " +
                                Fixed(r.probeDelay, 2) + u" " + m_texts(13);
    // Both values are written only after OK. Cancel keeps the set-up as it was.
    if (m_view.Confirm(text)) {
        m_model->editing.SetValue(ParamId::USVelocity, r.velocity);
        m_model->editing.SetValue(ParamId::ProbeDelay, r.probeDelay);
    }
}

} // namespace torvo
