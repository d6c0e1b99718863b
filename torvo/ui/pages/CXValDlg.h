#pragma once
// The X-value page: steps the X-value of the flaw-detection set-up. It starts with the instrument
// open and the flaw-detection model current; Save writes the whole set-up back to the instrument,
// Cancel keeps the stored one. Either way the page closes the instrument and asks for the
// miscellaneous page; the page manager then drops the model.
#include "torvo/ui/pages/CMenuPage.h"
#include "torvo/ui/pages/FlawSetupFile.h"

class CLargeButton;
class CParamControl;

class CXValDlg : public CMenuPage
{
    Q_OBJECT
  public:
    // `model`: the flaw-detection model the page edits (not owned; nullptr: none).
    CXValDlg(const PageContext& context, QWidget* parent, const FlawPageModel& model);
    ~CXValDlg() override;

    CParamControl* XValueControl() const { return m_xValue; }
    CLargeButton* SaveButton() const { return m_save; }
    CLargeButton* CancelButton() const { return m_cancel; }

    void OnSave();
    void OnCancel();

  private:
    // Lets go of the model and leaves by `exit`.
    void LeaveBy(PageExit exit);

    FlawPageModel m_model;
    CParamControl* m_xValue = nullptr;
    CLargeButton* m_save = nullptr;
    CLargeButton* m_cancel = nullptr;
};
