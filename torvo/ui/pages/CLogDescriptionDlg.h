#pragma once
// The small dialog that asks for the description of a new real-time log (at most 100 characters).
#include <QDialog>
#include <QString>

namespace torvo
{
class CSmallButton;
}
class QLabel;
class QPlainTextEdit;

class CLogDescriptionDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kMaxLength = 100;

    explicit CLogDescriptionDlg(QWidget* parent = nullptr);

    // The text entered; valid after the dialog ended with OK.
    QString GetDescription() const { return m_description; }

    QPlainTextEdit* Edit() const { return m_edit; }
    torvo::CSmallButton* OkButton() const { return m_ok; }
    torvo::CSmallButton* CancelButton() const { return m_cancel; }

    void OnOK();

  private:
    void LimitLength();

    QString m_description;
    QPlainTextEdit* m_edit = nullptr;
    torvo::CSmallButton* m_ok = nullptr;
    torvo::CSmallButton* m_cancel = nullptr;
    QLabel* m_prompt = nullptr;
};
