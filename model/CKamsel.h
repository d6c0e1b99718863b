#pragma once
// The set-up model: the 53 numbered instrument parameters of the measuring family in use and
// everything they drive (gate registers, DAC tables and curves, TCG factors, DGS state, the last
// frame and its measured values). It takes the instrument, its texts and the program's loading and
// classic-panel states from the services it was made with.
#include "link/AcquisitionFrame.h"
#include "model/CKamselParam.h"
#include "model/DacPoint.h"
#include "model/ModelCurves.h"
#include "model/ModelDgs.h"
#include "model/ModelGates.h"
#include "model/ModelGeometry.h"
#include "model/ModelRecord.h"
#include "model/ObserverRef.h"
#include "model/ParamId.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IAScanPainter;
class IInstrumentPort;
class IDgsData;
class IDgsList;
class IParamControl;
class IParamObserver;
class ModelServices;

class CKamsel
{
  public:
    static constexpr int kParamCount = 53;
    static constexpr int kPageCount = 8;
    static constexpr int kSlotCount = 5;
    static constexpr int kMeasuredValueCount = 20;
    static constexpr int kCurvePoints = 400;
    static constexpr int kMaxDisplaySamples = 1600;
    static constexpr int kFrameSamples = 320;
    static constexpr int kFrameBytes = 712;
    // wParam of the notice that the A-scan mode changed (no parameter has this number).
    static constexpr int kAScanModeNotice = 100;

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

    // `services` (not owned) outlives the model.
    explicit CKamsel(ModelServices& services);
    virtual ~CKamsel();
    CKamsel(const CKamsel&) = delete;
    CKamsel& operator=(const CKamsel&) = delete;

    // A model with its default state for the given circumstances, built with the loading flag set
    // so nothing reaches the instrument; the caller applies a stored set-up or PushAllToDevice().
    static std::unique_ptr<CKamsel> CreateWithDefaults(ModelServices& services, uint32_t units,
                                                       uint32_t model, int rFamily);

    ModelServices& Services() const { return m_services; }

    // The parts of the model.
    ModelCurves& Curves() { return m_curves; }
    const ModelCurves& Curves() const { return m_curves; }
    ModelDgs& Dgs() { return m_dgsMode; }
    const ModelDgs& Dgs() const { return m_dgsMode; }
    ModelGates& Gates() { return m_gates; }
    const ModelGates& Gates() const { return m_gates; }
    ModelGeometry& Geometry() { return m_geometry; }
    const ModelGeometry& Geometry() const { return m_geometry; }
    ModelRecord& Record() { return m_record; }
    const ModelRecord& Record() const { return m_record; }

    // What the creator sets before InitDefaults.
    void SetUnits(uint32_t units) { m_units = units; }
    void SetModel(uint32_t model) { m_model = model; }
    void SetRFamily(int on) { m_isRFamily = on; }
    int IsRFamily() const { return m_isRFamily; }
    // The record viewer's build: its own parameter set, no classic panel, no instrument.
    void SetPlugInBuild(int on) { m_plugInBuild = on; }
    int IsPlugInBuild() const { return m_plugInBuild; }

    void InitDefaults();
    void DefineAllParams();

    CKamselParam* Param(int n) { return &m_params[static_cast<size_t>(n)]; }
    const CKamselParam* Param(int n) const { return &m_params[static_cast<size_t>(n)]; }
    CKamselParam* Param(ParamId id) { return Param(Number(id)); }
    const CKamselParam* Param(ParamId id) const { return Param(Number(id)); }
    uint32_t GetUnits() const { return m_units; }
    uint32_t GetModel() const { return m_model; }

    // Notices to the screen that shows the model.
    void NotifyParamChanged(int n);
    void NotifyParamChanged(ParamId id) { NotifyParamChanged(Number(id)); }
    void SetNotifyWindow(IParamObserver* window);
    IParamObserver* GetNotifyWindow() const { return m_notifyWindow.Get(); }

    // Controls and painter of the current screen (not owned; detach before they go).
    void ShowPage(int n);
    void SetSlotControl(IParamControl* control, int i);
    void SetDedicatedControl(IParamControl* control, int type);
    void SetPainter(IAScanPainter* painter);
    int GetCurrentPage() const { return m_currentPage; }
    int PageEntry(int page, int slot) const
    {
        return m_pageTable[static_cast<size_t>(page)][static_cast<size_t>(slot)];
    }

    void SetAScanMode(uint32_t mode, int unused = 0);
    uint32_t GetAScanMode() const { return m_aScanMode; }
    void ResumeLive();

