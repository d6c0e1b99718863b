#pragma once
// The start page: the three measuring families, the data logger, the settings and leaving the
// program. It checks the instrument before it lets the operator go on, disables what the connected
// instrument or the settings lock does not allow, and opens the lock page on a hidden sequence of
// five keypad keys typed within five seconds.
#include "torvo/LockPageKeySequence.h"
#include "torvo/ui/pages/CMenuPage.h"

#include <QTimer>

class CLargeButton;

class CMainMenu : public CMenuPage
{
    Q_OBJECT
  public:
    CMainMenu(const PageContext& context, QWidget* parent);

    static constexpr int kSequenceTimeoutMs = 5000;

    // 1 when the operator may go on, else 0 (after saying why). The operator asked, so a lost
    // instrument is looked for again at once.
    int CheckInstrument();
    // A lost instrument is looked for again by the next enumeration (the operator asked).
    void LookAgain();
    // Opens and closes the instrument so that its identity values are current. Always 1.
    int RefreshIdentity();
    void UpdateButtons();
    // Byte 0 of Log.ini; 0 when the file is absent or empty.
    int ReadLogFlag();
    // Rewrites Log.ini as the two bytes 0, 0.
    void ClearLogFlag();

    // The sequence timer ran out: the attempt ends.
    void OnSequenceTimeout();
    int SequenceStep() const { return m_sequenceStep; }
    const QTimer& SequenceTimer() const { return m_sequenceTimer; }

    CLargeButton* FlawButton() const { return m_flaw; }
    CLargeButton* ThicknessButton() const { return m_thickness; }
    CLargeButton* CorrosionButton() const { return m_corrosion; }
    CLargeButton* DataLoggerButton() const { return m_dataLogger; }
    CLargeButton* SettingsButton() const { return m_settings; }
    CLargeButton* CloseButton() const { return m_close; }

    void OnFlaw();
    void OnThickness();
    void OnCorrosion();
    void OnDataLogger();
    void OnSettings();
    void OnClose();

  protected:
    void OnKeypadKey(int key) override;
    void showEvent(QShowEvent* e) override;

  private:
    void LayoutPage();
    bool Variant2Or3();

    CLargeButton* m_close = nullptr;
    CLargeButton* m_settings = nullptr;
    CLargeButton* m_flaw = nullptr;
    int m_sequenceStep = -1; // -1 idle, 1 to 4 keys matched
    QTimer m_sequenceTimer;
    CLargeButton* m_thickness = nullptr;
    CLargeButton* m_corrosion = nullptr;
    CLargeButton* m_dataLogger = nullptr;
    torvo::KeySequence m_keys;
};
