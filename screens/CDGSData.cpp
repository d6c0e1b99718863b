/*
 * Reads a binary DGS table file and turns the selected probe and reflector size into three DAC
 * point tables. The file holds reflector sizes, normalised distances, reference gains and one row
 * of reflector gains per size, followed by the probe records. LoadFromBytes sets m_loaded only
 * after every field reads and every number is finite, and most methods do nothing until then. The
 * probe and diameter lists feed SetProbeIndex and SetDiameterIndex, and each change recomputes the
 * curves using the attenuation parameters attached through SetParams. LoadLastChoice restores the
 * last choice per probe set from the settings store, using defaults when that group is absent.
 */
#include "screens/CDGSData.h"

#include "model/CKamselParam.h"
#include "model/IDgsList.h"
#include "model/ITextSource.h"
#include "model/ModelParams.h"
#include "model/ModelServices.h"
#include "platform/ByteReader.h"
#include "platform/ISettingsStore.h"
#include "platform/NumberFormat.h"
#include "shell/AppFunctions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace
{

// Text number of the unit appended to each diameter entry.
constexpr int kMmText = 10;
// A material round trip beyond this many µs is off every range the instrument offers.
constexpr float kMaxMaterialTime = 1500.0f;
// Lowest DAC amplitude drawn. ToAmplitude raises anything below it to this value.
constexpr int16_t kMinAmplitude = 2;

// Returns false at the first NaN or infinity.
template <size_t N> bool AllFinite(const std::array<float, N>& values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// A probe whose numbers could turn the curves into infinities or NaNs is a damaged record.
bool IsUsable(const DgsProbe& p)
{
    for (float v : {p.frequency, p.diameter, p.delayPath, p.correction, p.delayVelocity, p.materialVelocity,
                    p.angle, p.range})
        if (!std::isfinite(v))
            return false;
    // Both velocities must be positive, because ComputeDgsCurves and GetProbeDelay divide by them.
    return p.delayVelocity > 0 && p.materialVelocity > 0;
}

// 10^exponent with the exponent and the result as f32.
float PowTen(float exponent)
{
    // Worked in double, then narrowed; for example, a 20 dB gain becomes exponent -1 and gives
    // 0.1f.
    return static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));
}

// Integer part of a scaled height for a DAC point: below 2 (and a NaN) is drawn at 2; a height
// beyond the 16-bit range saturates.
int16_t ToAmplitude(float scaled)
{
    // The negated comparison sends NaN to the minimum, because NaN >= 2 is false. Otherwise the
    // value is truncated: 1.7 gives 2 and 250.9 gives 250.
    if (!(scaled >= static_cast<float>(kMinAmplitude)))
        return kMinAmplitude;
    if (scaled >= 32767.0f)
        return 32767;
    return static_cast<int16_t>(scaled);
}

// The leading decimal number of a settings text ("12.5 dB" -> 12.5), 0 when there is none.
float LeadingNumber(const std::string& text)
{
    // Leading ASCII whitespace is skipped here, because from_chars does not skip it.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // from_chars rejects a leading '+', so a single '+' before a non-sign is stepped over. "+3.5"
    // gives 3.5, while "+-3" and "++3" give 0.
    if (first != last && *first == '+' && (last - first) > 1 && (first[1] != '-' && first[1] != '+'))
        ++first;
    float value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // No digits, a range error, "inf" or "nan" all give 0.
    if (ec != std::errc() || ptr == first || !std::isfinite(value))
        return 0.0f;
    return value;
}

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        // A high surrogate followed by a low surrogate makes one code point: 0xD800 with 0xDC00
        // gives 0x10000.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // One to four bytes, chosen by range; for example, U+00E9 gives C3 A9.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string Ascii16(const std::string& text)
{
    // Each byte becomes one UTF-16 unit, so only ASCII text comes through unchanged.
    return std::u16string(text.begin(), text.end());
}

