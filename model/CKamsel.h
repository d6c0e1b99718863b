#pragma once
// The set-up model: the 53 numbered instrument parameters of the measuring family in use and
// everything they drive (gate registers, DAC tables and curves, TCG factors, DGS state, the last
// frame and its measured values). It takes the instrument, its texts and the program's loading and
// classic-panel states from the services it was made with.
#include "link/AcquisitionFrame.h"
#include "link/MeasuringFamily.h"
#include "model/AScanMode.h"
#include "model/DacPoint.h"
#include "model/IModelParts.h"
#include "model/ModelBinding.h"
#include "model/ModelBuild.h"
#include "model/ModelCurves.h"
#include "model/ModelDgs.h"
#include "model/ModelGates.h"
#include "model/ModelGeometry.h"
#include "model/ModelMeasurement.h"
#include "model/ModelParams.h"
#include "model/ModelRecord.h"
#include "model/ModelState.h"
#include "model/ParamId.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ChangeBlock;
class IAScanPainter;
class IInstrumentPort;
class IDgsData;
class IDgsList;
class IParamControl;
class IParamObserver;
class ModelServices;

class CKamsel : public IModelParts, private ParamReader
{
  public:
    // `services` (not owned) outlives the model.
    explicit CKamsel(ModelServices& services);
    virtual ~CKamsel();
    CKamsel(const CKamsel&) = delete;
    CKamsel& operator=(const CKamsel&) = delete;

    // A model with its default state for the given circumstances, built with the loading flag set
    // so nothing reaches the instrument; the caller applies a stored set-up or PushAllToDevice().
    static std::unique_ptr<CKamsel> CreateWithDefaults(ModelServices& services, UnitSystem units,
                                                       MeasuringFamily family, int rFamily,
                                                       ModelBuild build = ModelBuild::Operating);

    ModelServices& Services() const override { return m_state.Services(); }

    // The parts of the model.
    ModelParams& Params() override { return m_params; }
    const ModelParams& Params() const override { return m_params; }
    ModelCurves& Curves() override { return m_curves; }
    const ModelCurves& Curves() const override { return m_curves; }
    ModelDgs& Dgs() override { return m_dgsMode; }
    const ModelDgs& Dgs() const override { return m_dgsMode; }
    ModelGates& Gates() override { return m_gates; }
    const ModelGates& Gates() const override { return m_gates; }
    ModelGeometry& Geometry() override { return m_geometry; }
    const ModelGeometry& Geometry() const override { return m_geometry; }
    ModelMeasurement& Measurement() override { return m_measurement; }
    const ModelMeasurement& Measurement() const override { return m_measurement; }
    ModelRecord& Record() override { return m_record; }
    const ModelRecord& Record() const override { return m_record; }
    // The current screen's painter and controls (not owned; detach before they go).
    ModelBinding& Binding() override { return m_binding; }
    const ModelBinding& Binding() const override { return m_binding; }

    // What the creator sets before InitDefaults.
    void SetUnits(UnitSystem units) { m_state.units = units; }
    void SetModel(MeasuringFamily family) { m_state.model = family; }
    void SetRFamily(int on) { m_state.rFamily = on; }
    int IsRFamily() const override { return m_state.rFamily; }

    void InitDefaults();
    UnitSystem GetUnits() const override { return m_state.units; }
    MeasuringFamily GetModel() const override { return m_state.model; }

    void SetAScanMode(AScanMode mode) override;
    AScanMode GetAScanMode() const override { return m_aScanMode; }
    void ResumeLive() override;

    void SaveDelayReference(int alsoRestoreValue);
    int GetDDFlag() const override { return m_state.ddFlag; }
    void SetDDFlag(int on) override { m_state.ddFlag = on; }

    // Gate from the display: start and width as window fractions (a width of -0.1 or less keeps the
    // width), level in percent.
    void SetGateFromScreen(int gate, float start, float width, float level) override;

    // Change propagation: every change of a parameter by the operator, a soft key, the A-scan
    // display or the remote peer goes through these, so that limits, enabled states, gates,
    // curves, display mode, hold state and the remote peer's copy stay consistent.
    int Increment(ParamId id) override;
    int Decrement(ParamId id) override;
    void SetValue(ParamId id, float x) override;
    void SetRange(float x) override;
    void AddGain(float delta) override;
    void SetVelocityAndProbeDelay(float velocity, float probeDelay) override;
    void DragDisplayDelay(float fraction);
    void RestoreDisplayDelay();
    int32_t GetSavedReject() const { return m_savedReject; }
    float GetStoredProbeDelay() const { return m_state.storedProbeDelay; }

  private:
    void DefineAllParams();
    IAScanPainter* Painter() const { return m_binding.Painter(); }

    IInstrumentPort* InstrumentPort() const { return m_state.Port(); }
    const std::u16string& Text(int n) const { return m_state.Text(n); }
    // Tells the remote peer of a change, unless a set-up is loading.
    void ReportToRemote(ParamId id, float value) const;
    bool LinkDelayFollowsProbeDelay() const { return m_state.LinkDelayFollowsProbeDelay(); }
    struct ChangeContext;
    // One step of a parameter: +1 up, -1 down.
    int Step(ParamId id, int direction);
    void BeforeStep(ParamId id, int direction, int& handled);
    // The display window moved: the instrument, the gates and the curve follow it.
    void FollowDisplayDelay();
    void React(ParamId id, float old, int direction);
    void RunReactionStep(const ChangeContext& c, const ChangeBlock& block);
    void ReactToDisplay(float old, int direction);
    void EnterRfReject();
    void ReactToDacPoints(float old, int direction);
    void ReactToDacMode(float old, int direction);
    void ReactToDbmm(float old, int direction);
    // One step of DACMode towards `target`, through the step's own reaction (the list wraps).
    void StepDacModeTo(DacMode target);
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
    ModelState m_state{m_services};
    // The parameter store; the model and its parts reach it as m_params.
    ModelParams m_store{*this};
    ModelBinding m_binding{m_params, m_curves, m_gates, m_measurement, *this};
    int32_t m_savedReject = 0;
    AScanMode m_aScanMode = AScanMode::Live;
    std::array<float, 3> m_delayReference{};
    ModelCurves m_curves{m_params, m_binding, m_measurement};
    ModelDgs m_dgsMode; // its DGS data comes from the services' factory
    ModelGates m_gates{m_params, m_binding, m_state};
    ModelGeometry m_geometry{m_params, m_state};
    ModelMeasurement m_measurement{m_params, m_state, m_binding, m_curves, m_gates, m_geometry, *this};
    ModelRecord m_record{m_params, m_state, m_binding, m_curves, m_gates, m_geometry, m_measurement, *this};
};
