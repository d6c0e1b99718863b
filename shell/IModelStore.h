#pragma once
// The current set-up model as the page manager builds, saves and drops it.
#include "link/MeasuringFamily.h"
#include "link/UnitSystem.h"

#include <cstdint>
#include <vector>

class IModelStore
{
  public:
    virtual ~IModelStore() = default;
    // Creates the current model (deleting one left over) for a family and unit system.
    virtual void CreateModel(UnitSystem units, MeasuringFamily family, bool extendedModel) = 0;
    virtual bool HasModel() const = 0;
    virtual bool LoadingFlag() const = 0;
    virtual void SetLoadingFlag(bool on) = 0;
    virtual void InitDefaults() = 0;
    // False when the record is malformed (the defaults stay and go to the instrument).
    virtual bool ApplyStoredSetup(const std::vector<uint8_t>& record) = 0;
    virtual void PushAllToDevice() = 0;
    virtual void SaveSnapshot() = 0;
    // The set-up record without A-scan, as the family files on the instrument hold it.
    virtual std::vector<uint8_t> BuildSetupRecord() = 0;
    virtual void DeleteModel() = 0;
    // The receiver filter's list index (5 is off); 0 without a model.
    virtual double FilterValue() const = 0;
    virtual void SetClassicLayout(bool on) = 0;
};
