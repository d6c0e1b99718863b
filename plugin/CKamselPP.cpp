/*
 * Wraps a set-up model for the plug-in interface. The constructor builds the model once from the
 * given services, units, kind and family. The window and painter are then handed to that model.
 * Viewed records are checked against the catalogue before the model applies them. Results come
 * back from the model as measurement texts, result lines and a flat instrument view record.
 * ThicknessOfRecord and CorrosionOfRecord use no model state: they parse the raw record bytes
 * themselves.
 */
#include "plugin/CKamselPP.h"

#include "model/ITextSource.h"
#include "model/ModelBinding.h"
#include "model/ModelMeasurement.h"
#include "model/ModelParams.h"
#include "model/ModelRecord.h"
#include "model/ModelServices.h"
#include "model/SetupModelFactory.h"
#include "model/SetupRecord.h"
#include "platform/NumberFormat.h"
#include "platform/UserCache.h"
#include "plugin/IResultLines.h"
#include "plugin/RecordFile.h"

#include <algorithm>
#include <cmath>

namespace SR = SetupRecord;

namespace
{

// Operating program's text numbers, which the model's text source maps for this build.
constexpr int kTextMm = 10;
constexpr int kTextIn = 15;
constexpr int kTextBelowThreshold = 176;
constexpr char16_t kAbove200[] = u"> 200%";
constexpr int kItemsPerLine = 4;

// Folds only ASCII a–z to upper case before comparing, so any other character must match exactly;
// strings of different length never match.
bool EqualNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

// A whole record with its A-scan, or nothing.
bool ParseWhole(const uint8_t* record, size_t size, SR::Parsed& out)
{
    // The null and size checks run before Parse, so a short or missing buffer is rejected without
    // being parsed; a record that parses but lacks an A-scan is rejected too.
    return record && size >= SR::kAScanSize && SR::Parse(record, size, out) == SR::kOk && out.hasAScan;
}

} // namespace

CKamselPP::CKamselPP(ModelServices& services, UnitSystem units, MeasuringFamily kind, int rFamily)
    : m_model(MakeSetupModel(services, units, kind, rFamily, ModelBuild::PlugIn)),
      m_cacheFolder(DefaultCacheFolder())
{
}

CKamselPP::~CKamselPP() = default;

std::string CKamselPP::DefaultCacheFolder()
{
    return torvo::InstrumentCacheFolder();
}

void CKamselPP::AttachWindow()
{
    m_model->Params().SetNotifyWindow(m_window);
}

void CKamselPP::AttachPainter(IAScanPainter* painter)
{
    m_model->Binding().SetPainter(painter);
}

int CKamselPP::LoadViewedRecord(const uint8_t* record, size_t size)
{
    // The model checks units and numbers before it changes anything; the trace is required here.
    if (!record || size < SR::kAScanSize)
        return kMalformed;
    // Bytes that only look like a record hold settings that no set-up can have.
    if (!RecordFile::WithinCatalogue(record, size, GetMeasuringKind(), m_model->IsRFamily() != 0))
        return kMalformed;
    const int result = m_model->Record().ApplySetupRecord(record, size, 1);
    // ApplySetupRecord's 0 becomes kLoaded and 1 becomes kOtherUnits; any other result is reported
    // as kMalformed.
    if (result == 0)
        return kLoaded;
    return result == 1 ? kOtherUnits : kMalformed;
}

int CKamselPP::EvaluateMeasValue(int item, float& value, std::u16string& text)
{
    // -1 asks for the item selected in the MeasValue parameter, rounded to an index; the range
    // check below applies to it just as to an explicit item.
    if (item == -1)
        item = m_model->Params().Rounded(ParamId::MeasValue);
    if (item < 0 || item > kLastMeasItem)
        return 0;
    if (!m_model->Measurement().FormatMeasItem(value, text, item))
        return 0;
    // The weld rating reads as a bare number.
    if (MeasItemOf(item).unit == MeasUnit::kAwsRating && !text.empty() && text.back() == u' ')
        text.pop_back();
    return 1;
}

