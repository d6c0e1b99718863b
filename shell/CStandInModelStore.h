#pragma once
// The set-up model store the program uses until the parameter model is wired in: it keeps the
// family's stored record as it was read and hands exactly those bytes back when the page is left,
// so a family file on the instrument round-trips unchanged and is never overwritten with
// invented contents. With nothing read it builds no record, and nothing is written.
#include "shell/IModelStore.h"

class CStandInModelStore : public IModelStore
{
  public:
    void CreateModel(int unitsFlag, int family, bool extendedModel) override;
    bool HasModel() const override { return m_exists; }
    bool LoadingFlag() const override { return m_loading; }
    void SetLoadingFlag(bool on) override { m_loading = on; }
    void InitDefaults() override {}
    bool ApplyStoredSetup(const std::vector<uint8_t>& record) override
    {
        m_record = record;
        return true;
    }
    void PushAllToDevice() override {}
    void SaveSnapshot() override {}
    std::vector<uint8_t> BuildSetupRecord() override { return m_record; }
    void DeleteModel() override;
    double ParameterValue(int) const override { return 0.0; }
    void SetClassicLayout(bool on) override { m_classic = on; }

    int Family() const { return m_family; }
    int UnitsFlag() const { return m_units; }
    bool ClassicLayout() const { return m_classic; }

  private:
    bool m_exists = false;
    bool m_loading = false;
    bool m_classic = false;
    int m_family = 0;
    int m_units = 0;
    std::vector<uint8_t> m_record;
};