    const std::u16string* GetCaption(int i) const;
    void SaveDelayReference(int alsoRestoreValue);
    int32_t GetSampleCount() const;
    int HasTofReading() const { return m_thicknessReadingValid; }
    float GetTofMicroseconds() const;
    int HasEchoSignal() const { return m_echoPresent; }
    float GetEchoToEchoTof() const;
    float GetFirstEchoTof() const;
    int GetDDFlag() const { return m_ddFlag; }
    void SetDDFlag(int on) { m_ddFlag = on; }

    // Which MeasValue items can be selected; 0 when MeasValue had to fall back to OFF.
    int UpdateMeasValueMask();

    // State views.
    uint32_t GetMeasValueMask() const { return m_measValueMask; }
    const ReadoutFormat& GetReadoutFormat() const { return m_readoutFormat; }
    int WasLive() const { return m_wasLive; }
    float GetStoredGateReading(int gate) const { return GetGateResult(gate).measuringPoint; }
    const GateResult& GetGateResult(int gate) const { return gate == 0 ? m_gateResultA : m_gateResultB; }
    // For a trace shown again from elsewhere (and for tests): the gate results as given.
    void SetGateResult(int gate, const GateResult& r) { (gate == 0 ? m_gateResultA : m_gateResultB) = r; }

    // Frame processing (CKamselFrame.cpp). stored = 1 replays a stored trace (no TCG).
    void ProcessFrame(AcquisitionFrame& frame, int stored);
    void EvaluateGates(AcquisitionFrame& frame);
    const int16_t* GetDisplaySamples() const { return m_displaySamples.data(); }
    int16_t GetDisplaySampleCount() const { return m_displaySampleCount; }
    const AcquisitionFrame& GetLastFrame() const { return m_lastFrame; }
    int32_t GetLastThicknessCount() const { return m_lastThicknessCount; }
    int32_t GetLastEchoCount1() const { return m_lastEchoCount1; }
    int32_t GetLastEchoCount2() const { return m_lastEchoCount2; }
    int32_t GetLastDelayedEchoCount() const { return m_lastDelayedEchoCount; }
    int32_t GetLastMaterialCount() const { return m_lastMaterialCount; }

    // Measured values and readouts (CKamselMeasure.cpp).
    void EvaluateMeasValues();
    int FormatMeasValue(float& value, std::u16string& text, int item = -1);
    // The single readout of any item 0..20 (AWS included); 0 for another item, nothing set.
    int FormatMeasItem(float& value, std::u16string& text, int item);
    int NextMeasValue() const;
    int PrevMeasValue() const;
    float GetMeasuredValue(int item) const { return m_measuredValues[static_cast<size_t>(item)]; }
    int FormatThicknessTof(std::u16string& thickness, std::u16string& firstEcho, std::u16string& secondEcho,
                           float& thicknessOut);
    int FormatThicknessEcho(std::u16string& text, float& thicknessOut);
    int DefineApiReference();
    float EvaluateApiDefect();
    // Gate from the display: start and width as window fractions (a width of -0.1 or less keeps the
    // width), level in percent.
    void SetGateFromScreen(int gate, float start, float width, float level);

    // Change propagation: every change of a parameter by the operator, a soft key, the A-scan
    // display or the remote peer goes through these, so that limits, enabled states, gates,
    // curves, display mode, hold state and the remote peer's copy stay consistent.
    int Increment(int n);
    int Decrement(int n);
    int Increment(ParamId id) { return Increment(Number(id)); }
    int Decrement(ParamId id) { return Decrement(Number(id)); }
    void BeforeStepUp(int n, int& handled);
    void BeforeStepDown(int n, int& handled);
    int AfterIncrement(int n, float old);
    int AfterDecrement(int n, float old);
    void SetValue(int n, float x);
    void SetValue(ParamId id, float x) { SetValue(Number(id), x); }
    void SetRange(float x);
    void AddGain(float delta);
    void SetVelocityAndProbeDelay(float velocity, float probeDelay);
    void DragDisplayDelay(float fraction);
    void RestoreDisplayDelay();
    int IsGateAlarm(int gate) const;
    int32_t GetSavedReject() const { return m_savedReject; }
    float GetStoredProbeDelay() const { return m_storedProbeDelay; }
    // A parameter's value rounded half away from zero: the whole number its settings stand for.
    int Rounded(int n) const;
    int Rounded(ParamId id) const { return Rounded(Number(id)); }

  private:
    // The parts work on the state that the model still keeps for them.
    friend class ModelCurves;
    friend class ModelDgs;
    friend class ModelGates;
    friend class ModelRecord;

