#pragma once
// The general DGS (distance-gain-size) diagram and the probe catalogue read from dgs.bin beside the
// program, the two drop-down lists of the DGS set-up, and the three DGS curves computed from the
// chosen probe and reflector diameter.
#include "model/DacPoint.h"
#include "model/IDgsData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ModelParams;
namespace torvo
{
class ISettingsStore;
}
class CKamselParam;
class IDgsList;
class ITextSource;

// One catalogue probe as held in memory.
struct DgsProbe {
    std::u16string name;        // up to the first NUL of the stored name
    float frequency = 0;        // MHz
    float diameter = 0;         // effective transducer diameter, mm
    float delayPath = 0;        // wedge path, mm
    float correction = 0;       // dB
    float delayVelocity = 0;    // m/s
    float materialVelocity = 0; // m/s
    float angle = 0;            // degrees
    float range = 0;            // display range, mm: (4 - stored range code) x 100
};

class CDGSData : public IDgsData
{
  public:
    static constexpr int kSizes = 14;
    static constexpr int kDistances = 21;
    static constexpr int kTableSize = IDgsData::kMaxPoints;
    // Amplitude of the highest point of a curve scaled to its own maximum: 80 % of 511.
    static constexpr float kTopAmplitude = 408.0f;

    // Reads dgs.bin from the folder of the running program.
    CDGSData();
    // Reads the catalogue at `path`.
    explicit CDGSData(const std::string& path);
    ~CDGSData() override;
    CDGSData(const CDGSData&) = delete;
    CDGSData& operator=(const CDGSData&) = delete;

    // Replaces the catalogue by the one in `data`; false (and not loaded) when the bytes do not hold
    // a whole catalogue with at least one probe.
    bool LoadFromBytes(const uint8_t* data, size_t size);
    // Where the default constructor looks for the catalogue.
    static std::string DefaultPath();
    // The model's DGS data factory (ModelServices::SetDgsDataFactory): the catalogue beside the
    // program, bound to the model's RefAtten, MatAtten and TransLoss and showing the model's
    // texts, its last choices read from `settings`.
    static std::unique_ptr<IDgsData> CreateForModel(ModelParams& params, const ITextSource& texts,
                                                    const torvo::ISettingsStore& settings);
    // The texts of the unit in the diameter list (not owned): empty until set.
    void SetTexts(const ITextSource& texts) { m_texts = &texts; }
    // Where the last choice of each probe set is stored (not owned): none reads every set as never
    // chosen.
    void SetSettings(const torvo::ISettingsStore* settings) { m_settings = settings; }

    int IsLoaded() const override { return m_loaded; }
    void SetParams(CKamselParam* refAtten, CKamselParam* matAtten, CKamselParam* transLoss) override;
    void LoadLastChoice(const std::u16string& probeSetName) override;
    void FillProbeCombo(IDgsList* probes, IDgsList* diameters) override;
    void FillDiameterCombo();
    void OnSelectionChanged() override;
    void OnDiameterChanged() override;
    void ComputeDgsCurves();

    float GetProbeRange() const override;
    float GetProbeAngle() const override;
    float GetProbeVelocity() const override;
    float GetProbeDelay() const override;
    float GetProbeCorrectionDb() const override;
    // The gain that lifts the chosen reflector's curve to the reference curve, plus the transfer loss
    // (and the probe's correction when asked). NaN while there is no curve point (nothing to compare).
    float GetReflectorGainDb(int withCorrection) const override;

    int16_t GetPointCount() const override { return m_pointCount; }
    const DacPoint* GetPoints(int curve) const override;

    int16_t GetProbeCount() const { return m_probeCount; }
    const DgsProbe* GetProbe(int index) const;
    int16_t GetSelectedProbe() const { return m_selectedProbe; }
    int16_t GetSelectedDiameter() const { return m_selectedDiameter; }
    // Reflector diameter k (0..13) of the selected probe in mm, as last listed.
    float GetDiameter(int k) const;
    float GetReferenceMax() const { return m_referenceMax; }
    float GetReflectorMax() const { return m_reflectorMax; }

  private:
    void Unload();
    const DgsProbe* SelectedProbe() const;
    void SetProbeIndex(int64_t index);
    void SetDiameterIndex(int64_t index);

    const ITextSource* m_texts = nullptr;
    const torvo::ISettingsStore* m_settings = nullptr;
    CKamselParam* m_refAtten = nullptr;  // RefAtten, dB/m
    CKamselParam* m_matAtten = nullptr;  // MatAtten, dB/m
    CKamselParam* m_transLoss = nullptr; // TransLoss, dB

    // 0: reflector curve to its own maximum, 1: reference curve to its own maximum,
    // 2: reflector curve to the reference curve's maximum.
    std::array<std::array<DacPoint, kTableSize>, 3> m_tables{};
    int16_t m_pointCount = 0;
    int m_loaded = 0;

    std::array<float, kSizes> m_sizes{};
    std::array<float, kDistances> m_distances{};
    std::array<float, kDistances> m_referenceGains{};
    std::array<std::array<float, kDistances>, kSizes> m_reflectorGains{};

    std::array<float, kSizes> m_diameters{};

    std::array<float, kDistances> m_workDistance{};
    std::array<float, kDistances> m_workTime{};
    std::array<float, kDistances> m_workReflector{};
    std::array<float, kDistances> m_workReference{};

    std::vector<DgsProbe> m_probes;
    int16_t m_selectedProbe = -1;
    int16_t m_selectedDiameter = 0;
    IDgsList* m_probeList = nullptr;
    IDgsList* m_diameterList = nullptr;
    int16_t m_probeCount = 0;

    float m_referenceMax = 0;
    float m_reflectorMax = 0;
};
