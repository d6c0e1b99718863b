#pragma once
// The sleep page: after how many minutes without use the instrument sleeps (never, 5, 10 or 30)
// and whether its own screen is blanked while it is connected. The blank option acts on the
// instrument at once; Save keeps both, and closing the instrument writes them into setup.ini.
#include "torvo/ui/pages/CMenuPage.h"

#include <cstdint>

struct AppSettings;
class CLargeButton;
class CSimpleRadio;
class QLabel;

class CSleepDlg : public CMenuPage
{
    Q_OBJECT
  public:
    // `flags`: the program's options; Save keeps the blank option there.
    CSleepDlg(const PageContext& context, QWidget* parent, AppSettings& flags);

    // The time choices in the order never, 5, 10, 30 minutes.
    CSimpleRadio* TimeChoice(int i) const { return m_times[i]; }
    CSimpleRadio* BlankOption() const { return m_blank; }
    CLargeButton* SaveButton() const { return m_save; }
    CLargeButton* CancelButton() const { return m_cancel; }
    uint8_t WorkingSleepTime() const { return m_sleepTime; }
    bool WorkingBlank() const { return m_blankOption; }

    void OnTime(int i);
    void OnBlankOption();
    void OnSave();
    void OnCancel();

  private:
    AppSettings& m_flags;
    uint8_t m_sleepTime = 0;
    bool m_blankOption = false;
    CSimpleRadio* m_times[4] = {};
    QLabel* m_title = nullptr;
    CLargeButton* m_save = nullptr;
    CLargeButton* m_cancel = nullptr;
    CSimpleRadio* m_blank = nullptr;
};