    // The instrument this model writes to: none in the plug-in build, which drives no instrument.
    IInstrumentPort* InstrumentPort() const;
    const std::u16string& Text(int n) const;
    // Tells the remote peer of a change, unless a set-up is loading.
    void ReportToRemote(int n, float value) const;
    bool LinkDelayFollowsProbeDelay() const;
    // One measured value: its number and how it reads.
    struct MeasItem {
        enum State { kNumber, kBelow, kAbove, kEmpty };
        enum Unit { kTime, kLength, kDb, kPercent, kAwsRating };
        float value = 0;
        State state = kEmpty;
        Unit unit = kTime;
        bool pastOneInch = false; // AWS only

        static MeasItem Empty(float v) { return {v, kEmpty, kTime, false}; }
        static MeasItem Below() { return {-1, kBelow, kTime, false}; }
        static MeasItem Above() { return {1000, kAbove, kTime, false}; }
        // A gate outside the window leaves the relative dB items without a reference.
        static MeasItem OutsideAbove() { return {-1, kAbove, kTime, false}; }
        static MeasItem Number(float v, Unit u) { return {v, kNumber, u, false}; }
    };
    MeasItem ComputeMeasItem(int item, bool single) const;
    std::u16string MeasItemText(const MeasItem& m) const;
    int SetApiGate();
    struct ChangeContext;
    // One step of parameter `n`: +1 up, -1 down.
    int Step(int n, int direction);
    void BeforeStep(int n, int direction, int& handled);
    int AfterStep(int n, float old, int direction);
    // The display window moved: the instrument, the gates and the curve follow it.
    void FollowDisplayDelay();
    void React(int n, float old, int direction);
    void RunReactionStep(const ChangeContext& c, int op, int a, int b);
    void ReactToDisplay(int n, float old, int direction);
    void EnterRfReject();
    void ReactToDacPoints(float old, int direction);
    void ReactToDacMode(float old, int direction);
    void ReactToDbmm(float old, int direction);
    void ReactToMultiecho(float old);
    void SetThicknessFromRemote(float x);
    void SetDiameterFromRemote(float x);
    void ApplyDacPointsAvailability(int rule);
    void ApplyRangeLimits();
    void RebuildMainCurve();
    bool SnapRfThreshold(int gate, float old, int direction);
    void SetCurvesEnabled(int on);
    void ClearCurves();
    void ClearParam(int n);
    void ClearParam(ParamId id) { ClearParam(Number(id)); }
    void CurveOffsetsOff();
    void Live();
    void Unfreeze();
    void Remote(int n);
    void Remote(ParamId id) { Remote(Number(id)); }
    void RebuildReadoutFormat();

    ModelServices& m_services;
    int m_isRFamily = 0;
    int m_plugInBuild = 0;
    uint32_t m_units = 0;
    uint32_t m_model = 0;
    int16_t m_displaySampleCount = 0;
    std::array<MeasItem, kMeasuredValueCount> m_measuredItems{};
    // Formed from m_measuredItems when asked for; a set bit marks a text not formed since the frame.
    mutable std::array<std::u16string, kMeasuredValueCount> m_measuredValueTexts;
    mutable uint32_t m_staleTexts = 0;
    std::array<float, kMeasuredValueCount> m_measuredValues{};
    float m_storedProbeDelay = 0;
    int32_t m_lastThicknessCount = 0;
    int32_t m_lastEchoCount1 = 0;
    int32_t m_lastEchoCount2 = 0;
    int m_thicknessReadingValid = 0;
    IAScanPainter* m_painter = nullptr;
    std::array<IParamControl*, kSlotCount> m_slotControls{};
    std::array<IParamControl*, 4> m_dedicatedControls{};
    std::array<CKamselParam, kParamCount> m_params;
    int32_t m_currentPage = -1;
    std::array<std::array<int32_t, kSlotCount>, kPageCount> m_pageTable{};
    int32_t m_savedReject = 0;
    ObserverRef m_notifyWindow;
    uint32_t m_aScanMode = 0;
    int m_wasLive = 0;
    GateResult m_gateResultA;
    GateResult m_gateResultB;
    ReadoutFormat m_readoutFormat;
    std::array<int16_t, kMaxDisplaySamples> m_displaySamples{};
    std::array<float, 3> m_delayReference{};
    AcquisitionFrame m_lastFrame{};
    int m_lastFrameCorrected = 0; // m_lastFrame holds samples this model corrected by TCG
    int m_echoPresent = 0;
    int32_t m_lastDelayedEchoCount = 0;
    int32_t m_lastMaterialCount = 0;
    uint32_t m_measValueMask = 0;
    int m_ddFlag = 0;
    ModelCurves m_curves{*this};
    ModelDgs m_dgsMode{*this};
    ModelGates m_gates{*this};
    ModelGeometry m_geometry{*this};
    ModelRecord m_record{*this};
};