// The list's selected row; -1 for none, or without a list.
int SelectionOf(const IDgsList* list)
{
    return list ? list->Selection() : -1;
}

} // namespace

CDGSData::CDGSData() : CDGSData(DefaultPath()) {}

CDGSData::CDGSData(const std::string& path)
{
    // A missing or unopenable file leaves the object without tables, and LoadFromBytes is never
    // called.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A read error drops the whole file rather than loading part of it.
    if (file.bad())
        return;
    LoadFromBytes(bytes.data(), bytes.size());
}

CDGSData::~CDGSData() = default;

std::unique_ptr<IDgsData> CDGSData::CreateForModel(ModelParams& params, const ITextSource& texts,
                                                   const torvo::ISettingsStore& settings)
{
    auto data = std::make_unique<CDGSData>();
    // The object keeps these parameter pointers, so the parameters must outlive it.
    data->SetParams(params.Param(ParamId::RefAtten), params.Param(ParamId::MatAtten),
                    params.Param(ParamId::TransLoss));
    data->SetTexts(texts);
    data->SetSettings(&settings);
    return data;
}

std::string CDGSData::DefaultPath()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the executable link cannot be read, the file is looked for in the current directory.
    const std::filesystem::path folder = ec ? std::filesystem::path(".") : exe.parent_path();
    return (folder / "dgs.bin").string();
}

void CDGSData::Unload()
{
    m_loaded = 0;
    m_probes.clear();
    // shrink_to_fit gives the probe storage back as well as emptying it.
    m_probes.shrink_to_fit();
    m_probeCount = 0;
}

bool CDGSData::LoadFromBytes(const uint8_t* data, size_t size)
{
    // A failure further down can leave the fixed tables partly overwritten, but m_loaded stays 0.
    Unload();
    if (!data)
        return false;
    ByteReader in(data, size);
    // The read order is fixed: sizes, distances, reference gains, then one reflector-gain row per
    // size, each a fixed-length f32 array.
    if (!in.F32s(m_sizes) || !in.F32s(m_distances) || !in.F32s(m_referenceGains))
        return false;
    for (auto& row : m_reflectorGains)
        if (!in.F32s(row))
            return false;
    int16_t count = 0;
    // A probe count of zero or less rejects the file.
    if (!in.I16(count) || count <= 0)
        return false;
    if (!AllFinite(m_sizes) || !AllFinite(m_distances) || !AllFinite(m_referenceGains))
        return false;
    for (const auto& row : m_reflectorGains)
        if (!AllFinite(row))
            return false;

    std::vector<DgsProbe> probes(static_cast<size_t>(count));
    for (DgsProbe& p : probes) {
        int16_t length = 0;
        // Each name is a 16-bit length followed by that many UTF-16 units. A negative length
        // rejects the file.
        if (!in.I16(length) || length < 0)
            return false;
        std::u16string name(static_cast<size_t>(length), u'\0');
        for (char16_t& c : name) {
            uint16_t unit = 0;
            if (!in.U16(unit))
                return false;
            c = static_cast<char16_t>(unit);
        }
        // The name is cut at its first NUL, so NUL-padded names read back short.
        const size_t nul = name.find(u'\0');
        if (nul != std::u16string::npos)
            name.resize(nul);
        p.name = std::move(name);
        float rangeCode = 0;
        if (!in.F32(p.frequency) || !in.F32(p.diameter) || !in.F32(p.delayPath) || !in.F32(p.correction) ||
            !in.F32(rangeCode) || !in.F32(p.delayVelocity) || !in.F32(p.materialVelocity) || !in.F32(p.angle))
            return false;
        // For example, range code 1 gives 300 and code 3.5 gives 50.
        p.range = (4.0f - rangeCode) * 100.0f;
        // One damaged probe rejects the whole file.
        if (!IsUsable(p))
            return false;
    }
    // Probes, count and the loaded flag are stored only after every record has passed.
    m_probes = std::move(probes);
    m_probeCount = count;
    m_loaded = 1;
    return true;
}

