#pragma once
// The page manager's set-up model: one CKamsel, made the current model while it exists, writing to
// the instrument through the link's register port.
#include "shell/base/IModelStore.h"

#include <memory>

class CKamsel;
class IInstrumentPort;

class CKamselModelStore final : public IModelStore
{
  public:
    // `port` is where the model's register writes go (not owned; nullptr writes nothing).
    explicit CKamselModelStore(IInstrumentPort* port = nullptr);
    ~CKamselModelStore() override;

    void CreateModel(int unitsFlag, int family, bool extendedModel) override;
    bool HasModel() const override { return m_model != nullptr; }
    bool LoadingFlag() const override;
    void SetLoadingFlag(bool on) override;
    void InitDefaults() override;
    bool ApplyStoredSetup(const std::vector<uint8_t>& record) override;
    void PushAllToDevice() override;
    void SaveSnapshot() override;
    std::vector<uint8_t> BuildSetupRecord() override;
    void DeleteModel() override;
    double ParameterValue(int number) const override;
    void SetClassicLayout(bool on) override;

    CKamsel* Model() const { return m_model.get(); }

  private:
    IInstrumentPort* m_port;
    std::unique_ptr<CKamsel> m_model;
};
