#pragma once
// The buzzer page: switches the instrument's alarm outputs on or off. It starts with the instrument
// open and always leaves by closing it, which writes the choice into the instrument's setup.ini.
#include "torvo/ui/pages/CMenuPage.h"

class CLargeButton;
class CSimpleRadio;
class QLabel;

class CBuzzerDlg : public CMenuPage
{
    Q_OBJECT
  public:
    CBuzzerDlg(const PageContext& context, QWidget* parent);

    CSimpleRadio* OnChoice() const { return m_on; }
    CSimpleRadio* OffChoice() const { return m_off; }
    CLargeButton* SaveButton() const { return m_save; }
    CLargeButton* CancelButton() const { return m_cancel; }

    void OnOn();
    void OnOff();
    void OnSave();
    void OnCancel();

  private:
    QLabel* m_title = nullptr;
    CSimpleRadio* m_on = nullptr;
    CSimpleRadio* m_off = nullptr;
    CLargeButton* m_save = nullptr;
    CLargeButton* m_cancel = nullptr;
};
