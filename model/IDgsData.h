#pragma once
// The DGS diagram and probe catalogue that each model owns. It is built by the screens' side;
// the model only reaches it through this interface.
#include "model/DacPoint.h"

#include <cstdint>
#include <string>

class CKamselParam;
class IDgsList;

class IDgsData
{
  public:
    static constexpr int kMaxPoints = 40;
    virtual ~IDgsData() = default;

    virtual int IsLoaded() const = 0;
    // The model's RefAtten, MatAtten and TransLoss.
    virtual void SetParams(CKamselParam* refAtten, CKamselParam* matAtten, CKamselParam* transLoss) = 0;
    virtual void LoadLastChoice(const std::u16string& probeSetName) = 0;
    // Attaches and fills the probe and diameter lists (not owned; they must outlive the attachment).
    virtual void FillProbeCombo(IDgsList* probes, IDgsList* diameters) = 0;

    virtual float GetProbeRange() const = 0;
    virtual float GetProbeAngle() const = 0;
    virtual float GetProbeVelocity() const = 0;
    virtual float GetProbeDelay() const = 0;
    virtual float GetProbeCorrectionDb() const = 0;
    virtual float GetReflectorGainDb(int withCorrection) const = 0;
    virtual void OnSelectionChanged() = 0;
    virtual void OnDiameterChanged() = 0;

    // Number of points of each DGS curve (at most 40) and the points of curve 0..2.
    virtual int16_t GetPointCount() const = 0;
    virtual const DacPoint* GetPoints(int curve) const = 0;
};