void CKamselPP::FlawResultLines(IResultLines& out)
{
    std::u16string line;
    int onLine = 0;
    // Bit i of the mask enables item i, starting from 1, so bit 0 is never tested. Each enabled
    // item adds its name, a separator, its value and "; ". Every fourth item closes the line as
    // its own paragraph, so 6 enabled items give a paragraph of 4 and then one of 2.
    for (int i = 1; i <= kLastMeasItem; ++i) {
        if (!(m_model->Measurement().GetMeasValueMask() & (1u << i)))
            continue;
        float value = 0;
        std::u16string v;
        EvaluateMeasValue(i, value, v);
        if (const std::u16string* name = m_model->Params().Param(ParamId::MeasValue)->GetItemText(i))
            line += *name;
        line += MeasSeparator(v);
        line += v;
        line += u"; ";
        if (++onLine == kItemsPerLine) {
            out.AddText(line);
            out.NewParagraph();
            line.clear();
            onLine = 0;
        }
    }
    // Flushes a partly filled line; with a multiple of four items the line is already empty, so no
    // blank paragraph is added.
    if (!line.empty()) {
        out.AddText(line);
        out.NewParagraph();
    }
}

std::u16string CKamselPP::MeasSeparator(const std::u16string& v) const
{
    const std::u16string& below = m_model->Services().Texts().GetText(kTextBelowThreshold);
    // The below-threshold text and "> 200%" are not numbers, so they follow the item name after a
    // plain space instead of " = ".
    return EqualNoCase(v, below) || EqualNoCase(v, kAbove200) ? u" " : u" = ";
}

std::u16string CKamselPP::ThicknessResultLine()
{
    const bool imperial = GetUnits() == UnitSystem::Imperial;
    const std::u16string& unit = m_model->Services().Texts().GetText(imperial ? kTextIn : kTextMm);
    std::u16string text;
    float d = 0;
    if (GetMeasuringKind() == MeasuringFamily::Thickness) {
        std::u16string first, second;
        // Only text is used from this call. On failure a zero reading is shown with 4 decimals in
        // inches or 3 in millimetres; the echo branch below uses 3 and 2.
        if (!m_model->Measurement().FormatThicknessTof(text, first, second, d))
            text = (imperial ? u"0.0000 " : u"0.000 ") + unit;
    } else if (!m_model->Measurement().FormatThicknessEcho(text, d)) {
        text = (imperial ? u"0.000 " : u"0.00 ") + unit;
    }
    return ResultText(text);
}

void CKamselPP::ResultLines(IResultLines& out)
{
    // Flaw detection writes one paragraph per four enabled items; every other kind writes a single
    // thickness paragraph.
    if (GetMeasuringKind() == MeasuringFamily::FlawDetection) {
        FlawResultLines(out);
        return;
    }
    out.AddText(ThicknessResultLine());
    out.NewParagraph();
}

