#pragma once
// The model's measurement: one acquisition frame turned into the displayed trace and the gate
// results, the measured values of flaw detection with their texts, the thickness readouts of the
// gauging families, and the automatic reflector evaluation on a held trace.
#include "link/AcquisitionFrame.h"
#include "model/MeasItems.h"
#include "model/ModelParams.h"
#include "model/ParamId.h"

#include <array>
#include <cstdint>
#include <string>

class IModelHost;
class ModelBinding;
class ModelCurves;
class ModelGates;
class ModelGeometry;
class ModelState;

class ModelMeasurement : private ParamReader
{
  public:
    // The values the readout grid holds (items 0..19; the single readout also has AWS).
    static constexpr int kValueCount = kMeasValueCount;
    static constexpr int kMaxDisplaySamples = 1600;
    static constexpr int kFrameSamples = 320;

    // One gate's result of the last frame: positions as fractions of the display window,
    // amplitude as a fraction of full screen height (1.0 = 100 %); -1 = none.
    struct GateResult {
        float measuringPoint = -1;
        float peakPoint = -1;
        float amplitude = -1;
    };
    // Number format of the flaw-detection readouts: decimals, then " " and the length unit.
    struct ReadoutFormat {
        int decimals = 0;
        std::u16string suffix;
    };

    // The parameters, the model's state and texts, the painter the trace goes to, the curves and
    // gates a frame is measured against, the geometry of angle-beam readouts, and the model's
    // A-scan mode and gate from the display (none owned; all outlive the part).
    ModelMeasurement(ModelParams& params, const ModelState& state, const ModelBinding& binding,
                     const ModelCurves& curves, const ModelGates& gates, const ModelGeometry& geometry,
                     IModelHost& model);
    ModelMeasurement(const ModelMeasurement&) = delete;
    ModelMeasurement& operator=(const ModelMeasurement&) = delete;

    // The state of freshly defined parameters: no gate results, the readout format of the range.
    void Reset();
    void RebuildReadoutFormat();

    // Frame processing. stored = 1 replays a stored trace (no TCG).
    void ProcessFrame(AcquisitionFrame& frame, int stored);
    void EvaluateGates(AcquisitionFrame& frame);
    // At least two samples, so that sample positions i / (n - 1) are always defined.
    int32_t GetSampleCount() const;
    const int16_t* GetDisplaySamples() const { return m_displaySamples.data(); }
    int16_t GetDisplaySampleCount() const { return m_displaySampleCount; }
    const AcquisitionFrame& GetLastFrame() const { return m_lastFrame; }
    int32_t GetLastThicknessCount() const { return m_lastThicknessCount; }
    int32_t GetLastEchoCount1() const { return m_lastEchoCount1; }
    int32_t GetLastEchoCount2() const { return m_lastEchoCount2; }
    const GateResult& GetGateResult(int gate) const { return m_gateResults[gate == 0 ? 0 : 1]; }
    // For a trace shown again from elsewhere (and for tests): the gate results as given.
    void SetGateResult(int gate, const GateResult& r) { m_gateResults[gate == 0 ? 0 : 1] = r; }
    float GetStoredGateReading(int gate) const { return GetGateResult(gate).measuringPoint; }
    int IsGateAlarm(int gate) const;

    // Thickness gauging.
    int HasTofReading() const { return m_thicknessReadingValid; }
    float GetTofMicroseconds() const;
    int HasEchoSignal() const { return m_echoPresent; }
    float GetEchoToEchoTof() const;
    float GetFirstEchoTof() const;
    int FormatThicknessTof(std::u16string& thickness, std::u16string& firstEcho, std::u16string& secondEcho,
                           float& thicknessOut);
    int FormatThicknessEcho(std::u16string& text, float& thicknessOut);

    // Measured values of flaw detection and their readouts.
    // Which MeasValue items can be selected; 0 when MeasValue had to fall back to OFF.
    int UpdateMeasValueMask();
    uint32_t GetMeasValueMask() const { return m_measValueMask; }
    const ReadoutFormat& GetReadoutFormat() const { return m_readoutFormat; }
    void EvaluateMeasValues();
    float GetMeasuredValue(int item) const { return m_measuredValues[static_cast<size_t>(item)]; }
    const std::u16string* GetCaption(int i) const;
    int FormatMeasValue(float& value, std::u16string& text, int item = -1);
    // The single readout of any item 0..20 (AWS included); 0 for another item, nothing set.
    int FormatMeasItem(float& value, std::u16string& text, int item);
    int NextMeasValue() const;
    int PrevMeasValue() const;

    // The reflector evaluation: gate A set across the held echo at half its height.
    int DefineApiReference();
    float EvaluateApiDefect();

  private:
    // One measured value: its number and how it reads.
    struct MeasItem {
        enum State { kNumber, kBelow, kAbove, kEmpty };
        float value = 0;
        State state = kEmpty;
        MeasUnit unit = MeasUnit::kNone;
        bool pastOneInch = false; // AWS only

        static MeasItem Empty(float v) { return {v, kEmpty, MeasUnit::kNone, false}; }
        static MeasItem Below() { return {-1, kBelow, MeasUnit::kNone, false}; }
        static MeasItem Above() { return {1000, kAbove, MeasUnit::kNone, false}; }
        // A gate outside the window leaves the relative dB items without a reference.
        static MeasItem OutsideAbove() { return {-1, kAbove, MeasUnit::kNone, false}; }
        static MeasItem Number(float v, MeasUnit u) { return {v, kNumber, u, false}; }
    };

    const std::u16string& Text(int n) const;
    MeasItem ComputeMeasItem(int item, bool single) const;
    std::u16string MeasItemText(const MeasItem& m) const;
    int SetApiGate();

    const ModelState& m_state;
    const ModelBinding& m_binding;
    const ModelCurves& m_curves;
    const ModelGates& m_gates;
    const ModelGeometry& m_geometry;
    IModelHost& m_model;
    std::array<int16_t, kMaxDisplaySamples> m_displaySamples{};
    int16_t m_displaySampleCount = 0;
    AcquisitionFrame m_lastFrame{};
    int m_lastFrameCorrected = 0; // m_lastFrame holds samples this model corrected by TCG
    std::array<GateResult, 2> m_gateResults{};
    int32_t m_lastThicknessCount = 0;
    int32_t m_lastEchoCount1 = 0;
    int32_t m_lastEchoCount2 = 0;
    int m_thicknessReadingValid = 0;
    int m_echoPresent = 0;
    int32_t m_lastDelayedEchoCount = 0;
    int32_t m_lastMaterialCount = 0;
    uint32_t m_measValueMask = 0;
    ReadoutFormat m_readoutFormat;
    std::array<MeasItem, kValueCount> m_measuredItems{};
    std::array<float, kValueCount> m_measuredValues{};
    // Formed from m_measuredItems when asked for; a set bit marks a text not formed since the frame.
    mutable std::array<std::u16string, kValueCount> m_measuredValueTexts;
    mutable uint32_t m_staleTexts = 0;
};
