#pragma once
// The set-up model: the 53 numbered instrument parameters of the measuring family in use and
// everything they drive (gate registers, DAC tables and curves, TCG factors, DGS state, the last
// frame and its measured values). It takes the instrument, its texts and the program's loading and
// classic-panel states from the services it was made with.
#include "link/AcquisitionFrame.h"
#include "model/DacPoint.h"
#include "model/IModelParts.h"
#include "model/ModelBinding.h"
#include "model/ModelCurves.h"
#include "model/ModelDgs.h"
#include "model/ModelGates.h"
#include "model/ModelGeometry.h"
#include "model/ModelMeasurement.h"
#include "model/ModelParams.h"
#include "model/ModelRecord.h"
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

class CKamsel : public IModelParts
{
  public:
    static constexpr int kParamCount = 53;
    static constexpr int kCurvePoints = 400;
    static constexpr int kFrameBytes = 712;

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
    ModelParams& Params() { return m_params; }
    const ModelParams& Params() const { return m_params; }
    ModelCurves& Curves() { return m_curves; }
    const ModelCurves& Curves() const { return m_curves; }
    ModelDgs& Dgs() { return m_dgsMode; }
    const ModelDgs& Dgs() const { return m_dgsMode; }
    ModelGates& Gates() { return m_gates; }
    const ModelGates& Gates() const { return m_gates; }
    ModelGeometry& Geometry() { return m_geometry; }
    const ModelGeometry& Geometry() const { return m_geometry; }
    ModelMeasurement& Measurement() { return m_measurement; }
    const ModelMeasurement& Measurement() const { return m_measurement; }
    ModelRecord& Record() { return m_record; }
    const ModelRecord& Record() const { return m_record; }
    // The current screen's painter and controls (not owned; detach before they go).
    ModelBinding& Binding() { return m_binding; }
    const ModelBinding& Binding() const { return m_binding; }

    // What the creator sets before InitDefaults.
    void SetUnits(uint32_t units) { m_units = units; }
    void SetModel(uint32_t model) { m_model = model; }
    void SetRFamily(int on) { m_isRFamily = on; }
    int IsRFamily() const { return m_isRFamily; }
    // The record viewer's build: its own parameter set, no classic panel, no instrument.
    void SetPlugInBuild(int on) { m_plugInBuild = on; }
    int IsPlugInBuild() const { return m_plugInBuild; }

    void InitDefaults();
    uint32_t GetUnits() const { return m_units; }
    uint32_t GetModel() const { return m_model; }

    void SetAScanMode(uint32_t mode, int unused = 0);
    uint32_t GetAScanMode() const { return m_aScanMode; }
    void ResumeLive();

    void SaveDelayReference(int alsoRestoreValue);
    int GetDDFlag() const { return m_ddFlag; }
    void SetDDFlag(int on) { m_ddFlag = on; }

    // Gate from the display: start and width as window fractions (a width of -0.1 or less keeps the
    // width), level in percent.
    void SetGateFromScreen(int gate, float start, float width, float level);

    // Change propagation: every change of a parameter by the operator, a soft key, the A-scan
    // display or the remote peer goes through these, so that limits, enabled states, gates,
    // curves, display mode, hold state and the remote peer's copy stay consistent.
    int Increment(ParamId id);
    int Decrement(ParamId id);
    void SetValue(ParamId id, float x);
    void SetRange(float x);
    void AddGain(float delta);
    void SetVelocityAndProbeDelay(float velocity, float probeDelay);
    void DragDisplayDelay(float fraction);
    void RestoreDisplayDelay();
    int32_t GetSavedReject() const { return m_savedReject; }
    float GetStoredProbeDelay() const { return m_storedProbeDelay; }

  private:
    // The parts work on the state that the model still keeps for them.
    friend class ModelCurves;
    friend class ModelDgs;
    friend class ModelGates;
    friend class ModelMeasurement;
    friend class ModelRecord;

    CKamselParam* Param(ParamId id) { return m_params.Param(id); }
    const CKamselParam* Param(ParamId id) const { return m_params.Param(id); }
    int Rounded(ParamId id) const { return m_params.Rounded(id); }
    void DefineAllParams();
    IAScanPainter* Painter() const { return m_binding.Painter(); }

    // The instrument this model writes to: none in the plug-in build, which drives no instrument.
    IInstrumentPort* InstrumentPort() const;
    const std::u16string& Text(int n) const;
    // Tells the remote peer of a change, unless a set-up is loading.
    void ReportToRemote(ParamId id, float value) const;
    bool LinkDelayFollowsProbeDelay() const;
    struct ChangeContext;
    // One step of a parameter: +1 up, -1 down.
    int Step(ParamId id, int direction);
    void BeforeStep(ParamId id, int direction, int& handled);
    // The display window moved: the instrument, the gates and the curve follow it.
    void FollowDisplayDelay();
    void React(ParamId id, float old, int direction);
    void RunReactionStep(const ChangeContext& c, int op, int a, int b);
    void ReactToDisplay(float old, int direction);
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
    void ClearParam(ParamId id);
    void CurveOffsetsOff();
    void Live();
    void Unfreeze();
    void Remote(ParamId id);

    ModelServices& m_services;
    int m_isRFamily = 0;
    int m_plugInBuild = 0;
    uint32_t m_units = 0;
    uint32_t m_model = 0;
    float m_storedProbeDelay = 0;
    ModelParams m_params{*this};
    ModelBinding m_binding{*this};
    int32_t m_savedReject = 0;
    uint32_t m_aScanMode = 0;
    std::array<float, 3> m_delayReference{};
    int m_ddFlag = 0;
    ModelCurves m_curves{*this};
    ModelDgs m_dgsMode{*this};
    ModelGates m_gates{*this};
    ModelGeometry m_geometry{*this};
    ModelMeasurement m_measurement{*this};
    ModelRecord m_record{*this};
};
