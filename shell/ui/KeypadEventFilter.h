#pragma once
// Keypad emulation on the Qt event loop: an event filter on the application that runs every key
// event through KeypadHookProc and hands the keypad's keys to the keypad's target.
//
// The filter sits on the application, which is process-wide, because only there does it see every
// key whichever widget has the focus, message boxes included. Its state and target are the
// program context's Keypad; the program's context owns the filter and installs it once.
#include <QObject>
#include <QPointer>

class QKeyEvent;
struct Keypad;

// KeypadKey of a Qt key code; 0 for a key that is not on the keypad. Both Enter keys are Enter.
int MapKeyToKeypad(int qtKey);

class CKeypadEventFilter : public QObject
{
    Q_OBJECT
  public:
    // Filters the application's key events for `keypad` (which outlives it) until destroyed.
    explicit CKeypadEventFilter(Keypad& keypad);
    ~CKeypadEventFilter() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Keypad& m_keypad;
    // A key event travels up the parent chain; it is judged once, on its first delivery.
    const QKeyEvent* m_lastEvent = nullptr;
    int m_lastType = 0;
    int m_lastKey = 0;
    QPointer<QObject> m_lastReceiver;
    bool m_lastSwallow = false;
};
