#pragma once
// The lock page: sets or clears the instrument's settings lock and changes its password, both kept
// in the instrument's lock file. It always opens with Unlocked and No chosen, whatever the
// instrument holds, and uses the instrument only while Set runs.
#include "torvo/ui/pages/CMenuPage.h"

#include <QRect>

class CSimpleRadio;
namespace torvo
{
class CSmallButton;
}
class QLabel;
class QLineEdit;

class CDLG_LockMngr : public CMenuPage
{
    Q_OBJECT
  public:
    CDLG_LockMngr(const PageContext& context, QWidget* parent);

    QLineEdit* CurrentPasswordField() const { return m_current; }
    QLineEdit* NewPasswordField() const { return m_new; }
    CSimpleRadio* LockedChoice() const { return m_locked; }
    CSimpleRadio* UnlockedChoice() const { return m_unlocked; }
    CSimpleRadio* YesChoice() const { return m_yes; }
    CSimpleRadio* NoChoice() const { return m_no; }
    torvo::CSmallButton* CancelButton() const { return m_cancel; }
    torvo::CSmallButton* SetButton() const { return m_set; }

    void OnLocked();
    void OnUnlocked();
    void OnChangePassword();
    void OnKeepPassword();
    void OnCancelButton();
    void OnSet();

  protected:
    void OnKeypadKey(int key) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void LayoutPage();
    int LockMessage(int textNumber, const char* fallback);

    QLabel* m_currentLabel = nullptr;
    QLabel* m_modeLabel = nullptr;
    QLabel* m_newLabel = nullptr;
    QLineEdit* m_current = nullptr;
    QLineEdit* m_new = nullptr;
    CSimpleRadio* m_locked = nullptr;
    CSimpleRadio* m_unlocked = nullptr;
    CSimpleRadio* m_yes = nullptr;
    CSimpleRadio* m_no = nullptr;
    torvo::CSmallButton* m_cancel = nullptr;
    torvo::CSmallButton* m_set = nullptr;
    QRect m_modeFrame;
    QRect m_newFrame;
};
