#include "shell/ui/KeypadEventFilter.h"

#include "platform/qt/MessageEvent.h"
#include "shell/KeypadHook.h"
#include "shell/WindowMessages.h"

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
QPointer<QObject>& TargetSlot()
{
    static QPointer<QObject> target;
    return target;
}
CKeypadEventFilter* g_filter = nullptr;

bool IsAncestor(const QObject* ancestor, const QObject* of)
{
    for (const QObject* o = of ? of->parent() : nullptr; o; o = o->parent())
        if (o == ancestor)
            return true;
    return false;
}
} // namespace

QObject* KeypadTarget()
{
    return TargetSlot().data();
}
void SetKeypadTarget(QObject* target)
{
    TargetSlot() = target;
}

bool CKeypadEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key == m_lastEvent && key->type() == m_lastType && key->key() == m_lastKey && m_lastReceiver &&
        IsAncestor(watched, m_lastReceiver)) {
        m_lastReceiver = watched; // the same event, passed on to a parent
        return m_lastSwallow;
    }
    const int k = MapKeyToKeypad(key->key());
    const KeypadAction action =
        KeypadHookProc(Keypad(), k, event->type() == QEvent::KeyPress, key->isAutoRepeat());
    m_lastEvent = key;
    m_lastType = key->type();
    m_lastKey = key->key();
    m_lastReceiver = watched;
    m_lastSwallow = action.swallow;
    if (action.send) {
        if (QObject* target = KeypadTarget()) {
            torvo::MessageEvent message({WM_KEYPAD_KEY, uintptr_t(k), 0});
            QCoreApplication::sendEvent(target, &message);
        }
    }
    return action.swallow;
}

void InstallKeypadHook()
{
    InstallKeypadState(Keypad());
    SetKeypadTarget(nullptr);
    if (!g_filter) {
        g_filter = new CKeypadEventFilter(qApp);
        qApp->installEventFilter(g_filter);
    }
}

void RemoveKeypadHook()
{
    if (!g_filter)
        return;
    qApp->removeEventFilter(g_filter);
    delete g_filter;
    g_filter = nullptr;
}
