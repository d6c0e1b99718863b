#pragma once
// The measurement-unit page: shows whether the instrument works in metric or imperial units and
// changes it. A change throws away what holds lengths in the old unit: the three family set-ups,
// their held A-scans and both data loggers. The page starts with the instrument open and closes
// it when it leaves.
#include "link/LoggerFormatChain.h"
#include "shell/controls/CPageBase.h"

class CLargeButton;
class CProgressChild;
class CSimpleRadio;
namespace torvo
{
class CUSBInstrument;
}
class QLabel;

class CNewMUDlg : public CPageBase
{
    Q_OBJECT
  public:
    CNewMUDlg(const PageContext& context, QWidget* parent);
    ~CNewMUDlg() override;

    void ReadUnits();
    // The Init.ini rewrite of a unit change; 1 when written, 0 when Init.ini could not be read or
    // written (nothing is changed then).
    int WriteUnits(int unit);
    void OnSave();
    void OnCancel();
    void OnMetric();
    void OnImperial();

    int PresentUnit() const { return m_presentUnit; }
    bool ImperialSelected() const;
    CProgressChild* Progress() const { return m_progress; }
    bool ControlsShown() const;

    // Instrument files that hold lengths in the unit: the family set-ups and their snapshots.
    static const char* const kUnitFiles[6];

  protected:
    virtual int ShowText(int textNumber, unsigned type);
    // The format has started and its progress window is up.
    virtual void OnTransferStarted() {}

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void OnProgressDone(bool failed, int completed);
    void ShowControls(bool show);
    void SetMainWindowEnabled(bool enabled);
    torvo::CUSBInstrument* Link() const;

    CLargeButton* m_save = nullptr;
    CLargeButton* m_cancel = nullptr;
    QLabel* m_label = nullptr;
    CSimpleRadio* m_metric = nullptr;
    CSimpleRadio* m_imperial = nullptr;
    int16_t m_presentUnit = 0;
    CProgressChild* m_progress = nullptr;
    LoggerFormatChain m_chain;
};
