/*
 * Maps Qt keys to keypad codes and runs every application key event through KeypadHookProc. When
 * the hook asks, the mapped key is sent to the keypad's target. An unhandled key event is
 * redelivered to each parent in turn, so the filter replays its last verdict for those
 * redeliveries instead of running the hook again.
 */
#include "shell/ui/KeypadEventFilter.h"

#include "shell/KeypadHook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

int MapKeyToKeypad(int qtKey)
{
    static const std::pair<int, int> map[] = {
        {Qt::Key_F1, KeyF1},       {Qt::Key_F2, KeyF2},      {Qt::Key_F3, KeyF3},
        {Qt::Key_F4, KeyF4},       {Qt::Key_F5, KeyF5},      {Qt::Key_F6, KeyF6},
        {Qt::Key_F7, KeyF7},       {Qt::Key_F8, KeyF8},      {Qt::Key_F9, KeyF9},
        {Qt::Key_F10, KeyF10},     {Qt::Key_F11, KeyF11},    {Qt::Key_F12, KeyF12},
        {Qt::Key_Left, KeyLeft},   {Qt::Key_Up, KeyUp},      {Qt::Key_Right, KeyRight},
        {Qt::Key_Down, KeyDown},   {Qt::Key_Escape, KeyEsc}, {Qt::Key_Return, KeyEnter},
        {Qt::Key_Enter, KeyEnter},
    };
    for (auto [qt, keypad] : map)
        if (qt == qtKey)
            return keypad;
    return KeyNone;
}

namespace
{
bool IsAncestor(const QObject* ancestor, const QObject* of)
{
    for (const QObject* o = of ? of->parent() : nullptr; o; o = o->parent())
        if (o == ancestor)
            return true;
    return false;
}
} // namespace

CKeypadEventFilter::CKeypadEventFilter(Keypad& keypad) : m_keypad(keypad)
{
    // Requires the application object to exist already.
    qApp->installEventFilter(this);
}

CKeypadEventFilter::~CKeypadEventFilter()
{
    // qApp can already be null when the filter outlives the application object.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool CKeypadEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A redelivery is the same event object, type and key reaching an ancestor of the last
    // receiver. The QPointer becomes null if that receiver was destroyed, which forces a fresh
    // judgement.
    if (key == m_lastEvent && key->type() == m_lastType && key->key() == m_lastKey && m_lastReceiver &&
        IsAncestor(watched, m_lastReceiver)) {
        m_lastReceiver = watched; // the same event, passed on to a parent
        return m_lastSwallow;
    }
    // Unmapped keys still reach the hook, as KeyNone.
    const int k = MapKeyToKeypad(key->key());
    const KeypadAction action =
        KeypadHookProc(m_keypad.state, k, event->type() == QEvent::KeyPress, key->isAutoRepeat());
    m_lastEvent = key;
    m_lastType = key->type();
    m_lastKey = key->key();
    m_lastReceiver = watched;
    m_lastSwallow = action.swallow;
    if (action.send && m_keypad.target)
        m_keypad.target->KeypadKey(k);
    return action.swallow;
}
