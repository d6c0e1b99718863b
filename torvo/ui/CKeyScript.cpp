#include "torvo/ui/CKeyScript.h"

#include <QMouseEvent>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

std::optional<std::vector<CKeyScript::Step>> CKeyScript::Parse(const QString& spec, QString& error)
{
    static const std::pair<const char*, int> names[] = {
        {"F1", Qt::Key_F1},
        {"F2", Qt::Key_F2},
        {"F3", Qt::Key_F3},
        {"F4", Qt::Key_F4},
        {"F5", Qt::Key_F5},
        {"F6", Qt::Key_F6},
        {"F7", Qt::Key_F7},
        {"F8", Qt::Key_F8},
        {"F9", Qt::Key_F9},
        {"F10", Qt::Key_F10},
        {"F11", Qt::Key_F11},
        {"F12", Qt::Key_F12},
        {"Left", Qt::Key_Left},
        {"Up", Qt::Key_Up},
        {"Right", Qt::Key_Right},
        {"Down", Qt::Key_Down},
        {"Esc", Qt::Key_Escape},
        {"Enter", Qt::Key_Return},
        {"KeypadEnter", Qt::Key_Enter},
        {"A", Qt::Key_A},
        {"Tab", Qt::Key_Tab},
        {"Space", Qt::Key_Space},
    };
    std::vector<Step> steps;
    const QStringList tokens = spec.split(u',', Qt::SkipEmptyParts);
    for (QString token : tokens) {
        token = token.trimmed();
        if (token.startsWith(u'+')) {
            bool ok = false;
            const int ms = token.mid(1).toInt(&ok);
            if (!ok || ms < 0 || ms > 60000) {
                error = QStringLiteral("bad pause \"%1\" (0 to 60000 ms)").arg(token);
                return std::nullopt;
            }
            Step pause;
            pause.waitMs = ms;
            steps.push_back(pause);
            continue;
        }
        if (token.startsWith(QLatin1String("Type:"), Qt::CaseInsensitive)) {
            Step step;
            step.text = token.mid(5);
            if (step.text.isEmpty()) {
                error = QStringLiteral("bad typing \"%1\" (Type:TEXT)").arg(token);
                return std::nullopt;
            }
            steps.push_back(step);
            continue;
        }
        if (token.startsWith(QLatin1String("Click:"), Qt::CaseInsensitive)) {
            const QStringList parts = token.split(u':');
            bool okX = false, okY = false;
            const int x = parts.size() == 3 ? parts[1].toInt(&okX) : -1;
            const int y = parts.size() == 3 ? parts[2].toInt(&okY) : -1;
            if (!okX || !okY || x < 0 || y < 0 || x > 10000 || y > 10000) {
                error = QStringLiteral("bad click \"%1\" (Click:X:Y)").arg(token);
                return std::nullopt;
            }
            Step step;
            step.click = true;
            step.x = x;
            step.y = y;
            steps.push_back(step);
            continue;
        }
        int key = 0;
        for (auto [name, qtKey] : names)
            if (token.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                key = qtKey;
        if (!key) {
            error = QStringLiteral("unknown key \"%1\"").arg(token);
            return std::nullopt;
        }
        Step press;
        press.qtKey = key;
        steps.push_back(press);
    }
    return steps;
}

CKeyScript::CKeyScript(std::vector<Step> steps, int gapMs, QObject* parent)
    : QObject(parent), m_steps(std::move(steps)), m_gapMs(gapMs)
{
}

void CKeyScript::Start()
{
    QTimer::singleShot(m_gapMs, this, &CKeyScript::Next);
}

namespace
{

// A notice that takes no focus (the remote port's) stands beside the window the operator works in;
// some platforms make it the active window all the same.
bool TakesNoInput(const QWidget* w)
{
    return w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

// The window the script's typing and clicks go to: a modal box while one is up, else the active
// window unless it is such a notice.
QWidget* InputWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    QWidget* active = QApplication::activeWindow();
    return active && !TakesNoInput(active) ? active : nullptr;
}

} // namespace

void CKeyScript::Next()
{
    if (m_next >= m_steps.size())
        return;
    const Step step = m_steps[m_next++];
    // The next step is due whatever this key does: it may open a modal box that only a later key
    // of the script closes.
    QTimer::singleShot(step.qtKey || step.click || !step.text.isEmpty() ? m_gapMs : step.waitMs, this,
                       &CKeyScript::Next);
    if (step.click) {
        Click(step.x, step.y);
        return;
    }
    if (!step.text.isEmpty()) {
        Type(step.text);
        return;
    }
    if (!step.qtKey)
        return;
    // A modal box takes the keys while it is up, as it would have the keyboard focus.
    QPointer<QWidget> target = QApplication::activeModalWidget();
    if (target && target->focusWidget())
        target = target->focusWidget();
    if (!target)
        target = QApplication::focusWidget();
    if (QWidget* window = target ? nullptr : InputWindow())
        target = window->focusWidget() ? window->focusWidget() : window;
    if (!target) {
        // A notice made active by the platform takes no keys: they go where the operator works.
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows)
            if (w->isVisible() && w->isWindow() && !TakesNoInput(w))
                target = w->focusWidget() ? w->focusWidget() : w;
    }
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, step.qtKey, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // The press may have closed a box or changed the page; the release goes where focus is now.
    QPointer<QWidget> releaseTarget = QApplication::activeModalWidget();
    if (!releaseTarget)
        releaseTarget = QApplication::focusWidget();
    if (!releaseTarget)
        releaseTarget = target;
    if (!releaseTarget)
        return;
    QKeyEvent release(QEvent::KeyRelease, step.qtKey, Qt::NoModifier);
    QApplication::sendEvent(releaseTarget, &release);
}

void CKeyScript::Type(const QString& text)
{
    // The widget with the focus in the window the keys go to; a window that is not active (no window
    // manager) still knows it.
    QWidget* window = InputWindow();
    if (!window)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow() && w->focusWidget())
                window = w;
    QPointer<QWidget> target =
        window && window->focusWidget() ? window->focusWidget() : QApplication::focusWidget();
    for (const QChar c : text) {
        if (!target)
            return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        if (!target)
            return;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

void CKeyScript::Click(int x, int y)
{
    QWidget* window = InputWindow();
    if (!window) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow() && !TakesNoInput(w))
                window = w;
    }
    if (!window)
        return;
    QPointer<QWidget> target = window->childAt(x, y);
    if (!target)
        target = window;
    // A click gives the focus to what takes it by clicking, also in a window that is not active.
    if (target->isEnabled() && (target->focusPolicy() & Qt::ClickFocus))
        target->setFocus(Qt::MouseFocusReason);
    const QPointF local = target->mapFrom(window, QPoint(x, y));
    const QPointF global = window->mapToGlobal(QPoint(x, y));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // The press may have ended the page under the pointer.
    if (!target)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}
