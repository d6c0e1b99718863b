#pragma once
// The page manager's set-up model: one CKamsel, the current model while it exists, built with the
// program's model services (the instrument's register port, texts, DGS data, the loading and
// classic-panel states). The windows find it here as their model source.
#include "model/IModelSource.h"
#include "shell/IModelStore.h"

#include <memory>

class CKamsel;
class ModelServices;

class CKamselModelStore final : public IModelStore, public IModelSource
{
  public:
    // `services` (not owned) outlives the store.
    explicit CKamselModelStore(ModelServices& services);
    ~CKamselModelStore() override;

    void CreateModel(UnitSystem units, MeasuringFamily family, bool extendedModel) override;
    bool HasModel() const override { return m_model != nullptr; }
    bool LoadingFlag() const override;
    void SetLoadingFlag(bool on) override;
    void InitDefaults() override;
    bool ApplyStoredSetup(const std::vector<uint8_t>& record) override;
    void PushAllToDevice() override;
    void SaveSnapshot() override;
    std::vector<uint8_t> BuildSetupRecord() override;
    void DeleteModel() override;
    double FilterValue() const override;
    void SetClassicLayout(bool on) override;

    IModelParts* CurrentModel() const override;

  private:
    ModelServices& m_services;
    std::unique_ptr<CKamsel> m_model;
};
