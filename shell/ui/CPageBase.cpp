/*
 * Supplies what every page shares: text lookup in the program's language and the program's control
 * environment for the page's widgets. It also releases the keypad when the page dies and
 * dispatches posted WM_KEYPAD_KEY messages to OnKeypadKey.
 */
#include "shell/ui/CPageBase.h"

#include "platform/qt/MessageEvent.h"
#include "shell/CLDBReader.h"
#include "shell/ProgramContext.h"
#include "shell/WindowMessages.h"
#include "shell/ui/ControlEnvironment.h"

QString CPageBase::Text(int n) const
{
    return QString::fromStdU16String(Program().language.GetText(n, true));
}

CPageBase::CPageBase(const PageContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setAutoFillBackground(true);
    // A page's controls render as the program's, also where the page stands alone.
    controls::ProvideEnvironment(*this, &context.program->controls);
}

CPageBase::~CPageBase()
{
    // Clears the keypad target only if it is this page, so a destroyed page gets no later keys and
    // another page's target stays.
    if (Program().keypad.target == this)
        Program().keypad.target = nullptr;
}

void CPageBase::FitWindowToClient(QWidget* window, QSize client)
{
    if (!window)
        return;
    QRect area(QPoint(0, 0), client);
    // QRect centres round down: a 640x480 area moved to centre (400,300) gets its top-left at
    // (81,61).
    area.moveCenter(window->geometry().center());
    window->setGeometry(area);
    window->setFixedSize(client);
}

void CPageBase::Leave(PageExit exit)
{
    // Disabled at once, so no further input reaches the page before the switch message is handled.
    setEnabled(false);
    torvo::PostWindowMessage(m_context.mainWindow, {WM_SWITCH_PAGE, uintptr_t(exit), 0});
}

void CPageBase::PostBackToMenu()
{
    torvo::PostWindowMessage(m_context.mainWindow, {WM_BACK_TO_MENU, m_context.serial, 0});
}

bool CPageBase::event(QEvent* e)
{
    if (e->type() == torvo::MessageEvent::Type()) {
        const torvo::WindowMessage& m = static_cast<torvo::MessageEvent*>(e)->Message();
        // Every other message code falls through to QWidget::event.
        if (m.code == WM_KEYPAD_KEY) {
            OnKeypadKey(int(m.wParam));
            return true;
        }
    }
    return QWidget::event(e);
}