void CDGSData::SetParams(CKamselParam* refAtten, CKamselParam* matAtten, CKamselParam* transLoss)
{
    m_refAtten = refAtten;
    m_matAtten = matAtten;
    m_transLoss = transLoss;
}

const DgsProbe* CDGSData::GetProbe(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_probes.size()))
        return nullptr;
    return &m_probes[static_cast<size_t>(index)];
}

const DgsProbe* CDGSData::SelectedProbe() const
{
    return m_loaded ? GetProbe(m_selectedProbe) : nullptr;
}

void CDGSData::SetProbeIndex(int64_t index)
{
    // An index out of range falls back to 0 rather than being clamped. For example, 7 with 5
    // probes selects probe 0.
    m_selectedProbe = static_cast<int16_t>(index >= 0 && index < m_probeCount ? index : 0);
}

void CDGSData::SetDiameterIndex(int64_t index)
{
    m_selectedDiameter = static_cast<int16_t>(index >= 0 && index < kSizes ? index : 0);
}

float CDGSData::GetDiameter(int k) const
{
    // Returns the values from the last FillDiameterCombo, or 0 for an index out of range.
    return k >= 0 && k < kSizes ? m_diameters[static_cast<size_t>(k)] : 0.0f;
}

void CDGSData::LoadLastChoice(const std::u16string& probeSetName)
{
    if (!m_loaded)
        return;
    // A disabled parameter ignores new values.
    for (CKamselParam* p : {m_transLoss, m_matAtten, m_refAtten})
        if (p)
            p->SetEnabled(1);
    const auto set = [](CKamselParam* p, float value) {
        if (p)
            p->SetValue(value);
    };

    const std::string group = ToUtf8(probeSetName);
    // Without a store, or without a group for this probe set, the defaults are probe 0, size 0,
    // transfer loss 0 and both attenuations 40.
    if (!m_settings || !m_settings->GroupExists(group)) {
        m_selectedProbe = 0;
        m_selectedDiameter = 0;
        set(m_transLoss, 0.0f);
        set(m_matAtten, 40.0f);
        set(m_refAtten, 40.0f);
        return;
    }
    const torvo::ISettingsStore& store = *m_settings;
    // Stored indices pass through the setters, so an index too large for the current file falls
    // back to 0.
    SetProbeIndex(store.GetInt(group, "LastDGSProbe").value_or(0));
    SetDiameterIndex(store.GetInt(group, "LastDGSDia").value_or(0));
    const auto number = [&](const char* name, float fallback) {
        const std::optional<std::string> text = store.GetString(group, name);
        // An absent key gives the fallback. A stored text without a leading number gives 0.
        return text ? LeadingNumber(*text) : fallback;
    };
    set(m_transLoss, number("LastTransLoss", 0.0f));
    set(m_matAtten, number("LastMA", 40.0f));
    set(m_refAtten, number("LastRA", 40.0f));
    // The lists are reselected only once FillProbeCombo has registered them, and the diameter list
    // only together with the probe list.
    if (m_probeList) {
        m_probeList->Select(m_selectedProbe);
        if (m_diameterList)
            m_diameterList->Select(m_selectedDiameter);
    }
}

void CDGSData::FillProbeCombo(IDgsList* probes, IDgsList* diameters)
{
    if (!m_loaded)
        return;
    // Both pointers are stored even when one is null. The early return below then skips filling.
    m_probeList = probes;
    m_diameterList = diameters;
    if (!probes || !diameters)
        return;
    probes->Clear();
    for (const DgsProbe& p : m_probes)
        probes->Add(p.name);
    probes->Select(m_selectedProbe);
    // The drop-down is two rows taller than the probe count.
    probes->SetDropHeight(m_probeCount + 2);
    FillDiameterCombo();
}

