#pragma once
// Keypad emulation on the Qt event loop: an application event filter that runs every key event
// through KeypadHookProc and sends WM_KEYPAD_KEY to the keypad target.
#include <QObject>
#include <QPointer>

class QKeyEvent;

// KeypadKey of a Qt key code; 0 for a key that is not on the keypad. Both Enter keys are Enter.
int MapKeyToKeypad(int qtKey);

// The window that receives WM_KEYPAD_KEY; none (null) between pages.
QObject* KeypadTarget();
void SetKeypadTarget(QObject* target);

class CKeypadEventFilter : public QObject
{
    Q_OBJECT
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A key event travels up the parent chain; it is judged once, on its first delivery.
    const QKeyEvent* m_lastEvent = nullptr;
    int m_lastType = 0;
    int m_lastKey = 0;
    QPointer<QObject> m_lastReceiver;
    bool m_lastSwallow = false;
};

// Installs the filter on the application (and resets the keypad state); removes it.
void InstallKeypadHook();
void RemoveKeypadHook();