void CKamselPP::FillInstrumentView(InstrumentViewRecord& out) const
{
    // Resets the whole record first, so fields never set below (5, 18, 19, ...) keep the values of
    // a freshly value-initialised record rather than any earlier contents.
    out = InstrumentViewRecord{};
    // A list parameter reads as its rounded item index; an undefined one as 0.
    const auto p = [this](ParamId id) {
        const CKamselParam* param = m_model->Params().Param(id);
        if (param->GetKind() == CKamselParam::kUndefined)
            return 0.0f;
        const float v = param->GetValue();
        return param->GetKind() == CKamselParam::kList ? static_cast<float>(torvo::RoundToInt32(v)) : v;
    };
    const MeasuringFamily kind = GetMeasuringKind();
    out.Field(1) = p(ParamId::Gain);
    out.Field(2) = GetUnits() == UnitSystem::Imperial ? 25.4f : 1.0f;
    out.Field(3) = p(ParamId::PulserMode);
    out.Field(4) = p(ParamId::USVelocity);
    out.Field(6) = p(ParamId::PulseWidth);
    out.Field(7) = p(ParamId::PRF);
    out.Field(8) = p(ParamId::Filter);
    out.Field(9) = p(ParamId::Display);
    out.Field(10) = p(ParamId::Reject);
    out.Field(11) = p(ParamId::DisplayDelay);
    out.Field(12) = p(ParamId::Range);
    out.Field(13) = p(ParamId::aSwitch);
    out.Field(14) = p(ParamId::bSwitch);
    out.Field(15) = static_cast<float>(FamilyNumber(kind));
    // AutoDelay for thickness, Multiecho for corrosion, 0 for any other kind; field 17 is likewise
    // non-zero only for thickness.
    out.Field(16) = kind == MeasuringFamily::Thickness   ? p(ParamId::AutoDelay)
                    : kind == MeasuringFamily::Corrosion ? p(ParamId::Multiecho)
                                                         : 0.0f;
    out.Field(17) = kind == MeasuringFamily::Thickness ? m_model->Measurement().GetTofMicroseconds() : 0.0f;
    out.Field(20) = p(ParamId::aThreshold);
    out.Field(21) = p(ParamId::bThreshold);
    out.Field(24) = p(ParamId::aStart);
    out.Field(25) = p(ParamId::aWidth);
    out.Field(26) = p(ParamId::bStart);
    out.Field(27) = p(ParamId::bWidth);
    out.Field(28) = p(ParamId::Curve1);
    out.Field(29) = p(ParamId::Curve2);
    out.Field(30) = p(ParamId::Curve3);
    out.Field(32) = p(ParamId::ProbeDelay);
    out.Field(34) = p(ParamId::Angle);
    // Firing level and alarm A switch packed: level = value / 10, switch = value mod 10.
    out.Field(36) = static_cast<float>(torvo::RoundToInt32(10.0 * p(ParamId::FiringLevel)) +
                                       torvo::RoundToInt32(p(ParamId::AlarmSwitchA)));
    out.Field(37) = p(ParamId::AlarmLogicA);
    out.Field(39) = p(ParamId::AlarmSwitchB);
    out.Field(40) = p(ParamId::AlarmLogicB);
    out.Field(41) = p(ParamId::DACMode);
    out.Field(42) = p(ParamId::DACPoints);
    out.Field(44) = p(ParamId::MeasValue);
    out.Field(45) = p(ParamId::MeasMode);
    out.Field(47) = IsHeld() ? 1.0f : 0.0f;
    out.Field(48) = p(ParamId::PulseShape);
}

float CKamselPP::ThicknessOfRecord(const uint8_t* record, size_t size)
{
    SR::Parsed rec;
    if (!ParseWhole(record, size, rec))
        return 0;
    // Result 4 gives the reading. Results 3 and 5 matter only when auto delay is on: then 1.4
    // times the second must reach the third. For example, second 100 passes with third 140 and
    // fails with third 141, returning 0.
    const int32_t first = rec.results[4];
    const int32_t second = rec.results[3];
    const int32_t third = rec.results[5];
    const int autoDelay = torvo::RoundToInt32(rec.values[Number(ParamId::AutoDelay)]);
    // A count is never negative; -1 marks a missing one.
    if (first <= 0 || !(autoDelay == 0 || second * 1.4 >= third))
        return 0;
    // Example: first 12800 and velocity 5920 give 12800 / 6400 = 2, then 2 × 5920 / 2000 = 5.92.
    return static_cast<float>(first / 6400.0 * rec.values[Number(ParamId::USVelocity)] / 2000.0);
}

float CKamselPP::CorrosionOfRecord(const uint8_t* record, size_t size)
{
    SR::Parsed rec;
    if (!ParseWhole(record, size, rec))
        return 0;
    const int32_t count = rec.results[4];
    if (count <= 0)
        return 0;
    // Example: count 6400 gives t = 1. With multi-echo on and probe delay 0.3, t becomes 0.7,
    // never below 0. Velocity 5920 then yields 5920 / 2000 × 0.7 = 2.072.
    double t = count / 6400.0;
    if (torvo::RoundToInt32(rec.values[Number(ParamId::Multiecho)]) != 0)
        t = std::max(t - rec.values[Number(ParamId::ProbeDelay)], 0.0);
    return static_cast<float>(rec.values[Number(ParamId::USVelocity)] / 2000.0 * t);
}