void CDGSData::FillDiameterCombo()
{
    if (!m_diameterList)
        return;
    m_diameterList->Clear();
    // The list is cleared before the probe check, so it stays empty when no probe is selected.
    const DgsProbe* probe = SelectedProbe();
    if (!probe)
        return;
    // Through the model's text source, so that a build with its own language file maps the number.
    const std::u16string unit = u" " + (m_texts ? m_texts->GetText(kMmText) : std::u16string());
    for (size_t i = 0; i < m_sizes.size(); ++i) {
        // For example, probe diameter 10 with size factor 0.37 gives 370. That becomes 37 after
        // the division and rounding, so the entry reads "3.7". A scaled 123.7 is truncated to 123,
        // rounds to 12 and reads "1.2".
        const float scaled = probe->diameter * m_sizes[i] * 100.0f;
        // Truncation of a scaled size that no catalogue can reach saturates instead of overflowing.
        const double v = std::isfinite(scaled) ? std::trunc(static_cast<double>(scaled)) : 0.0;
        m_diameters[i] = static_cast<float>(torvo::RoundHalfAway(v / 10.0)) / 10.0f;
        std::u16string text = Ascii16(torvo::FormatFixed(m_diameters[i], 1));
        torvo::TrimDecimalZeros(text);
        m_diameterList->Add(text + unit);
    }
    m_diameterList->Select(m_selectedDiameter);
}

void CDGSData::OnSelectionChanged()
{
    if (!m_loaded)
        return;
    // -1 means no selection, which keeps the stored index.
    if (const int sel = SelectionOf(m_probeList); sel != -1)
        SetProbeIndex(sel);
    if (const int sel = SelectionOf(m_diameterList); sel != -1)
        SetDiameterIndex(sel);
    // The diameters are rebuilt on a probe change because each size scales with the probe's
    // diameter.
    FillDiameterCombo();
    ComputeDgsCurves();
}

void CDGSData::OnDiameterChanged()
{
    if (!m_loaded)
        return;
    if (const int sel = SelectionOf(m_diameterList); sel != -1)
        SetDiameterIndex(sel);
    ComputeDgsCurves();
}

