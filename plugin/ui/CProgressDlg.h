#pragma once
// The small window without caption shown while an archive loads: a line of text and a bar,
// centred over the client area of the window it is shown for.
#include <QWidget>

class QLabel;
class QProgressBar;

class CProgressDlg : public QWidget
{
    Q_OBJECT
  public:
    // `over` is the window's client area the progress window centres on; `font` is the text's.
    CProgressDlg(QWidget* over, const QString& text, const QFont& font);

    void OnLoadProgress(int percent);
    int Percent() const;
    QString Text() const;

  private:
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
};
