#pragma once
// The measurement-unit page: shows whether the instrument works in metric or imperial units and
// changes it. A change throws away what holds lengths in the old unit: the three family set-ups,
// their held A-scans and both data loggers. The page starts with the instrument open and closes
// it when it leaves.
#include "link/UnitSystem.h"
#include "torvo/ui/pages/CLoggerFormatPage.h"

class CLargeButton;
class CSimpleRadio;
class QLabel;

class CNewMUDlg : public CLoggerFormatPage
{
    Q_OBJECT
  public:
    CNewMUDlg(const PageContext& context, QWidget* parent);
    ~CNewMUDlg() override;

    void ReadUnits();
    void OnSave();
    void OnCancel();
    void OnMetric();
    void OnImperial();

    UnitSystem PresentUnit() const { return m_presentUnit; }
    bool ImperialSelected() const;
    bool ControlsShown() const;

  protected:
    void LeaveAfterFormat() override { OnCancel(); }
    void paintEvent(QPaintEvent* e) override;

  private:
    void ShowControls(bool show);

    CLargeButton* m_save = nullptr;
    CLargeButton* m_cancel = nullptr;
    QLabel* m_label = nullptr;
    CSimpleRadio* m_metric = nullptr;
    CSimpleRadio* m_imperial = nullptr;
    UnitSystem m_presentUnit = UnitSystem::Metric;
};
