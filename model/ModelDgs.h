#pragma once
// The model's DGS mode: curves computed from a probe's DGS diagram take the place of the DAC curve.
// Entering it keeps a copy of the operator's set-up; leaving it either brings that copy back or,
// when a DGS curve was applied, keeps the curve as the DAC curve. The DGS data (the probe catalogue
// and its choices) comes from the model services' factory, one per model.
#include "link/MeasuringFamily.h"
#include "model/ModelParams.h"
#include "model/ParamId.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IDgsData;
class IModelHost;
class ModelBinding;
class ModelCurves;
class ModelGates;
class ModelRecord;
class ModelState;
class IDgsList;

class ModelDgs : private ParamReader
{
  public:
    // The parameters, the model's state, the parts a DGS curve is shown on, sent with and saved in,
    // and the model's A-scan mode (none owned; all outlive the part); `data` is this model's DGS data
    // (none: DGS cannot be used).
    ModelDgs(ModelParams& params, const ModelState& state, ModelBinding& binding, ModelCurves& curves,
             ModelGates& gates, ModelRecord& record, IModelHost& model, std::unique_ptr<IDgsData> data);
    ~ModelDgs();
    ModelDgs(const ModelDgs&) = delete;
    ModelDgs& operator=(const ModelDgs&) = delete;

    // The state of a model built afresh: no curve applied, the default probe set.
    void Reset();
    // Binds the attenuation parameters to the DGS data and loads the last probe choice.
    void BindParams();

    // Allowed, metric units and the probe catalogue loaded.
    int CanUseDGS() const;
    void FillDGSCombos(IDgsList* probes, IDgsList* diameters);
    float GetDGSProbeCorrection() const;
    int IsDGSCurveApplied() const { return m_curveApplied; }
    int IsDgsModeActive() const { return m_modeActive; }
    int IsDgsAllowed() const { return m_allowed; }
    void EnterDGSMode();
    void LeaveDGSMode();
    // The probe selection (ApplyDGSProbe) or the reflector diameter or an attenuation
    // (ApplyDGSDiameter) changed: recompute and take the curves into the DAC tables.
    void ApplyDGSProbe();
    void ApplyDGSDiameter();
    // Gain for the selected reflector, on a 0.5 dB grid; 1 done, 0 refused (outside 0..100 dB).
    int ApplyReflectorGain(int withCorrection);
    void ApplyDGSCurve();
    void ReleaseDGSCurve();
    // The set-up saved when DGS mode was entered (empty: none).
    const std::vector<uint8_t>& GetSavedDgsSetup() const { return m_savedSetup; }
    const std::u16string& GetDgsSetName() const { return m_setName; }
    IDgsData* GetDgsData() const { return m_data.get(); }

  private:
    MeasuringFamily Family() const;
    void TakeDgsCurves(bool probeChanged);
    // Dedicated control 0 shows DGSGain again.
    void BindDgsGainControl();

    const ModelState& m_state;
    ModelBinding& m_binding;
    ModelCurves& m_curves;
    ModelGates& m_gates;
    ModelRecord& m_record;
    IModelHost& m_model;
    std::unique_ptr<IDgsData> m_data;
    std::u16string m_setName;
    int m_allowed = 0;
    int m_curveApplied = 0;
    int m_modeActive = 0;
    std::vector<uint8_t> m_savedSetup; // empty: none
    int m_savedSetupWithAScan = 0;
};
