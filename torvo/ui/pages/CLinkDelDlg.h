#pragma once
// The link option page: ties the flaw-detection display delay to the probe delay. The option
// belongs to the instrument (its setup.ini); the page edits a working copy and commits it on Save,
// and both Save and Cancel close the instrument, which writes the file.
#include "torvo/ui/pages/CMenuPage.h"

class CLargeButton;
class CSimpleRadio;
class QLabel;

class CLinkDelDlg : public CMenuPage
{
    Q_OBJECT
  public:
    CLinkDelDlg(const PageContext& context, QWidget* parent);

    CSimpleRadio* Option() const { return m_option; }
    CLargeButton* SaveButton() const { return m_save; }
    CLargeButton* CancelButton() const { return m_cancel; }
    bool WorkingValue() const { return m_working; }

    void OnOption();
    void OnSave();
    void OnCancel();

  private:
    bool m_working = false;
    QLabel* m_label = nullptr;
    CSimpleRadio* m_option = nullptr;
    CLargeButton* m_save = nullptr;
    CLargeButton* m_cancel = nullptr;
};