void CDGSData::ComputeDgsCurves()
{
    const DgsProbe* probe = SelectedProbe();
    if (!probe)
        return;
    const float f = probe->frequency;
    const float D = probe->diameter;
    const float L = probe->delayPath;
    const float cD = probe->delayVelocity;
    const float cM = probe->materialVelocity;
    const auto k =
        static_cast<size_t>(m_selectedDiameter >= 0 && m_selectedDiameter < kSizes ? m_selectedDiameter : 0);

    // Columns of the diagram that lie inside the material, up to the longest round trip.
    int n = 0;
    int skipped = 0;
    for (int j = 0; j < kDistances; ++j) {
        // Near-field length D²f/(4c) times the normalised distance, less the wedge as material path.
        const float d = D * D * f * m_distances[size_t(j)] / (cD / 250.0f) - L * cD / cM;
        // Columns still inside the delay path are skipped and counted, so the gain rows are read
        // with that offset below.
        if (d < 0) {
            ++skipped;
            continue;
        }
        const float materialTime = d * 2000.0f / cM;
        if (!(materialTime <= kMaxMaterialTime)) // a NaN ends the curve as well
            break;
        m_workDistance[size_t(n)] = d;
        ++n;
    }

    // Round-trip time in the delay path, the same formula as GetProbeDelay. Every point's time
    // adds its material round trip to it.
    const float t0 = L * 2000.0f / cD;
    for (int i = 0; i < n; ++i) {
        const auto u = size_t(i);
        m_workTime[u] = t0 + 2000.0f * m_workDistance[u] / cM;
        // A gain in dB becomes an amplitude ratio; for example, 20 dB gives 0.1.
        m_workReference[u] = PowTen(-m_referenceGains[u + size_t(skipped)] / 20.0f);
        m_workReflector[u] = PowTen(-m_reflectorGains[k][u + size_t(skipped)] / 20.0f);
    }

    const float refAtten = m_refAtten ? m_refAtten->GetValue() : 0.0f;
    const float matAtten = m_matAtten ? m_matAtten->GetValue() : 0.0f;
    m_referenceMax = 0;
    m_reflectorMax = 0;
    std::array<float, kDistances> reference{};
    std::array<float, kDistances> reflector{};
    for (size_t i = 0; i < size_t(n); ++i) {
        // The attenuations are per metre of round trip: 2·a·d/1000 dB, /20 for amplitude.
        reference[i] = m_workReference[i] * PowTen(-(refAtten * m_workDistance[i] / 10000.0f));
        if (reference[i] > m_referenceMax)
            m_referenceMax = reference[i];
        reflector[i] = m_workReflector[i] * PowTen(-(matAtten * m_workDistance[i] / 10000.0f));
        if (reflector[i] > m_reflectorMax)
            m_reflectorMax = reflector[i];
    }

    // Table 0 is the reflector scaled to its own maximum, and table 1 is the reference scaled to
    // its maximum. Table 2 is the reflector against the reference maximum. All three share the
    // times and a gain of 0.
    for (size_t i = 0; i < size_t(n); ++i) {
        for (auto& table : m_tables) {
            table[i].time = m_workTime[i];
            table[i].gain = 0.0f;
        }
        // A zero maximum makes the quotient NaN or infinite, which ToAmplitude turns into 2 or
        // 32767.
        m_tables[0][i].amplitude = ToAmplitude(reflector[i] * kTopAmplitude / m_reflectorMax);
        m_tables[1][i].amplitude = ToAmplitude(reference[i] * kTopAmplitude / m_referenceMax);
        m_tables[2][i].amplitude = ToAmplitude(reflector[i] * kTopAmplitude / m_referenceMax);
    }
    // Only the first n rows are rewritten, and m_pointCount tells readers how many are current.
    m_pointCount = static_cast<int16_t>(n);
}

float CDGSData::GetReflectorGainDb(int withCorrection) const
{
    // For example, a reference maximum twice the reflector maximum gives 20·log10(2) ≈ 6.02 dB.
    // Transfer loss and, on request, the probe correction are added to that.
    const float ratio = m_referenceMax / m_reflectorMax;
    // NaN when a maximum is 0, or when the ratio is NaN or infinite.
    if (!(ratio > 0) || !std::isfinite(ratio))
        return std::numeric_limits<float>::quiet_NaN();
    float gain = static_cast<float>(20.0 * std::log10(static_cast<double>(ratio)));
    if (m_transLoss)
        gain = m_transLoss->GetValue() + gain;
    if (withCorrection)
        if (const DgsProbe* probe = SelectedProbe())
            gain += probe->correction;
    return gain;
}

float CDGSData::GetProbeRange() const
{
    const DgsProbe* p = SelectedProbe();
    return p ? p->range : 0.0f;
}

float CDGSData::GetProbeAngle() const
{
    const DgsProbe* p = SelectedProbe();
    return p ? p->angle : 0.0f;
}

float CDGSData::GetProbeVelocity() const
{
    const DgsProbe* p = SelectedProbe();
    return p ? p->materialVelocity : 0.0f;
}

float CDGSData::GetProbeDelay() const
{
    const DgsProbe* p = SelectedProbe();
    // The same delay-path round trip as t0 in ComputeDgsCurves.
    return p ? p->delayPath * 2000.0f / p->delayVelocity : 0.0f;
}

float CDGSData::GetProbeCorrectionDb() const
{
    const DgsProbe* p = SelectedProbe();
    return p ? p->correction : 0.0f;
}

const DacPoint* CDGSData::GetPoints(int curve) const
{
    // Only curves 0 to 2 exist. The pointer is to the whole table, of which m_pointCount rows are
    // current.
    if (curve < 0 || curve > 2)
        return nullptr;
    return m_tables[static_cast<size_t>(curve)].data();
}
